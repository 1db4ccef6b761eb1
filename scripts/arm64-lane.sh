#!/usr/bin/env bash
# The ARM64 lane: the first menu's ARM64 handler run for real in Debian's arm64 Wine under
# qemu-user, set up from the machine's own Debian mirror only, and torn down again: the root
# (wine64 for arm64 and what it needs, unpacked from its packages, no maintainer script run), the
# binfmt_misc registration that hands arm64 programs to qemu, and the proc mount inside the root.
# The packages are kept in MIREL_ARM64_CACHE (default /var/cache/mirel-arm64) for the next run.
# Needs root (mount, binfmt_misc, chroot) and the packages scripts/setup-debian.sh installs.
set -euo pipefail
cd "$(dirname "$0")/.."

lane() { echo "arm64-lane: $*" >&2; }
[ "$(id -u)" -eq 0 ] || { lane "needs root: it mounts binfmt_misc and proc, and runs Wine in a chroot"; exit 1; }
for tool in debootstrap dpkg-deb chroot; do
    command -v "$tool" >/dev/null || { lane "no $tool: run scripts/setup-debian.sh"; exit 1; }
done
binfmt=/usr/lib/binfmt.d/qemu-aarch64.conf
[ -r "$binfmt" ] || { lane "no $binfmt (qemu-user-static): run scripts/setup-debian.sh"; exit 1; }
[ -f build/arm64/tests/menutest.exe ] || { lane "no ARM64 build: run scripts/build.sh first"; exit 1; }

cache=${MIREL_ARM64_CACHE:-/var/cache/mirel-arm64}
root=$(mktemp -d /tmp/mirel-arm64.XXXXXX)
mounted_binfmt="" registered="" mounted_proc=""
undo() {
    if [ -n "$mounted_proc" ]; then
        chroot "$root" env HOME=/root WINEPREFIX=/root/pfx /usr/lib/wine/wineserver -k 2>/dev/null || true
        umount "$root/proc" || umount -l "$root/proc"
    fi
    [ -z "$registered" ] || echo -1 > /proc/sys/fs/binfmt_misc/qemu-aarch64
    [ -z "$mounted_binfmt" ] || umount /proc/sys/fs/binfmt_misc
    rm -rf "$root"
}
trap undo EXIT
trap "exit 1" INT TERM HUP

echo "== arm64 Wine: packages (cached in $cache), unpacked into $root"
mkdir -p "$cache"
if ! debootstrap --download-only --arch=arm64 --variant=minbase --include=wine64 --cache-dir="$cache" \
        bookworm "$root" "$(scripts/debian-mirror.sh)" >"$root.log" 2>&1; then
    lane "could not fetch Debian's arm64 wine64 from the machine's mirror ($(tail -n 1 "$root.log"))"
    rm -f "$root.log"
    exit 1
fi
rm -f "$root.log"
for package in "$root"/var/cache/apt/archives/*.deb; do dpkg-deb -x "$package" "$root"; done
rm -rf "$root/var/cache/apt/archives"

# arm64 programs handed to qemu: the registration's F flag opens the emulator now, so that it
# runs inside the root too.
if [ ! -e /proc/sys/fs/binfmt_misc/register ]; then
    mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc || { lane "binfmt_misc cannot be mounted here"; exit 1; }
    mounted_binfmt=yes
fi
if [ ! -e /proc/sys/fs/binfmt_misc/qemu-aarch64 ]; then
    cat "$binfmt" > /proc/sys/fs/binfmt_misc/register || { lane "qemu-aarch64 cannot be registered with binfmt_misc"; exit 1; }
    registered=yes
fi
mkdir -p "$root/proc"
mount -t proc proc "$root/proc"
mounted_proc=yes

echo "== arm64 Wine: a prefix, and its server kept up for the lane"
wine() { chroot "$root" env HOME=/root WINEPREFIX=/root/pfx WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" "$@"; }
wine /usr/lib/wine/wine64 wineboot -i >/dev/null 2>&1 || true
[ -d "$root/root/pfx/drive_c/windows" ] || { lane "arm64 Wine made no prefix: qemu-user cannot run it on this machine"; exit 1; }
wine /usr/lib/wine/wineserver -w
wine /usr/lib/wine/wineserver -p
# Its services started now, holding no output of a test's program open.
wine /usr/lib/wine/wine64 wineboot >/dev/null 2>&1 </dev/null

echo "== The ARM64 handler's cases"
(cd tests/arm64 && MIREL_ARM64_ROOT=$root /usr/bin/python3 -m pytest -q -p no:cacheprovider .)
