"""A machine's life between restarts: files held by running programs while the installers come
and go, with Wine's server kept up between the steps (ending it is a restart, as far as files
go), and the restart only where the test says. Nothing waits for the restart under an installed
name, so an installation made before it stays whole after it; runs over held files offer no
restart and may follow one another; the uninstaller trusts only its installed copy."""
import shutil
import time

import pytest

from checks import restart, version_define
from wineenv import DIST

EACH_TEST_ALONE = True

UNINSTALL_KEY = "HKLM\\" + version_define("MIREL_SETUP_UNINSTALL_KEY")
SESSION_MANAGER = "HKLM\\System\\CurrentControlSet\\Control\\Session Manager"
OUR_FILES = ("mirel.exe", "Vb5stkit.dll", "mirel-uninstall.exe")


@pytest.fixture
def machine(prefix, tool):
    """The installers on C:\\, nothing of ours installed and no restart pending; afterwards the
    prefix as the other tests expect it."""
    for name in ("mirel-setup.exe", "mirel.msi"):
        shutil.copy(DIST / name, prefix.drive_c / name)
    forget_everything(prefix, tool)
    yield
    forget_everything(prefix, tool)
    prefix.install(DIST / "mirel.exe", DIST / "Vb5stkit.dll")
    assert tool.run("C:\\windows\\mirel.exe", "C:\\").exit_code == 0


def forget_everything(prefix, tool):
    if (prefix.windows / "mirel-uninstall.exe").exists():
        tool.run("C:\\windows\\mirel-uninstall.exe /S", "C:\\")
    prefix.run_wine(["msiexec", "/x", "C:\\mirel.msi", "/qn"])
    restart(prefix)


def pending_removals(tool, list_name="PendingFileRenameOperations"):
    """The names that wait for the next restart to go (PendingFileRenameOperations: each a pair
    of the name and its new one, empty for a removal), without the \\??\\ the system puts first."""
    found = tool.query(SESSION_MANAGER, list_name)
    if found in (None, (0, b"")):
        return []
    names = found[1].decode("utf-16-le").split("\0")
    return [name.replace("\\??\\", "") for name in names[0::2] if name]


def mark_for_the_restart(prefix, *names, list_name="PendingFileRenameOperations"):
    """Removals waiting for the restart, as MoveFileEx writes them: each name and an empty
    destination (which reg.exe cannot write, so a .reg file is imported)."""
    data = ("".join(name + "\0\0" for name in names) + "\0").encode("utf-16-le")
    reg = prefix.drive_c / "pending.reg"
    reg.write_text("Windows Registry Editor Version 5.00\r\n\r\n[%s]\r\n\"%s\"=hex(7):%s\r\n"
                   % (SESSION_MANAGER.replace("HKLM", "HKEY_LOCAL_MACHINE"), list_name,
                      ",".join("%02x" % byte for byte in data)),
                   encoding="utf-16")
    prefix.run_wine(["regedit", "/s", "C:\\pending.reg"], check=True)
    reg.unlink()


def installed_names(prefix):
    return {prefix.windows_path(prefix.windows / name).lower() for name in OUR_FILES}


def wait_for(condition, seconds=30):
    deadline = time.monotonic() + seconds
    while not condition() and time.monotonic() < deadline:
        time.sleep(0.2)
    return condition()


def assert_whole(prefix, tool, favorites, place, installer):
    """The product as the installer left it: both files, a link made, and for the setup an
    installed-programs entry that names an uninstaller that is there."""
    for name in ("mirel.exe", "Vb5stkit.dll"):
        assert (prefix.windows / name).read_bytes() == (DIST / name).read_bytes(), name
    assert tool.verb(place("再起動のあとも"), "yes").exit_code == 0
    assert (favorites / "再起動のあとも.lnk").exists()
    if installer == "the setup":
        uninstaller = tool.text(UNINSTALL_KEY, "UninstallString").strip('"')
        assert (prefix.drive_c / uninstaller[3:].replace("\\", "/")).exists(), uninstaller


def install_with(prefix, tool, installer):
    if installer == "the setup":
        return tool.run("C:\\mirel-setup.exe /S", "C:\\").exit_code
    return prefix.run_wine(["msiexec", "/i", "C:\\mirel.msi", "/qn"], timeout=300).returncode


@pytest.mark.parametrize("installer", ["the setup", "mirel.msi"])
@pytest.mark.parametrize("held", OUR_FILES)
def test_a_new_install_before_the_restart_that_an_uninstall_waits_for_stays_whole(prefix, tool, favorites, place,
                                                                                    machine, held, installer):
    assert tool.run("C:\\mirel-setup.exe /S", "C:\\").exit_code == 0
    holder = tool.hold_file(prefix.windows / held, 120000, loaded=True)
    try:
        run = tool.run("C:\\windows\\mirel-uninstall.exe /S", "C:\\")
        assert run.exit_code in (0, 3010), run
        # The uninstaller's own file goes through its clean-up copy, after it has ended.
        assert wait_for(lambda: not (prefix.windows / held).exists()), held
        assert not any(name.lower() in installed_names(prefix) for name in pending_removals(tool))

        assert install_with(prefix, tool, installer) == 0
    finally:
        holder.release()
    restart(prefix)

    assert_whole(prefix, tool, favorites, place, installer)


# Each of our files held sharing no removal: sharing nothing, or reading only. (The uninstaller's
# own file held sharing nothing cannot be started at all.)
HOLDS = [(held, sharing) for held in OUR_FILES for sharing in ("nothing", "reading only")
         if (held, sharing) != ("mirel-uninstall.exe", "nothing")]


