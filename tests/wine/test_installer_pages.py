"""The setup program and its uninstaller as a Japanese user meets them, page by page: each page
walked under Wine and read off its window (texts, the components' list, the buttons, the details),
never off the scripts."""
import re
import shutil

import pytest

import product
from checks import SETUP_CANCELLED, SETUP_FAILED, put_back_ours, remove_ours, run_setup, setup_uninstall, version_define
from wineenv import DIST

# Each test installs and removes what it needs: each may run in a worker of its own.
EACH_TEST_ALONE = True

NEXT, CANCEL, BACK, YES, NO = 1, 2, 3, 6, 7
PRODUCT = version_define("MIREL_PRODUCT_NAME")
FOLDER_NAME = version_define("MIREL_FOLDER_NAME")


@pytest.fixture
def machine(prefix, tool):
    """The setup on C:\\ and nothing of ours installed; afterwards, the prefix as the others expect it."""
    remove_ours(prefix)
    shutil.copy(DIST / "mirel-setup.exe", prefix.drive_c / "mirel-setup.exe")
    yield
    if (prefix.windows / "mirel-uninstall.exe").exists():
        setup_uninstall(prefix)
    put_back_ours(prefix, tool)


def texts(page, kind="Static"):
    return [control["text"] for control in page["controls"] if control["class"] == kind and control["text"]]


def header(page):
    """The page's heading and the line under it."""
    return [control["text"] for control in page["controls"] if control["id"] in (1037, 1038)]


def control(page, kind):
    return next(control for control in page["controls"] if control["class"] == kind)


def push_buttons(page):
    return [control for control in page["controls"] if control["class"] == "Button" and control["id"] in (1, 2, 3, 6, 7)]


def push_buttons_by_text(page):
    """A package's buttons, which carry no ids."""
    return [control for control in page["controls"] if control["class"] == "Button"]


def pressing(*actions):
    """A walk that presses each of actions on the pages in turn, then leaves."""
    def choose(page, pages):
        return actions[len(pages) - 1] if len(pages) <= len(actions) else None
    return choose


def assert_whole(page):
    """Every button's text fits its button, and every component's name its list."""
    for button in push_buttons(page):
        assert button["ideal_width"] <= button["rect"][2], button
    for tree in (control for control in page["controls"] if control["class"] == "SysTreeView32"):
        for item in tree["items"]:
            assert item["right"] <= item["width"], item


def test_the_setups_pages_say_what_the_product_does_and_how_to_use_it(tool, prefix, machine):
    pages, exit_code = tool.walk("C:\\mirel-setup.exe", "C:\\", pressing(NEXT, NEXT, NEXT, NEXT))

    assert exit_code == 0
    welcome, components, progress, finish = pages
    version = product.msi_version()
    for page in pages:
        assert page["title"].strip() == "%s %s セットアップ" % (PRODUCT, version)
        assert_whole(page)
        # The product's own name where the toolkit would name itself.
        assert not any("Nullsoft" in text for text in texts(page))
        assert not any(re.search(r"\d\.\d\d\.\d{4}", text) for text in texts(page) + [page["title"]])
    welcome_text = "\n".join(texts(welcome))
    # The caption as the classic menu shows it, which every Windows has.
    for words in ("右クリック", "「お気に入りに追加 (A)」", "「はい」をクリック", "「次へ」をクリック"):
        assert words in welcome_text
    # The title breaks between the name and the toolkit's words, never inside a word.
    assert texts(welcome)[0].replace("\r", "") == PRODUCT + "\nセットアップへようこそ"
    assert "mirel.exe" not in welcome_text and "Vb5stkit.dll" not in welcome_text
    names = [item["text"] for item in control(components, "SysTreeView32")["items"]]
    assert names == ["本体と右クリック メニュー（必須）", "ナビゲーション ウィンドウに表示"]
    # It waits on its details until the user goes on.
    assert "コピー: C:\\windows\\Vb5stkit.dll" in control(progress, "SysListView32")["lines"]
    finish_text = "\n".join(texts(finish))
    # Where the command is on this machine (Wine says Windows 10 here): the classic verb, as the
    # menu shows it, and no promise of Windows 11's first menu, which no unsigned build registers.
    assert "このパソコンでは、右クリック メニューの「%s」から使えます。" % version_define("MIREL_VERB_CAPTION").replace("&", "") \
        in finish_text
    assert "新しい右クリック メニュー" not in finish_text and FOLDER_NAME in finish_text


