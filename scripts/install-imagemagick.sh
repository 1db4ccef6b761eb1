#!/usr/bin/env bash
# ImageMagick, whose import takes the pictures of the program's and the installers' windows:
# installed when it is missing (as root, or with sudo).
set -euo pipefail
if ! command -v import >/dev/null; then
    if [ "$(id -u)" -eq 0 ]; then apt-get install -y -qq imagemagick >/dev/null; else sudo apt-get install -y -qq imagemagick >/dev/null; fi
fi
