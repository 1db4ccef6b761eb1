#!/usr/bin/env bash
# Builds everything and photographs every page of the setup program and its uninstaller into
# docs/, and the program's question box as docs/question-box.png (with ImageMagick, which this
# installs when it is missing).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup-debian.sh
scripts/install-imagemagick.sh
scripts/build.sh >/dev/null
/usr/bin/python3 scripts/installer_pictures.py
/usr/bin/python3 scripts/try_on_wine.py --answer yes --screenshot docs/question-box.png >/dev/null
