#!/usr/bin/env bash
# Everything from a fresh Debian 12 machine: set-up, the host unit tests, the Windows build and
# the end-to-end tests under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."

# Each part says when it starts, in seconds since this script began.
part() { echo "== $1 (at ${SECONDS} s)"; }

scripts/setup-debian.sh

# The source tree as the suite found it, to be found so again at the end: no test writes into it.
tree_before=$(git status --porcelain 2>/dev/null || true)

part "Host unit tests"
cmake --preset host >/dev/null
cmake --build build/host -j"$(nproc)"
ctest --test-dir build/host --output-on-failure -j"$(nproc)"

part "Host unit tests with AddressSanitizer and UndefinedBehaviorSanitizer"
cmake --preset sanitized >/dev/null
cmake --build build/host-sanitized -j"$(nproc)"
ctest --test-dir build/host-sanitized --output-on-failure -j"$(nproc)"

part "Fuzzing, briefly"
scripts/fuzz.sh 10

part "Windows build"
scripts/build.sh
scripts/check-binaries.sh

# The lane's own tests judge every lane on the machine (its folders, mounts, marks, processes), so
# another suite's lane beside them would fail them: on a machine that runs two suites, each of
# these two parts waits for the other suite's (flock -o: the lock is flock's own, never held on by
# what the part leaves running).
suite_lock=/tmp/mirel-arm64-suite.lock
[ -e "$suite_lock" ] || { : > "$suite_lock" && chmod 0666 "$suite_lock"; }

part "Windows 11 on ARM: the ARM64 handler in Debian's arm64 Wine under qemu-user"
flock -o "$suite_lock" scripts/arm64-lane.sh

part "The ARM64 lane itself: interrupted at each phase, run twice at once (as root)"
as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }
as_root flock -o "$suite_lock" env PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 -m pytest -q -p no:cacheprovider tests/lane

part "A release: the same bytes from any folder, and signed when a certificate is given"
/usr/bin/python3 -m pytest -q -p no:cacheprovider tests/release

part "The benchmark, briefly (its figures are printed, not judged; a run that hangs fails here)"
timeout 600 /usr/bin/python3 bench/bench.py --pairs 1
timeout 600 /usr/bin/python3 bench/handler.py --pairs 1

part "Under Wine"
# Each module (and each locale) in a worker of its own, with its own prefix and display; twice
# as many workers as cores and one more, since a worker mostly waits on Wine (up to twelve).
/usr/bin/python3 -m pytest -q -p no:cacheprovider -n "$(( $(nproc) < 6 ? 2 * $(nproc) + 1 : 12 ))" --dist loadgroup \
    --durations=20 tests/wine
part "The source tree as the suite found it"
tree_after=$(git status --porcelain 2>/dev/null || true)
if [ "$tree_after" != "$tree_before" ]; then
    echo "test.sh: the suite changed the source tree:" >&2
    diff <(echo "$tree_before") <(echo "$tree_after") >&2 || true
    exit 1
fi
echo "== Done (at ${SECONDS} s)"
