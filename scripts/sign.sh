#!/usr/bin/env bash
# Signs one file in place with Authenticode (SHA-256, named after the product): with the
# certificate and key in MIREL_SIGN_CERT and MIREL_SIGN_KEY (PEM files) and, when
# MIREL_SIGN_TIMESTAMP names a timestamp server, a timestamp. Used by scripts/build.sh, and by
# the setup program's build for its uninstaller.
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
timestamp=()
[ -n "${MIREL_SIGN_TIMESTAMP:-}" ] && timestamp=(-ts "$MIREL_SIGN_TIMESTAMP")
osslsigncode sign -certs "$MIREL_SIGN_CERT" -key "$MIREL_SIGN_KEY" -h sha256 \
    -n "$(/usr/bin/python3 "$root/tools/product.py" MIREL_PRODUCT_NAME)" "${timestamp[@]}" \
    -in "$file" -out "$file.signed" >/dev/null
mv "$file.signed" "$file"
