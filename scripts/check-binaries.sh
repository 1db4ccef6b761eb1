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

# The functions a file imports by name, one a line.
functions() {
    sed -n '/The Import Tables/,/^The Export Tables\|^PE File Base Relocations\|^The Function Table/p' <<<"$1" |
        awk 'NF == 3 && $1 ~ /^[0-9a-f]+$/ && $2 ~ /^[0-9]+$/ {print $3}' | sort -u
}

# Windows 95 implements only these wide functions; every other one there is a stub that fails
# with ERROR_CALL_NOT_IMPLEMENTED.
WINDOWS_95_WIDE="GetCommandLineW lstrlenW MessageBoxW MessageBoxExW TextOutW ExtTextOutW GetTextExtentPointW
GetTextExtentPoint32W GetCharWidthW FindResourceW FindResourceExW EnumResourceTypesW EnumResourceNamesW
EnumResourceLanguagesW"

# The program's one table of outside functions (platform/win32/bound_functions.h): each row's
# how (Imported, or one of the ways of binding late), name and narrow form. Wide functions that
# are called only on the NT family have the narrow form that Windows 95, 98 and Me take instead.
declare -A FALLBACK=() BOUND=()
while read -r how name narrow; do
    [ "$narrow" = None ] || FALLBACK[$name]=$narrow
    [ "$how" = Imported ] || BOUND[$name]=$how
done < <(sed -n 's/^ *MIREL_ROW(\([A-Za-z]*\), *"[^"]*", *[A-Za-z]*, *\([A-Za-z0-9_]*\), *\([A-Za-z0-9_]*\)).*/\1 \2 \3/p' \
             platform/win32/bound_functions.h)
[ "${#FALLBACK[@]}" -gt 10 ] && [ "${#BOUND[@]}" -gt 10 ] || fail "the table of outside functions could not be read"
# A row is true only while shipped code calls its function and its narrow form: each name is in
# the program or the link library, as an import or as the name it is bound by.
while read -r name narrow; do
    for function in "$name" "$narrow"; do
        [ "$function" = None ] && continue
        grep -qaw "$function" dist/mirel.exe dist/Vb5stkit.dll ||
            fail "the table of outside functions names $function, which neither mirel.exe nor Vb5stkit.dll calls"
    done
done < <(sed -n 's/^ *MIREL_ROW([A-Za-z]*, *"[^"]*", *[A-Za-z]*, *\([A-Za-z0-9_]*\), *\([A-Za-z0-9_]*\)).*/\1 \2/p' \
             platform/win32/bound_functions.h)

# Every wide import is one that Windows 95 has, or one whose narrow fallback is imported too.
check_wide_imports() {
    local file=$1 list=$2 function
    for function in $(functions "$list" | grep -E '^[A-Za-z0-9_]+W$'); do
        grep -qw "$function" <<<"$WINDOWS_95_WIDE" && continue
        [ -n "${FALLBACK[$function]:-}" ] || fail "$file imports $function, which Windows 95 lacks and nothing stands in for"
        functions "$list" | grep -qx "${FALLBACK[$function]}" || fail "$file imports $function without its fallback ${FALLBACK[$function]}"
    done
    # What the table binds late is never imported as well (it would tie the file to a system
    # that has it, or load a library early).
    for function in $(functions "$list"); do
        [ -z "${BOUND[$function]:-}" ] || fail "$file imports $function, which is bound late (${BOUND[$function]})"
    done
}

# The manifest that Windows Vista and later read: no elevation, the systems it knows, DPI
# awareness and themed controls.
check_manifest() {
    local manifest
    manifest=$(wrestool -x --raw -t 24 -n 1 "$1") || fail "$1 has no manifest"
    grep -q 'requestedExecutionLevel level="asInvoker"' <<<"$manifest" || fail "the manifest does not run as invoker"
    local os
    for os in e2011457-1546-43c5-a5fe-008deee3d3f0 35138b9a-5d96-4fbd-8e2d-a2440225f93a \
              4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38 1f676c76-80e1-4239-95bb-83d0f6d0da78 \
              8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a; do
        grep -q "supportedOS Id=\"{$os}\"" <<<"$manifest" || fail "the manifest lacks supportedOS $os"
    done
    grep -q '<dpiAware[^>]*>true</dpiAware>' <<<"$manifest" || fail "the manifest is not DPI aware"
    grep -q '<dpiAwareness[^>]*>PerMonitorV2</dpiAwareness>' <<<"$manifest" || fail "the manifest lacks PerMonitorV2"
    grep -q 'name="Microsoft.Windows.Common-Controls" version="6.0.0.0"' <<<"$manifest" ||
        fail "the manifest does not ask for Common Controls 6"
    python3 -c 'import sys, xml.dom.minidom; xml.dom.minidom.parseString(sys.stdin.buffer.read())' <<<"$manifest" ||
        fail "the manifest is not well-formed XML"
}

