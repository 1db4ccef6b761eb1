"""The setup program and its uninstaller, silent, in the suite's prefix."""
import shutil
import subprocess
import time

import pytest

import product
import wineenv
from checks import (COMMAND_KEY, SETUP_FAILED, VERB_KEY, make_uninstaller, remove_ours, restart, run_setup as install, run_with_the_library_blocked, setup_uninstall as uninstall,
                    version_define)
from test_one_product import newer_setup_in
from swapper import Swapper
from wineenv import DIST

# Each test installs and removes what it needs: each may run in a worker of its own.
EACH_TEST_ALONE = True

USER_VERB_KEY = "HKCU\\Software\\Classes\\" + VERB_KEY
UNINSTALL_KEY = "HKLM\\" + version_define("MIREL_SETUP_UNINSTALL_KEY")
OTHER_VERB_KEY = "Directory\\shell\\SomeoneElses"
OUR_FILES = ("mirel.exe", "Vb5stkit.dll", "mirel-uninstall.exe")


def leftovers(tool, prefix):
    """Whatever of ours is still there."""
    found = [name for name in OUR_FILES if (prefix.windows / name).exists()]
    for key in (VERB_KEY, COMMAND_KEY, USER_VERB_KEY, "HKLM\\Software\\Classes\\" + VERB_KEY, UNINSTALL_KEY):
        if tool.query(key) is not None:
            found.append(key)
    return found


@pytest.fixture
def setup_program(prefix, tool):
    """The setup program on C:\\, and the prefix as the other tests expect it afterwards: with
    nothing of the setup's installation left (the tests of a worker come in any order, so an
    installation a test left would meet whichever test comes next in its prefix)."""
    shutil.copy(DIST / "mirel-setup.exe", prefix.drive_c / "mirel-setup.exe")
    yield
    if (prefix.windows / "mirel-uninstall.exe").exists():
        uninstall(prefix)
    prefix.install(DIST / "mirel.exe", DIST / "Vb5stkit.dll")
    assert tool.run("C:\\windows\\mirel.exe", "C:\\").exit_code == 0


def test_silent_install_puts_files_verb_and_uninstall_entry_in_place(tool, prefix, favorites, place, setup_program):
    assert install(prefix) == 0

    for name in ("mirel.exe", "Vb5stkit.dll"):
        assert (prefix.windows / name).read_bytes() == (DIST / name).read_bytes()
    caption = tool.text(VERB_KEY)
    command = tool.text(COMMAND_KEY)
    assert caption == "お気に入りに追加 (&A)"
    assert command == "C:\\windows\\mirel.exe %1"
    # The machine's verb serves every account: no copy in the installing user's own classes.
    assert tool.query(USER_VERB_KEY) is None
    assert tool.text(UNINSTALL_KEY, "DisplayName") == version_define("MIREL_PRODUCT_NAME")
    # As the packages' entries show it.
    assert tool.text(UNINSTALL_KEY, "DisplayVersion") == product.msi_version()
    assert tool.text(UNINSTALL_KEY, "Publisher") == version_define("MIREL_COMPANY_NAME")
    assert tool.text(UNINSTALL_KEY, "DisplayIcon") == "C:\\windows\\mirel.exe,0"
    assert tool.text(UNINSTALL_KEY, "QuietUninstallString") == '"C:\\windows\\mirel-uninstall.exe" /S'
    # The size the list shows, in KiB: at least the two files and the uninstaller it put in place.
    size = tool.query(UNINSTALL_KEY, "EstimatedSize")
    installed = sum((prefix.windows / name).stat().st_size for name in OUR_FILES)
    assert size[0] == 4 and int.from_bytes(size[1], "little") >= installed // 1024, size

    run = tool.verb(place("インストール後"), "yes")
    assert run.exit_code == 0 and len(run.boxes) == 1
    assert sorted(p.name for p in favorites.iterdir()) == ["インストール後.lnk"]


