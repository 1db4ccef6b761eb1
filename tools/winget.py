#!/usr/bin/env python3
"""Writes the Windows Package Manager (winget) manifests of a release from the built files:
dist/winget/manifests/<m>/<Publisher>/<Package>/<version>/ (the community repository's layout),
the four files of a multi-file manifest (version, defaultLocale ja-JP, locale en-US, installer)
for ManifestVersion 1.12.0, ready to be submitted to the repository as they stand.

The product's names come from res/version.h through tools/product.py; each installer's SHA-256
from the file just built, the packages' product and upgrade codes from the packages themselves.
Every text is written quoted, so that no YAML reader takes a version for a number or a GUID in
braces for a mapping; only the schema's integers (the installers' exit codes) are bare. A field
that the schema would refuse stops the build, named. Fields that only repeat what winget derives
(a nullsoft installer's /S switches, entries that equal the locale's names) are left out.

Usage: winget.py --url RELEASE_FOLDER_URL [--homepage URL] [--dist DIR] [--output DIR] [--version VERSION]
"""
import argparse
import hashlib
import re
import subprocess
import sys
from pathlib import Path

import product

ROOT = Path(__file__).resolve().parents[1]
MANIFEST_VERSION = "1.12.0"
SCHEMA = "https://aka.ms/winget-manifest.%s.1.12.0.schema.json"
SETUP = "mirel-setup.exe"

# The schema's own rules for the fields we write (winget-cli, schemas/JSON/manifests/v1.12.0).
IDENTIFIER = re.compile(r'^[^.\s\\/:*?"<>|\x01-\x1f]{1,32}(\.[^.\s\\/:*?"<>|\x01-\x1f]{1,32}){1,7}$')
VERSION = re.compile(r'^[^\\/:*?"<>|\x01-\x1f]+$')
URL = re.compile(r'^[Hh][Tt][Tt][Pp][Ss]?://.+$')
GUID = re.compile(r'^\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\}$')
LIMITS = {"PackageIdentifier": 128, "PackageVersion": 128, "InstallerUrl": 2048}


class FieldError(ValueError):
    def __init__(self, field, value, why):
        super().__init__("%s %r %s" % (field, value, why))


def checked(field, value, pattern=None, shortest=1, longest=None):
    """value, when the schema takes it for field; else FieldError names the field."""
    longest = longest or LIMITS.get(field, 256)
    if not shortest <= len(value) <= longest:
        raise FieldError(field, value, "must be %d to %d characters long" % (shortest, longest))
    if pattern and not pattern.match(value):
        raise FieldError(field, value, "is not of the form the schema takes")
    return value


def quoted(value):
    if isinstance(value, int):
        return str(value)
    return "'" + str(value).replace("'", "''") + "'"


def field_lines(fields, indent=0):
    """YAML lines for a mapping: a scalar quoted on its key's line, a mapping indented under its
    key, a list of mappings as "- " items under its key."""
    pad = " " * indent
    lines = []
    for name, value in fields.items():
        if isinstance(value, dict):
            lines += [pad + name + ":"] + field_lines(value, indent + 2)
        elif isinstance(value, list) and not isinstance(value[0], dict):
            lines.append(pad + name + ":")
            lines += [pad + "- " + quoted(item) for item in value]
        elif isinstance(value, list):
            lines.append(pad + name + ":")
            for item in value:
                inner = field_lines(item, indent + 2)
                lines += [pad + "- " + inner[0][indent + 2:]] + inner[1:]
        else:
            lines.append(pad + name + ": " + quoted(value))
    return lines


def render(kind, fields):
    """One manifest file: its schema line, then its fields."""
    return "\n".join(["# yaml-language-server: $schema=" + SCHEMA % kind, ""] + field_lines(fields)) + "\n"


def sha256(path):
    return hashlib.sha256(path.read_bytes()).hexdigest().upper()


def package_property(package, name):
    table = subprocess.run(["msiinfo", "export", str(package), "Property"], capture_output=True, text=True,
                           check=True).stdout
    for line in table.splitlines():
        key, _, value = line.rstrip("\r").partition("\t")
        if key == name:
            return value
    raise SystemExit("winget: %s has no %s" % (package.name, name))


def community_folder(identifier, version):
    """Where the community repository keeps a version's manifests: manifests/<first letter, lower
    case>/<each segment of the identifier>/<version>."""
    return Path("manifests", identifier[0].lower(), *identifier.split("."), version)