def test_left_out_the_finish_page_promises_no_navigation_pane_folder(tool, prefix, machine):
    pages, exit_code = tool.walk("C:\\mirel-setup.exe /NONAVIGATIONPANE", "C:\\", pressing(NEXT, NEXT, NEXT, NEXT))

    assert exit_code == 0
    finish_text = "\n".join(texts(pages[-1]))
    assert FOLDER_NAME not in finish_text and "shell:Favorites" in finish_text


def test_cancelling_asks_first_and_ends_as_cancelled(tool, prefix, machine):
    pages, exit_code = tool.walk("C:\\mirel-setup.exe", "C:\\", pressing(CANCEL, NO, CANCEL, YES))

    welcome, question, welcome_again, _ = pages
    assert [button["id"] for button in push_buttons(question)] == [YES, NO]
    assert texts(welcome_again) == texts(welcome)
    assert exit_code == SETUP_CANCELLED
    assert not (prefix.windows / "mirel.exe").exists()


def test_a_copy_that_fails_names_the_file_and_the_reason_and_what_to_do(tool, prefix, machine):
    assert run_setup(prefix) == 0
    holder = tool.hold_file(prefix.windows / "Vb5stkit.dll", 40000)  # past the walk
    try:
        # The welcome page, the components, the box (OK), and the stopped progress page, left by
        # its one button.
        pages, exit_code = tool.walk("C:\\mirel-setup.exe", "C:\\", pressing(NEXT, NEXT, NEXT, CANCEL))
    finally:
        holder.release()

    assert exit_code == SETUP_FAILED
    box = pages[2]
    assert [button["id"] for button in push_buttons(box)] == [NEXT]
    reason = tool.system_error(32)  # ERROR_SHARING_VIOLATION
    assert texts(box) == ["Vb5stkit.dll を C:\\windows にコピーできませんでした。\r\n%s\r\n\r\n"
                          "Vb5stkit.dll を使っているプログラムを閉じてから、もう一度セットアップを実行してください。\r\n\r\n"
                          "セットアップを中止しました。インストール済みの %sはそのまま使えます。" % (reason, PRODUCT)]
    details = control(pages[-1], "SysListView32")["lines"]
    assert "失敗: C:\\windows\\Vb5stkit.dll (%s)" % reason in details
    assert not any(line.startswith("省略") for line in details)


def test_the_uninstaller_speaks_of_removing_and_lists_what_it_removed(tool, prefix, machine):
    assert run_setup(prefix) == 0

    pages, exit_code = tool.walk("C:\\windows\\mirel-uninstall.exe", "C:\\", pressing(YES, NEXT))

    assert exit_code == 0
    question, end = pages
    assert question["title"] == "%sのアンインストール" % PRODUCT
    assert header(end) == ["アンインストールが完了しました", "%sを削除しました。お気に入りのショートカットは残っています。" % PRODUCT]
    assert_whole(end)
    assert not any("インストールの完了" in text or "Nullsoft" in text for text in texts(end))
    details = control(end, "SysListView32")["lines"]
    for removed in ("C:\\windows\\mirel.exe", "C:\\windows\\Vb5stkit.dll", "「お気に入りに追加 (A)」", FOLDER_NAME):
        assert any(removed in line for line in details), removed
    # Its own copy and the start of that copy are not the user's business.
    assert not any("cleanup" in line or "CLEANUP" in line or line.startswith(("コピー", "実行")) for line in details)


