#!/usr/bin/env bash
# Provides NSIS 3.12 or later in /opt/mirel-nsis, from Debian's own archive, on Debian 12, whose
# nsis is 3.08: older setups running as the system may load plug-ins from a folder any local user
# can write into (CVE-2026-42171, CVE-2025-43715).
# sid's makensis needs a newer glibc than Debian 12's, so makensis is built here from sid's source
# package, and the data (Windows stubs, plug-ins, includes) is sid's nsis-common, which is the same
# for every architecture. Nothing from sid is installed into the system and /etc/apt is not
# touched: sid is read through an apt state of its own in a temporary folder.
# Run as root (scripts/setup-debian.sh does); does nothing when the folder already has 3.12 or later.
set -euo pipefail

prefix=${MIREL_NSIS_PREFIX:-/opt/mirel-nsis}
minimum=3.12

# The version makensis reports ("v3.12-1") as a Debian version ("3.12-1"), or nothing.
makensis_version() { "$1" -VERSION 2>/dev/null | sed -n 's/^v//p'; }

installed=$(makensis_version "$prefix/bin/makensis" || true)
if [ -n "$installed" ] && dpkg --compare-versions "$installed" ge "$minimum"; then
    exit 0
fi

# The machine's own Debian mirror, and no other: a machine that reaches only its mirror works.
mirror=$("$(dirname "$0")/debian-mirror.sh")

# Everything below runs as apt's own unprivileged user (downloads) or as nobody (the build):
# only the final move into $prefix is root's.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
cd "$work"
printf 'Types: deb deb-src\nURIs: %s\nSuites: sid\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
    "$mirror" > sid.sources
mkdir -p lists/partial archives/partial fetched build
chown _apt lists/partial archives/partial fetched
chown nobody build
sid_apt=(-o "Dir::Etc::SourceList=$work/sid.sources" -o Dir::Etc::SourceParts=/dev/null
         -o "Dir::State::Lists=$work/lists" -o "Dir::Cache::Archives=$work/archives"
         -o Dir::Cache::pkgcache= -o Dir::Cache::srcpkgcache=)
echo "Building makensis from sid's nsis source package into $prefix"
apt-get "${sid_apt[@]}" update -qq
(cd fetched && apt-get "${sid_apt[@]}" source -qq --download-only nsis >/dev/null && apt-get "${sid_apt[@]}" download -qq nsis-common)
# Unpacked and built as nobody, which can write nothing but the build folder.
cp fetched/nsis_* build/
chown -R nobody build
as_nobody() { setpriv --reuid=nobody --regid=nogroup --clear-groups --reset-env -- env PATH=/usr/bin:/bin HOME="$work/build" "$@"; }
(cd build && as_nobody dpkg-source -x ./nsis_*.dsc >/dev/null)
cd build

source_dir=$(find . -maxdepth 1 -type d -name 'nsis-*' | head -n 1)
version=$(cd "$source_dir" && dpkg-parsechangelog -SVersion)
upstream=${version#*:}
upstream=${upstream%-*}
if ! dpkg --compare-versions "$upstream" ge "$minimum"; then
    echo "setup-nsis.sh: sid has NSIS $version, older than $minimum." >&2
    exit 1
fi
IFS=. read -r major minor revision _ <<< "$upstream"
revision=${revision:-0}

# As Debian builds it: its version string, its date, its hardening flags.
(
    cd "$source_dir"
    as_nobody env SOURCE_DATE_EPOCH="$(dpkg-parsechangelog -STimestamp)" \
        scons -Q -j"$(nproc)" VERSION="$version" VER_MAJOR="$major" VER_MINOR="$minor" VER_REVISION="${revision//[^0-9]/}" \
        PREFIX="$prefix" PREFIX_CONF="$prefix/etc" \
        SKIPSTUBS=all SKIPPLUGINS=all SKIPUTILS=all SKIPMISC=all SKIPDOC=all \
        APPEND_CCFLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CFLAGS)" \
        APPEND_LINKFLAGS="$(dpkg-buildflags --get LDFLAGS)" \
        PREFIX_DEST="$work/build/stage" install-compiler install-conf >/dev/null
)
cd "$work"
common_deb=$(ls fetched/nsis-common_*_all.deb)
dpkg -x "$common_deb" common
# Taken into place whole, so an interrupted run leaves no half-made NSIS behind.
mkdir -p "$work/build/stage$prefix/share"
cp -a common/usr/share/nsis "$work/build/stage$prefix/share/nsis"
rm -rf "$prefix.new"
cp -a --no-preserve=ownership "$work/build/stage$prefix" "$prefix.new"
rm -rf "$prefix"
mv "$prefix.new" "$prefix"
echo "NSIS $(makensis_version "$prefix/bin/makensis") in $prefix"
