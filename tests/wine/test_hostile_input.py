"""Input chosen to mislead: device names, search patterns, names the code page cannot hold,
paths past the classic limit, and two answers at the same moment. Under Wine with the built
program and library, as a user would meet them."""
import concurrent.futures
import shutil

import pytest

import wineenv
from checks import assert_asked_once, assert_link_failed, assert_linked, assert_silent, links

ERROR_FILENAME_EXCED_RANGE = 206


@pytest.mark.parametrize("argument", [
    "NUL", "nul", "CON", "PRN", "AUX", "COM1", "com9", "LPT1", "CONIN$",
    "C:\\x\\nul.txt", "C:\\x\\AUX", "C:\\x\\Com3.log", "C:\\x\\NUL  .txt", "C:\\x\\nul.",
])
def test_a_device_name_is_no_entry(tool, favorites, argument):
    run = tool.run("C:\\windows\\mirel.exe " + argument, "C:\\")

    assert_silent(run)
    assert links(favorites) == []


@pytest.mark.parametrize("pattern", ["C:\\wo>k", "C:\\wo<k", "C:\\work\"", "C:\\w*k", "C:\\wor?", "C:\\<", "C:\\\">"])
def test_every_search_wildcard_ends_the_run_silently(tool, favorites, place, pattern):
    place("work")

    run = tool.run("C:\\windows\\mirel.exe " + pattern, "C:\\")

    assert_silent(run)
    assert links(favorites) == []


@pytest.mark.parametrize("name", ["Señor", "한국어 폴더", "Ünïcödé"])
def test_a_short_name_links_under_the_entrys_own_name(tool, favorites, place, name):
    """The short (8.3) form of a folder's path names the folder: the link bears the folder's own
    name, which the code page need not hold, and points where the argument did."""
    place(name)
    short = tool.short_name("C:\\" + name)
    assert short != "C:\\" + name

    run = tool.run("C:\\windows\\mirel.exe " + short, "C:\\", "yes")

    assert_asked_once(run)
    assert run.exit_code == 0
    assert links(favorites) == [name + ".lnk"]
    assert tool.link_target(favorites / (name + ".lnk")) == short


def long_name(length):
    return ("長い名前" * length)[:length]


@pytest.fixture
def long_paths(prefix):
    made = []

    def make(*parts):
        path = prefix.drive_c.joinpath(*parts)
        path.mkdir(parents=True)
        made.append(prefix.drive_c / parts[0])
        return prefix.windows_path(path)

    yield make
    for path in made:
        shutil.rmtree(path, ignore_errors=True)


@pytest.mark.parametrize("length", [pytest.param(232, id="link-path-reaches-260"),
                                    pytest.param(240, id="copy-path-past-260")])
def test_a_link_path_past_the_classic_limit_keeps_the_earlier_favourite(tool, prefix, favorites, long_paths, length):
    """<Favorites>\\<name>.lnk reaches 260 characters: the earlier link must be seen and kept."""
    name = "a" * length
    first = long_paths("n1", name)
    second = long_paths("n2", name)
    assert len(prefix.windows_path(favorites) + "\\" + name + ".lnk") >= 260

    assert tool.verb(first, "yes").exit_code == 0
    assert tool.verb(second, "yes").exit_code == 0

    assert links(favorites) == [name + " (2).lnk", name + ".lnk"]
    assert wineenv.lnk_target(favorites / (name + ".lnk")) == first
    assert wineenv.lnk_target(favorites / (name + " (2).lnk")) == second


def run_from_root(tool, path, *answers):
    """Runs the verb's command for path from C:\\: no folder this deep can be a current directory."""
    return tool.run("C:\\windows\\mirel.exe " + path, "C:\\", *answers)


def deep_path(long_paths, total):
    """A folder whose full path is total characters long, ending in "Docs"."""
    parts = ["L"]
    length = len("C:\\L") + len("\\Docs")
    while length < total:
        part = "s" * min(50, total - length - 1)
        parts.append(part)
        length += 1 + len(part)
    path = long_paths(*parts, "Docs")
    assert len(path) == total, path
    return path


@pytest.mark.parametrize("total", [260, 300])
def test_a_target_the_link_cannot_record_whole_is_a_failure_not_a_broken_link(tool, favorites, long_paths, total):
    run = run_from_root(tool, deep_path(long_paths, total), "yes", "ok")

    assert_link_failed(run, tool, ERROR_FILENAME_EXCED_RANGE)
    assert links(favorites) == []


def test_the_longest_target_a_link_records_whole_is_written_whole(tool, favorites, long_paths):
    folder = deep_path(long_paths, 259)

    assert_linked(run_from_root(tool, folder, "yes"), tool, favorites, folder)


# Two Yes answers at the same moment: for two folders of one name, a link to each; for one folder
# twice, its one link (the later run finds the earlier's link to it and keeps it); both runs succeed.
AT_ONCE = {
    "two folders of one name": (["同時\\A\\Docs", "同時\\B\\Docs"], ["Docs (2).lnk", "Docs.lnk"]),
    "one folder twice": (["同時\\A\\Docs", "同時\\A\\Docs"], ["Docs.lnk"]),
}


@pytest.mark.parametrize("case", AT_ONCE)
def test_two_yes_answers_at_the_same_moment_leave_one_link_to_each_folder(tool, prefix, favorites, place, case):
    relatives, names = AT_ONCE[case]
    folders = [place(relative) for relative in relatives]
    with prefix.server_held(), concurrent.futures.ThreadPoolExecutor(2) as pool:
        for attempt in range(8):
            for link in favorites.iterdir():
                link.unlink()
            runs = list(pool.map(lambda folder: tool.verb(folder, "yes"), folders))

            assert [run.exit_code for run in runs] == [0, 0], (attempt, runs)
            assert links(favorites) == names, attempt
            assert sorted(wineenv.lnk_target(link) for link in favorites.iterdir()) == sorted(set(folders)), attempt


@pytest.mark.parametrize("name", ["CON", "nul.txt", "Com1", "a<b", "a|b", "a\"b"])
def test_the_link_library_refuses_a_name_that_is_a_device_or_pattern(tool, favorites, name):
    answer = tool.call("link", "../../Favorites", name, "C:\\windows", "")[0]

    assert answer["result"] == 0
    assert answer["error"] == 123  # ERROR_INVALID_NAME
    assert links(favorites) == []
