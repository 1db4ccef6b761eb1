#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, with AddressSanitizer and UndefinedBehaviorSanitizer),
# replays every kept crash input (as CTest tests), then fuzzes each target for SECONDS (default 10) from its
# checked-in seeds. New inputs go to build/fuzz-corpus/, crashes to build/fuzz-crashes/.
# A longer hunt: scripts/fuzz.sh 3600
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-10}

cmake --preset fuzz >/dev/null
cmake --build build/fuzz -j"$(nproc)"
# Every kept crash input, replayed: each is a test of its own.
ctest --test-dir build/fuzz --output-on-failure -j"$(nproc)" | tail -3

rm -rf build/fuzz-crashes && mkdir -p build/fuzz-crashes
for target in main link_place; do
    fuzzer=build/fuzz/${target}_fuzzer
    mkdir -p "build/fuzz-corpus/$target"
    if ! "$fuzzer" -max_total_time="$seconds" -artifact_prefix="build/fuzz-crashes/$target-" \
            "build/fuzz-corpus/$target" "tests/fuzz/corpus/$target" >"build/fuzz-$target.log" 2>&1; then
        tail -40 "build/fuzz-$target.log"
        echo "fuzz: $target crashed; the input is in build/fuzz-crashes/ (keep it in tests/fuzz/regressions/$target/)" >&2
        exit 1
    fi
    echo "fuzz: $target: $(grep -E '^Done' "build/fuzz-$target.log")"
done
echo "fuzz: no crash in ${seconds}s a target"
