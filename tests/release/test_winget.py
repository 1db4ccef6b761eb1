"""The release's winget manifests, read back as the community repository's checks read them:
every scalar a string, every required field there, each field of the form the schema takes, the
hashes and codes those of the files just built, no two installers alike, and the same manifests
from two runs. A field the schema would refuse stops the build, named."""
import hashlib
import re
import shutil
import subprocess
import sys
from pathlib import Path

import pytest
import yaml

ROOT = Path(__file__).resolve().parents[2]
DIST = ROOT / "dist"
WRITER = ROOT / "tools" / "winget.py"
URL = "https://example.org/mirel/releases/0.0.1"
HOMEPAGE = "https://example.org/mirel"
sys.path.insert(0, str(ROOT / "tools"))
import product  # noqa: E402
import winget  # noqa: E402

REQUIRED = {
    "version": ["PackageIdentifier", "PackageVersion", "DefaultLocale", "ManifestType", "ManifestVersion"],
    "defaultLocale": ["PackageIdentifier", "PackageVersion", "PackageLocale", "Publisher", "PackageName", "License",
                      "ShortDescription", "ManifestType", "ManifestVersion"],
    "locale": ["PackageIdentifier", "PackageVersion", "PackageLocale", "ManifestType", "ManifestVersion"],
    "installer": ["PackageIdentifier", "PackageVersion", "Installers", "ManifestType", "ManifestVersion"],
}
INSTALLER_REQUIRED = ["Architecture", "InstallerUrl", "InstallerSha256", "InstallerType"]


def schema_identifier(text):
    """A PackageIdentifier as winget's schema words it: two to eight parts joined by dots, each of
    1 to 32 characters, none a space, a control character or one of \\ / : * ? " < > |."""
    parts = text.split(".")
    return 2 <= len(parts) <= 8 and all(
        1 <= len(part) <= 32 and not any(c.isspace() or c in '\\/:*?"<>|' or ord(c) < 32 for c in part) for part in parts)


# Identifiers the schema takes, and ones it refuses, each for one of its rules.
TAKEN_IDENTIFIERS = ["MirelTeam.MirelFavorites", "A.B", "Microsoft.VisualStudio.2022.Community", "a-b_c.d+e",
                     "日本.テスト", ".".join(["x" * 32] * 8)]
REFUSED_IDENTIFIERS = ["MirelTeam", "Mirel Team.Favorites", "Mirel.", ".Mirel", "a..b", "a/b.c", "a.b:c", "a.b*",
                       "a.b\x01", "a.\tb", ".".join(["x"] * 9), "x" * 33 + ".y"]
LOCALE = re.compile(r"^([a-zA-Z]{2,3}|[iI]-[a-zA-Z]+|[xX]-[a-zA-Z]{1,8})(-[a-zA-Z]{1,8})*$")
SHA256 = re.compile(r"^[A-Fa-f0-9]{64}$")
GUID = re.compile(r"^\{[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\}$")


def write(output, *arguments):
    return subprocess.run([sys.executable, str(WRITER), "--dist", str(DIST), "--output", str(output), *arguments],
                          capture_output=True, text=True)


@pytest.fixture(scope="module")
def manifests(tmp_path_factory):
    output = tmp_path_factory.mktemp("winget")
    assert write(output, "--url", URL, "--homepage", HOMEPAGE).returncode == 0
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
        assert data["PackageIdentifier"] == "MirelTeam.MirelFavorites" and schema_identifier(data["PackageIdentifier"])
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
            assert entry["AppsAndFeaturesEntries"][0]["UpgradeCode"] == package_property(file, "UpgradeCode")
            assert GUID.match(entry["AppsAndFeaturesEntries"][0]["UpgradeCode"])
    assert sorted((entry["InstallerType"], entry["Architecture"], entry["InstallerUrl"].rsplit("/", 1)[1])
                  for entry in found) == [("msi", "arm64", "mirel-x64.msi"), ("msi", "x64", "mirel-x64.msi"),
                                          ("msi", "x86", "mirel.msi"), ("nullsoft", "arm64", "mirel-setup.exe"),
                                          ("nullsoft", "x64", "mirel-setup.exe"), ("nullsoft", "x86", "mirel-setup.exe")]
    alike = [(entry["InstallerType"], entry["Architecture"], entry.get("InstallerLocale"), entry["Scope"]) for entry in found]
    assert len(alike) == len(set(alike))