@pytest.fixture
def package(prefix, tool):
    """mirel.msi on C:\\ and nothing of ours installed; afterwards, the prefix as the others expect it."""
    remove_ours(prefix)
    shutil.copy(DIST / "mirel.msi", prefix.drive_c / "mirel.msi")
    yield "C:\\mirel.msi"
    prefix.run_wine(["msiexec", "/x", "C:\\mirel.msi", "/qn"])
    prefix.wait()
    put_back_ours(prefix, tool)


def test_a_package_opened_by_double_click_welcomes_installs_and_says_it_is_done(tool, prefix, package):
    pages, exit_code = tool.walk("msiexec /i " + package, "C:\\", pressing("click:インストール", "click:完了(&F)"))

    assert exit_code == 0
    welcome, done = pages
    title = "%s %s" % (PRODUCT, product.msi_version())
    assert welcome["title"] == done["title"] == title
    assert texts(welcome)[0] == PRODUCT + "をインストールします"
    assert any("右クリック" in text for text in texts(welcome)) and any(FOLDER_NAME in text for text in texts(welcome))
    # The buttons' access keys as the setup's: none on these two, as there.
    assert [button["text"] for button in push_buttons_by_text(welcome)] == ["インストール", "キャンセル"]
    assert [button["text"] for button in push_buttons_by_text(done)] == ["完了(&F)"]
    assert texts(done)[0] == "インストールが完了しました"
    assert (prefix.windows / "mirel.exe").exists()


@pytest.mark.parametrize("options, where", [
    ("", "お気に入りは、ナビゲーション ウィンドウの「%s」に表示されます。" % FOLDER_NAME),
    (" NAVIGATIONPANE=0", "お気に入りは、エクスプローラーのアドレス バーに shell:Favorites と入力すると開けます。")])
def test_a_packages_pages_promise_the_navigation_pane_only_where_it_is_installed(tool, prefix, package, options, where):
    pages, exit_code = tool.walk("msiexec /i " + package + options, "C:\\", pressing("click:インストール", "click:完了(&F)"))

    assert exit_code == 0
    for page in pages:
        assert where in texts(page), texts(page)
        assert sum("お気に入りは、" in text for text in texts(page)) == 1
    # The menu's caption as the menu shows it.
    assert any("「%s」" % version_define("MIREL_VERB_CAPTION").replace("&", "") in text for text in texts(pages[0]))


def test_a_package_cancelled_on_its_welcome_changes_nothing_and_says_so(tool, prefix, package):
    pages, exit_code = tool.walk("msiexec /i " + package, "C:\\", pressing("click:キャンセル", "click:閉じる(&C)"))

    assert exit_code == 1602  # ERROR_INSTALL_USEREXIT
    assert texts(pages[1]) == ["インストールを中止しました", "何も変更していません。"]
    assert not (prefix.windows / "mirel.exe").exists()


def test_a_package_removed_with_its_dialogs_speaks_of_removing(tool, prefix, package):
    assert prefix.run_wine(["msiexec", "/i", package, "/qn"], timeout=300).returncode == 0
    prefix.wait()

    pages, exit_code = tool.walk("msiexec /x " + package, "C:\\", pressing("click:完了(&F)"))

    assert exit_code == 0, [texts(page) for page in pages]
    assert texts(pages[-1]) == ["アンインストールが完了しました",
                                PRODUCT + "を削除しました。お気に入りのショートカットは残っています。"]
    assert not any(text.startswith("インストール") or "右クリック" in text for page in pages for text in texts(page))
    assert not (prefix.windows / "mirel.exe").exists()


def test_a_silent_install_shows_none_of_the_packages_dialogs(tool, prefix, package):
    run = tool.run("msiexec /i %s /qn" % package, "C:\\")

    assert run.exit_code == 0 and run.boxes == [] and run.unexpected == [], run
