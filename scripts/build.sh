#!/usr/bin/env bash
# Builds the Windows program, its link library, the setup program and the Windows Installer
# package into dist/, and the tests' own Windows programs into build/win.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset windows >/dev/null
cmake --build build/win -j"$(nproc)"
cmake --install build/win >/dev/null
(cd installer && makensis -V2 -DDIST=../dist -DOUTFILE=../dist/mirel-setup.exe mirel.nsi)
/usr/bin/python3 tools/build_msi.py >/dev/null
echo "Built: $(ls dist | tr "\n" " ")"
