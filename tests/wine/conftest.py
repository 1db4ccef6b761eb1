"""One throwaway Wine prefix for the whole suite, with the built program in its Windows directory."""
import shutil

import pytest

import wineenv
from wineenv import DIST, WINDOWS_BUILD as TOOLS


@pytest.fixture(scope="session")
def prefix():
    # A display of our own, so that no box of the tests ever lands on a person's screen.
    display = wineenv.Display()
    wine = wineenv.Prefix(display=display.start())
    try:
        wine.create()
        wine.install(DIST / "mirel.exe", DIST / "Vb5stkit.dll")
        yield wine
    finally:
        wine.destroy()
        display.stop()


@pytest.fixture(scope="session")
def test_tools():
    """Where the Windows build put the tests' own programs."""
    return TOOLS


@pytest.fixture(scope="session")
def tool(prefix, test_tools):
    """The stand-in for Explorer, in a prefix where the program has run once, as after setup."""
    tool = wineenv.Tool(prefix, test_tools / "mireltest.exe")
    assert tool.run("C:\\windows\\mirel.exe", "C:\\").exit_code == 0
    return tool


@pytest.fixture
def favorites(prefix):
    """The Favorites folder, emptied before each test."""
    shutil.rmtree(prefix.favorites, ignore_errors=True)
    prefix.favorites.mkdir(parents=True)
    return prefix.favorites


@pytest.fixture
def place(prefix):
    """Makes a folder or file under C:\\ for a test and gives back its Windows path."""
    made = []

    def make(relative, kind="folder"):
        path = prefix.drive_c.joinpath(*relative.split("\\"))
        path.parent.mkdir(parents=True, exist_ok=True)
        if kind == "folder":
            path.mkdir(exist_ok=True)
        else:
            path.write_bytes(b"memo\r\n")
        made.append(path)
        return prefix.windows_path(path)

    yield make
    for path in made:
        shutil.rmtree(path, ignore_errors=True) if path.is_dir() else path.unlink(missing_ok=True)


@pytest.hookimpl(tryfirst=True)
def pytest_collection_modifyitems(items):
    """Groups for running in parallel (pytest-xdist's loadgroup). A module's tests run one after
    another in one worker, with that worker's prefix, as they were written to; a module whose
    tests each leave the prefix as they found it says so (EACH_TEST_ALONE = True) and each of its
    tests is a group of its own; a module whose tests are parametrized by locale is one group a
    locale, each with its own prefix."""
    for item in items:
        if item.get_closest_marker("xdist_group"):
            continue
        group = item.module.__name__
        locale = getattr(item, "callspec", None) and item.callspec.params.get("localized")
        if locale:
            group += "-" + locale[0]
        elif getattr(item.module, "EACH_TEST_ALONE", False):
            group += "-" + item.name
        item.add_marker(pytest.mark.xdist_group(group))
