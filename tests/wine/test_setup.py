"""The setup program and its uninstaller, silent, in the suite's prefix."""
import shutil
import subprocess
import time

import pytest

import product
import wineenv
from checks import (COMMAND_KEY, VERB_KEY, remove_ours, run_setup as install, run_with_the_library_blocked,
                    setup_uninstall as uninstall, version_define)
from wineenv import DIST

# Each test installs and removes what it needs: each may run in a worker of its own.
EACH_TEST_ALONE = True

USER_VERB_KEY = "HKCU\\Software\\Classes\\" + VERB_KEY
UNINSTALL_KEY = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Mirel"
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
    """The setup program on C:\\, and the prefix as the other tests expect it afterwards."""
    shutil.copy(DIST / "mirel-setup.exe", prefix.drive_c / "mirel-setup.exe")
    yield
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


def test_installing_twice_then_uninstalling_once_leaves_nothing(tool, prefix, setup_program):
    assert install(prefix) == 0
    assert install(prefix) == 0
    assert uninstall(prefix) == 0

    assert leftovers(tool, prefix) == []


def test_a_setup_that_cannot_copy_a_file_takes_back_what_it_copied(tool, prefix, setup_program):
    """A folder stands where the link library goes: the program was copied before it."""
    remove_ours(prefix)
    run = run_with_the_library_blocked(tool, "C:\\mirel-setup.exe /S")

    assert run.boxes == [] and run.unexpected == [] and not run.errors, run
    assert run.exit_code == 2
    assert leftovers(tool, prefix) == []



def test_the_uninstall_line_ends_when_the_removal_is_done(tool, prefix, favorites, place, setup_program):
    """A script or package manager runs the line the installed-programs entry gives and, once it
    has ended, finds everything of ours gone but the uninstaller's own file, which a moment later
    goes too."""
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


def test_an_uninstall_not_confirmed_removes_nothing(tool, prefix, setup_program):
    assert install(prefix) == 0

    run = tool.run("C:\\windows\\mirel-uninstall.exe", "C:\\", "no")
    prefix.wait()

    assert [box["texts"] for box in run.boxes] == [
        [version_define("MIREL_PRODUCT_NAME") + " を削除しますか？\r\nお気に入りのショートカットは残ります。"]]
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


def test_the_clean_up_waits_for_the_uninstaller_to_end_however_long_it_stays(tool, prefix, setup_program):
    """The uninstaller's own file goes only once the process named by /CLEANUP= has ended: here a
    process that stays eight seconds, longer than the clean-up's own tries would last."""
    assert install(prefix) == 0
    prefix.run_wine(["reg", "delete", UNINSTALL_KEY, "/f"], check=True)  # as the uninstaller leaves it
    shutil.copy(prefix.windows / "mirel-uninstall.exe", prefix.drive_c / "clean-up.exe")
    uninstaller = prefix.windows / "mirel-uninstall.exe"
    holder = tool.hold_file(uninstaller, 8000)

    cleaner = subprocess.Popen(["wine", "C:\\clean-up.exe", "/S", "/CLEANUP=%d" % holder.windows_pid],
                               env=prefix.env, cwd=prefix.drive_c, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        time.sleep(6)
        assert uninstaller.exists() and cleaner.poll() is None  # still waiting
        holder.wait(timeout=60)
        cleaner.wait(timeout=60)
        assert not uninstaller.exists()
    finally:
        cleaner.kill()
        holder.kill()
        if uninstaller.exists():
            uninstall(prefix)
        remove_ours(prefix)
