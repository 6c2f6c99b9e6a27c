#!/usr/bin/env bash
# Builds the benchmarks (optimised) and runs them against the stand-in on
# loopback. Each figure is measured next to a baseline in the same run; the
# script ends with one table: figure, baseline, ratio, goal. See
# bench/README.md for how each is measured.
#   bench/run.sh [--quick]     (--quick: fewer start-up and memory rounds)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build/bench"
startup_runs=9
memory_rounds=3
if [ "${1:-}" = "--quick" ]; then
    startup_runs=5
    memory_rounds=1
fi

"$root/tools/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSONIVANE_BUILD_TESTS=ON >/dev/null
cmake --build "$build" --parallel --target web_request_bench song_download_bench upload_bench \
    search_latency_bench startup_bench list_memory_bench cancel_bench link_check_bench history_bench
# The web engine needs a display; as root its sandbox cannot run.
if [ "$(id -u)" -eq 0 ]; then
    export QTWEBENGINE_DISABLE_SANDBOX=1
fi

log=$(mktemp)
# The program's history during the runs: a folder of their own.
export XDG_DATA_HOME
XDG_DATA_HOME=$(mktemp -d)
trap 'rm -rf "$log" "$XDG_DATA_HOME"' EXIT
xvfb=(xvfb-run -a -s "-screen 0 1024x768x24")
{
    "${xvfb[@]}" "$build/bench/startup_bench" "$startup_runs"
    QT_QPA_PLATFORM=offscreen "$build/bench/search_latency_bench"
    "$build/bench/web_request_bench"
    QT_QPA_PLATFORM=offscreen "$build/bench/song_download_bench"
    QT_QPA_PLATFORM=offscreen "$build/bench/upload_bench"
    QT_QPA_PLATFORM=offscreen "$build/bench/cancel_bench"
    QT_QPA_PLATFORM=offscreen "$build/bench/link_check_bench"
    QT_QPA_PLATFORM=offscreen "$build/bench/history_bench"
    "${xvfb[@]}" "$build/bench/list_memory_bench" "$memory_rounds"
} 2>/dev/null | tee "$log" | grep -v '^row|'

echo
echo "$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'), $(nproc) cores, $(uname -sr)"
echo
echo "| figure | Sonivane | baseline | ratio | goal | |"
echo "|---|---|---|---|---|---|"
grep '^row|' "$log" | sed -e 's/^row|//' -e 's/|/ | /g' -e 's/^/| /' -e 's/$/ |/'
