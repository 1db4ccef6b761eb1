"""64-bit Windows, where nearly every user is: a 64-bit prefix, with Explorer's part played by a
64-bit process, which reads the registry's 64-bit view as 64-bit Explorer does, and a 32-bit one
beside it for the 32-bit view, where a 32-bit writer's values land unless it asks for the other.
The two files stay 32-bit. What is tried here is what only 64-bit Windows shows: the verb run
from a 64-bit process, where each installer writes the navigation pane's folder, the x86
package's refusal, and the x86 package that earlier releases put on 64-bit machines replaced."""
import re
import shutil
import subprocess

import pytest

import handler_cases
import product
import wineenv
from checks import (CAPTION, MACHINE_COMMAND, MACHINE_VERB, REG_SZ, SETUP_NEWER_INSTALLED, SETUP_OTHER_INSTALLER, VERB_KEY,
                    assert_linked, msiexec, newer_installed_refusal, package_installed_refusal, quietly, run_setup,
                    run_with_the_library_blocked, setup_uninstall, version_define)
from test_navigation_pane import CLASS, EXPECTED, FOLDER_NAME, NAMESPACE
from checks import UNINSTALL, entries
from test_one_product import INSTALL_FAILURE, NEWER_VERSION, newer_setup_in
from handler_cases import ECS_ENABLED, SELECTIONS
from wineenv import DIST

# Each test installs and removes what it needs: each may run in a worker of its own.
EACH_TEST_ALONE = True

WRONG_PLATFORM = ("このパッケージ (mirel.msi) は 32 ビット版の Windows 用です。"
                  "64 ビット版の Windows では mirel-x64.msi を使ってください。")


def folder_in(tool):
    """The folder's keys and values as the tool's view of the registry holds them."""
    return tool.query_many(list(EXPECTED))


def nothing_of_ours_in(tool):
    found = tool.query_many(list(EXPECTED) + [(CLASS, None), (NAMESPACE, None)])
    return [place for place, value in found.items() if value is not None and value[1] != b""]


def assert_folder_for_64_bit_explorer(tool64, tool32):
    assert folder_in(tool64) == EXPECTED
    assert nothing_of_ours_in(tool32) == []
    items = tool64.call("desktop", "-")[0]["items"]
    assert FOLDER_NAME in items, items


def test_the_verb_run_from_a_64_bit_process_asks_and_links(prefix64, tool64, clean):
    prefix64.install(DIST / "mirel.exe", DIST / "Vb5stkit.dll")
    favorites = prefix64.favorites
    folder = prefix64.drive_c / "六十四"
    folder.mkdir(exist_ok=True)
    shutil.rmtree(favorites, ignore_errors=True)

    assert tool64.run("C:\\windows\\mirel.exe", "C:\\").exit_code == 0
    assert tool64.text(VERB_KEY) == CAPTION
    assert_linked(tool64.verb("C:\\六十四", "yes"), tool64, favorites, "C:\\六十四", read_by_tool=True)

    # A standard user under the machine's verb, which no one may write.
    shutil.rmtree(favorites)
    with prefix64.server_held():
        tool64.lock(MACHINE_VERB, "readonly")
        tool64.lock(MACHINE_COMMAND, "readonly")
        run = tool64.verb("C:\\六十四", "yes")
    assert_linked(run, tool64, favorites, "C:\\六十四", read_by_tool=True)


INSTALLERS = {
    "x64-package": (lambda prefix, *options: msiexec(prefix, "/i", "C:\\mirel-x64.msi", *options),
                    lambda prefix: msiexec(prefix, "/x", "C:\\mirel-x64.msi")),
    "setup": (lambda prefix, *options: run_setup(prefix, *options), setup_uninstall),
}


