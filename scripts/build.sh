#!/usr/bin/env bash
# Builds the Windows program, its link library, Windows 11's first-menu command and its sparse
# package, the setup program and the two Windows Installer packages (x86 and x64) into dist/,
# with dist/SHA256SUMS, and the tests' own Windows programs into build/win (32-bit) and
# build/win64 (64-bit).
# The same commit gives the same bytes in any folder on any machine with the same Debian
# packages: every date in the files is the commit's (SOURCE_DATE_EPOCH). With MIREL_SIGN_CERT
# and MIREL_SIGN_KEY (PEM files) and MIREL_SIGN_TIMESTAMP (an RFC 3161 time-stamp authority's
# address; MIREL_SIGN_WITHOUT_TIMESTAMP=1 for an unstamped test build) every file is
# Authenticode-signed and time-stamped, each before it is packed.
set -euo pipefail
cd "$(dirname "$0")/.."

. scripts/source-date.sh
stamp() { touch -h -d "@$SOURCE_DATE_EPOCH" "$@"; }

signing=
if [ -n "${MIREL_SIGN_CERT:-}" ] && [ -n "${MIREL_SIGN_KEY:-}" ]; then
    signing=yes
    if [ -z "${MIREL_SIGN_TIMESTAMP:-}" ] && [ "${MIREL_SIGN_WITHOUT_TIMESTAMP:-}" != 1 ]; then
        echo "build.sh: a signed release needs a time stamp: set MIREL_SIGN_TIMESTAMP to the address of an RFC 3161" \
             "time-stamp authority (or MIREL_SIGN_WITHOUT_TIMESTAMP=1 for an unstamped test build)." >&2
        exit 1
    fi
else
    echo "Unsigned: set MIREL_SIGN_CERT and MIREL_SIGN_KEY to sign."
fi
# Signs one file in place, when a certificate is given.
sign() { [ -z "$signing" ] || scripts/sign.sh "$1"; }