def test_silent_uninstall_removes_ours_and_keeps_links_and_other_verbs(tool, prefix, favorites, place,
                                                                      setup_program):
    assert install(prefix) == 0
    assert tool.verb(place("残すリンク"), "yes").exit_code == 0
    prefix.run_wine(["reg", "add", "HKCR\\" + OTHER_VERB_KEY, "/ve", "/d", "Other", "/f"])
    try:
        assert uninstall(prefix) == 0

        assert leftovers(tool, prefix) == []
        link = favorites / "残すリンク.lnk"
        assert link.exists()
        assert wineenv.lnk_target(link) == "C:\\残すリンク"
        assert tool.text(OTHER_VERB_KEY) == "Other"
    finally:
        prefix.run_wine(["reg", "delete", "HKCR\\" + OTHER_VERB_KEY, "/f"])


def test_uninstall_also_removes_a_per_user_copy_an_earlier_setup_made(tool, prefix, setup_program):
    assert install(prefix) == 0
    for key, value in ((USER_VERB_KEY, "お気に入りに追加 (&A)"), (USER_VERB_KEY + "\\command", "C:\\windows\\mirel.exe %1")):
        prefix.run_wine(["reg", "add", key, "/ve", "/d", value, "/f"], check=True)

    assert uninstall(prefix) == 0

    assert leftovers(tool, prefix) == []


def test_an_install_over_an_earlier_setups_per_user_copy_takes_it_away_and_leaves_another_programs_verb(
        tool, prefix, setup_program):
    """Earlier setups wrote the verb into the account's classes too; with that copy in place the
    account would see the command twice. An install takes our values away as the uninstaller does,
    and leaves another program's verb, and another value in our key, as they were."""
    remove_ours(prefix)
    other = "HKCU\\Software\\Classes\\" + OTHER_VERB_KEY
    for key, value in ((USER_VERB_KEY, "お気に入りに追加 (&A)"), (USER_VERB_KEY + "\\command", "C:\\windows\\mirel.exe %1"),
                       (other, "ほかのプログラム"), (other + "\\command", "C:\\other.exe %1")):
        prefix.run_wine(["reg", "add", key, "/ve", "/d", value, "/f"], check=True)
    try:
        assert install(prefix) == 0

        assert tool.query(USER_VERB_KEY) is None
        assert tool.text(other) == "ほかのプログラム" and tool.text(other + "\\command") == "C:\\other.exe %1"
    finally:
        prefix.run_wine(["reg", "delete", other, "/f"])


def test_installing_twice_then_uninstalling_once_leaves_nothing(tool, prefix, setup_program):
    assert install(prefix) == 0
    assert install(prefix) == 0
    assert uninstall(prefix) == 0

    assert leftovers(tool, prefix) == []


def set_aside_or_staged(prefix):
    """Files the setup keeps beside ours while it replaces them."""
    return sorted(path.name for path in prefix.windows.iterdir() if path.name.endswith((".mirel-new", ".mirel-old")))


def test_a_setup_that_cannot_copy_a_file_takes_back_what_it_copied(tool, prefix, setup_program):
    """A folder stands where the link library goes: the program was copied before it."""
    remove_ours(prefix)
    run = run_with_the_library_blocked(tool, "C:\\mirel-setup.exe /S")

    assert run.boxes == [] and run.unexpected == [] and not run.errors, run
    assert run.exit_code == SETUP_FAILED
    assert leftovers(tool, prefix) == []
    assert set_aside_or_staged(prefix) == []


