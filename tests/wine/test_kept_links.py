"""Favourites a user sees and keeps: every link with ordinary attributes, whether new, replaced
or numbered; paths told apart as the file system tells them, not as a language does; and an old
link that another program holds open is replaced once it lets go, or kept whole when it does not."""
import os

import pytest

from checks import assert_link_failed, assert_linked, assert_visible_links

ERROR_ACCESS_DENIED = 5


def plain_listing(prefix, folder):
    """What `dir /b` shows of a folder: every entry but hidden and system ones."""
    done = prefix.run_wine(["cmd", "/c", "dir", "/b", prefix.windows_path(folder)])
    return sorted(line.strip() for line in done.stdout.decode("cp932", "replace").splitlines() if line.strip())


def test_every_link_is_one_the_user_sees_new_replaced_or_numbered(tool, prefix, favorites, place):
    first = place("見える\\A\\Docs")
    second = place("見える\\B\\Docs")
    assert_linked(tool.verb(first, "yes"), tool, favorites, first)
    # What earlier releases wrote: a hidden link. Replacing it leaves one the user sees.
    assert tool.hide(tool.prefix.windows_path(favorites / "Docs.lnk"))

    assert tool.verb(first, "yes").exit_code == 0
    assert tool.verb(second, "yes").exit_code == 0

    assert_visible_links(tool, favorites, ["Docs (2).lnk", "Docs.lnk"])
    assert plain_listing(prefix, favorites) == ["Docs (2).lnk", "Docs.lnk"]
    assert tool.link_target(favorites / "Docs.lnk") == first
    assert tool.link_target(favorites / "Docs (2).lnk") == second


# Pairs that a language's comparison calls equal and the file system does not, then pairs that
# differ only in case, which the file system calls the same name.
DIFFERENT = [
    ("C:\\Straße", "C:\\Strasse"),
    ("C:\\ﬁle", "C:\\file"),              # a ligature
    ("C:\\a\u00adb", "C:\\ab"),           # a soft hyphen, which a language ignores
    ("C:\\e\u0301", "C:\\\u00e9"),        # decomposed and composed é
    ("C:\\ı", "C:\\I"),                   # Turkish dotless i
    ("C:\\i", "C:\\İ"),                   # Turkish dotted capital I
    ("C:\\K", "C:\\\u212a"),              # the Kelvin sign
    ("C:\\" + "ä" * 200 + "x", "C:\\" + "Ä" * 200 + "y"),  # past one piece of the upper-casing
]
SAME = [
    ("C:\\Program Files\\Docs", "c:\\PROGRAM FILES\\docs"),
    ("C:\\Ärger", "C:\\äRGER"),
    ("C:\\Дом", "C:\\дОМ"),
    ("C:\\Ω", "C:\\ω"),
    ("C:\\ＡＢＣ", "C:\\ａｂｃ"),           # fullwidth letters
    ("C:\\写真", "C:\\写真"),
    ("C:\\" + "ä" * 300, "C:\\" + "Ä" * 300),
]


def test_paths_are_the_same_only_as_the_file_system_folds_case(tool):
    answers = tool.same_names(DIFFERENT + SAME)

    wrong = [(pair, answer) for pair, answer in zip(DIFFERENT + SAME, answers)
             if (answer["ordinal"], answer["upper_case"]) != ((pair in SAME),) * 2]
    assert len(answers) == len(DIFFERENT + SAME)
    assert wrong == []
    # The pairs are ones a language's comparison gets wrong, so the table tells the two apart.
    assert any(answer["language"] for answer in answers[:len(DIFFERENT)])


