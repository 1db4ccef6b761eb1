#!/usr/bin/env bash
# Signs one file in place with Authenticode (SHA-256, named after the product): with the
# certificate and key in MIREL_SIGN_CERT and MIREL_SIGN_KEY (PEM files) and a time stamp from the
# RFC 3161 authority at MIREL_SIGN_TIMESTAMP (an address). Without a time stamp Windows refuses to
# stage the first menu's package again once the certificate has expired, so a signature without
# one is refused, unless MIREL_SIGN_WITHOUT_TIMESTAMP=1 asks for an unstamped test build: that one
# is signed at the commit's time (SOURCE_DATE_EPOCH), so that two builds give the same bytes.
# Used by scripts/build.sh, and by the setup program's build for its uninstaller.
set -euo pipefail
file=$1
root=$(cd "$(dirname "$0")/.." && pwd)
# Packages (.msix) are signed by osslsigncode 2.7 and later only.
if [[ "$file" == *.msix ]]; then
    version=$(osslsigncode --version 2>&1 | sed -n '1s/^osslsigncode \([0-9][0-9]*\)\.\([0-9][0-9]*\).*/\1 \2/p')
    read -r major minor <<<"${version:-0 0}"
    if [ "$major" -lt 2 ] || { [ "$major" -eq 2 ] && [ "$minor" -lt 7 ]; }; then
        echo "sign.sh: $file: signing an MSIX package needs osslsigncode 2.7 or later; this is" \
             "'$(osslsigncode --version 2>&1 | head -1)' (Debian 12: bookworm-backports has 2.9)." >&2
        exit 1
    fi
fi
if [ -n "${MIREL_SIGN_TIMESTAMP:-}" ]; then
    timestamp=(-ts "$MIREL_SIGN_TIMESTAMP")
elif [ "${MIREL_SIGN_WITHOUT_TIMESTAMP:-}" = 1 ]; then
    signing_time=${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct 2>/dev/null || true)}
    if [ -z "$signing_time" ]; then
        echo "sign.sh: an unstamped test build is signed at the commit's time: set SOURCE_DATE_EPOCH." >&2
        exit 1
    fi
    timestamp=(-time "$signing_time")
else
    echo "sign.sh: $file: a signed release needs a time stamp: set MIREL_SIGN_TIMESTAMP to the address of an" \
         "RFC 3161 time-stamp authority (or MIREL_SIGN_WITHOUT_TIMESTAMP=1 for an unstamped test build)." >&2
    exit 1
fi
osslsigncode sign -certs "$MIREL_SIGN_CERT" -key "$MIREL_SIGN_KEY" -h sha256 \
    -n "$(/usr/bin/python3 "$root/tools/product.py" MIREL_PRODUCT_NAME)" "${timestamp[@]}" \
    -in "$file" -out "$file.signed" >/dev/null
mv "$file.signed" "$file"