@pytest.mark.parametrize("installer", INSTALLERS)
def test_each_installer_writes_the_folder_where_64_bit_explorer_reads_it(prefix64, tool64, tool32, clean, installer):
    install, uninstall = INSTALLERS[installer]

    assert install(prefix64) == 0

    assert_folder_for_64_bit_explorer(tool64, tool32)
    assert tool64.text(VERB_KEY) == CAPTION
    assert tool64.text(VERB_KEY + "\\command") == "C:\\windows\\mirel.exe %1"
    assert len(entries(prefix64, "64") + entries(prefix64, "32")) == 1

    assert uninstall(prefix64) == 0

    assert nothing_of_ours_in(tool64) == [] and nothing_of_ours_in(tool32) == []
    assert tool64.query(VERB_KEY) is None
    assert entries(prefix64, "64") + entries(prefix64, "32") == []
    assert not (prefix64.windows / "mirel.exe").exists()


@pytest.mark.parametrize("options", [("NAVIGATIONPANE=0",), ("ADDLOCAL=ALL", "REMOVE=NavigationPane")])
def test_the_x64_package_leaves_the_folder_out_when_told(prefix64, tool64, tool32, clean, options):
    assert msiexec(prefix64, "/i", "C:\\mirel-x64.msi", *options) == 0

    assert nothing_of_ours_in(tool64) == [] and nothing_of_ours_in(tool32) == []
    assert tool64.text(VERB_KEY) == CAPTION
    assert (prefix64.windows / "mirel.exe").exists()


def test_the_x86_package_refuses_64_bit_windows_in_words_and_changes_nothing(prefix64, tool64, clean):
    run = tool64.run("msiexec /i C:\\mirel.msi /qb", "C:\\", "ok")

    assert run.exit_code == INSTALL_FAILURE
    assert [box["texts"] for box in run.boxes] == [[WRONG_PLATFORM]]
    assert tool64.run("msiexec /i C:\\mirel.msi /qn", "C:\\").exit_code == INSTALL_FAILURE
    assert entries(prefix64, "64") + entries(prefix64, "32") == []
    assert not (prefix64.windows / "mirel.exe").exists()
    assert tool64.query(VERB_KEY) is None


def earlier_x86_package(prefix):
    """The x86 package as earlier releases made it, with no word against 64-bit Windows: what
    went onto 64-bit machines, writing the folder into the 32-bit view."""
    package = prefix.drive_c / "mirel-x86-old.msi"
    shutil.copy(DIST / "mirel.msi", package)
    subprocess.run(["msibuild", str(package), "-q", "DELETE FROM `LaunchCondition` WHERE `Condition` = "
                    "'Installed OR NOT VersionNT64'"], check=True)
    return "C:\\" + package.name


def test_the_x64_package_replaces_an_x86_package_on_64_bit_windows(prefix64, tool64, tool32, clean):
    assert msiexec(prefix64, "/i", earlier_x86_package(prefix64)) == 0
    assert folder_in(tool32) == EXPECTED  # where 64-bit Explorer never looks
    assert entries(prefix64, "32") != []

    assert msiexec(prefix64, "/i", "C:\\mirel-x64.msi") == 0

    assert_folder_for_64_bit_explorer(tool64, tool32)
    assert entries(prefix64, "32") == [] and len(entries(prefix64, "64")) == 1
    assert (prefix64.windows / "mirel.exe").exists() and tool64.text(VERB_KEY) == CAPTION


def test_the_setup_and_the_x64_package_refuse_each_other(prefix64, tool64, clean):
    assert run_setup(prefix64) == 0
    assert tool64.run("msiexec /i C:\\mirel-x64.msi /qn", "C:\\").exit_code == INSTALL_FAILURE
    assert setup_uninstall(prefix64) == 0

    assert msiexec(prefix64, "/i", "C:\\mirel-x64.msi") == 0
    run = tool64.run("C:\\mirel-setup.exe", "C:\\", "ok")
    assert run.exit_code == SETUP_OTHER_INSTALLER
    assert len(entries(prefix64, "64") + entries(prefix64, "32")) == 1
    # The refusal names the package that is installed, and the removal it advises works here.
    [[refusal]] = [box["texts"] for box in run.boxes]
    assert refusal == package_installed_refusal("mirel-x64.msi", product.product_code(platform="x64"))
    advised = re.search(r"msiexec /x \{[0-9A-F-]+\}", refusal).group(0)
    assert quietly(prefix64, *advised.split(), "/qn") == 0
    assert entries(prefix64, "64") + entries(prefix64, "32") == []


