"""Every account: the verb as a standard user meets it, under keys that Wine's server guards.

An administrator's setup writes the machine-wide verb; Explorer then runs it for users who may
read those keys but not write them. Wine sends HKEY_CLASSES_ROOT's writes to
HKLM\\Software\\Classes, so that is where the keys are locked.
"""
import pytest

from checks import (APPLICATION_TITLE, COMMAND_KEY, MACHINE_COMMAND, MACHINE_VERB, VERB_KEY, assert_linked,
                    assert_verb_written, links)


def failure_boxes(run):
    assert all(box["title"] == APPLICATION_TITLE and box["button_ids"] == [1] for box in run.boxes), run
    return [box["texts"][0] for box in run.boxes]


@pytest.fixture
def locked(tool, prefix):
    """Locks keys for one test; the locks go with the Wine server at its end, and a run of the
    program then puts the verb right for the tests after it."""
    with prefix.server_held():
        yield tool.lock
    assert tool.run("C:\\windows\\mirel.exe", "C:\\").exit_code == 0


@pytest.fixture
def standard_user(tool, prefix, locked):
    """The installed verb, both keys as a standard user sees them: readable, not writable."""
    assert tool.run("C:\\windows\\mirel.exe", "C:\\").exit_code == 0
    locked(MACHINE_VERB, "readonly")
    locked(MACHINE_COMMAND, "readonly")


def test_the_lock_really_refuses_writes(tool, prefix, standard_user):
    done = prefix.run_wine(["reg", "add", "HKCR\\" + COMMAND_KEY, "/ve", "/d", "changed", "/f"])
    assert done.returncode != 0
    assert_verb_written(tool, prefix)


def test_a_standard_user_runs_the_install_run_silently(tool, prefix, standard_user):
    run = tool.run("C:\\windows\\mirel.exe", "C:\\")

    assert run.boxes == [] and run.unexpected == [] and not run.errors, run
    assert run.exit_code == 0
    assert_verb_written(tool, prefix)


def test_a_standard_user_is_asked_and_gets_the_link(tool, prefix, favorites, place, standard_user):
    folder = place("一般ユーザーのフォルダ")

    assert_linked(tool.verb(folder, "yes"), tool, favorites, folder)


@pytest.mark.parametrize("stale", [
    pytest.param("D:\\WINNT\\mirel.exe %1", id="another-directory"),
    pytest.param("C:\\windows\\mirel.exe %1 ", id="one-byte-longer"),
    pytest.param("C:\\windows\\mirel.exe", id="a-prefix-of-it"),
])
def test_a_stale_command_that_cannot_be_mended_says_so(tool, prefix, favorites, place, locked, stale):
    assert tool.run("C:\\windows\\mirel.exe", "C:\\").exit_code == 0
    prefix.run_wine(["reg", "add", "HKCR\\" + COMMAND_KEY, "/ve", "/d", stale, "/f"], check=True)
    locked(MACHINE_VERB, "readonly")
    locked(MACHINE_COMMAND, "readonly")

    run = tool.run("C:\\windows\\mirel.exe " + place("古いコマンド"), "C:\\", "ok")

    assert failure_boxes(run) == ["レジストリーの書き込み失敗"]
    assert run.exit_code == 1
    assert links(favorites) == []
    assert tool.text(COMMAND_KEY) == stale


def test_a_stale_caption_stops_before_the_command(tool, prefix, locked):
    assert tool.run("C:\\windows\\mirel.exe", "C:\\").exit_code == 0
    prefix.run_wine(["reg", "add", "HKCR\\" + VERB_KEY, "/ve", "/d", "古い見出し", "/f"], check=True)
    locked(MACHINE_VERB, "readonly")

    run = tool.run("C:\\windows\\mirel.exe", "C:\\", "ok")

    assert failure_boxes(run) == ["レジストリーの書き込み失敗"]
    assert run.exit_code == 1


def test_a_verb_key_that_cannot_be_opened_shows_both_messages(tool, prefix, favorites, place, locked):
    assert tool.run("C:\\windows\\mirel.exe", "C:\\").exit_code == 0
    locked(MACHINE_VERB, "sealed")

    run = tool.run("C:\\windows\\mirel.exe " + place("開けないキー"), "C:\\", "ok", "ok")

    assert failure_boxes(run) == ["レジストリＯＰＥＮ失敗", "レジストリーの書き込み失敗"]
    assert run.exit_code == 1
    assert links(favorites) == []


def test_an_unlocked_verb_is_still_written_every_run(tool, prefix):
    """Where the user may write, the program writes: a damaged value is mended, not read."""
    prefix.run_wine(["reg", "add", "HKCR\\" + COMMAND_KEY, "/ve", "/d", "壊れた値", "/f"], check=True)

    assert tool.run("C:\\windows\\mirel.exe", "C:\\").exit_code == 0

    assert_verb_written(tool, prefix)
