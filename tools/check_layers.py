#!/usr/bin/env python3
"""Checks that the folders of src/ and app/ stay in their layers.

Each folder belongs to one layer, listed from the ground up. A source may
include headers of its own folder and of folders in lower layers only;
folders of one layer do not include each other. Each folder also adds its
sources to one library only (its own engine modules aside).

    tools/check_layers.py [ROOT]

Prints every include that breaks the order and exits 1 when there is one.
"""
import pathlib
import re
import sys

# From the ground up; folders on one line are peers.
LAYERS = [
    ["config", "text"],
    ["platform"],
    ["net"],
    ["search", "musiclist", "upload", "history", "desktop"],
    ["ui/controls"],
    ["ui/panels"],
    ["ui"],
    ["app"],
]
LIBRARIES = {"sonivane_core", "sonivane_ui"}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)
SOURCE_SUFFIXES = {".h", ".cpp", ".in"}


def layer_of(folder):
    for rank, peers in enumerate(LAYERS):
        if folder in peers:
            return rank
    return None


def folder_of(relative_path):
    """The layered folder a path under src/ (or app/) belongs to."""
    parts = pathlib.PurePosixPath(relative_path).parts[:-1]
    for length in (2, 1):
        candidate = "/".join(parts[:length])
        if len(parts) >= length and layer_of(candidate) is not None:
            return candidate
    return "/".join(parts)


def include_problems(root):
    problems = []
    sources = [p for p in (root / "src").rglob("*") if p.suffix in SOURCE_SUFFIXES]
    sources += [p for p in (root / "app").rglob("*") if p.suffix in SOURCE_SUFFIXES]
    for path in sorted(sources):
        relative = path.relative_to(root)
        own = "app" if relative.parts[0] == "app" else folder_of(relative.relative_to("src").as_posix())
        own_rank = layer_of(own)
        if own_rank is None:
            problems.append(f"{relative}: folder {own} has no layer")
            continue
        for included in INCLUDE.findall(path.read_text(encoding="utf-8")):
            if not included.endswith(".h") or "/" not in included:
                continue  # generated moc files, sibling-less includes
            target = folder_of(included)
            target_rank = layer_of(target)
            if target == own:
                continue
            if target_rank is None:
                problems.append(f'{relative}: includes "{included}" from {target}, which has no layer')
            elif target_rank >= own_rank:
                relation = "a peer of" if target_rank == own_rank else "above"
                problems.append(f'{relative}: includes "{included}" from {target}, {relation} {own}')
    return problems


def library_problems(root):
    problems = []
    for lists in sorted((root / "src").rglob("CMakeLists.txt")):
        folder = lists.parent.relative_to(root / "src").as_posix()
        if folder == ".":
            continue
        named = set(re.findall(r"target_sources\((\w+)", lists.read_text(encoding="utf-8"))) & LIBRARIES
        if len(named) != 1:
            problems.append(f"src/{folder}/CMakeLists.txt: adds sources to {sorted(named) or 'no library'}")
    return problems


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parents[1])
    problems = include_problems(root) + library_problems(root)
    for problem in problems:
        print(problem)
    if problems:
        print(f"{len(problems)} breaks of the layer order (see CONTRIBUTING.md, Layout and layers)")
        return 1
    print("layers: every include points down")
    return 0


if __name__ == "__main__":
    sys.exit(main())