def test_the_setup_upgrades_and_refuses_a_downgrade_on_64_bit_windows(prefix64, tool64, tool32, clean, tmp_path):
    newer = newer_setup_in(prefix64, tmp_path)
    assert run_setup(prefix64) == 0
    assert run_setup(prefix64, name=newer) == 0

    assert_folder_for_64_bit_explorer(tool64, tool32)
    assert len(entries(prefix64, "64") + entries(prefix64, "32")) == 1
    run = tool64.run("C:\\mirel-setup.exe", "C:\\", "ok")
    assert run.exit_code == SETUP_NEWER_INSTALLED
    assert [box["texts"] for box in run.boxes] == [[newer_installed_refusal(NEWER_VERSION)]]
    assert tool32.text(UNINSTALL + "\\Mirel", "MirelVersion").startswith("9.")
    assert_folder_for_64_bit_explorer(tool64, tool32)


def test_a_failed_x64_install_rolls_back_in_both_views(prefix64, tool64, tool32, clean):
    """A folder stands where the link library goes, so the install fails after the program's file
    was copied: nothing of it may stay, in either view."""
    run = run_with_the_library_blocked(tool64, "msiexec /i C:\\mirel-x64.msi /qn")

    assert run.exit_code == INSTALL_FAILURE
    assert nothing_of_ours_in(tool64) == [] and nothing_of_ours_in(tool32) == []
    assert tool64.query(VERB_KEY) is None
    assert entries(prefix64, "64") + entries(prefix64, "32") == []
    assert not (prefix64.windows / "mirel.exe").exists()


def readme_deployment_lines():
    """Every msiexec line of the deployment document (docs/deployment.md), as printed there."""
    text = (wineenv.ROOT / "docs" / "deployment.md").read_text(encoding="utf-8")
    return sorted(set(re.findall(r"`(msiexec [^`]+)`", text)))


def installed(prefix, tool64):
    return (prefix.windows / "mirel.exe").exists() and tool64.text(VERB_KEY) == CAPTION


# What each line of the README must leave, from a machine with nothing of ours on it, or after
# an install for the lines that need one; in the order they run, each starting from what the one
# before left where it can (so that the package is installed and removed no more than needed).
README_LINES = {
    "msiexec /i mirel-x64.msi /qn": (False, lambda p, t64: installed(p, t64) and folder_in(t64) == EXPECTED),
    "msiexec /i mirel-x64.msi REINSTALL=ALL REINSTALLMODE=omus /qn":
        (True, lambda p, t64: installed(p, t64) and folder_in(t64) == EXPECTED),
    "msiexec /x mirel-x64.msi /qn":
        (True, lambda p, t64: not (p.windows / "mirel.exe").exists() and nothing_of_ours_in(t64) == []),
    "msiexec /i mirel-x64.msi NAVIGATIONPANE=0 /qn":
        (False, lambda p, t64: installed(p, t64) and nothing_of_ours_in(t64) == []),
    "msiexec /i mirel-x64.msi ADDLOCAL=ALL REMOVE=NavigationPane /qn":
        (False, lambda p, t64: installed(p, t64) and nothing_of_ours_in(t64) == []),
}


def test_every_deployment_line_of_the_readme_does_what_it_says(prefix64, tool64, clean):
    lines = readme_deployment_lines()
    assert lines == sorted(README_LINES), "a README line without a check, or a check without its line"
    is_installed = False
    for line, (after_install, leaves) in README_LINES.items():
        if is_installed != after_install:
            assert quietly(prefix64, "msiexec", "/i" if after_install else "/x", "mirel-x64.msi", "/qn") == 0
        if "REINSTALL" in line:
            (prefix64.windows / "mirel.exe").unlink()  # what a repair puts back
        # As an administrator types it, in the folder that holds the package.
        assert quietly(prefix64, *line.split()) == 0, line
        assert leaves(prefix64, tool64), line
        is_installed = "/x" not in line