@pytest.mark.parametrize("location", ["C:\\elsewhere", "C:\\Program Files\\Some Other Place"])
def test_the_setup_installs_into_the_windows_directory_whatever_location_it_is_given(tool, prefix, favorites, place,
                                                                                    setup_program, location):
    """What winget install --location passes (/D=, last): the verb runs the program from the Windows
    directory, so that is where the files go."""
    remove_ours(prefix)
    assert install(prefix, "/D=" + location) == 0

    assert not (prefix.drive_c / location[3:].replace("\\", "/")).exists()
    for name in OUR_FILES:
        assert (prefix.windows / name).exists(), name
    assert tool.text(COMMAND_KEY) == "C:\\windows\\mirel.exe %1"
    assert tool.text(UNINSTALL_KEY, "QuietUninstallString") == '"C:\\windows\\mirel-uninstall.exe" /S'
    assert tool.verb(place("場所の指定"), "yes").exit_code == 0
    assert (favorites / "場所の指定.lnk").exists()
    assert uninstall(prefix) == 0
    assert leftovers(tool, prefix) == []


def installation_state(tool, prefix):
    """Everything an installation is made of, as it stands: our files' bytes and every value of the
    verb and the installed-programs entry."""
    files = {name: (prefix.windows / name).read_bytes() if (prefix.windows / name).exists() else None for name in OUR_FILES}
    values = tool.query_many([(VERB_KEY, None), (COMMAND_KEY, None)] +
                             [(UNINSTALL_KEY, name) for name in ("DisplayName", "DisplayVersion", "MirelVersion",
                                                                 "UninstallString", "QuietUninstallString")])
    return files, values


@pytest.mark.parametrize("held, run_again", [
    ("Vb5stkit.dll", "the same setup"),
    ("mirel.exe", "the same setup"),
    ("mirel-uninstall.exe", "the same setup"),
    ("Vb5stkit.dll", "a newer setup"),
    ("mirel.exe", "a newer setup"),
])
def test_a_setup_that_cannot_replace_a_held_file_leaves_the_installation_as_it_was(
        tool, prefix, favorites, place, setup_program, tmp_path, held, run_again):
    """A program holds one of our files (a favourite being added, a scanner) while the setup runs
    again or an upgrade runs: it fails, and what was installed still works and can be removed."""
    assert install(prefix) == 0
    # Marked, so that the installed files can be told from the ones the setup would bring.
    for name in OUR_FILES:
        with open(prefix.windows / name, "ab") as file:
            file.write(b"installed before")
    before = installation_state(tool, prefix)
    setup = newer_setup_in(prefix, tmp_path) if run_again == "a newer setup" else "mirel-setup.exe"

    # Held well past the run, and let go once it has ended.
    holder = tool.hold_file(prefix.windows / held, 20000)
    try:
        run = tool.run("C:\\%s /S" % setup, "C:\\")
    finally:
        holder.release()
    prefix.wait()

    assert run.exit_code == SETUP_FAILED, run
    assert installation_state(tool, prefix) == before
    assert set_aside_or_staged(prefix) == []
    assert tool.verb(place("失敗の後も"), "yes").exit_code == 0
    assert (favorites / "失敗の後も.lnk").exists()
    assert uninstall(prefix) == 0
    assert leftovers(tool, prefix) == []


@pytest.mark.parametrize("held", ["mirel.exe", "Vb5stkit.dll"])
def test_an_uninstall_that_cannot_remove_a_held_file_has_it_removed_at_restart_and_says_so(
        tool, prefix, setup_program, held):
    assert install(prefix) == 0
    holder = tool.hold_file(prefix.windows / held, 20000)  # past the run, as above
    try:
        run = tool.run("C:\\windows\\mirel-uninstall.exe /S", "C:\\")
        assert run.exit_code == 3010, run  # ERROR_SUCCESS_REBOOT_REQUIRED
        assert leftovers(tool, prefix) in ([held], [held, "mirel-uninstall.exe"])
    finally:
        holder.release()
    restart(prefix)
    assert leftovers(tool, prefix) == []



