#!/usr/bin/env bash
# Builds the first menu's handler for Windows 11 on ARM64, where Explorer and the COM surrogate
# that loads it are native ARM64 processes: MirelMenu.dll from the same source as the x64 one,
# with Debian 12's clang-19 and lld-19 and the mingw-w64 headers. There is no C or C++ runtime
# for that target here, and the handler needs none: its import libraries are made by
# llvm-dlltool from the small .def files in menu/arm64/, which name only what it imports.
# Writes build/arm64/MirelMenu.dll; the same commit gives the same bytes from any tree. Also the
# tests' own ARM64 program, build/arm64/tests/menutest.exe, which plays Explorer's part for it.
set -euo pipefail
cd "$(dirname "$0")/.."

. scripts/source-date.sh
for tool in clang++-19 llvm-dlltool-19 ld.lld-19; do
    command -v "$tool" >/dev/null || { echo "build-arm64.sh: no $tool: run scripts/setup-debian.sh" >&2; exit 1; }
done

out=build/arm64
rm -rf "$out"
mkdir -p "$out/lib" "$out/tests/lib"
for def in menu/arm64/*.def; do
    llvm-dlltool-19 -m arm64 -d "$def" -l "$out/lib/lib$(basename "$def" .def).a"
done
for def in tests/wine/tool/arm64/*.def; do
    llvm-dlltool-19 -m arm64 -d "$def" -l "$out/tests/lib/lib$(basename "$def" .def).a"
done
# Relative paths only, so that no folder of this machine ends up in the file.
flags=(--target=aarch64-w64-mingw32 -nostdinc -isystem "$(clang-19 -print-resource-dir)/include"
       -isystem /usr/share/mingw-w64/include -I. -std=c++20 -O2 -DUNICODE -D_WIN32_WINNT=0x0A00
       -Wall -Wextra -Werror -fno-exceptions -fno-rtti -fno-threadsafe-statics -fno-ident
       -ffile-prefix-map="$PWD"=.)
for source in menu/mirel_menu.cpp platform/win32/freestanding.cpp platform/win32/system_message.cpp; do
    clang++-19 "${flags[@]}" -c "$source" -o "$out/$(basename "$source" .cpp).o"
done
clang++-19 --target=aarch64-w64-mingw32 -fuse-ld=lld-19 -nostdlib -shared -s \
    -Wl,--entry,MirelMenuEntry -Wl,--gc-sections \
    -o "$out/MirelMenu.dll" "$out/mirel_menu.o" "$out/freestanding.o" "$out/system_message.o" menu/MirelMenu.def \
    -L"$out/lib" -lkernel32 -luser32 -lole32 -lshlwapi -lshell32 -ladvapi32

clang++-19 "${flags[@]}" -c tests/wine/tool/menutest.cpp -o "$out/tests/menutest.o"
clang++-19 --target=aarch64-w64-mingw32 -fuse-ld=lld-19 -nostdlib -s -Wl,--entry,MenuTestEntry \
    -Wl,--subsystem,console -o "$out/tests/menutest.exe" "$out/tests/menutest.o" "$out/freestanding.o" \
    -L"$out/tests/lib" -lkernel32 -luser32 -lshell32 -lole32
echo "Built: $out/MirelMenu.dll $out/tests/menutest.exe"