def test_what_winget_must_not_do_and_what_the_setups_exit_codes_mean_are_declared(manifests):
    """winget passes an install location (/D=, TARGETDIR=) that no installer of ours may take; on
    64-bit Windows it would run mirel.msi, which refuses them; and it tells a user what each of the
    setup's own exit codes means only where they are declared, as integers."""
    found = installers(manifests)
    assert all(entry["UnsupportedArguments"] == ["location"] for entry in found)
    by_file = {(entry["InstallerUrl"].rsplit("/", 1)[1], entry["Architecture"]): entry for entry in found}
    assert by_file[("mirel.msi", "x86")]["UnsupportedOSArchitectures"] == ["x64", "arm64"]
    assert "UnsupportedOSArchitectures" not in by_file[("mirel-x64.msi", "x64")]
    # The first Windows each installer runs on: the setup, Windows 2000 (and on ARM, Windows 10's
    # first release there, 1709); mirel.msi, Windows Installer 3.1 on XP SP2; mirel-x64.msi, XP x64,
    # and on ARM Windows 11, whose x64 emulation its x64 parts need.
    assert {place: entry["MinimumOSVersion"] for place, entry in by_file.items()} == {
        ("mirel-setup.exe", "x86"): "5.0.0.0", ("mirel-setup.exe", "x64"): "5.0.0.0",
        ("mirel-setup.exe", "arm64"): "10.0.16299.0", ("mirel.msi", "x86"): "5.1.2600.0",
        ("mirel-x64.msi", "x64"): "5.2.3790.0", ("mirel-x64.msi", "arm64"): "10.0.22000.0"}
    installer_file = next(path for path in manifests.values() if loaded(path)["ManifestType"] == "installer")
    typed = yaml.safe_load(installer_file.read_text(encoding="utf-8"))["Installers"]
    expected = sorted((code, response) for code, response in product.SETUP_EXIT_CODES.values() if response)
    # 2 is any failure the setup takes back (a file in use, a full disk, a refused copy or write):
    # no response of winget's says that, so winget reports it as the failure it is.
    assert 2 not in [code for code, _ in expected]
    for entry in typed:
        codes = [(item["InstallerReturnCode"], item["ReturnResponse"]) for item in entry.get("ExpectedReturnCodes", [])]
        assert codes == (expected if entry["InstallerType"] == "nullsoft" else []), entry["InstallerUrl"]
        assert all(type(code) is int for code, _ in codes)
    assert len({code for code, _ in expected}) == len(expected)


def test_fields_that_repeat_what_winget_derives_are_left_out_and_the_home_is_named(manifests):
    for entry in installers(manifests):
        assert "InstallerSwitches" not in entry  # nullsoft's own /S
        for feature in entry.get("AppsAndFeaturesEntries", []):
            assert "DisplayName" not in feature and "Publisher" not in feature
    for path in manifests.values():
        data = loaded(path)
        if data["ManifestType"] in ("defaultLocale", "locale"):
            assert (data["PackageUrl"], data["PublisherUrl"]) == (HOMEPAGE, HOMEPAGE)


def test_the_manifests_land_in_the_community_repositorys_layout(tmp_path):
    dist = tmp_path / "dist"
    shutil.copytree(DIST, dist, ignore=shutil.ignore_patterns("winget"))
    done = subprocess.run([sys.executable, str(WRITER), "--dist", str(dist), "--url", URL], capture_output=True, text=True)

    assert done.returncode == 0, done.stderr
    folder = dist / "winget" / "manifests" / "m" / "MirelTeam" / "MirelFavorites" / product.msi_version()
    assert sorted(path.name for path in folder.iterdir()) == sorted(
        "MirelTeam.MirelFavorites" + suffix for suffix in (".yaml", ".locale.ja-JP.yaml", ".locale.en-US.yaml",
                                                           ".installer.yaml"))
    # Without a home page, no field names one.
    assert not any("PackageUrl" in path.read_text(encoding="utf-8") or "PublisherUrl" in path.read_text(encoding="utf-8")
                   for path in folder.iterdir())


def test_two_runs_write_the_same_manifests(manifests, tmp_path):
    assert write(tmp_path, "--url", URL, "--homepage", HOMEPAGE).returncode == 0
    assert {path.name: path.read_bytes() for path in tmp_path.iterdir()} == \
        {name: path.read_bytes() for name, path in manifests.items()}


@pytest.mark.parametrize("arguments, field", [
    (("--url", "ftp://example.org/mirel"), "InstallerUrl"),
    (("--url", "example.org/mirel"), "InstallerUrl"),
    (("--url", URL, "--version", "1/2"), "PackageVersion"),
    (("--url", URL, "--version", ""), "PackageVersion"),
    (("--url", URL, "--homepage", "example.org/mirel"), "PublisherUrl"),
    (("--url", URL, "--homepage", "ftp://example.org/mirel"), "PublisherUrl"),
])
def test_a_field_the_schema_would_refuse_stops_the_build_with_its_name(tmp_path, arguments, field):
    done = write(tmp_path / "out", *arguments)

    assert done.returncode != 0
    assert field in done.stderr
    assert not (tmp_path / "out").exists()


@pytest.mark.parametrize("identifier", TAKEN_IDENTIFIERS + REFUSED_IDENTIFIERS)
def test_the_writer_takes_an_identifier_exactly_when_the_schema_does(identifier):
    assert bool(winget.IDENTIFIER.match(identifier)) == (identifier in TAKEN_IDENTIFIERS) == schema_identifier(identifier)
