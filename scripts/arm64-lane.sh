#!/usr/bin/env bash
# The ARM64 lane: the first menu's ARM64 handler run for real in Debian's arm64 Wine under
# qemu-user, set up from the machine's own Debian mirror only, and torn down again: the root
# (wine64 for arm64 and what it needs, unpacked from its packages, no maintainer script run), the
# binfmt_misc registration that hands arm64 programs to qemu, and the proc mount inside the root.
# The packages are kept in MIREL_ARM64_CACHE (default /var/cache/mirel-arm64) for the next run.
# Needs root (mount, binfmt_misc, chroot; with sudo at hand it asks for it) and the packages
# scripts/setup-debian.sh installs. Arguments go to pytest (a -k to run some cases only).
#
# Safe to interrupt and to run twice at once: everything the lane makes is in a folder of its own
# that only root can enter; the binfmt_misc registration is the machine's, shared under a lock in
# /run/mirel-arm64 (a lane takes away only what lanes added, and only once no other lane uses it;
# one that was there before any lane is never touched); whatever way the lane ends, its undo runs
# to the end, each step on its own, ignoring further signals, and ends this lane's Wine processes,
# and only those.
set -euo pipefail
cd "$(dirname "$0")/.."

lane() { echo "arm64-lane: $*" >&2; }
if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null; then
        exec sudo --preserve-env=MIREL_ARM64_CACHE -- "$0" "$@"
    fi
    lane "needs root: it mounts binfmt_misc and proc, and runs Wine in a chroot (run it as root, or with sudo at hand)"
    exit 1
fi
for tool in debootstrap dpkg-deb chroot flock mountpoint; do
    command -v "$tool" >/dev/null || { lane "no $tool: run scripts/setup-debian.sh"; exit 1; }
done
binfmt_conf=/usr/lib/binfmt.d/qemu-aarch64.conf
[ -r "$binfmt_conf" ] || { lane "no $binfmt_conf (qemu-user-static): run scripts/setup-debian.sh"; exit 1; }
[ -f build/arm64/tests/menutest.exe ] || { lane "no ARM64 build: run scripts/build.sh first"; exit 1; }

binfmt=/proc/sys/fs/binfmt_misc
entry=$binfmt/qemu-aarch64
# What lanes share, where only root may write: the lock on the registration, and what lanes added.
state=/run/mirel-arm64
cache=${MIREL_ARM64_CACHE:-/var/cache/mirel-arm64}
# Everything of this lane's own, in a folder that only root may enter (mktemp makes it 0700): the
# download's log, and the root that Wine runs in.
work=$(mktemp -d /tmp/mirel-arm64.XXXXXX)
root=$work/root
locked=""

