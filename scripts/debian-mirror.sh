#!/usr/bin/env bash
# Prints this machine's own Debian mirror, as its apt sources name it (deb822 .sources files, or
# sources.list), and no other: nothing is fetched from a host the machine does not already trust.
# Fails in words when the sources name none.
set -euo pipefail
mirror=$(sed -n 's/^URIs:[[:space:]]*\([^[:space:]]*\/debian\)\/*$/\1/p' /etc/apt/sources.list.d/*.sources 2>/dev/null | head -n 1)
if [ -z "$mirror" ]; then
    mirror=$(sed -n 's/^deb[[:space:]]\+\(\[[^]]*\][[:space:]]\+\)\?\([^[:space:]]*\/debian\)\/*[[:space:]].*/\2/p' \
             /etc/apt/sources.list 2>/dev/null | head -n 1)
fi
if [ -z "$mirror" ]; then
    echo "debian-mirror.sh: this machine's apt sources name no Debian mirror." >&2
    exit 1
fi
echo "$mirror"
