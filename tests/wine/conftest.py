"""One throwaway Wine prefix for the whole suite, with the built program in its Windows directory;
and for the 64-bit lane a 64-bit one for each module that asks for it."""
import shutil

import pytest

import wineenv
from checks import VERB_KEY, entries, msiexec, setup_uninstall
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


# The 64-bit lane: a 64-bit prefix for each module that asks for one, with the installers on C:\.
@pytest.fixture(scope="module")
def prefix64():
    display = wineenv.Display()
    wine = wineenv.Prefix(display=display.start(), arch=wineenv.WIN64)
    try:
        wine.create()
        for name in ("mirel-setup.exe", "mirel.msi", "mirel-x64.msi"):
            shutil.copy(DIST / name, wine.drive_c / name)
        yield wine
    finally:
        wine.destroy()
        display.stop()


@pytest.fixture(scope="module")
def tool64(prefix64):
    """Explorer's part, as a 64-bit process."""
    return wineenv.Tool(prefix64, wineenv.WINDOWS_BUILD_64 / "mireltest.exe", "mireltest64")


@pytest.fixture(scope="module")
def tool32(prefix64, test_tools):
    """A 32-bit process of the same prefix: it sees the 32-bit view."""
    return wineenv.Tool(prefix64, test_tools / "mireltest.exe")


@pytest.fixture
def clean(prefix64, tool64):
    """Nothing of ours on the machine, before the test and after it."""
    def remove():
        # Windows Installer is slow to start under Wine: asked only when something is installed.
        installed = entries(prefix64, "64") + entries(prefix64, "32")
        for package in ("mirel-x64.msi", "mirel.msi", "mirel-x86-old.msi") if installed else ():
            if (prefix64.drive_c / package).exists():
                msiexec(prefix64, "/x", "C:\\" + package)
        if (prefix64.windows / "mirel-uninstall.exe").exists():
            setup_uninstall(prefix64)
        for name in ("mirel.exe", "Vb5stkit.dll"):
            (prefix64.windows / name).unlink(missing_ok=True)
        prefix64.run_wine(["reg", "delete", "HKCR\\" + VERB_KEY, "/f"])
    remove()
    yield
    remove()