# This lane's processes: those whose root is the lane's root (Wine's server, the prefix's
# programs under qemu), ended by Wine first, then by signal.
lane_processes() {
    local link pid
    for link in /proc/[0-9]*/root; do
        pid=${link#/proc/}
        pid=${pid%/root}
        [ "$(readlink "$link" 2>/dev/null)" = "$root" ] && echo "$pid"
    done
    return 0
}
end_lane_processes() {
    if [ -x "$root/usr/lib/wine/wineserver" ] && mountpoint -q "$root/proc"; then
        timeout 20 chroot "$root" env HOME=/root WINEPREFIX=/root/pfx /usr/lib/wine/wineserver -k 2>/dev/null
    fi
    local signal pids tries
    for signal in TERM KILL; do
        pids=$(lane_processes)
        [ -n "$pids" ] || return 0
        kill -s "$signal" $pids 2>/dev/null
        for tries in $(seq 50); do
            [ -n "$(lane_processes)" ] || return 0
            sleep 0.1
        done
    done
    lane "processes of this lane still running: $(lane_processes | tr '\n' ' ')"
}

# The registration given back: only by the last lane to use it, and only what lanes added.
release_binfmt() {
    [ -n "$locked" ] || return 0
    if flock -xn 9; then
        if [ -e "$state/registered" ]; then
            [ ! -e "$entry" ] || echo -1 > "$entry" || lane "could not take away the qemu-aarch64 registration"
            rm -f "$state/registered"
        fi
        if [ -e "$state/mounted" ]; then
            ! mountpoint -q "$binfmt" || umount "$binfmt" || lane "could not unmount $binfmt"
            rm -f "$state/mounted"
        fi
    fi
    exec 9>&-
    locked=""
}

# The cases' pytest, once started: a process group of its own (see below), ended at once, before
# what it runs on is taken away.
cases=""
stop_cases() {
    [ -n "$cases" ] || return 0
    kill -s TERM -- "-$cases" 2>/dev/null
    wait "$cases" 2>/dev/null
    cases=""
}

# Runs whatever way the lane ends; each step on its own, in the reverse order of the set-up.
undo() {
    local status=$?
    trap '' INT TERM HUP
    set +e
    stop_cases
    end_lane_processes
    if mountpoint -q "$root/proc" 2>/dev/null; then
        umount "$root/proc" || umount -l "$root/proc" || lane "could not unmount $root/proc"
    fi
    release_binfmt
    if grep -q " $work/" /proc/mounts; then
        lane "left $work in place: something is still mounted in it"
    else
        rm -rf "$work"
    fi
    exit "$status"
}
trap undo EXIT
trap "exit 130" INT
trap "exit 143" TERM
trap "exit 129" HUP

echo "== arm64 Wine: packages (cached in $cache), unpacked into $root"
mkdir -p "$cache"
# One lane at a time fills the cache.
if ! flock -w 600 "$cache" debootstrap --download-only --arch=arm64 --variant=minbase --include=wine64 \
        --cache-dir="$cache" bookworm "$root" "$(scripts/debian-mirror.sh)" >"$work/fetch.log" 2>&1; then
    lane "could not fetch Debian's arm64 wine64 from the machine's mirror ($(tail -n 1 "$work/fetch.log"))"
    exit 1
fi
for package in "$root"/var/cache/apt/archives/*.deb; do dpkg-deb -x "$package" "$root"; done
rm -rf "$root/var/cache/apt/archives"

echo "== binfmt_misc: arm64 programs handed to qemu"
mkdir -p "$state"
chmod 755 "$state"
exec 9>"$state/lock"
locked=yes
# The registration's F flag opens the emulator when it is registered, so that it runs inside the
# root too. A lane uses the registration under a shared lock; only to add what is missing does it
# take the lock alone (no other lane uses the registration then). Each mark is made before its
# action: an interrupt between the two leaves a mark of what may have been done, which the last
# lane takes back.
usable=""
until [ -n "$usable" ]; do
    flock -s -w 300 9 || { lane "another lane has held the qemu-aarch64 registration's lock for 5 minutes"; exit 1; }
    if mountpoint -q "$binfmt" && [ -e "$entry" ]; then
        if [ "$(head -n 1 "$entry")" != enabled ]; then
            lane "the machine's qemu-aarch64 registration is disabled: not this lane's to enable"
            exit 1
        fi
        if ! grep -q '^flags: .*F' "$entry"; then
            lane "the machine's qemu-aarch64 registration has no F flag, so its emulator cannot run in a chroot: not this lane's to change"
            exit 1
        fi
        if ! grep -q '^interpreter .*aarch64' "$entry"; then
            lane "the machine's qemu-aarch64 registration hands programs to $(sed -n 's/^interpreter //p' "$entry"), not to an aarch64 emulator: not this lane's to change"
            exit 1
        fi
        usable=yes
        continue
    fi
    flock -x -w 300 9 || { lane "another lane has held the qemu-aarch64 registration's lock for 5 minutes"; exit 1; }
    if ! mountpoint -q "$binfmt"; then
        touch "$state/mounted"
        mount -t binfmt_misc binfmt_misc "$binfmt" || { lane "binfmt_misc cannot be mounted here"; exit 1; }
    fi
    if [ ! -e "$entry" ]; then
        touch "$state/registered"
        cat "$binfmt_conf" > "$binfmt/register" || { lane "qemu-aarch64 cannot be registered with binfmt_misc"; exit 1; }
    fi
done
mkdir -p "$root/proc"
mount -t proc proc "$root/proc"

echo "== arm64 Wine: a prefix, and its server kept up for the lane"
wine() { chroot "$root" env HOME=/root WINEPREFIX=/root/pfx WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" "$@"; }
wine /usr/lib/wine/wine64 wineboot -i >/dev/null 2>&1 || true
[ -d "$root/root/pfx/drive_c/windows" ] || { lane "arm64 Wine made no prefix: qemu-user cannot run it on this machine"; exit 1; }
wine /usr/lib/wine/wineserver -w
wine /usr/lib/wine/wineserver -p
# Its services started now, holding no output of a test's program open.
wine /usr/lib/wine/wine64 wineboot >/dev/null 2>&1 </dev/null

echo "== The ARM64 handler's cases"
# In a session of its own, so that an interrupt of the lane's session (Ctrl+C, twice) reaches the
# lane alone, whose undo ends pytest first: pytest interrupted again while it handles the first
# would end with Python's traceback, and it must not run on once its Wine is taken away.
(cd tests/arm64 && exec env MIREL_ARM64_ROOT="$root" PYTHONDONTWRITEBYTECODE=1 setsid /usr/bin/python3 -m pytest -q \
    -p no:cacheprovider . "$@") &
cases=$!
# A trapped signal ends the wait at once; the trap's exit then runs the undo.
wait "$cases"