exe=$(headers dist/mirel.exe)
grep -q 'Subsystem[[:space:]]*00000002' <<<"$exe" || fail "mirel.exe is not a GUI program"
grep -q 'TERMINAL_SERVICE_AWARE' <<<"$exe" || fail "mirel.exe is not aware of Terminal Services"
# Everything else is bound at first use; the C runtime is msvcrt, which Windows itself has.
[ "$(imports "$exe")" = "kernel32.dll msvcrt.dll " ] || fail "mirel.exe imports: $(imports "$exe")"

check_wide_imports mirel.exe "$exe"
check_manifest dist/mirel.exe

dll=$(headers dist/Vb5stkit.dll)
for entry in fCreateShellLink fCreateShellLinkW; do
    grep -Eq "\\[ *[0-9]+\\] $entry\$" <<<"$dll" || fail "Vb5stkit.dll does not export $entry"
done
for library in $(imports "$dll"); do
    case $library in kernel32.dll|msvcrt.dll|ole32.dll|shell32.dll) ;; *) fail "Vb5stkit.dll imports $library" ;; esac
done
check_wide_imports Vb5stkit.dll "$dll"

# Windows 11's first-menu command: a 64-bit in-process server with the two entries COM asks for,
# built for x64 (PE32+, x86-64) and for ARM64 (binutils cannot read ARM64 files: llvm-objdump
# does), each importing nothing but Windows' own libraries, no C runtime among them.
handler_imports_only_windows() {
    local name=$1 dump=$2 library
    for entry in DllGetClassObject DllCanUnloadNow; do
        grep -Eq "(\\[ *[0-9]+\\]|^ +[0-9]+ +0x[0-9a-f]+) +$entry\$" <<<"$dump" || fail "$name does not export $entry"
    done
    for library in $(imports "$dump"); do
        case $library in kernel32.dll|ole32.dll|shell32.dll|shlwapi.dll|user32.dll|advapi32.dll) ;; *) fail "$name imports $library" ;; esac
    done
}
menu=$(objdump -p dist/MirelMenu.dll)
grep -q 'Magic[[:space:]]*020b' <<<"$menu" || fail "MirelMenu.dll is not PE32+"
grep -q 'file format pei-x86-64' <<<"$menu" || fail "MirelMenu.dll is not for x86-64"
handler_imports_only_windows MirelMenu.dll "$menu"
menu_arm64=$(/usr/bin/python3 tools/product.py menu_dll_arm64)
arm64=$(llvm-objdump-19 -p "dist/$menu_arm64")
arm64_format=$(llvm-objdump-19 -f "dist/$menu_arm64")
grep -q 'Magic[[:space:]]*020b' <<<"$arm64" || fail "$menu_arm64 is not PE32+"
grep -q 'file format coff-arm64' <<<"$arm64_format" || fail "$menu_arm64 is not for ARM64"
handler_imports_only_windows "$menu_arm64" "$arm64"

icons=$(icotool -l res/mirel.ico)
expected='--icon --index=1 --width=32 --height=32 --bit-depth=1 --palette-size=2
--icon --index=2 --width=32 --height=32 --bit-depth=4 --palette-size=16
--icon --index=3 --width=16 --height=16 --bit-depth=4 --palette-size=16'
[ "$icons" = "$expected" ] || fail "the icon holds: $icons"

