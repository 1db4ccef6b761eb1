"""The built program under Wine, driven as Explorer drives it: real registry, real boxes, real links."""
import shutil

import pytest

import wineenv

from checks import (APPLICATION_TITLE, CAPTION, COMMAND_KEY, REG_SZ, VERB_KEY, assert_asked_once, assert_link_failed,
                    assert_linked, assert_question, assert_silent, assert_verb_written, links)

ERROR_MOD_NOT_FOUND = 126


@pytest.fixture
def no_verb(tool, prefix):
    """The verb's keys removed, so that a run shows it writes them itself. Gives back a runner
    that starts the program as the verb's command did, "%1" replaced by the path."""
    command = tool.text(COMMAND_KEY)
    prefix.run_wine(["reg", "delete", "HKCR\\" + VERB_KEY, "/f"])
    assert tool.query(VERB_KEY) is None

    def run_as_verb(path, *answers):
        return tool.run(command.replace("%1", path), path.rsplit("\\", 1)[0] or "C:\\", *answers)

    return run_as_verb


def test_first_run_without_argument_writes_the_verb(tool, prefix, no_verb, favorites):
    run = tool.run("C:\\windows\\mirel.exe", "C:\\")

    assert_silent(run)
    assert tool.query(VERB_KEY) == (REG_SZ, wineenv.utf16z(CAPTION))
    assert tool.query(COMMAND_KEY) == (REG_SZ, wineenv.utf16z("C:\\windows\\mirel.exe %1"))
    assert links(favorites) == []


def test_yes_leaves_one_link_named_after_the_folder(tool, prefix, favorites, place):
    folder = place("写真 フォルダ 2026")

    assert_linked(tool.verb(folder, "yes"), tool, favorites, folder)


def test_no_leaves_nothing(tool, favorites, place):
    run = tool.verb(place("資料"), "no")

    assert_asked_once(run)
    assert run.exit_code == 0
    assert links(favorites) == []


def test_a_file_gets_a_link_named_after_the_file(tool, favorites, place):
    file = place("書類\\メモ 1.txt", kind="file")

    assert_linked(tool.verb(file, "yes"), tool, favorites, file)


def hidden_folder(tool, place):
    folder = place("隠しフォルダ")
    assert tool.hide(folder)
    return folder


@pytest.mark.parametrize("make_argument", [
    pytest.param(lambda tool, place: "C:\\どこにもない", id="missing"),
    pytest.param(hidden_folder, id="hidden"),
    pytest.param(lambda tool, place: place("ワイルド カード") and "C:\\ワイルド*", id="wildcard"),
])
def test_no_entry_means_no_box_and_no_link_but_the_verb_is_written(tool, prefix, no_verb, favorites, place,
                                                                   make_argument):
    argument = make_argument(tool, place)

    run = no_verb(argument)

    assert_silent(run)
    assert links(favorites) == []
    assert_verb_written(tool, prefix)


def test_a_path_in_quotes_is_the_path_inside_them(tool, favorites, place):
    """As a console user types a path with spaces, and as a verb written as "%1" passes it."""
    folder = place("引用 された")

    run = tool.run('C:\\windows\\mirel.exe "' + folder + '"', "C:\\", "yes")

    assert_linked(run, tool, favorites, folder)


@pytest.mark.parametrize("typed", ["work", ".\\work", "..\\相対\\work", "\\相対\\work", "C:work"],
                         ids=["name", "dot", "dot-dot", "root-relative", "drive-relative"])
def test_a_relative_path_typed_in_a_console_links_the_folder_it_names_there(tool, favorites, place, typed):
    """mirel.exe run in C:\\相対 on a relative path: the question was about C:\\相対\\work, and so
    is the link, by its path and by its item list (which IShellLink reads), not <Desktop>\\work."""
    folder = place("相対\\work")

    run = tool.run("C:\\windows\\mirel.exe " + typed, "C:\\相対", "yes")

    assert_linked(run, tool, favorites, folder)
    assert tool.link_target(favorites / "work.lnk") == folder


def test_two_yes_runs_leave_one_link(tool, favorites, place):
    folder = place("二度目")

    first = tool.verb(folder, "yes")
    second = tool.verb(folder, "yes")

    assert_asked_once(first)
    assert_asked_once(second)
    assert first.exit_code == second.exit_code == 0
    assert links(favorites) == ["二度目.lnk"]


def test_two_folders_of_one_name_leave_two_links_and_the_first_untouched(tool, favorites, place):
    first = place("ドライブA\\Docs")
    second = place("ドライブB\\Docs")

    assert tool.verb(first, "yes").exit_code == 0
    first_link = (favorites / "Docs.lnk").read_bytes()
    assert tool.verb(second, "yes").exit_code == 0
    assert tool.verb(second, "yes").exit_code == 0

    assert links(favorites) == ["Docs (2).lnk", "Docs.lnk"]
    assert (favorites / "Docs.lnk").read_bytes() == first_link
    assert wineenv.lnk_target(favorites / "Docs.lnk") == first
    assert wineenv.lnk_target(favorites / "Docs (2).lnk") == second


def test_a_missing_favorites_folder_is_created(tool, prefix, favorites, place):
    shutil.rmtree(favorites)
    folder = place("新しい場所")

    run = tool.verb(folder, "yes")

    assert run.exit_code == 0
    assert links(favorites) == ["新しい場所.lnk"]


ERROR_ALREADY_EXISTS = 183


