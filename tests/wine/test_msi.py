"""The Windows Installer package under Wine's msiexec, as deployment tools run it: silent, per
machine, upgraded in place, and removed without a trace but the user's links."""
import shutil
import subprocess
import sys

import pytest

import build_cache
import product
import wineenv
from checks import (COMMAND_KEY, MACHINE_COMMAND, MACHINE_VERB, VERB_KEY, assert_linked, links, msiexec,
                    put_back_ours, remove_ours, version_define)
from wineenv import DIST, ROOT

# Each test installs and removes what it needs: each may run in a worker of its own.
EACH_TEST_ALONE = True

UNINSTALL = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall"
OTHER_VERB_KEY = "Directory\\shell\\SomeoneElses"
INSTALL_FAILURE = 1603
NEWER_VERSION = "0.1.0"


def keys_named_after_the_product(prefix, root, name_value):
    """The keys below root whose name_value is the product's name, as {key: {value: data}}."""
    output = prefix.run_wine(["reg", "query", root, "/s"]).stdout.decode(wineenv.CODE_PAGE, "replace")
    entries, key = {}, None
    for line in output.splitlines():
        if line.startswith("HKEY_"):
            key = line.strip()
            entries[key] = {}
        elif key and line.startswith("    ") and "    REG_" in line:
            name, _, data = line.strip().partition("    ")
            entries[key][name] = data.partition("    ")[2].strip()
    product = version_define("MIREL_PRODUCT_NAME")
    return {key: values for key, values in entries.items() if values.get(name_value) == product}


def installed_entries(prefix):
    return keys_named_after_the_product(prefix, UNINSTALL, "DisplayName")


# The package's version for res/version.h's 0, 0, 0, 1, written out rather than worked out.
PACKAGE_VERSION = "0.0.1"


def verb_values(tool):
    return tool.query(VERB_KEY), tool.query(COMMAND_KEY)


@pytest.fixture
def machine_without_mirel(tool, prefix):
    """A machine where nothing of ours is installed yet, and the prefix as the other tests
    expect it afterwards."""
    remove_ours(prefix)
    assert verb_values(tool) == (None, None)
    yield
    for package in ("mirel.msi", "mirel-newer.msi"):
        if (prefix.drive_c / package).exists():
            msiexec(prefix, "/x", "C:\\" + package)
    put_back_ours(prefix, tool)


@pytest.fixture
def package(prefix, machine_without_mirel):
    shutil.copy(DIST / "mirel.msi", prefix.drive_c / "mirel.msi")
    return "C:\\mirel.msi"


@pytest.fixture
def newer_package(prefix, machine_without_mirel):
    """The same package at a higher version, as the next release would be."""
    def make(folder):
        subprocess.run([sys.executable, str(ROOT / "tools" / "build_msi.py"), "--version", NEWER_VERSION,
                        "--output", str(folder / "mirel-newer.msi")], check=True, capture_output=True)

    shutil.copy(build_cache.once(build_cache.key("newer package", NEWER_VERSION), make) / "mirel-newer.msi", prefix.drive_c / "mirel-newer.msi")
    return "C:\\mirel-newer.msi"


@pytest.fixture
def installed(prefix, package):
    assert msiexec(prefix, "/i", package) == 0
    return package


def test_a_silent_install_puts_files_verb_and_entry_in_place(tool, prefix, favorites, place, installed):
    for name in ("mirel.exe", "Vb5stkit.dll"):
        assert (prefix.windows / name).read_bytes() == (DIST / name).read_bytes()
    written_by_package = verb_values(tool)
    assert written_by_package[0] is not None and written_by_package[1] is not None
    # What the program itself writes on this machine, byte for byte.
    assert tool.run("C:\\windows\\mirel.exe", "C:\\").exit_code == 0
    assert verb_values(tool) == written_by_package

    entries = installed_entries(prefix)
    assert len(entries) == 1, entries
    entry = next(iter(entries.values()))
    assert entry["DisplayVersion"] == PACKAGE_VERSION
    assert entry["Publisher"] == version_define("MIREL_COMPANY_NAME")
    assert "MsiExec.exe" in entry["UninstallString"]
    # Installed programs shows a package's own icon, which Windows Installer keeps for it.
    products = keys_named_after_the_product(prefix, "HKLM\\Software\\Classes\\Installer\\Products", "ProductName")
    assert [values["ProductIcon"].endswith("\\mirel.ico") for values in products.values()] == [True]

    folder = place("パッケージの後")
    assert_linked(tool.verb(folder, "yes"), tool, favorites, folder)


