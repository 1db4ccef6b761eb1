#!/usr/bin/env bash
# makensis for every build of the setup: NSIS 3.12 or later, as scripts/setup-nsis.sh provides it
# (MIREL_MAKENSIS names another one). An older one is refused: its setups, run as the system, may
# load plug-ins that any local user can plant.
set -euo pipefail
# The Windows stubs and plug-ins come from this makensis's own data, never from a folder named in
# the environment (NSISDIR, NSISCONFDIR), which would build the setup from another NSIS's parts
# (and makes even the version probe below fail): both go before anything runs makensis.
unset NSISDIR NSISCONFDIR
makensis=${MIREL_MAKENSIS:-/opt/mirel-nsis/bin/makensis}
minimum=3.12
version=$("$makensis" -VERSION 2>/dev/null | sed -n 's/^v//p' || true)
if [ -z "$version" ]; then
    echo "makensis.sh: no makensis at $makensis: run scripts/setup-debian.sh (or set MIREL_MAKENSIS)." >&2
    exit 1
fi
if ! dpkg --compare-versions "$version" ge "$minimum"; then
    echo "makensis.sh: $makensis is NSIS $version; the setup needs NSIS $minimum or later, whose setups load no plug-in from a folder other users can write. Run scripts/setup-debian.sh (or set MIREL_MAKENSIS)." >&2
    exit 1
fi
exec "$makensis" "$@"
