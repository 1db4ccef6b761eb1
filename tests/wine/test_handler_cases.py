"""The first menu's handler (x64) as Explorer's surrogate meets it, in a 64-bit prefix: the cases
of handler_cases.py, which the ARM64 lane runs on the ARM64 handler too."""
import shutil
import time

import pytest

import handler_cases
import wineenv
from handler_cases import CLSID, HOWS, SELECTIONS
from wineenv import DIST


@pytest.fixture(scope="module")
def handler(prefix64):
    """The handler where the package's folder would hold it, registered for COM in the 64-bit
    view; menutest.exe also as the Windows directory's mirel.exe, which records how it was started."""
    menutest = wineenv.WINDOWS_BUILD_64 / "menutest.exe"
    for folder, name in (("menutest", "menutest.exe"), ("windows", "mirel.exe")):
        (prefix64.drive_c / folder).mkdir(exist_ok=True)
        shutil.copy(menutest, prefix64.drive_c / folder / name)
    (prefix64.drive_c / "mirelmenu").mkdir(exist_ok=True)
    shutil.copy(DIST / "MirelMenu.dll", prefix64.drive_c / "mirelmenu" / "MirelMenu.dll")
    server = "HKCR\\CLSID\\" + CLSID + "\\InProcServer32"
    prefix64.run_wine(["reg", "add", server, "/ve", "/d", "C:\\mirelmenu\\MirelMenu.dll", "/f", "/reg:64"], check=True)
    prefix64.run_wine(["reg", "add", server, "/v", "ThreadingModel", "/d", "Apartment", "/f", "/reg:64"], check=True)
    handler_cases.make_the_selections(prefix64.drive_c)
    recorded = prefix64.drive_c / "recorded"

    def run(how, action, *paths):
        shutil.rmtree(recorded, ignore_errors=True)
        done = prefix64.run_wine(["C:\\menutest\\menutest.exe", how, "C:\\mirelmenu\\MirelMenu.dll", CLSID, action,
                                  *paths], check=True)
        return wineenv.json_lines(done.stdout)

    def record(count):
        # The programs Invoke started end on their own; the record is read once they have.
        prefix64.wait()
        return handler_cases.recorded_lines(recorded)

    yield run, record
    prefix64.run_wine(["reg", "delete", "HKCR\\CLSID\\" + CLSID, "/f", "/reg:64"])


@pytest.mark.parametrize("how", HOWS)
@pytest.mark.parametrize("selection", sorted(SELECTIONS))
def test_every_method_of_the_x64_handler(handler, how, selection):
    handler_cases.check_every_method(handler[0], how, selection)


@pytest.mark.parametrize("how", HOWS)
def test_the_x64_handler_starts_the_program_once_for_each_folder(handler, how):
    handler_cases.check_invoke_starts_the_program(*handler, how)


@pytest.mark.parametrize("how", HOWS)
@pytest.mark.parametrize("case", sorted(handler_cases.CRAFTED))
def test_the_x64_handler_starts_only_what_it_checked(handler, how, case):
    handler_cases.check_a_crafted_selection(*handler, how, case)
