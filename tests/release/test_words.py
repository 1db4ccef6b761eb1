"""The words a user or a newcomer reads, as docs/TERMS.md rules them: no wrong form of a term in
any text a user reads (the README, the Japanese documents, the installers' and the packages'
texts), and every one-test example in the README and docs/ selecting exactly one test."""
import re
import subprocess
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
# What a user reads: the README, the Japanese documents, and where the installers' texts live.
READ_BY_USERS = [ROOT / "README.md", ROOT / "CHANGELOG.md", ROOT / "docs" / "deployment.md",
                 ROOT / "docs" / "first-menu.md", ROOT / "docs" / "troubleshooting.md",
                 ROOT / "installer" / "mirel.nsi", ROOT / "installer" / "uninstall.nsi", ROOT / "installer" / "common.nsh",
                 ROOT / "tools" / "build_msi.py", ROOT / "tools" / "product.py", ROOT / "res" / "version.h",
                 ROOT / "menu" / "first_menu_registration.cpp", ROOT / "menu" / "first_menu_status.cpp",
                 ROOT / "menu" / "mirel_menu.cpp", ROOT / "platform" / "win32" / "system_message.cpp"]

# Each wrong form (a pattern) and the term the list gives in its place.
WRONG_FORMS = {
    r"フォルダ(?!ー)": "フォルダー",
    r"エクスプローラ(?!ー|お気に入り)": "エクスプローラー (「エクスプローラお気に入り」は決まった名前)",
    r"右クリックメニュー": "右クリック メニュー",
    r"(?<!右クリック )(?<!新しい右クリック )新しいメニュー": "新しい右クリック メニュー",
    r"最初のメニュー": "新しい右クリック メニュー",
    r"コンピューター(?!の構成)": "パソコン",
    r"ライブラリー|メモリー": "ライブラリ、メモリ",
    r"お気に入りに追加\(A\)": "「お気に入りに追加 (A)」",
    r"ファミリー": "ファミリ",
    r"アーキテクチャー": "アーキテクチャ",
    r"開き直す": "再起動する",
    r"Windows (自身)?の言葉": "Windows のエラー メッセージ",
    r"決められた時間内": "制限時間 (N 分) 内",
    r"SCCM": "Configuration Manager",
    r"エラー コード [1-9]|エラー コード 0(?!x)|エラー コード \$": "エラー コード 0x0000007B (16 進数 8 桁)",
}


def test_no_text_a_user_reads_has_a_wrong_form_of_a_term():
    # A code file's comments are the developers' (one quotes NSIS's own words): its texts are read.
    comment = {".nsi": ";", ".nsh": ";", ".py": "#", ".cpp": "//"}
    found = []
    for path in READ_BY_USERS:
        for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
            if path.suffix in comment and line.strip().startswith(comment[path.suffix]):
                continue
            for wrong, term in WRONG_FORMS.items():
                if re.search(wrong, line):
                    found.append("%s:%d: %s (the term: %s)" % (path.relative_to(ROOT), number, wrong, term))
    assert found == []


EXAMPLES = [ROOT / "README.md"] + sorted((ROOT / "docs").glob("*.md"))


def examples(pattern):
    return [(path.name, match) for path in EXAMPLES for match in re.findall(pattern, path.read_text(encoding="utf-8"))]


@pytest.mark.parametrize("place, arguments", examples(r"`/usr/bin/python3 -m pytest ([^`]*-k [^`]*)`"))
def test_each_pytest_example_selects_one_test(place, arguments):
    collected = subprocess.run(["/usr/bin/python3", "-m", "pytest", "-q", "-p", "no:cacheprovider", "--collect-only",
                                *re.findall(r'"[^"]*"|\S+', arguments)], capture_output=True, text=True, cwd=ROOT)
    assert re.search(r"^1(/\d+)? tests? (collected|selected)", collected.stdout, re.MULTILINE), (place, collected.stdout)


@pytest.mark.parametrize("place, pattern", examples(r"`ctest --test-dir build/host -R ([^`]*)`"))
def test_each_ctest_example_selects_one_test(place, pattern):
    if not (ROOT / "build" / "host" / "CTestTestfile.cmake").exists():
        pytest.skip("no host build to list")
    listed = subprocess.run(["ctest", "--test-dir", str(ROOT / "build" / "host"), "-N", "-R", pattern],
                            capture_output=True, text=True, check=True).stdout
    assert "Total Tests: 1" in listed, (place, listed)