def test_a_file_in_place_of_favorites_is_told_with_the_reason_and_code_2(tool, favorites, place):
    shutil.rmtree(favorites)
    favorites.write_bytes(b"not a folder")
    try:
        run = tool.verb(place("書けない"), "yes", "ok")
    finally:
        favorites.unlink()
        favorites.mkdir()

    assert_link_failed(run, tool, ERROR_ALREADY_EXISTS)


@pytest.fixture
def without_link_library(prefix):
    library = prefix.windows / "Vb5stkit.dll"
    aside = prefix.root / "Vb5stkit.dll.aside"
    shutil.move(library, aside)
    try:
        yield
    finally:
        shutil.move(aside, library)


def assert_binding_failed(run, tool):
    assert len(run.boxes) == 2, run
    assert_question(run.boxes[0])
    error = run.boxes[1]
    assert error["icon"] == "error"
    assert error["title"] == APPLICATION_TITLE
    assert error["texts"] == ["Vb5stkit.dll を読み込めませんでした。\r\n\r\n" + tool.system_error(ERROR_MOD_NOT_FOUND) +
                              "\r\n\r\nMirel お気に入り登録をインストールし直してください。"]
    assert error["button_ids"] == [1]  # OK
    assert run.exit_code == 3


def test_without_the_link_library_the_run_ends_with_the_error_box(tool, prefix, no_verb, favorites, place,
                                                                  without_link_library):
    run = no_verb(place("ライブラリなし"), "yes", "ok")

    assert_binding_failed(run, tool)
    assert links(favorites) == []
    assert_verb_written(tool, prefix)


@pytest.fixture
def planted(prefix, test_tools):
    """A Vb5stkit.dll of someone else's, which leaves a mark wherever it is loaded."""
    mark = prefix.drive_c / "planted-library-was-loaded"
    mark.unlink(missing_ok=True)
    yield test_tools / "planted" / "Vb5stkit.dll", mark
    mark.unlink(missing_ok=True)


def test_a_library_planted_in_the_folder_is_never_loaded(tool, prefix, favorites, place, planted):
    library, mark = planted
    folder = place("罠のあるフォルダ")
    shutil.copy(library, prefix.drive_c / "罠のあるフォルダ" / "Vb5stkit.dll")

    run = tool.verb(folder, "yes")

    assert_asked_once(run)
    assert run.exit_code == 0
    assert not mark.exists()
    assert links(favorites) == ["罠のあるフォルダ.lnk"]


def test_a_planted_library_does_not_stand_in_for_a_missing_one(tool, prefix, favorites, place, planted,
                                                               without_link_library):
    library, mark = planted
    folder = place("罠だけのフォルダ")
    shutil.copy(library, prefix.drive_c / "罠だけのフォルダ" / "Vb5stkit.dll")

    run = tool.verb(folder, "yes", "ok")

    assert_binding_failed(run, tool)
    assert not mark.exists()
    assert links(favorites) == []


def modules_loaded_by(prefix, *args):
    """The modules that the program's own process loads, as Wine's loader reports them."""
    env = dict(prefix.env, WINEDEBUG="+loaddll")
    done = prefix.run_wine(["C:\\windows\\mirel.exe", *args], env=env)
    lines = done.stderr.decode("utf-8", "replace").splitlines()
    ours = next(line.split(":", 1)[0] for line in lines if "mirel.exe" in line and "Loaded" in line)
    return {line.rsplit("\\", 1)[-1].split('"')[0].lower() for line in lines
            if line.startswith(ours + ":") and "Loaded" in line}


@pytest.mark.parametrize("args", [pytest.param((), id="install-run"), pytest.param(("C:\\どこにもない",), id="no-entry")])
def test_a_run_that_shows_no_box_never_loads_the_window_system(prefix, args):
    loaded = modules_loaded_by(prefix, *args)

    assert "advapi32.dll" in loaded
    assert "user32.dll" not in loaded and "vb5stkit.dll" not in loaded


@pytest.mark.parametrize("build", [pytest.param(wineenv.DIST, id="shipped"),
                                   pytest.param(wineenv.WINDOWS_BUILD / "narrow", id="narrow")])
def test_a_program_in_a_folder_whose_name_ends_in_a_5c_byte_finds_its_library(tool, prefix, favorites, place, build):
    """ソ and 表 end in the byte 0x5C in code page 932: the program's folder is still cut at its
    real last separator, so the library beside the program is the one loaded."""
    home = prefix.drive_c / "ソフト表"
    home.mkdir()
    for name in ("mirel.exe", "Vb5stkit.dll"):
        shutil.copy(build / name, home / name)
    aside = prefix.root / "Vb5stkit.dll.aside"
    shutil.move(prefix.windows / "Vb5stkit.dll", aside)
    folder = place("表の隣")
    try:
        run = tool.run("C:\\ソフト表\\mirel.exe " + folder, "C:\\", "yes")
    finally:
        shutil.move(aside, prefix.windows / "Vb5stkit.dll")
        shutil.rmtree(home)
        assert tool.run("C:\\windows\\mirel.exe", "C:\\").exit_code == 0

    assert_linked(run, tool, favorites, folder)


def test_a_library_only_in_the_system_directory_is_found_there(tool, prefix, favorites, place):
    system = prefix.windows / "system32" / "Vb5stkit.dll"
    shutil.move(prefix.windows / "Vb5stkit.dll", system)
    folder = place("システムの中")
    try:
        run = tool.verb(folder, "yes")
    finally:
        shutil.move(system, prefix.windows / "Vb5stkit.dll")

    assert_linked(run, tool, favorites, folder)
