"""Explorer's navigation pane gets 「エクスプローラお気に入り」, each user's own Favorites, from both
installers on Windows Vista and later; neither installer runs the program, so no box of its
own can stall a silent setup."""
import shutil

import pytest

import product

from checks import COMMAND_KEY, MACHINE_VERB, SETUP_FAILED, VERB_KEY, msiexec, remove_ours, run_setup, setup_uninstall
from wineenv import DIST

# Each test installs and removes what it needs: each may run in a worker of its own.
EACH_TEST_ALONE = True

FOLDER_NAME = "エクスプローラお気に入り"
CLSID = "{6D3A2F4B-8E1C-4B7A-9C25-3F0E8D6B1A74}"
CLASS = "HKLM\\Software\\Classes\\CLSID\\" + CLSID
EXPLORER = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer"
NAMESPACE = EXPLORER + "\\Desktop\\NameSpace\\" + CLSID
HIDDEN_ON_DESKTOP = EXPLORER + "\\HideDesktopIcons\\NewStartPanel"
OTHER_NAMESPACE = EXPLORER + "\\Desktop\\NameSpace\\{11111111-2222-3333-4444-555555555555}"
REG_SZ, REG_EXPAND_SZ, REG_DWORD = 1, 2, 4


def sz(text):
    return (REG_SZ, text.encode("utf-16-le") + b"\0\0")


def dword(value):
    return (REG_DWORD, value.to_bytes(4, "little"))


FOLDER = product.folder_values()
# Every key and value of the folder, with its type and data.
EXPECTED = {
    (CLASS, None): sz(FOLDER_NAME),
    (CLASS, "System.IsPinnedToNameSpaceTree"): dword(1),
    (CLASS, "SortOrderIndex"): dword(FOLDER["FOLDER_SORT_ORDER"]),
    (CLASS + "\\DefaultIcon", None): sz("C:\\windows\\mirel.exe,0"),
    (CLASS + "\\InProcServer32", None): (REG_EXPAND_SZ, "%SystemRoot%\\system32\\shell32.dll".encode("utf-16-le") + b"\0\0"),
    (CLASS + "\\Instance", "CLSID"): sz("{0E5AAE11-A475-4c5b-AB00-C66DE400274E}"),
    (CLASS + "\\Instance\\InitPropertyBag", "Attributes"): dword(FOLDER["FOLDER_BAG_ATTRIBUTES"]),
    (CLASS + "\\Instance\\InitPropertyBag", "TargetKnownFolder"): sz("{1777F761-68AD-4D8A-87BD-30B759FA33DD}"),
    (CLASS + "\\ShellFolder", "FolderValueFlags"): dword(FOLDER["FOLDER_VALUE_FLAGS"]),
    (CLASS + "\\ShellFolder", "Attributes"): dword(FOLDER["FOLDER_SHELL_ATTRIBUTES"]),
    (NAMESPACE, None): sz(FOLDER_NAME),
    (HIDDEN_ON_DESKTOP, CLSID): dword(1),
}


def folder_values(tool):
    return tool.query_many(list(EXPECTED))


def nothing_of_the_folder(tool):
    found = tool.query_many(list(EXPECTED) + [(CLASS, None), (NAMESPACE, None)])
    return all(value is None or value[1] == b"" for value in found.values()) and \
        found[(CLASS, None)] is None and found[(NAMESPACE, None)] is None


@pytest.fixture
def installers(prefix, tool):
    """Both installers on C:\\, nothing of ours installed, and the prefix as the other tests
    expect it afterwards."""
    shutil.copy(DIST / "mirel-setup.exe", prefix.drive_c / "mirel-setup.exe")
    shutil.copy(DIST / "mirel.msi", prefix.drive_c / "mirel.msi")
    prefix.run_wine(["reg", "add", OTHER_NAMESPACE, "/ve", "/d", "Someone else's", "/f"], check=True)
    yield
    prefix.run_wine(["reg", "delete", OTHER_NAMESPACE, "/f"])
    prefix.run_wine(["reg", "delete", "HKCU\\Software\\Wine", "/v", "Version", "/f"])
    prefix.install(DIST / "mirel.exe", DIST / "Vb5stkit.dll")
    assert tool.run("C:\\windows\\mirel.exe", "C:\\").exit_code == 0


INSTALLERS = {
    "setup": (lambda prefix, *options: run_setup(prefix, *options), setup_uninstall),
    "msi": (lambda prefix, *options: msiexec(prefix, "/i", "C:\\mirel.msi", *options),
            lambda prefix: msiexec(prefix, "/x", "C:\\mirel.msi")),
}


