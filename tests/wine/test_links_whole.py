"""Links written whole or not at all: a full disk on the new and on the replace path, a save
killed half way, leftovers of earlier faults, and a folder that goes while the question is
shown. Favorites is a small file system of the test's own where the test may mount one."""
import contextlib
import os
import shutil
import subprocess
import tempfile
import time
from pathlib import Path

import pytest

import wineenv
from checks import assert_asked_once, assert_link_failed, assert_linked, links

ERROR_PATH_NOT_FOUND = 3
ERROR_DISK_FULL = 112


def everything_in(folder):
    """Every name in the folder, hidden ones too (Wine marks them hidden in its own way)."""
    return sorted(os.listdir(folder))


@contextlib.contextmanager
def small_disk(mount_point, kilobytes=256):
    """A loop-mounted ext2 file system of 1 KiB blocks at mount_point, with no blocks kept back
    for root; skips the test where this machine lets no one mount."""
    if os.geteuid() != 0 or not shutil.which("mkfs.ext2"):
        pytest.skip("a small file system needs root and mkfs.ext2 to be mounted")
    image = Path(tempfile.mkdtemp(prefix="mirel-disk-")) / "favorites.img"
    subprocess.run(["dd", "if=/dev/zero", "of=" + str(image), "bs=1k", "count=%d" % kilobytes],
                   check=True, capture_output=True)
    subprocess.run(["mkfs.ext2", "-q", "-b", "1024", "-N", "64", "-m", "0", str(image)], check=True, capture_output=True)
    mount_point.mkdir(parents=True, exist_ok=True)
    if subprocess.run(["mount", "-o", "loop", str(image), str(mount_point)], capture_output=True).returncode != 0:
        pytest.skip("this machine would not loop-mount a file system")
    try:
        shutil.rmtree(mount_point / "lost+found", ignore_errors=True)
        yield mount_point
    finally:
        subprocess.run(["umount", str(mount_point)], check=False)
        shutil.rmtree(image.parent, ignore_errors=True)


def fill(disk):
    """Takes every free block of the disk, and gives back the file that holds them."""
    filler = disk / "filler.bin"
    with open(filler, "wb", buffering=0) as out:
        with contextlib.suppress(OSError):
            while True:
                out.write(b"\0" * 1024)
        with contextlib.suppress(OSError):
            os.fsync(out.fileno())
    return filler


@pytest.fixture
def favorites_disk(prefix, favorites):
    with small_disk(favorites) as disk:
        yield disk


def test_a_full_disk_on_the_replace_path_keeps_the_old_link_whole(tool, place, favorites_disk):
    folder = place("満杯の入れ替え")
    assert_linked(tool.verb(folder, "yes"), tool, favorites_disk, folder)
    old = (favorites_disk / "満杯の入れ替え.lnk").read_bytes()
    filler = fill(favorites_disk)

    run = tool.verb(folder, "yes", "ok")

    assert_link_failed(run, tool, ERROR_DISK_FULL)
    assert (favorites_disk / "満杯の入れ替え.lnk").read_bytes() == old
    assert everything_in(favorites_disk) == ["filler.bin", "満杯の入れ替え.lnk"]
    # Once there is room again, the same file is replaced: no copy beside it.
    filler.unlink()
    assert tool.verb(folder, "yes").exit_code == 0
    assert everything_in(favorites_disk) == ["満杯の入れ替え.lnk"]


def test_a_full_disk_on_the_new_path_says_so_and_leaves_nothing(tool, place, favorites_disk):
    folder = place("満杯の新規")
    fill(favorites_disk)

    run = tool.verb(folder, "yes", "ok")

    assert_link_failed(run, tool, ERROR_DISK_FULL)
    assert everything_in(favorites_disk) == ["filler.bin"]


def test_a_disk_that_runs_full_during_the_write_keeps_the_old_link_whole(tool, long_folder, favorites_disk):
    """The new link needs more than the one block left: the write stops half way."""
    folder = long_folder
    assert tool.verb(folder, "yes").exit_code == 0
    name = folder.rsplit("\\", 1)[-1] + ".lnk"
    old = (favorites_disk / name).read_bytes()
    assert len(old) > 1024
    filler = fill(favorites_disk)
    with open(filler, "r+b") as out:
        out.truncate(filler.stat().st_size - 1024)

    run = tool.verb(folder, "yes", "ok")

    assert_link_failed(run, tool, ERROR_DISK_FULL)
    assert (favorites_disk / name).read_bytes() == old
    assert everything_in(favorites_disk) == sorted(["filler.bin", name])


@pytest.fixture
def long_folder(prefix):
    """A folder whose path is long enough for a link of more than one block."""
    parts = ["長い"] + [("長いフォルダ名" * 8)[:50]] * 4
    path = prefix.drive_c.joinpath(*parts)
    path.mkdir(parents=True)
    yield prefix.windows_path(path)
    shutil.rmtree(prefix.drive_c / parts[0], ignore_errors=True)