# The Windows Installer packages, one a platform: per machine, Japanese (language 1041, code page
# 932 for its tables), the product as res/version.h names it, both files, the verb's two values,
# its icon, the rule that a newer package replaces it and an older one is refused with a message,
# and the public property that leaves the navigation pane's folder out. The x64 package writes
# every value into the registry's 64-bit view (component attribute 256); the x86 one refuses
# 64-bit Windows in words.
define() { /usr/bin/python3 tools/product.py "$1"; }
check_package() {
    local msi=$1 template=$2 name
    name=$(basename "$msi")
    table() { msiinfo export "$msi" "$1" | tr -d '\r'; }
    local summary properties files registry expected_registry
    summary=$(msiinfo suminfo "$msi")
    grep -qx "Template: $template" <<<"$summary" || fail "$name's summary is not for $template: $(grep Template <<<"$summary")"
    [ "$(sed -n 's/^Version: \([0-9]*\).*/\1/p' <<<"$summary")" -ge 200 ] || fail "$name's page count is below 200"
    properties=$(table Property)
    for property in ALLUSERS$'\t'1 ProductLanguage$'\t'1041 ARPPRODUCTICON$'\t'mirel.ico NAVIGATIONPANE$'\t'1 \
                    "ProductName"$'\t'"$(define MIREL_PRODUCT_NAME)" "Manufacturer"$'\t'"$(define MIREL_COMPANY_NAME)"; do
        grep -qxF "$property" <<<"$properties" || fail "$name lacks the property ${property/$'\t'/=}"
    done
    [ "$(table _ForceCodepage | sed -n 3p | cut -f1)" = 932 ] || fail "$name's tables are not in code page 932"
    # The program's two files (a signed build's x64 package also holds the first menu's folder and
    # its handler for each machine).
    files=$(table File | tail -n +4 | awk -F'\t' '$2 !~ /^FirstMenu(Files|Handler|HandlerArm64)$/ {print $1}' | sort | tr '\n' ' ')
    [ "$files" = "Vb5stkit.dll mirel.exe " ] || fail "$name holds the files: $files"
    registry=$(table Registry | tail -n +4 | awk -F'\t' '$6 == "FolderVerb"' | cut -f2-5)
    expected_registry="2"$'\t'"Software\\Classes\\Directory\\shell\\Tovesk"$'\t\t'"お気に入りに追加 (&A)
2"$'\t'"Software\\Classes\\Directory\\shell\\Tovesk\\command"$'\t\t'"[WindowsFolder]mirel.exe %1"
    [ "$(sort <<<"$registry")" = "$(sort <<<"$expected_registry")" ] || fail "$name writes the registry values: $registry"
    table Upgrade | grep -q 'WIX_UPGRADE_DETECTED' || fail "$name has no upgrade rule"
    table LaunchCondition | grep -q 'NOT WIX_DOWNGRADE_DETECTED'$'\t''より新しいバージョン' || fail "$name does not refuse a downgrade in words"
    table Condition | grep -qxF 'NavigationPane'$'\t''0'$'\t''NAVIGATIONPANE = "0"' || fail "$name: NAVIGATIONPANE=0 leaves nothing out"
    # Each component that writes the registry, with attribute 256 (64-bit) in the x64 package only.
    local component attributes wide
    for component in $(table Registry | tail -n +4 | cut -f6 | sort -u); do
        attributes=$(table Component | awk -F'\t' -v c="$component" '$1 == c {print $4}')
        wide=$(( attributes & 256 ))
        if [ "$template" = "x64;1041" ]; then
            [ "$wide" = 256 ] || fail "$name: component $component writes the 32-bit view"
        else
            [ "$wide" = 0 ] || fail "$name: component $component is 64-bit"
        fi
    done
    if [ "$template" = "Intel;1041" ]; then
        table LaunchCondition | grep -q 'Installed OR NOT VersionNT64'$'\t''.*mirel-x64.msi' ||
            fail "$name does not send 64-bit Windows to mirel-x64.msi"
    fi
}
check_package dist/mirel.msi 'Intel;1041'
check_package dist/mirel-x64.msi 'x64;1041'
# One product: one upgrade code, a product code each.
codes() { msiinfo export "$1" Property | tr -d '\r' | grep -E '^(UpgradeCode|ProductCode)'$'\t'; }
[ "$(codes dist/mirel.msi | grep UpgradeCode)" = "$(codes dist/mirel-x64.msi | grep UpgradeCode)" ] ||
    fail "the two packages are not one product"
[ "$(codes dist/mirel.msi | grep ProductCode)" != "$(codes dist/mirel-x64.msi | grep ProductCode)" ] ||
    fail "the two packages share a product code"

# One version everywhere: both version records, the manifest and the package's files say what
# res/version.h says, and the package's summary is in code page 932.
/usr/bin/python3 - "$(define dotted_version)" <<'PYTHON' || fail "the versions do not all say $(define dotted_version)"
import struct, subprocess, sys
import olefile
expected = sys.argv[1]

def record_version(path):
    data = open(path, "rb").read()
    at = data.find(struct.pack("<I", 0xFEEF04BD))
    ms, ls = struct.unpack_from("<II", data, at + 8)
    return "%d.%d.%d.%d" % (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)

for path in ("dist/mirel.exe", "dist/Vb5stkit.dll", "dist/mirel-setup.exe"):
    assert record_version(path) == expected, (path, record_version(path))
manifest = subprocess.run(["wrestool", "-x", "--raw", "-t", "24", "-n", "1", "dist/mirel.exe"], capture_output=True).stdout
assert b'name="Mirel.Mirel" version="%s"' % expected.encode() in manifest, "manifest"
for package in ("dist/mirel.msi", "dist/mirel-x64.msi"):
    files = subprocess.run(["msiinfo", "export", package, "File"], capture_output=True, text=True).stdout.splitlines()
    program_files = [line.split("\t") for line in files[3:] if not line.split("\t")[1].startswith("FirstMenu")]
    assert sorted(fields[4:6] for fields in program_files) == [[expected, "1041"]] * 2, (package, files)
    with olefile.OleFileIO(package) as ole:
        assert ole.getproperties("\x05SummaryInformation")[1] == 932, (package, "the summary's code page")
PYTHON

echo "Binaries: PE32 i386, Windows 4.0; mirel.exe imports $(imports "$exe"); wide imports that Windows 95 has or with a narrow fallback; manifest; icon of three images; mirel.msi and mirel-x64.msi per machine, 1041/932, verb, upgrade rules, one product"