@pytest.mark.parametrize("installer", INSTALLERS)
def test_an_install_registers_the_folder_and_the_uninstall_takes_it_all_away(tool, prefix, installers, installer):
    install, uninstall = INSTALLERS[installer]

    assert install(prefix) == 0

    assert folder_values(tool) == EXPECTED
    items = tool.call("desktop", "-")[0]["items"]
    assert FOLDER_NAME in items, items

    assert uninstall(prefix) == 0

    assert nothing_of_the_folder(tool)
    assert tool.text(OTHER_NAMESPACE) == "Someone else's"


@pytest.mark.parametrize("installer", INSTALLERS)
def test_on_windows_xp_neither_installer_writes_the_folder(tool, prefix, installers, installer):
    install, uninstall = INSTALLERS[installer]
    prefix.run_wine(["reg", "add", "HKCU\\Software\\Wine", "/v", "Version", "/d", "winxp", "/f"], check=True)

    assert install(prefix) == 0

    assert nothing_of_the_folder(tool)
    assert tool.text(VERB_KEY) is not None
    assert uninstall(prefix) == 0


@pytest.mark.parametrize("installer, options", [("msi", ("NAVIGATIONPANE=0",)),
                                                ("msi", ("ADDLOCAL=ALL", "REMOVE=NavigationPane")),
                                                ("setup", ("/NONAVIGATIONPANE",))])
def test_an_administrator_can_leave_the_folder_out(tool, prefix, installers, installer, options):
    install, uninstall = INSTALLERS[installer]
    remove_ours(prefix)

    assert install(prefix, *options) == 0

    assert nothing_of_the_folder(tool)
    assert tool.text(VERB_KEY) == "お気に入りに追加 (&A)"
    assert (prefix.windows / "mirel.exe").exists()
    assert uninstall(prefix) == 0


def test_the_folder_chosen_alone_brings_the_program_with_it(tool, prefix, installers):
    """Its icon is the program's: a folder without the program would be a broken one."""
    remove_ours(prefix)

    assert msiexec(prefix, "/i", "C:\\mirel.msi", "ADDLOCAL=NavigationPane") == 0

    assert folder_values(tool) == EXPECTED
    assert (prefix.windows / "mirel.exe").exists() and tool.text(VERB_KEY) == "お気に入りに追加 (&A)"
    assert msiexec(prefix, "/x", "C:\\mirel.msi") == 0


def test_a_setup_told_to_leave_the_folder_out_takes_away_the_one_there(tool, prefix, installers):
    assert run_setup(prefix) == 0
    assert folder_values(tool) == EXPECTED

    assert run_setup(prefix, "/NONAVIGATIONPANE") == 0

    assert nothing_of_the_folder(tool)
    assert tool.text(VERB_KEY) == "お気に入りに追加 (&A)"
    assert setup_uninstall(prefix) == 0


def test_the_setup_writes_the_verb_as_the_program_does(tool, prefix, installers):
    assert run_setup(prefix) == 0
    written_by_setup = tool.query(VERB_KEY), tool.query(COMMAND_KEY)

    assert tool.run("C:\\windows\\mirel.exe", "C:\\").exit_code == 0

    assert (tool.query(VERB_KEY), tool.query(COMMAND_KEY)) == written_by_setup
    assert setup_uninstall(prefix) == 0


def test_a_silent_setup_whose_verb_is_refused_shows_no_box_and_leaves_nothing(tool, prefix, installers):
    """The verb's key is someone else's, and no one may write it (Wine's server enforces its DACL)."""
    for name in ("mirel.exe", "Vb5stkit.dll"):
        (prefix.windows / name).unlink()
    prefix.run_wine(["reg", "add", "HKCR\\" + VERB_KEY, "/ve", "/d", "someone else's", "/f"], check=True)
    prefix.run_wine(["reg", "delete", "HKCR\\" + COMMAND_KEY, "/f"])
    before = (tool.query(VERB_KEY), tool.query(COMMAND_KEY))
    assert before[1] is None
    with prefix.server_held():
        tool.lock(MACHINE_VERB, "readonly")
        run = tool.run("C:\\mirel-setup.exe /S", "C:\\")

    assert run.boxes == [] and run.unexpected == [] and not run.errors, run
    assert run.exit_code == SETUP_FAILED
    for name in ("mirel.exe", "Vb5stkit.dll", "mirel-uninstall.exe"):
        assert not (prefix.windows / name).exists(), name
    # The verb stays as the setup found it: the command it had begun to write is taken back.
    assert (tool.query(VERB_KEY), tool.query(COMMAND_KEY)) == before