cmake --preset windows >/dev/null
cmake --build build/win -j"$(nproc)"
# The 64-bit build: Windows 11's first-menu command MirelMenu.dll, and the tests' 64-bit
# stand-in for Explorer.
cmake --preset windows64 >/dev/null
cmake --build build/win64 -j"$(nproc)"
# The same handler for Windows 11 on ARM64, whose Explorer loads no x64 code.
scripts/build-arm64.sh >/dev/null
menu_arm64=$(/usr/bin/python3 tools/product.py menu_dll_arm64)
rm -rf dist
cmake --install build/win >/dev/null
cp build/win64/MirelMenu.dll dist/
cp build/arm64/MirelMenu.dll "dist/$menu_arm64"
sign dist/mirel.exe
sign dist/Vb5stkit.dll
sign dist/MirelMenu.dll
sign "dist/$menu_arm64"
# The first menu's registration: the x64 package's custom action and the setup's program, signed
# before the installers carry them.
cp build/win64/MirelAction.dll build/MirelAction.dll
cp build/win64/MirelRegister.exe build/MirelRegister.exe
sign build/MirelAction.dll
sign build/MirelRegister.exe
# What every installer runs first: the removals an uninstall left for the next restart under the
# names it installs, taken back.
cp build/win/MirelSetup.dll build/MirelSetup.dll
sign build/MirelSetup.dll
stamp build/MirelAction.dll build/MirelRegister.exe build/MirelSetup.dll
stamp dist/*

# The sparse package that gives Windows 11's first menu the command; its Publisher is the signing
# certificate's subject. Only a signed build's installers register it (Windows refuses unsigned
# packages), so only they carry it.
menu_publisher=()
[ -n "$signing" ] && menu_publisher=(--cert "$MIREL_SIGN_CERT")
/usr/bin/python3 tools/build_msix.py "${menu_publisher[@]}"
sign dist/mirel-menu.msix
stamp dist/mirel-menu.msix build/menu-assets/*
first_menu=() package_first_menu=()
if [ -n "$signing" ]; then
    first_menu=(-DMENU_PACKAGE=../dist/mirel-menu.msix -DMENU_ASSETS=../build/menu-assets
                "-DMENU_FAMILY=$(/usr/bin/python3 tools/build_msix.py --family-of dist/mirel-menu.msix)"
                "-DMENU_FULL_NAME=$(/usr/bin/python3 tools/build_msix.py --full-name-of dist/mirel-menu.msix)")
    package_first_menu=(--first-menu dist/mirel-menu.msix)
fi

/usr/bin/python3 tools/product.py --nsis build/product.nsh
# The product's home page (MIREL_HOMEPAGE_URL, optional), where its contact is: the installed-
# programs list links to it.
homepage_define=() homepage_option=()
if [ -n "${MIREL_HOMEPAGE_URL:-}" ]; then
    homepage_define=("-DHOMEPAGE=$MIREL_HOMEPAGE_URL")
    homepage_option=(--homepage "$MIREL_HOMEPAGE_URL")
fi
# The uninstaller first (signed before the setup program packs it), then the setup program.
uninstaller=build/$(/usr/bin/python3 tools/product.py uninstaller)
uninstaller_signing=()
[ -n "$signing" ] && uninstaller_signing=("-DSIGN=$PWD/scripts/sign.sh")
(cd installer && ../scripts/makensis.sh -V2 "${uninstaller_signing[@]}" -DPRODUCT=../build/product.nsh \
    -DMENU_REGISTRAR_EXE=../build/MirelRegister.exe -DSETUP_PLUGIN=../build/MirelSetup.dll \
    "-DOUTFILE=../$uninstaller" uninstall.nsi)
stamp "$uninstaller"
(cd installer && ../scripts/makensis.sh -V2 -DDIST=../dist -DPRODUCT=../build/product.nsh "${first_menu[@]}" "${homepage_define[@]}" \
    "-DUNINSTALLER_EXE=../$uninstaller" -DMENU_REGISTRAR_EXE=../build/MirelRegister.exe \
    -DSETUP_PLUGIN=../build/MirelSetup.dll \
    -DOUTFILE=../dist/mirel-setup.exe mirel.nsi)
# One package a platform: mirel.msi for 32-bit Windows, mirel-x64.msi for 64-bit Windows.
/usr/bin/python3 tools/build_msi.py --platform x86 "${homepage_option[@]}" >/dev/null
/usr/bin/python3 tools/build_msi.py --platform x64 "${package_first_menu[@]}" "${homepage_option[@]}" >/dev/null
sign dist/mirel-setup.exe
sign dist/mirel.msi
sign dist/mirel-x64.msi
stamp dist/*
(cd dist && sha256sum mirel.exe Vb5stkit.dll MirelMenu.dll "$menu_arm64" mirel-menu.msix mirel-setup.exe mirel.msi \
    mirel-x64.msi > SHA256SUMS)
# A release is reproducible only with the same tools: their Debian packages and versions.
for package in g++-mingw-w64-i686-win32 g++-mingw-w64-x86-64-win32 binutils-mingw-w64-i686 binutils-mingw-w64-x86-64 \
               mingw-w64-common clang-19 lld-19 llvm-19 wixl msitools osslsigncode python3; do
    printf '%s %s\n' "$package" "$(dpkg-query -W -f='${Version}' "$package" 2>/dev/null || echo none)"
done > dist/TOOLVERSIONS
# makensis is not Debian 12's: the one that built the setup names itself.
printf 'makensis %s\n' "$(scripts/makensis.sh -VERSION)" >> dist/TOOLVERSIONS
# The package manager's manifests, for the folder the release is published in.
# MIREL_HOMEPAGE_URL, the product's home page, is optional.
if [ -n "${MIREL_RELEASE_URL:-}" ]; then
    homepage=()
    [ -n "${MIREL_HOMEPAGE_URL:-}" ] && homepage=(--homepage "$MIREL_HOMEPAGE_URL")
    /usr/bin/python3 tools/winget.py --url "$MIREL_RELEASE_URL" "${homepage[@]}"
else
    echo "winget manifests not written: set MIREL_RELEASE_URL to the folder the release is published in."
fi
echo "Built: $(ls dist | tr "\n" " ")"
