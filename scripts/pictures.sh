#!/usr/bin/env bash
# Builds everything and photographs every page of the setup program and its uninstaller into
# docs/, and the program's question box as docs/question-box.png (with ImageMagick, which this
# installs when it is missing).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup-debian.sh
if ! command -v import >/dev/null; then
    if [ "$(id -u)" -eq 0 ]; then apt-get install -y -qq imagemagick >/dev/null; else sudo apt-get install -y -qq imagemagick >/dev/null; fi
fi
scripts/build.sh >/dev/null
/usr/bin/python3 scripts/installer_pictures.py
/usr/bin/python3 scripts/try_on_wine.py --answer yes --screenshot docs/question-box.png >/dev/null
