#!/usr/bin/env bash
# Checks the built files as Windows will see them: PE headers, imports, exports and the icon.
set -euo pipefail
cd "$(dirname "$0")/.."

fail() { echo "check-binaries: $*" >&2; exit 1; }

headers() {
    local file=$1 dump
    dump=$(objdump -p "$file")
    grep -q 'Magic[[:space:]]*010b' <<<"$dump" || fail "$file is not PE32"
    grep -q 'file format pei-i386' <<<"$dump" || fail "$file is not for i386"
    for field in MajorOSystemVersion MajorSubsystemVersion; do
        grep -Eq "^$field[[:space:]]+4\$" <<<"$dump" || fail "$file: $field is not 4"
    done
    for field in MinorOSystemVersion MinorSubsystemVersion; do
        grep -Eq "^$field[[:space:]]+0\$" <<<"$dump" || fail "$file: $field is not 0"
    done
    echo "$dump"
}

imports() { grep 'DLL Name:' <<<"$1" | awk '{print tolower($3)}' | sort | tr '\n' ' '; }

exe=$(headers dist/mirel.exe)
grep -q 'Subsystem[[:space:]]*00000002' <<<"$exe" || fail "mirel.exe is not a GUI program"
# Everything else is bound at first use; the C runtime is msvcrt, which Windows itself has.
[ "$(imports "$exe")" = "kernel32.dll msvcrt.dll " ] || fail "mirel.exe imports: $(imports "$exe")"

dll=$(headers dist/Vb5stkit.dll)
grep -Eq '\[ *[0-9]+\] fCreateShellLink$' <<<"$dll" || fail "Vb5stkit.dll does not export fCreateShellLink"
for library in $(imports "$dll"); do
    case $library in kernel32.dll|msvcrt.dll|ole32.dll|shell32.dll) ;; *) fail "Vb5stkit.dll imports $library" ;; esac
done

icons=$(icotool -l res/mirel.ico)
expected='--icon --index=1 --width=32 --height=32 --bit-depth=1 --palette-size=2
--icon --index=2 --width=32 --height=32 --bit-depth=4 --palette-size=16
--icon --index=3 --width=16 --height=16 --bit-depth=4 --palette-size=16'
[ "$icons" = "$expected" ] || fail "the icon holds: $icons"

echo "Binaries: PE32 i386, Windows 4.0; mirel.exe imports $(imports "$exe"); icon of three images"
