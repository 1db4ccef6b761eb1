#!/usr/bin/env bash
# The main job from a fresh Debian 12 machine: set-up, build, and the program run for real
# under Wine on a folder. Arguments: [FOLDER] [--answer yes|no].
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup-debian.sh
scripts/build.sh
/usr/bin/python3 tools/try_on_wine.py "$@"
