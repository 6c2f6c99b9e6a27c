#!/usr/bin/env bash
# Builds the libFuzzer targets with clang under ASan and UBSan and runs each
# for SECONDS (10 unless given), or only the TARGETs named (as in fuzz/,
# without "fuzz_"). The corpus each target grows is kept in build/fuzz/corpus
# and used again next time; a finding is written to build/fuzz/findings and
# makes the script fail.
#   tools/fuzz.sh [SECONDS [TARGET...]]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=${1:-10}
shift || true

build="$root/build/fuzz"
"$root/tools/install-deps.sh" clang libclang-rt-14-dev
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DSONIVANE_WERROR=ON -DSONIVANE_FUZZ=ON -DSONIVANE_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target sonivane_fuzzers

targets=("$@")
if [ "${#targets[@]}" -eq 0 ]; then
    for program in "$build"/fuzz/fuzz_*; do
        targets+=("${program##*/fuzz_}")
    done
fi

python3 "$root/fuzz/seeds.py" "$build/seeds"
mkdir -p "$build/findings" "$build/logs"
failed=()
for target in "${targets[@]}"; do
    mkdir -p "$build/corpus/$target"
    log="$build/logs/$target.log"
    if ASAN_OPTIONS=detect_leaks=1 "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 \
        -rss_limit_mb=2560 -max_len=65536 -print_final_stats=1 -artifact_prefix="$build/findings/$target-" \
        "$build/corpus/$target" "$build/seeds/$target" >"$log" 2>&1; then
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
        echo "fuzz_$target: ${runs:-?} runs in ${seconds} s, no finding"
    else
        echo "fuzz_$target: FINDING, see $log"
        tail -n 40 "$log"
        failed+=("$target")
    fi
done
if [ "${#failed[@]}" -ne 0 ]; then
    echo "findings in: ${failed[*]}"
    exit 1
fi
