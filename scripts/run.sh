#!/usr/bin/env bash
# The main job from a fresh Debian 12 machine: set-up, build, and the program run for real
# under Wine on a folder. Arguments: [FOLDER] [--answer yes|no] [--screenshot FILE.png];
# FOLDER and FILE are read from the folder this is run in.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

(cd "$root" && scripts/setup-debian.sh && scripts/build.sh)
# A picture of the question needs ImageMagick, installed when it is missing.
for argument in "$@"; do
    if [ "$argument" = --screenshot ]; then "$root/scripts/install-imagemagick.sh"; fi
done
/usr/bin/python3 "$root/scripts/try_on_wine.py" "$@"