def manifests(url, dist, version=None, homepage=None):
    """The four files' names and texts."""
    facts = product.defines()
    identifier = checked("PackageIdentifier", facts["MIREL_PACKAGE_IDENTIFIER"], IDENTIFIER)
    version = checked("PackageVersion", product.msi_version() if version is None else version, VERSION)
    folder = checked("InstallerUrl", url.rstrip("/"), URL, longest=2048 - 32)
    common = {"PackageIdentifier": identifier, "PackageVersion": version}

    # The product's home, where the repository's reviewers check that the installers come from.
    home = {} if not homepage else {"PublisherUrl": checked("PublisherUrl", homepage, URL, longest=2048),
                                    "PackageUrl": checked("PackageUrl", homepage, URL, longest=2048)}

    def locale(kind, code, publisher, name, description):
        fields = dict(common, PackageLocale=code, Publisher=checked("Publisher", publisher, shortest=2))
        fields.update(home)
        fields.update(PackageName=checked("PackageName", name, shortest=2),
                      License=checked("License", facts["MIREL_LICENSE"], shortest=3, longest=512),
                      ShortDescription=checked("ShortDescription", description, shortest=3),
                      ManifestType=kind, ManifestVersion=MANIFEST_VERSION)
        return fields

    # Every installer puts the files where the verb runs them from (the Windows directory): an
    # install location is not theirs to take.
    unsupported = {"UnsupportedArguments": ["location"]}
    # The setup's own exit codes, each with what winget tells the user.
    setup_codes = [{"InstallerReturnCode": code, "ReturnResponse": response}
                   for code, response in sorted(product.SETUP_EXIT_CODES.values()) if response]
    setup = {"InstallerType": "nullsoft", "Scope": "machine", "InstallerUrl": folder + "/" + SETUP,
             "InstallerSha256": sha256(dist / SETUP),
             # The name of the setup's key under Uninstall.
             "ProductCode": "Mirel", "UpgradeBehavior": "install", "ElevationRequirement": "elevatesSelf",
             "MinimumOSVersion": "5.0.0.0", **unsupported, "ExpectedReturnCodes": setup_codes}
    # Windows on ARM runs the 32-bit setup emulated (Windows 10 on ARM from its first release,
    # 1709); the setup itself puts the ARM64 handler of the first menu on Windows 11 on ARM.
    installers = [dict({"Architecture": "x86"}, **setup), dict({"Architecture": "x64"}, **setup),
                  dict({"Architecture": "arm64"}, **dict(setup, MinimumOSVersion="10.0.16299.0"))]
    minimum = {"x86": "5.1.2600.0", "x64": "5.2.3790.0"}  # Windows Installer 3.1: XP SP2; x64: XP x64
    for platform in product.PLATFORMS:
        package = dist / product.PACKAGE_NAMES[platform]
        code = checked("ProductCode", package_property(package, "ProductCode"), GUID)
        upgrade = checked("UpgradeCode", package_property(package, "UpgradeCode"), GUID)
        installer = {
            "Architecture": platform, "InstallerType": "msi", "Scope": "machine",
            "InstallerUrl": folder + "/" + package.name, "InstallerSha256": sha256(package),
            "ProductCode": code, "UpgradeBehavior": "install", "ElevationRequirement": "elevatesSelf",
            "MinimumOSVersion": minimum[platform], **unsupported,
            # The upgrade code, which ties every version's product code to the product.
            "AppsAndFeaturesEntries": [{"UpgradeCode": upgrade}],
        }
        if platform == "x86":
            # It refuses 64-bit Windows (mirel-x64.msi is for those), where winget would run x86.
            installer["UnsupportedOSArchitectures"] = ["x64", "arm64"]
        installers.append(installer)
        if platform == "x64":
            # The x64 package is Windows 11 on ARM's too: its x64 parts run there under the x64
            # emulation that Windows 11 has (Windows 10 on ARM emulates x86 only), and it puts
            # the ARM64 handler of the first menu in place.
            installers.append(dict(installer, Architecture="arm64",
                                   MinimumOSVersion="10.0.%s.0" % facts["MIREL_FIRST_MENU_BUILD"]))
    return {
        identifier + ".yaml": render("version", dict(common, DefaultLocale="ja-JP", ManifestType="version",
                                                       ManifestVersion=MANIFEST_VERSION)),
        identifier + ".locale.ja-JP.yaml": render("defaultLocale", locale(
            "defaultLocale", "ja-JP", facts["MIREL_COMPANY_NAME"], facts["MIREL_PRODUCT_NAME"], facts["MIREL_DESCRIPTION"])),
        identifier + ".locale.en-US.yaml": render("locale", locale(
            "locale", "en-US", facts["MIREL_COMPANY_NAME_EN"], facts["MIREL_PRODUCT_NAME_EN"], facts["MIREL_DESCRIPTION_EN"])),
        identifier + ".installer.yaml": render("installer", dict(common, Installers=installers, ManifestType="installer",
                                                                 ManifestVersion=MANIFEST_VERSION)),
    }


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--url", required=True, help="the folder the release is published in")
    parser.add_argument("--homepage", help="the product's home page (PackageUrl, PublisherUrl)")
    parser.add_argument("--dist", default=str(ROOT / "dist"))
    parser.add_argument("--output", help="default: <dist>/winget/manifests/<m>/<Publisher>/<Package>/<version>")
    parser.add_argument("--version", help="in place of res/version.h's (for tests)")
    options = parser.parse_args()
    try:
        files = manifests(options.url, Path(options.dist), options.version, options.homepage)
    except ValueError as error:
        sys.exit("winget: %s" % error)
    version = product.msi_version() if options.version is None else options.version
    output = Path(options.output or Path(options.dist) / "winget" /
                  community_folder(product.defines()["MIREL_PACKAGE_IDENTIFIER"], version))
    output.mkdir(parents=True, exist_ok=True)
    for name, text in files.items():
        (output / name).write_text(text, encoding="utf-8", newline="\n")
    print("winget manifests: %s" % output)


if __name__ == "__main__":
    main()
