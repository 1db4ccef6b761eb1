"""The ARM64 handler, for Windows 11 on ARM, run for real: Debian's arm64 Wine under qemu-user,
in the root that scripts/arm64-lane.sh makes (MIREL_ARM64_ROOT, with a prefix at /root/pfx).
menutest.exe, built for ARM64 like the handler, plays Explorer's part and stands in for mirel.exe;
the cases are the x64 handler's (handler_cases.py). Wine is not Explorer: no package, no
surrogate of its own; what runs is our ARM64 code on Wine's implementation of Windows' calls."""
import os
import shutil
import subprocess
import time
from pathlib import Path

import pytest

import handler_cases
import wineenv
from handler_cases import CLSID, HOWS, SELECTIONS

REPOSITORY = Path(__file__).resolve().parents[2]
MENU_ARM64 = REPOSITORY / "dist" / handler_cases.product.facts()["menu_dll_arm64"]
MENUTEST_ARM64 = REPOSITORY / "build" / "arm64" / "tests" / "menutest.exe"


class Arm64Wine:
    """Programs run in the arm64 root's prefix, through chroot (binfmt_misc hands them to qemu)."""

    def __init__(self, root):
        self.root = root
        self.drive_c = root / "root" / "pfx" / "drive_c"

    def run(self, *args, check=True):
        command = ["chroot", str(self.root), "env", "HOME=/root", "WINEPREFIX=/root/pfx", "WINEDEBUG=-all",
                   "WINEDLLOVERRIDES=mscoree,mshtml=", "LANG=C.UTF-8", "/usr/lib/wine/wine64", *args]
        return subprocess.run(command, capture_output=True, check=check, timeout=300)



@pytest.fixture(scope="session")
def wine():
    root = os.environ.get("MIREL_ARM64_ROOT")
    if not root or not (Path(root) / "root" / "pfx" / "drive_c").is_dir():
        pytest.fail("no arm64 Wine to run the ARM64 handler in: this lane runs from scripts/arm64-lane.sh, "
                    "which makes one (as root, with qemu-user and binfmt_misc)", pytrace=False)
    return Arm64Wine(Path(root))


@pytest.fixture(scope="session")
def handler(wine):
    """The ARM64 handler where the package's folder would hold it, registered for COM; menutest.exe
    also as the Windows directory's mirel.exe, which records how it was started."""
    for folder, name in (("menutest", "menutest.exe"), ("windows", "mirel.exe")):
        (wine.drive_c / folder).mkdir(exist_ok=True)
        shutil.copy(MENUTEST_ARM64, wine.drive_c / folder / name)
    (wine.drive_c / "mirelmenu").mkdir(exist_ok=True)
    shutil.copy(MENU_ARM64, wine.drive_c / "mirelmenu" / "MirelMenu.dll")
    server = "HKCR\\CLSID\\" + CLSID + "\\InProcServer32"
    wine.run("reg", "add", server, "/ve", "/d", "C:\\mirelmenu\\MirelMenu.dll", "/f")
    wine.run("reg", "add", server, "/v", "ThreadingModel", "/d", "Apartment", "/f")
    handler_cases.make_the_selections(wine.drive_c)
    recorded = wine.drive_c / "recorded"

    def run(how, action, *paths, handler_path="C:\\mirelmenu\\MirelMenu.dll"):
        shutil.rmtree(recorded, ignore_errors=True)
        done = wine.run("C:\\menutest\\menutest.exe", how, handler_path, CLSID, action, *paths, check=False)
        return wineenv.json_lines(done.stdout)

    def record(count):
        # The lane keeps Wine's server up between programs: the record is read once the programs
        # the handler started have each written their line (or after half a minute), and again a
        # moment later, so that a program started past those shows too.
        def lines():
            return handler_cases.recorded_lines(recorded)
        for _ in range(300):
            if len(lines()) >= count:
                break
            time.sleep(0.1)
        time.sleep(1)
        return lines()

    return run, record


def test_the_lane_is_arm64_where_the_x64_handler_does_not_load(wine, handler):
    shutil.copy(REPOSITORY / "dist" / "MirelMenu.dll", wine.drive_c / "mirelmenu" / "x64.dll")
    # ERROR_BAD_EXE_FORMAT: as Windows 11 on ARM's surrogate, the arm64 Wine loads no x64 DLL.
    assert handler[0]("path", "methods", handler_path="C:\\mirelmenu\\x64.dll") == [{"load_error": 193}]


@pytest.mark.parametrize("how", HOWS)
@pytest.mark.parametrize("selection", sorted(SELECTIONS))
def test_every_method_of_the_arm64_handler(handler, how, selection):
    handler_cases.check_every_method(handler[0], how, selection)


@pytest.mark.parametrize("how", HOWS)
def test_the_arm64_handler_starts_the_program_once_for_each_folder(handler, how):
    handler_cases.check_invoke_starts_the_program(*handler, how)


@pytest.mark.parametrize("how", HOWS)
@pytest.mark.parametrize("case", sorted(handler_cases.CRAFTED))
def test_the_arm64_handler_starts_only_what_it_checked(handler, how, case):
    handler_cases.check_a_crafted_selection(*handler, how, case)
