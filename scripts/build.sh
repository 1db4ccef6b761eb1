#!/usr/bin/env bash
# Builds the Windows program, its link library, the setup program and the Windows Installer
# package into dist/, and the tests' own Windows programs into build/win.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake -S . -B build/win -DCMAKE_TOOLCHAIN_FILE=cmake/i686-w64-mingw32.cmake -DCMAKE_BUILD_TYPE=MinSizeRel >/dev/null
cmake --build build/win -j"$(nproc)"

mkdir -p dist
cp build/win/mirel.exe build/win/Vb5stkit.dll dist/
(cd installer && makensis -V2 -DDIST=../dist -DOUTFILE=../dist/mirel-setup.exe mirel.nsi)
/usr/bin/python3 tools/build_msi.py >/dev/null
echo "Built: $(ls dist | tr "\n" " ")"
