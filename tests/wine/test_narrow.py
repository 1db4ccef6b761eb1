"""Windows 95, 98 and Me: both files built to take the narrow branch of every platform call, as
they do on those systems, run in the suite's Japanese prefix (code page 932)."""

import pytest

import wineenv
from checks import COMMAND_KEY, VERB_KEY, assert_linked, assert_silent, links
from test_kept_links import answer_yes_while_held, everything_in
from wineenv import DIST, WINDOWS_BUILD

OURS = ("mirel.exe", "Vb5stkit.dll")


def stored_verb(tool):
    return tool.query(VERB_KEY), tool.query(COMMAND_KEY)


@pytest.fixture(scope="module")
def narrow(prefix, tool):
    """The narrow build in place of the shipped one for this module, and the shipped one back
    after it. Gives back what the shipped build stores for the verb."""
    assert tool.run("C:\\windows\\mirel.exe", "C:\\").exit_code == 0
    wide_values = stored_verb(tool)
    prefix.install(*(WINDOWS_BUILD / "narrow" / name for name in OURS))
    yield wide_values
    prefix.install(*(DIST / name for name in OURS))
    assert tool.run("C:\\windows\\mirel.exe", "C:\\").exit_code == 0


def test_the_registry_keeps_the_same_bytes_whichever_branch_wrote_them(tool, prefix, narrow):
    prefix.run_wine(["reg", "delete", "HKCR\\" + VERB_KEY, "/f"])

    assert_silent(tool.run("C:\\windows\\mirel.exe", "C:\\"))

    assert stored_verb(tool) == narrow


@pytest.mark.parametrize("name", ["写真 フォルダ 2026", "ソフト表"])
def test_a_name_the_code_page_holds_gets_its_link(tool, favorites, place, narrow, name):
    folder = place(name)

    assert_linked(tool.verb(folder, "yes"), tool, favorites, folder)


@pytest.mark.parametrize("name", ["café", "한국어 폴더", "〜メモ", "x\\café\\写真"])
def test_a_name_outside_the_code_page_ends_silently(tool, favorites, place, narrow, name):
    folder = place(name)

    assert_silent(tool.verb(folder))
    assert links(favorites) == []


def test_the_narrow_entry_writes_a_link_for_narrow_text(tool, favorites, place, narrow):
    folder = place("狭い入口")

    answer = tool.call("linka", "../../Favorites", "狭い入口", folder, "")[0]

    assert answer == {"result": 1, "error": 0}
    assert wineenv.lnk_target(favorites / "狭い入口.lnk") == folder


def test_the_narrow_entry_counts_a_targets_length_in_bytes_as_the_system_does(tool, favorites, narrow):
    """153 characters, 303 bytes in code page 932: too long for a path on Windows 95, 98 and Me."""
    answer = tool.call("linka", "../../Favorites", "長い", "C:\\" + "長" * 150, "")[0]

    assert answer == {"result": 0, "error": 206}  # ERROR_FILENAME_EXCED_RANGE
    assert links(favorites) == []


@pytest.mark.parametrize("share_delete", [True, False], ids=["deletion-shared", "read-shared"])
def test_an_old_link_held_past_the_retries_is_never_lost(tool, favorites, place, narrow, share_delete):
    """Held with deletion shared (the shell's way), the old link is renamed aside and the new one
    takes its name. Wine lets a file held with read sharing only be renamed and deleted too (every
    run of this case), so both holds show the rename aside; Windows 95 refuses the rename of a
    file held so, and the old link then stays where it is."""
    folder = place("ずっと開いたまま")
    link = favorites / "ずっと開いたまま.lnk"
    assert tool.verb(folder, "yes").exit_code == 0
    holders = []

    run = tool.verb_asking(folder, answer_yes_while_held(tool, link, 3000, holders, share_delete=share_delete))
    holders[0].wait(timeout=60)
    run.boxes.extend(run.unexpected)
    run.unexpected = []

    assert_linked(run, tool, favorites, folder)
    assert everything_in(favorites) == ["ずっと開いたまま.lnk"]
