#!/usr/bin/env bash
# Builds everything and prints the benchmark's figures (not a test). Arguments: [--pairs N].
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup-debian.sh
scripts/build.sh >/dev/null
/usr/bin/python3 bench/bench.py "$@"
/usr/bin/python3 bench/handler.py "$@"
