#!/usr/bin/env bash
# Builds the benchmarks (optimised) and runs them; each prints its figures
# as ratios against a baseline measured in the same run.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build/bench"
"$root/tools/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSONIVANE_BUILD_TESTS=ON >/dev/null
cmake --build "$build" --parallel --target web_request_bench song_download_bench upload_bench list_memory_bench
"$build/bench/web_request_bench"
QT_QPA_PLATFORM=offscreen "$build/bench/song_download_bench"
QT_QPA_PLATFORM=offscreen "$build/bench/upload_bench"
# The web engine needs a display; as root its sandbox cannot run.
if [ "$(id -u)" -eq 0 ]; then
    export QTWEBENGINE_DISABLE_SANDBOX=1
fi
for mode in "" --bare; do
    xvfb-run -a -s "-screen 0 1024x768x24" "$build/bench/list_memory_bench" $mode
done
