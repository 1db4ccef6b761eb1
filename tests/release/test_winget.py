"""The release's winget manifests, read back as the community repository's checks read them:
every scalar a string, every required field there, each field of the form the schema takes, the
hashes and codes those of the files just built, no two installers alike, and the same manifests
from two runs. A field the schema would refuse stops the build, named."""
import hashlib
import re
import subprocess
import sys
from pathlib import Path

import pytest
import yaml

ROOT = Path(__file__).resolve().parents[2]
DIST = ROOT / "dist"
WRITER = ROOT / "tools" / "winget.py"
URL = "https://example.org/mirel/releases/0.0.1"

REQUIRED = {
    "version": ["PackageIdentifier", "PackageVersion", "DefaultLocale", "ManifestType", "ManifestVersion"],
    "defaultLocale": ["PackageIdentifier", "PackageVersion", "PackageLocale", "Publisher", "PackageName", "License",
                      "ShortDescription", "ManifestType", "ManifestVersion"],
    "locale": ["PackageIdentifier", "PackageVersion", "PackageLocale", "ManifestType", "ManifestVersion"],
    "installer": ["PackageIdentifier", "PackageVersion", "Installers", "ManifestType", "ManifestVersion"],
}
INSTALLER_REQUIRED = ["Architecture", "InstallerUrl", "InstallerSha256", "InstallerType"]
IDENTIFIER = re.compile(r'^[^.\s\\/:*?"<>|\x01-\x1f]{1,32}(\.[^.\s\\/:*?"<>|\x01-\x1f]{1,32}){1,7}$')
LOCALE = re.compile(r"^([a-zA-Z]{2,3}|[iI]-[a-zA-Z]+|[xX]-[a-zA-Z]{1,8})(-[a-zA-Z]{1,8})*$")
SHA256 = re.compile(r"^[A-Fa-f0-9]{64}$")
GUID = re.compile(r"^\{[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\}$")


def write(output, *arguments):
    return subprocess.run([sys.executable, str(WRITER), "--dist", str(DIST), "--output", str(output), *arguments],
                          capture_output=True, text=True)


@pytest.fixture(scope="module")
def manifests(tmp_path_factory):
    output = tmp_path_factory.mktemp("winget")
    assert write(output, "--url", URL).returncode == 0
    return {path.name: path for path in output.iterdir()}


def loaded(path):
    # BaseLoader keeps every scalar a string, as the repository's own validation reads them.
    return yaml.load(path.read_text(encoding="utf-8"), Loader=yaml.BaseLoader)


def package_property(package, name):
    table = subprocess.run(["msiinfo", "export", str(package), "Property"], capture_output=True, text=True, check=True)
    return dict(line.rstrip("\r").split("\t", 1) for line in table.stdout.splitlines()[3:] if "\t" in line)[name]


def test_each_file_names_its_schema_and_holds_every_required_field(manifests):
    kinds = {}
    for name, path in manifests.items():
        data = loaded(path)
        kind = data["ManifestType"]
        kinds[kind] = kinds.get(kind, 0) + 1
        assert path.read_text(encoding="utf-8").splitlines()[0] == \
            "# yaml-language-server: $schema=https://aka.ms/winget-manifest.%s.1.12.0.schema.json" % kind
        assert [field for field in REQUIRED[kind] if field not in data] == [], name
        assert data["ManifestVersion"] == "1.12.0"
        assert IDENTIFIER.match(data["PackageIdentifier"]) and len(data["PackageIdentifier"]) <= 128
        assert name.startswith(data["PackageIdentifier"] + ".")
        for field in ("PackageLocale", "DefaultLocale"):
            if field in data:
                assert LOCALE.match(data[field]), (name, field)
        if "ShortDescription" in data:
            assert 3 <= len(data["ShortDescription"]) <= 256
    assert kinds == {"version": 1, "defaultLocale": 1, "locale": 1, "installer": 1}
    locales = {loaded(path)["PackageLocale"] for path in manifests.values() if "PackageLocale" in loaded(path)}
    assert locales == {"ja-JP", "en-US"}
    assert len({(loaded(path)["PackageIdentifier"], loaded(path)["PackageVersion"]) for path in manifests.values()}) == 1


def installers(manifests):
    return next(loaded(path) for path in manifests.values() if loaded(path)["ManifestType"] == "installer")["Installers"]


def test_the_installers_are_the_files_just_built(manifests):
    found = installers(manifests)
    for entry in found:
        assert [field for field in INSTALLER_REQUIRED if field not in entry] == []
        assert SHA256.match(entry["InstallerSha256"])
        file = DIST / entry["InstallerUrl"].rsplit("/", 1)[1]
        assert entry["InstallerUrl"] == URL + "/" + file.name
        assert entry["InstallerSha256"].lower() == hashlib.sha256(file.read_bytes()).hexdigest()
        assert entry["Scope"] == "machine"
        if entry["InstallerType"] == "msi":
            code = package_property(file, "ProductCode")
            assert GUID.match(entry["ProductCode"]) and entry["ProductCode"] == code
            assert entry["AppsAndFeaturesEntries"][0]["ProductCode"] == code
            assert entry["AppsAndFeaturesEntries"][0]["UpgradeCode"] == package_property(file, "UpgradeCode")
            assert GUID.match(entry["AppsAndFeaturesEntries"][0]["UpgradeCode"])
    assert sorted((entry["InstallerType"], entry["Architecture"], entry["InstallerUrl"].rsplit("/", 1)[1])
                  for entry in found) == [("msi", "x64", "mirel-x64.msi"), ("msi", "x86", "mirel.msi"),
                                          ("nullsoft", "x64", "mirel-setup.exe"), ("nullsoft", "x86", "mirel-setup.exe")]
    alike = [(entry["InstallerType"], entry["Architecture"], entry.get("InstallerLocale"), entry["Scope"]) for entry in found]
    assert len(alike) == len(set(alike))


def test_two_runs_write_the_same_manifests(manifests, tmp_path):
    assert write(tmp_path, "--url", URL).returncode == 0
    assert {path.name: path.read_bytes() for path in tmp_path.iterdir()} == \
        {name: path.read_bytes() for name, path in manifests.items()}


@pytest.mark.parametrize("arguments, field", [
    (("--url", "ftp://example.org/mirel"), "InstallerUrl"),
    (("--url", "example.org/mirel"), "InstallerUrl"),
    (("--url", URL, "--version", "1/2"), "PackageVersion"),
    (("--url", URL, "--version", ""), "PackageVersion"),
])
def test_a_field_the_schema_would_refuse_stops_the_build_with_its_name(tmp_path, arguments, field):
    done = write(tmp_path / "out", *arguments)

    assert done.returncode != 0
    assert field in done.stderr
    assert not (tmp_path / "out").exists()