@pytest.mark.parametrize("first, second", [
    ("Straße", "Strasse"), ("a\u00adb", "ab"), ("ﬁle", "file"), ("e\u0301", "\u00e9"), ("i", "İ"),
], ids=["sharp-s", "soft-hyphen", "ligature", "composed", "dotted-capital-i"])
def test_a_folder_a_language_calls_the_same_keeps_the_earlier_favourite(tool, favorites, place, first, second):
    earlier = place("比較\\" + first + "\\Docs")
    later = place("比較\\" + second + "\\Docs")
    assert tool.verb(earlier, "yes").exit_code == 0
    earlier_link = (favorites / "Docs.lnk").read_bytes()

    assert tool.verb(later, "yes").exit_code == 0

    assert_visible_links(tool, favorites, ["Docs (2).lnk", "Docs.lnk"])
    assert (favorites / "Docs.lnk").read_bytes() == earlier_link
    assert tool.link_target(favorites / "Docs (2).lnk") == later


def test_a_folder_named_in_other_case_replaces_its_own_link(tool, prefix, favorites, place):
    folder = place("比較\\Ärger\\Docs")

    assert tool.verb(folder, "yes").exit_code == 0
    assert tool.verb(folder.replace("Ärger", "äRGER"), "yes").exit_code == 0

    assert_visible_links(tool, favorites, ["Docs.lnk"])


@pytest.mark.parametrize("prefix_form", ["\\\\.\\", "\\\\?\\"])
def test_a_folder_spelt_with_a_device_prefix_keeps_its_one_favourite(tool, prefix, favorites, place, prefix_form):
    folder = place("比較\\My Folder")

    assert tool.verb(folder, "yes").exit_code == 0
    assert tool.verb(prefix_form + folder, "yes").exit_code == 0

    assert_visible_links(tool, favorites, ["My Folder.lnk"])


def everything_in(folder):
    return sorted(os.listdir(folder))


def answer_yes_while_held(tool, link, milliseconds, holders, share_delete=False):
    """Answers the question Yes once another program holds link open, with read sharing only (and
    deletion's, with share_delete)."""
    def answer(box, process_id):
        holders.append(tool.hold_file(link, milliseconds, share_delete=share_delete))
        return "yes"
    return answer


def test_an_old_link_held_open_for_a_moment_is_replaced_once_let_go(tool, favorites, place):
    """The holder lets go once the program tries a second time to give the new link its name
    (Wine's trace of each rename says when): the first try met the old link held and was refused,
    and a later one, within the time the program keeps trying, replaces it."""
    folder = place("一瞬だけ")
    link = favorites / "一瞬だけ.lnk"
    assert tool.verb(folder, "yes").exit_code == 0
    holders = []
    renames = []

    def let_go_at_the_second_rename(line):
        if "MoveFileWithProgressW" in line and "~mirel-" in line:
            renames.append(line)
            if len(renames) == 2:  # the trace comes as a try begins: the first one was refused
                holders[0].release()

    run = tool.verb_asking(folder, answer_yes_while_held(tool, link, 20000, holders), debug="trace+file",
                           on_debug_line=let_go_at_the_second_rename)
    holders[0].release()

    assert len(renames) >= 2, renames
    assert_linked(run, tool, favorites, folder)
    assert everything_in(favorites) == ["一瞬だけ.lnk"]


def test_an_old_link_held_open_for_long_is_kept_whole_and_the_reason_told(tool, favorites, place):
    folder = place("長く開いたまま")
    link = favorites / "長く開いたまま.lnk"
    assert tool.verb(folder, "yes").exit_code == 0
    old = link.read_bytes()
    holders = []

    run = tool.verb_asking(folder, answer_yes_while_held(tool, link, 5000, holders))
    holders[0].wait(timeout=60)
    run.boxes.extend(run.unexpected)
    run.unexpected = []

    # A rename over a file that another program holds without sharing deletion is refused as
    # access denied, on Windows as under Wine; the retries end with that reason.
    assert_link_failed(run, tool, ERROR_ACCESS_DENIED)
    assert link.read_bytes() == old
    assert everything_in(favorites) == ["長く開いたまま.lnk"]