def test_the_uninstall_line_ends_when_the_removal_is_done(tool, prefix, favorites, place, setup_program):
    """A script or package manager runs the line the installed-programs entry gives and, once it
    has ended, finds everything of ours gone but the uninstaller's own file, which a moment later
    goes too, removed by a copy in the Windows directory (where only administrators write), which
    itself goes at the next restart."""
    assert install(prefix) == 0
    assert tool.verb(place("削除後も残る"), "yes").exit_code == 0
    line = tool.text(UNINSTALL_KEY, "QuietUninstallString")

    run = tool.run(line, "C:\\", at_exit=lambda: [name for name in OUR_FILES if (prefix.windows / name).exists()])

    assert run.seen_at_exit in ([], ["mirel-uninstall.exe"])
    assert run.exit_code == 0 and run.boxes == [] and run.unexpected == [], run
    assert leftovers(tool, prefix) in ([], ["mirel-uninstall.exe"])
    prefix.wait()
    assert leftovers(tool, prefix) == []
    assert (favorites / "削除後も残る.lnk").exists()
    restart(prefix)
    assert [path.name for path in prefix.windows.iterdir() if path.name.startswith("mirel-uninstall-cleanup")] == []


def test_an_uninstall_not_confirmed_removes_nothing(tool, prefix, setup_program):
    assert install(prefix) == 0

    run = tool.run("C:\\windows\\mirel-uninstall.exe", "C:\\", "no")
    prefix.wait()

    assert [box["texts"] for box in run.boxes] == [
        [version_define("MIREL_PRODUCT_NAME") + "を削除しますか？\r\nお気に入りのショートカットは残ります。"]]
    assert run.exit_code == 1
    assert sorted(leftovers(tool, prefix)) == sorted(OUR_FILES + (VERB_KEY, COMMAND_KEY, "HKLM\\Software\\Classes\\"
                                                                   + VERB_KEY, UNINSTALL_KEY))
    assert uninstall(prefix) == 0


def test_the_clean_up_leaves_an_installed_uninstaller_alone(tool, prefix, setup_program):
    assert install(prefix) == 0

    run = tool.run("C:\\windows\\mirel-uninstall.exe /S /CLEANUP=0", "C:\\")
    prefix.wait()

    assert run.exit_code == 0
    assert (prefix.windows / "mirel-uninstall.exe").exists()
    assert tool.text(UNINSTALL_KEY, "DisplayName") == version_define("MIREL_PRODUCT_NAME")
    assert uninstall(prefix) == 0


# The clean-up copy's cases: the process named by /CLEANUP= (a holder of the uninstaller's file,
# standing in for the uninstaller, which holds its own file while it runs), and what the clean-up
# must then do.
CLEAN_UP_CASES = {
    # It waits for the uninstaller, even past its own tries, and then removes the file.
    "its uninstaller, however long it stays": dict(hold=8000, same_start=True, wait_ms=None, entry_back_after=None,
                                                   waits=True, removed=True),
    # An id that another process has taken since: no waiting for that one.
    "another process with the id": dict(hold=8000, same_start=False, wait_ms=None, entry_back_after=None,
                                        waits=False, removed="at restart"),
    # Not without end: past its bound, the file is left for the next restart.
    "an uninstaller that never ends": dict(hold=30000, same_start=True, wait_ms=2000, entry_back_after=None,
                                           waits=False, removed="at restart"),
    # The product installed again while it tries: that installation's uninstaller stays.
    "an installation landing meanwhile": dict(hold=3000, same_start=False, wait_ms=None, entry_back_after=1.0,
                                              waits=None, removed=False),
}


