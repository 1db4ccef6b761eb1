#!/usr/bin/env bash
# Installs what building, testing and trying the program need on Debian 12, and the Japanese
# locale that gives Wine its code page 932. Does nothing that is already done.
set -euo pipefail

packages=(
    cmake g++ libgtest-dev python3 python3-pytest python3-pytest-xdist python3-yaml clang libclang-rt-14-dev
    g++-mingw-w64-i686-win32 binutils-mingw-w64-i686 g++-mingw-w64-x86-64-win32 binutils-mingw-w64-x86-64
    wine wine32:i386 wine64 xvfb xauth locales fonts-ipafont-gothic
    liblnk-utils icoutils wixl msitools python3-olefile osslsigncode openssl git strace e2fsprogs
    libicu72 scons zlib1g-dev dpkg-dev
    clang-19 lld-19 llvm-19 qemu-user-static debootstrap
)

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

if ! dpkg --print-foreign-architectures | grep -qx i386; then
    as_root dpkg --add-architecture i386
fi

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
if [ "${#missing[@]}" -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    as_root apt-get update -qq
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
fi

# Signing the first menu's package (.msix) needs osslsigncode 2.7 or later: Debian 12's own is 2.5,
# its backports have 2.9.
osslsigncode_version=$(dpkg-query -W -f='${Version}' osslsigncode 2>/dev/null || echo 0)
if dpkg --compare-versions "$osslsigncode_version" lt 2.7; then
    echo "Installing osslsigncode from bookworm-backports (have $osslsigncode_version)"
    backports=/etc/apt/sources.list.d/mirel-bookworm-backports.sources
    if ! grep -rqs 'bookworm-backports' /etc/apt/sources.list /etc/apt/sources.list.d/; then
        printf 'Types: deb\nURIs: %s\nSuites: bookworm-backports\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
            "$("$(dirname "$0")/debian-mirror.sh")" |
            as_root tee "$backports" >/dev/null
    fi
    as_root apt-get update -qq
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq -t bookworm-backports osslsigncode >/dev/null
fi

if ! locale -a 2>/dev/null | grep -qix 'ja_JP.utf8'; then
    as_root sed -i 's/^# *\(ja_JP.UTF-8 UTF-8\)/\1/' /etc/locale.gen
    grep -q '^ja_JP.UTF-8 UTF-8' /etc/locale.gen || echo 'ja_JP.UTF-8 UTF-8' | as_root tee -a /etc/locale.gen >/dev/null
    as_root locale-gen >/dev/null
fi

# NSIS 3.12 or later, which Debian 12 does not have, in a folder of its own.
as_root "$(dirname "$0")/setup-nsis.sh"
