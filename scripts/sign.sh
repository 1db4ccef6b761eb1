#!/usr/bin/env bash
# Signs one file in place with Authenticode (SHA-256, named after the product): with the
# certificate and key in MIREL_SIGN_CERT and MIREL_SIGN_KEY (PEM files) and, when
# MIREL_SIGN_TIMESTAMP names a timestamp server, a timestamp. Used by scripts/build.sh, and by
# the setup program's build for its uninstaller.
set -euo pipefail
file=$1
root=$(cd "$(dirname "$0")/.." && pwd)
timestamp=()
[ -n "${MIREL_SIGN_TIMESTAMP:-}" ] && timestamp=(-ts "$MIREL_SIGN_TIMESTAMP")
osslsigncode sign -certs "$MIREL_SIGN_CERT" -key "$MIREL_SIGN_KEY" -h sha256 \
    -n "$(/usr/bin/python3 "$root/tools/product.py" MIREL_PRODUCT_NAME)" "${timestamp[@]}" \
    -in "$file" -out "$file.signed" >/dev/null
mv "$file.signed" "$file"
