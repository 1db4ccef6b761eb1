# Sourced by the build scripts: SOURCE_DATE_EPOCH, the date every built file says, exported; the
# commit's own unless one is given. Fails in words outside a git checkout with none given.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null || true)
    if [ -z "$SOURCE_DATE_EPOCH" ]; then
        echo "$(basename "$0"): no commit to date the release from (not a git checkout?): set SOURCE_DATE_EPOCH." >&2
        exit 1
    fi
fi
export SOURCE_DATE_EPOCH