@pytest.mark.parametrize("installer", ["the setup", "mirel.msi"])
@pytest.mark.parametrize("held, sharing", HOLDS)
def test_a_file_that_could_not_even_be_renamed_at_the_uninstall_survives_a_new_install_and_the_restart(
        prefix, tool, favorites, place, machine, held, sharing, installer):
    """A program (a backup, a scanner) holds the file, sharing no removal, past the uninstall's
    short wait: the uninstall can only mark the installed name for the restart. The hold ends, an
    installer runs again: it takes that mark back, and no other, and the product is whole after
    the restart."""
    assert tool.run("C:\\mirel-setup.exe /S", "C:\\").exit_code == 0
    others = "\\??\\C:\\windows\\temp\\someone-elses.tmp"
    mark_for_the_restart(prefix, others)
    holder = tool.hold_file(prefix.windows / held, 120000, share_nothing=sharing == "nothing")
    held_name = prefix.windows_path(prefix.windows / held).lower()
    try:
        run = tool.run("C:\\windows\\mirel-uninstall.exe /S", "C:\\")
        assert run.exit_code in (0, 3010), run
        # The uninstaller's own file is marked by its clean-up copy, once it has ended.
        assert wait_for(lambda: held_name in [name.lower() for name in pending_removals(tool)]), pending_removals(tool)
    finally:
        holder.release()

    assert install_with(prefix, tool, installer) == 0

    # Only our installed names' marks are taken back: someone else's, and the uninstaller's
    # clean-up copy under a name of its own, still wait for the restart.
    waiting = [name.lower() for name in pending_removals(tool)]
    assert others[4:].lower() in waiting and not set(waiting) & installed_names(prefix), waiting
    restart(prefix)
    assert_whole(prefix, tool, favorites, place, installer)
    assert pending_removals(tool) == []


@pytest.mark.parametrize("installer", ["the setup", "mirel.msi"])
def test_removals_in_the_second_list_are_taken_back_too_and_anothers_stay(prefix, tool, favorites, place, machine,
                                                                          installer):
    """Windows keeps a second list of what waits for the restart (PendingFileRenameOperations2)
    and runs both: a removal of an installed name there would take the new file just the same."""
    others = "\\??\\C:\\windows\\temp\\someone-elses.tmp"
    ours = ["\\??\\" + prefix.windows_path(prefix.windows / name) for name in ("mirel.exe", "Vb5stkit.dll")]
    mark_for_the_restart(prefix, ours[0], others, ours[1], list_name="PendingFileRenameOperations2")

    assert install_with(prefix, tool, installer) == 0

    assert pending_removals(tool, "PendingFileRenameOperations2") == [others[4:]]
    restart(prefix)
    assert_whole(prefix, tool, favorites, place, installer)


@pytest.mark.parametrize("held", ["Vb5stkit.dll", "mirel.exe"])
def test_runs_over_a_loaded_file_offer_no_restart_and_follow_one_another(prefix, tool, machine, held):
    assert tool.run("C:\\mirel-setup.exe /S", "C:\\").exit_code == 0
    holder = tool.hold_file(prefix.windows / held, 120000, loaded=True)
    try:
        for _ in range(3):
            assert tool.run("C:\\mirel-setup.exe /S", "C:\\").exit_code == 0
        # The held copy was set aside once (the runs after it replace an unheld file), and only its
        # set-aside name waits for the restart, never an installed name.
        waiting = pending_removals(tool)
        assert len(waiting) == 1 and not any(name.lower() in installed_names(prefix) for name in waiting), waiting
        assert (prefix.windows / held).read_bytes() == (DIST / held).read_bytes()
    finally:
        holder.release()
    restart(prefix)
    assert pending_removals(tool) == []
    assert sorted(path.name for path in prefix.windows.iterdir() if path.suffix == ".tmp" or ".mirel-" in path.name) == []


def test_a_run_over_a_loaded_library_finishes_with_the_words_of_use_and_no_restart(prefix, tool, machine):
    assert tool.run("C:\\mirel-setup.exe /S", "C:\\").exit_code == 0
    holder = tool.hold_file(prefix.windows / "Vb5stkit.dll", 120000, loaded=True)
    try:
        pages, exit_code = tool.walk("C:\\mirel-setup.exe", "C:\\",
                                     lambda page, pages: 1 if len(pages) <= 4 else None)
    finally:
        holder.release()
    assert exit_code == 0
    finish = pages[-1]
    words = " ".join(control["text"] for control in finish["controls"])
    assert "再起動" not in words and "右クリック" in words, words


def test_an_uninstaller_run_from_elsewhere_starts_no_copy_of_itself(prefix, tool, machine):
    """A copy in a folder other users may write (a downloads folder) could be swapped during the
    run: it copies nothing into the Windows directory and starts nothing, and still removes the
    installed uninstaller."""
    assert tool.run("C:\\mirel-setup.exe /S", "C:\\").exit_code == 0
    downloads = prefix.drive_c / "users" / "Public" / "Downloads"
    downloads.mkdir(parents=True, exist_ok=True)
    shutil.copy(prefix.windows / "mirel-uninstall.exe", downloads / "mirel-uninstall.exe")

    run = tool.run(prefix.windows_path(downloads / "mirel-uninstall.exe") + " /S", "C:\\")
    prefix.wait()

    assert run.exit_code == 0, run
    assert not (prefix.windows / "mirel-uninstall.exe").exists()
    assert [path.name for path in prefix.windows.iterdir() if path.name.startswith("mirel-uninstall-cleanup")] == []
    assert tool.query(UNINSTALL_KEY) is None