# Windows 11's first context menu: the folder command, MirelMenu.dll, registered as an in-process
# server of the prefix (as its package declares it to Windows 11) and created by a 64-bit process,
# as Explorer's COM surrogate creates it.
# Which selections show the command, and the handler's every method, are the table of
# handler_cases.py, run on x64 and ARM64 alike (test_handler_cases.py): what is tried here is what
# only the real program shows, its question and its links, and the handler's hiding of the verb.
MENU_CLSID = version_define("MIREL_MENU_CLSID")


@pytest.fixture
def menu(prefix64, tool64, clean):
    """The handler registered, the program in the Windows directory, folders to select."""
    handler = prefix64.drive_c / "mirelmenu" / "MirelMenu.dll"
    handler.parent.mkdir(exist_ok=True)
    shutil.copy(DIST / "MirelMenu.dll", handler)
    server = "HKCR\\CLSID\\" + MENU_CLSID + "\\InProcServer32"
    # Debian's wine runs reg.exe as a 32-bit program: the 64-bit view is asked for by name.
    prefix64.run_wine(["reg", "add", server, "/ve", "/d", prefix64.windows_path(handler), "/f", "/reg:64"], check=True)
    prefix64.run_wine(["reg", "add", server, "/v", "ThreadingModel", "/d", "Apartment", "/f", "/reg:64"], check=True)
    prefix64.install(DIST / "mirel.exe", DIST / "Vb5stkit.dll")
    handler_cases.make_the_selections(prefix64.drive_c)
    shutil.rmtree(prefix64.favorites, ignore_errors=True)
    yield lambda action, *paths: tool64.call("menu", MENU_CLSID, action, *paths)
    for top in ("選ぶ", "長い"):
        shutil.rmtree(prefix64.drive_c / top, ignore_errors=True)
    prefix64.run_wine(["reg", "delete", "HKCR\\CLSID\\" + MENU_CLSID, "/f", "/reg:64"])


def test_the_handler_serves_its_own_class_alone(prefix64, tool64, menu):
    """Listed under another class too, the DLL gives COM nothing for it."""
    other = "{0B1B2B3B-4C5D-4E6F-8A9B-0C1D2E3F4A5B}"
    handler = prefix64.windows_path(prefix64.drive_c / "mirelmenu" / "MirelMenu.dll")
    server = "HKCR\\CLSID\\" + other + "\\InProcServer32"
    prefix64.run_wine(["reg", "add", server, "/ve", "/d", handler, "/f", "/reg:64"], check=True)
    try:
        assert tool64.call("menu", other, "state") == [{"error": "0x80040111"}]  # CLASS_E_CLASSNOTAVAILABLE
    finally:
        prefix64.run_wine(["reg", "delete", "HKCR\\CLSID\\" + other, "/f", "/reg:64"])


def test_asked_quickly_the_command_touches_no_disk(prefix64, menu):
    """A folder gone since its item was made still shows the command when asked quickly: the answer
    came from the item, not the disk. (Invoke asks again, and the program says the folder is gone.)"""
    folder = prefix64.drive_c / "選ぶ" / "消える"
    folder.mkdir()
    lines = menu("quick-then-gone", "C:\\選ぶ\\消える")
    assert [line["state"] for line in lines if "state" in line][0] == ECS_ENABLED


ACCOUNT_VERB = "HKCU\\Software\\Classes\\" + VERB_KEY


ACCOUNT_CLASSES_DIRECTORY = "HKCU\\Software\\Classes\\Directory"
ANOTHER_PROGRAMS_VERB = ACCOUNT_CLASSES_DIRECTORY + "\\shell\\AnotherProgram"