@pytest.mark.parametrize("case", list(CLEAN_UP_CASES))
def test_the_clean_up_removes_the_uninstaller_only_once_it_has_ended_and_only_while_nothing_is_installed(
        tool, prefix, setup_program, tmp_path, case):
    expected = CLEAN_UP_CASES[case]
    assert install(prefix) == 0
    prefix.run_wine(["reg", "delete", UNINSTALL_KEY, "/f"], check=True)  # as the uninstaller leaves it
    if expected["wait_ms"]:
        make_uninstaller(prefix.drive_c / "clean-up.exe", "CLEANUP_WAIT_MS=%d" % expected["wait_ms"])
    else:
        shutil.copy(prefix.windows / "mirel-uninstall.exe", prefix.drive_c / "clean-up.exe")
    uninstaller = prefix.windows / "mirel-uninstall.exe"
    holder = tool.hold_file(uninstaller, expected["hold"])
    start = holder.windows_start if expected["same_start"] else holder.windows_start - 10000000

    cleaner = subprocess.Popen([*wineenv.WINE, "C:\\clean-up.exe", "/S", "/CLEANUP=%d:%d" % (holder.windows_pid, start)],
                               env=prefix.env, cwd=prefix.drive_c, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        if expected["entry_back_after"]:
            time.sleep(expected["entry_back_after"])
            prefix.run_wine(["reg", "add", UNINSTALL_KEY, "/v", "DisplayName", "/d", "installed again", "/f"], check=True)
        if expected["waits"]:
            time.sleep(6)
            assert uninstaller.exists() and cleaner.poll() is None  # still waiting
        elif expected["waits"] is False:
            cleaner.wait(timeout=20)
            assert holder.poll() is None  # it did not wait for the holder
        cleaner.wait(timeout=60)
        holder.release()  # past what the case needed of it
        assert uninstaller.exists() == (expected["removed"] is not True)
        restart(prefix)
        assert uninstaller.exists() == (expected["removed"] is False)
    finally:
        cleaner.kill()
        holder.release()
        if uninstaller.exists():
            uninstall(prefix)
        remove_ours(prefix)


@pytest.fixture
def account_temp(prefix):
    """The account's temporary folder, C:\\account-temp, as HKCU\\Environment gives it to every
    program the account starts; the folder the prefix had before, afterwards."""
    folder = prefix.drive_c / "account-temp"
    shutil.rmtree(folder, ignore_errors=True)
    folder.mkdir()
    for name in ("TEMP", "TMP"):
        prefix.run_wine(["reg", "add", "HKCU\\Environment", "/v", name, "/d", "C:\\account-temp", "/f"], check=True)
    prefix.wait()
    yield folder
    for name in ("TEMP", "TMP"):
        prefix.run_wine(["reg", "delete", "HKCU\\Environment", "/v", name, "/f"])
    prefix.wait()
    shutil.rmtree(folder, ignore_errors=True)


def test_a_program_of_the_account_that_swaps_what_appears_in_its_temporary_folder_changes_nothing_installed(
        tool, prefix, setup_program, account_temp, test_tools):
    """The setup and its uninstaller run elevated; every other program of the account may write its
    temporary folder. One that swaps each file appearing there for its own (a DLL that marks C:\\
    when loaded) while the setup installs and the uninstaller removes: the installed files are
    ours byte for byte, and no swapped DLL was loaded."""
    remove_ours(prefix)
    echoed = prefix.run_wine(["cmd", "/c", "echo %TEMP%"]).stdout.decode("cp932").strip()
    assert echoed == "C:\\account-temp", echoed
    mark = prefix.drive_c / "planted-library-was-loaded"
    mark.unlink(missing_ok=True)
    swapper = Swapper(account_temp, test_tools / "planted" / "Vb5stkit.dll")
    try:
        assert install(prefix) == 0
        installed = {name: (prefix.windows / name).read_bytes() for name in OUR_FILES}
        assert uninstall(prefix) == 0
    finally:
        swapper.stop()

    assert installed == {name: path.read_bytes() for name, path in (
        ("mirel.exe", DIST / "mirel.exe"), ("Vb5stkit.dll", DIST / "Vb5stkit.dll"),
        ("mirel-uninstall.exe", wineenv.ROOT / "build" / "mirel-uninstall.exe"))}, swapper.swapped
    assert not mark.exists(), swapper.swapped
    assert leftovers(tool, prefix) == []