def unix_pids_of(program):
    """The Linux processes in which Wine runs a Windows program."""
    pids = []
    for entry in Path("/proc").iterdir():
        if entry.name.isdigit():
            with contextlib.suppress(OSError):
                if program.encode() in (entry / "cmdline").read_bytes():
                    pids.append(int(entry.name))
    return pids


def test_a_save_killed_half_way_keeps_the_old_link_and_the_next_run_replaces_it(tool, prefix, favorites, place):
    """The process is killed at its write into the temporary file (strace's fault injection, on
    writes to that file alone): the old link stays whole, what is left is the hidden temporary
    file, which no search for links counts, and the next run replaces the same link."""
    if os.geteuid() != 0 or not shutil.which("strace"):
        pytest.skip("fault injection needs root and strace")
    folder = place("途中で止まる")
    assert tool.verb(folder, "yes").exit_code == 0
    old = (favorites / "途中で止まる.lnk").read_bytes()
    tracers = []

    def kill_at_the_write_then_yes(box, process_id):
        temporary = favorites / ("~mirel-%x-0.tmp" % process_id)
        for pid in unix_pids_of("mirel.exe"):
            threads = [thread.name for thread in (Path("/proc") / str(pid) / "task").iterdir()]
            tracers.append(subprocess.Popen(
                ["strace", "-qq", "-o", "/dev/null", "-P", str(temporary), "-e", "trace=write,pwrite64",
                 "-e", "inject=write,pwrite64:signal=SIGKILL:when=1"]
                + [argument for thread in threads for argument in ("-p", thread)],
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        time.sleep(1)  # let strace attach
        return "yes"

    run = tool.verb_asking(folder, kill_at_the_write_then_yes)
    for tracer in tracers:
        tracer.wait(timeout=60)
    prefix.wait()

    # Killed: no word after the question (Wine reports such a process's exit code as 0).
    assert len(run.boxes) == 1 and not run.unexpected, run
    assert (favorites / "途中で止まる.lnk").read_bytes() == old
    left = everything_in(favorites)
    assert len(left) == 2 and left[0].startswith("~mirel-") and left[0].endswith(".tmp"), left
    run = tool.verb(folder, "yes")
    assert_asked_once(run)
    assert [name for name in everything_in(favorites) if not name.startswith("~mirel-")] == ["途中で止まる.lnk"]
    assert wineenv.lnk_target(favorites / "途中で止まる.lnk") == folder


def test_a_zero_length_link_left_by_a_crash_gives_way_to_the_new_link(tool, favorites, place):
    (favorites / "空の跡.lnk").write_bytes(b"")
    folder = place("空の跡")

    assert_linked(tool.verb(folder, "yes"), tool, favorites, folder)


def test_an_unreadable_link_is_left_alone(tool, favorites, place):
    (favorites / "読めない.lnk").write_bytes(b"not a shell link, but somebody's file")
    folder = place("読めない")

    run = tool.verb(folder, "yes")

    assert_asked_once(run)
    assert links(favorites) == ["読めない (2).lnk", "読めない.lnk"]
    assert (favorites / "読めない.lnk").read_bytes() == b"not a shell link, but somebody's file"
    assert wineenv.lnk_target(favorites / "読めない (2).lnk") == folder


def test_a_leftover_temporary_file_is_no_link_and_is_not_touched(tool, favorites, place):
    leftover = favorites / "~mirel-1234-0.tmp"
    leftover.write_bytes(b"half a link")
    folder = place("残りもの")

    assert tool.verb(folder, "yes").exit_code == 0

    assert links(favorites) == ["~mirel-1234-0.tmp", "残りもの.lnk"]
    assert leftover.read_bytes() == b"half a link"


def test_a_folder_of_the_links_name_is_passed_by(tool, favorites, place):
    (favorites / "フォルダ名.lnk").mkdir()
    folder = place("フォルダ名")

    run = tool.verb(folder, "yes")

    assert_asked_once(run)
    assert links(favorites) == ["フォルダ名 (2).lnk", "フォルダ名.lnk"]
    assert wineenv.lnk_target(favorites / "フォルダ名 (2).lnk") == folder


@pytest.mark.parametrize("replace_with", [None, "file"])
def test_a_folder_that_goes_while_the_question_is_shown_gets_no_link(tool, prefix, favorites, place, replace_with):
    folder = place("消えるフォルダ")
    path = prefix.drive_c / "消えるフォルダ"

    def remove_then_yes(box, process_id):
        shutil.rmtree(path)
        if replace_with == "file":
            path.write_bytes(b"now a file")
        return "yes"

    run = tool.verb_asking(folder, remove_then_yes)
    run.boxes.extend(run.unexpected)
    run.unexpected = []

    assert_link_failed(run, tool, ERROR_PATH_NOT_FOUND)
    assert links(favorites) == []