def test_asked_by_the_first_menu_the_command_hides_the_classic_verb_for_this_account_until_it_signs_out(
        prefix64, tool64, menu):
    """From an account that has no per-user Directory key at all: the keys above the verb's are
    made as ordinary keys, so another program's per-user verb written afterwards is refused nothing
    and outlives the sign-out, while the hiding goes with it."""
    prefix64.run_wine(["reg", "delete", ACCOUNT_CLASSES_DIRECTORY, "/f"])
    try:
        menu("state", "C:\\選ぶ\\写真 2026")

        assert tool64.query(ACCOUNT_VERB, "LegacyDisable") == (REG_SZ, b"\0\0")
        # Marked as the handler's own key, which the clean-up alone may take away.
        assert tool64.query(ACCOUNT_VERB, version_define("MIREL_HIDING_MARK_VALUE")) == (REG_SZ, b"\0\0")
        assert tool64.query("HKLM\\Software\\Classes\\" + VERB_KEY, "LegacyDisable") in (None, (0, b""))
        assert prefix64.run_wine(["reg", "add", ANOTHER_PROGRAMS_VERB + "\\command", "/ve", "/d", "another.exe %1",
                                  "/f"]).returncode == 0
        # The account's sign-out (here, the end of Wine's server).
        prefix64.wait()
        assert tool64.query(ACCOUNT_VERB, "LegacyDisable") in (None, (0, b""))
        assert tool64.text(ANOTHER_PROGRAMS_VERB + "\\command") == "another.exe %1"
    finally:
        prefix64.run_wine(["reg", "delete", ANOTHER_PROGRAMS_VERB, "/f"])


def test_a_verb_key_the_account_already_has_is_never_hidden_past_its_sign_out(prefix64, tool64, menu):
    """A key of the verb's name that is there already (an earlier version's, anyone's) is not
    volatile, and a volatile key cannot be made over it: the handler writes nothing into it."""
    prefix64.run_wine(["reg", "delete", ACCOUNT_VERB, "/f"])
    prefix64.run_wine(["reg", "add", ACCOUNT_VERB, "/ve", "/d", "an earlier key", "/f"], check=True)
    try:
        menu("state", "C:\\選ぶ\\写真 2026")
        prefix64.wait()

        assert tool64.query(ACCOUNT_VERB, "LegacyDisable") in (None, (0, b""))
        assert tool64.text(ACCOUNT_VERB) == "an earlier key"
    finally:
        prefix64.run_wine(["reg", "delete", ACCOUNT_VERB, "/f"])


@pytest.mark.parametrize("selection", ["a folder", "an emoji name", "three folders"])
def test_the_first_menus_command_runs_the_program_once_for_each_folder(prefix64, tool64, menu, selection):
    paths = SELECTIONS[selection][0]

    lines = menu("invoke", *paths)

    assert [line["invoked"] for line in lines if "invoked" in line] == ["0x00000000"]
    boxes = [line["box"] for line in lines if "box" in line]
    assert [box["texts"] for box in boxes] == [["「エクスプローラお気に入り」に登録しますか？"]] * len(paths)
    assert [line["exit"] for line in lines if "exit" in line] == [0] * len(paths)
    names = sorted(path.rsplit("\\", 1)[1] + ".lnk" for path in paths)
    assert sorted(entry.name for entry in prefix64.favorites.iterdir()) == names
    assert sorted(tool64.link_target(prefix64.favorites / name) for name in names) == sorted(paths)


def test_the_first_menus_command_says_why_when_the_program_is_gone(prefix64, menu):
    (prefix64.windows / "mirel.exe").unlink()

    lines = menu("invoke", "C:\\選ぶ\\写真 2026", "C:\\選ぶ\\三つ目")

    assert [line["invoked"] for line in lines if "invoked" in line] == ["0x80070002"]  # the file is not there
    boxes = [line["own_box"] for line in lines if "own_box" in line]
    assert len(boxes) == 1  # once, not once for each folder
    assert boxes[0]["title"] == version_define("MIREL_PRODUCT_NAME") and boxes[0]["icon"] == "error"
    lead, reason, advice = boxes[0]["texts"][0].split("\r\n\r\n")
    assert lead == "mirel.exe を起動できませんでした。"
    assert reason.strip() == reason != ""  # the system's reason, with no empty line after it
    assert advice == "Mirel お気に入り登録をインストールし直してください。"
    assert not prefix64.favorites.exists() or list(prefix64.favorites.iterdir()) == []
