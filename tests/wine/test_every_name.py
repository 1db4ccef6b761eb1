"""Every name on every Windows: prefixes whose ANSI code page is Japanese (932), Western (1252),
Korean (949), Simplified Chinese (936) and UTF-8 (65001). On the NT family no text passes
through that code page, so in each the verb is written whole and every folder Explorer shows
gets its link, named exactly after it."""
import shutil

import pytest

import wineenv
from checks import CAPTION, COMMAND_KEY, VERB_KEY, assert_linked, assert_silent
from wineenv import DIST

LOCALES = [
    pytest.param(("ja_JP.UTF-8", 932), id="japanese-932"),
    pytest.param(("en_US.UTF-8", 1252), id="english-1252"),
    pytest.param(("ko_KR.UTF-8", 949), id="korean-949"),
    pytest.param(("zh_CN.UTF-8", 936), id="chinese-936"),
    # A language with no ANSI code page of its own: Wine gives it UTF-8.
    pytest.param(("hi_IN.UTF-8", 65001), id="utf8-65001"),
]

# About 200 characters, in parts that Linux can name (255 bytes a name, 3 bytes a kanji).
LONG_JAPANESE = "\\".join([("長いフォルダの名前" * 7)[:60]] * 3) + "\\最後の十二文字のフォルダ名"

# Folders under C:\\names, by the path below it; the link is named after the last component.
NAMES = [
    pytest.param("café", id="accent"),
    pytest.param("Ñandú naïve résumé", id="accents"),
    pytest.param("e\u0301toile", id="combining-accent"),
    pytest.param("〜メモ", id="wave-dash"),
    pytest.param("📷 写真", id="emoji"),
    pytest.param("한국어", id="hangul"),
    pytest.param("中文简体们", id="chinese"),
    pytest.param("x\\café\\写真", id="japanese-under-accented-folder"),
    pytest.param(LONG_JAPANESE, id="japanese-path-of-200-characters"),
]


@pytest.fixture(scope="module", params=LOCALES)
def localized(request, test_tools):
    """A prefix in one locale, the program installed in its Windows directory and the tool."""
    locale, code_page = request.param
    display = wineenv.Display()
    prefix = wineenv.Prefix(display=display.start(), locale=locale)
    try:
        prefix.create()
        prefix.install(DIST / "mirel.exe", DIST / "Vb5stkit.dll")
        tool = wineenv.Tool(prefix, test_tools / "mireltest.exe")
        assert tool.code_page() == code_page
        yield prefix, tool
    finally:
        prefix.destroy()
        display.stop()


@pytest.fixture
def names_folder(localized):
    prefix, _ = localized
    folder = prefix.drive_c / "names"
    yield folder
    shutil.rmtree(folder, ignore_errors=True)
    shutil.rmtree(prefix.favorites, ignore_errors=True)


def test_the_install_run_writes_the_verb_whole(localized):
    prefix, tool = localized

    assert_silent(tool.run("C:\\windows\\mirel.exe", "C:\\"))

    assert tool.query(VERB_KEY) == (1, wineenv.utf16z(CAPTION))
    assert tool.query(COMMAND_KEY) == (1, wineenv.utf16z("C:\\windows\\mirel.exe %1"))


@pytest.mark.parametrize("path", NAMES)
def test_every_folder_gets_its_link_named_exactly_after_it(localized, names_folder, path):
    prefix, tool = localized
    assert tool.run("C:\\windows\\mirel.exe", "C:\\").exit_code == 0
    (names_folder / path.replace("\\", "/")).mkdir(parents=True)
    folder = "C:\\names\\" + path

    assert_linked(tool.verb(folder, "yes"), tool, prefix.favorites, folder, read_by_tool=True)


def test_the_silent_setup_completes_without_a_box(localized):
    prefix, tool = localized
    shutil.copy(DIST / "mirel-setup.exe", prefix.drive_c / "mirel-setup.exe")

    run = tool.run("C:\\mirel-setup.exe /S", "C:\\")
    prefix.wait()

    assert_silent(run)
    assert tool.text(VERB_KEY) == CAPTION
    assert tool.text(COMMAND_KEY) == "C:\\windows\\mirel.exe %1"