def test_a_standard_user_under_the_packages_verb_is_asked_and_gets_the_link(tool, prefix, favorites, place,
                                                                            installed):
    folder = place("配布先のユーザー")
    with prefix.server_held():
        tool.lock(MACHINE_VERB, "readonly")
        tool.lock(MACHINE_COMMAND, "readonly")
        run = tool.verb(folder, "yes")

    assert_linked(run, tool, favorites, folder)


def test_a_repair_writes_the_verb_again(tool, prefix, installed):
    expected = verb_values(tool)
    prefix.run_wine(["reg", "delete", "HKCR\\" + VERB_KEY, "/f"])

    assert msiexec(prefix, "/i", installed, "REINSTALL=ALL", "REINSTALLMODE=omus") == 0

    assert verb_values(tool) == expected


def test_a_newer_package_replaces_the_older_one(tool, prefix, installed, newer_package):
    assert msiexec(prefix, "/i", newer_package) == 0

    entries = installed_entries(prefix)
    assert [entry["DisplayVersion"] for entry in entries.values()] == [NEWER_VERSION]
    assert (prefix.windows / "mirel.exe").exists() and tool.text(VERB_KEY) == "お気に入りに追加 (&A)"


def test_an_upgrade_with_a_file_in_use_goes_on_without_restarting_the_machine(tool, prefix, installed, newer_package):
    """The program is showing its question during a silent upgrade: Windows Installer replaces the
    file at the next restart (exit code 3010) and restarts nothing itself (REBOOT=ReallySuppress);
    Wine's msiexec waits for the file. Either way the program holding it is never ended: it lets
    go of the file and ends by itself."""
    holder = tool.hold_file(prefix.windows / "mirel.exe", 5000)
    try:
        run = tool.run("msiexec /i %s /qn" % newer_package, "C:\\")
        assert holder.wait(timeout=60) == 0 and b"released" in holder.stdout.read()
    finally:
        holder.release()

    assert run.exit_code in (0, 3010) and run.boxes == [] and not run.unexpected, run
    assert [entry["DisplayVersion"] for entry in installed_entries(prefix).values()] == [NEWER_VERSION]


# The installed-programs list as the Windows that runs the package names it: Windows 2000 and XP
# (which mirel.msi takes) have neither Settings nor "Programs and Features".
@pytest.mark.parametrize("windows, apps_list", [(None, product.APPS_LIST), ("winxp", product.APPS_LIST_BEFORE_VISTA)],
                         ids=["Windows 10", "Windows XP"])
def test_an_older_package_is_refused_with_a_message(tool, prefix, package, newer_package, windows, apps_list):
    assert msiexec(prefix, "/i", newer_package) == 0
    if windows:
        prefix.run_wine(["reg", "add", "HKCU\\Software\\Wine", "/v", "Version", "/d", windows, "/f"], check=True)
    try:
        run = tool.run("msiexec /i " + package + " /qb", "C:\\", "ok")
    finally:
        prefix.run_wine(["reg", "delete", "HKCU\\Software\\Wine", "/v", "Version", "/f"])

    assert run.exit_code == INSTALL_FAILURE
    assert len(run.boxes) == 1, run
    assert run.boxes[0]["texts"] == ["より新しいバージョンの%sがインストールされています。セットアップを終了します。"
                                     "このバージョンに戻すには、%s から削除してから、"
                                     "もう一度実行してください。" % (version_define("MIREL_PRODUCT_NAME"), apps_list)]
    assert [entry["DisplayVersion"] for entry in installed_entries(prefix).values()] == [NEWER_VERSION]


def test_uninstall_removes_ours_and_keeps_links_and_other_verbs(tool, prefix, favorites, place, installed):
    folder = place("残るお気に入り")
    assert tool.verb(folder, "yes").exit_code == 0
    prefix.run_wine(["reg", "add", "HKCR\\" + OTHER_VERB_KEY, "/ve", "/d", "Other", "/f"], check=True)
    try:
        assert msiexec(prefix, "/x", installed) == 0

        assert not (prefix.windows / "mirel.exe").exists() and not (prefix.windows / "Vb5stkit.dll").exists()
        assert verb_values(tool) == (None, None)
        assert installed_entries(prefix) == {}
        assert links(favorites) == ["残るお気に入り.lnk"]
        assert wineenv.lnk_target(favorites / "残るお気に入り.lnk") == folder
        assert tool.text(OTHER_VERB_KEY) == "Other"
    finally:
        prefix.run_wine(["reg", "delete", "HKCR\\" + OTHER_VERB_KEY, "/f"])
