#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, with AddressSanitizer and UndefinedBehaviorSanitizer),
# replays every kept crash input, then fuzzes each target for SECONDS (default 10) from its
# checked-in seeds. New inputs go to build/fuzz-corpus/, crashes to build/fuzz-crashes/.
# A longer hunt: scripts/fuzz.sh 3600
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-10}

CC=clang CXX=clang++ cmake -S . -B build/fuzz -DMIREL_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "-DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined" >/dev/null
cmake --build build/fuzz -j"$(nproc)"

rm -rf build/fuzz-crashes && mkdir -p build/fuzz-crashes
for target in main link_place; do
    fuzzer=build/fuzz/${target}_fuzzer
    regressions=(tests/fuzz/regressions/$target/*)
    if [ -e "${regressions[0]}" ]; then
        "$fuzzer" "${regressions[@]}" >"build/fuzz-$target.log" 2>&1 || { tail -40 "build/fuzz-$target.log"; exit 1; }
        echo "fuzz: $target: ${#regressions[@]} kept crash inputs pass"
    fi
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
