"""One product, whichever installer brings it: each refuses to install while the other's
installation is there, saying which and how to remove it; a rebuild of the same version is the
product already installed; a newer version of either upgrades, an older one is refused."""
import shutil

import pytest

import product

from checks import (SETUP_NEWER_INSTALLED, SETUP_OTHER_INSTALLER, UNINSTALL, VERB_KEY, entries, make_setup,
                    msiexec as msi, newer_installed_refusal, package_installed_refusal, put_back_ours, remove_ours,
                    run_setup, setup_uninstall, version_define)
from wineenv import DIST, ROOT

# Each test installs and removes what it needs: each may run in a worker of its own.
EACH_TEST_ALONE = True

INSTALL_FAILURE = 1603
PRODUCT = version_define("MIREL_PRODUCT_NAME")
SETUP_INSTALLED = (PRODUCT + "はセットアップ (mirel-setup.exe) でインストールされています。「設定」の「アプリ」(または「プログラムと機能」) から、"
                   "または C:\\windows\\mirel-uninstall.exe で削除してから、もう一度実行してください。")
NEWER_VERSION = "9.0.1"


def ours_left(prefix, tool):
    return [name for name in ("mirel.exe", "Vb5stkit.dll", "mirel-uninstall.exe") if (prefix.windows / name).exists()] + \
        ([VERB_KEY] if tool.query(VERB_KEY) is not None else [])


@pytest.fixture
def machine(prefix, tool):
    """Both installers on C:\\ and nothing of ours installed; afterwards, the prefix as the other
    tests expect it."""
    remove_ours(prefix)
    shutil.copy(DIST / "mirel-setup.exe", prefix.drive_c / "mirel-setup.exe")
    shutil.copy(DIST / "mirel.msi", prefix.drive_c / "mirel.msi")
    yield
    msi(prefix, "/x", "C:\\mirel.msi")
    if (prefix.windows / "mirel-uninstall.exe").exists():
        setup_uninstall(prefix)
    put_back_ours(prefix, tool)


def test_the_package_refuses_while_the_setups_installation_is_there(tool, prefix, machine):
    assert run_setup(prefix) == 0

    run = tool.run("msiexec /i C:\\mirel.msi /qb", "C:\\", "ok")

    assert run.exit_code == INSTALL_FAILURE
    assert [box["texts"] for box in run.boxes] == [[SETUP_INSTALLED]]
    assert len(entries(prefix)) == 1
    assert setup_uninstall(prefix) == 0
    assert ours_left(prefix, tool) == []
    assert entries(prefix) == []


def test_the_setup_refuses_while_the_package_is_installed(tool, prefix, machine):
    assert msi(prefix, "/i", "C:\\mirel.msi") == 0

    run = tool.run("C:\\mirel-setup.exe", "C:\\", "ok")
    assert run.exit_code == SETUP_OTHER_INSTALLER
    [[refusal]] = [box["texts"] for box in run.boxes]
    assert refusal == package_installed_refusal("mirel.msi", product.product_code())
    assert run_setup(prefix) == SETUP_OTHER_INSTALLER  # silent: no box, the same refusal

    assert len(entries(prefix)) == 1
    assert not (prefix.windows / "mirel-uninstall.exe").exists()
    assert msi(prefix, "/x", "C:\\mirel.msi") == 0
    assert ours_left(prefix, tool) == []
    assert entries(prefix) == []


def test_a_rebuild_of_the_same_version_is_the_installed_product(tool, prefix, machine):
    assert msi(prefix, "/i", "C:\\mirel.msi") == 0
    shutil.copy(DIST / "mirel.msi", prefix.drive_c / "mirel-rebuilt.msi")

    assert msi(prefix, "/i", "C:\\mirel-rebuilt.msi") == 0

    assert len(entries(prefix)) == 1


def newer_setup_in(prefix, scratch):
    """The setup program at a higher version, as the next release would be, on the prefix's drive C."""
    include = scratch / "product.nsh"
    text = (ROOT / "build" / "product.nsh").read_text(encoding="utf-8-sig")
    text = text.replace('VERSION_DOTTED "0.', 'VERSION_DOTTED "9.').replace('MSI_VERSION "0.', 'MSI_VERSION "9.')
    assert NEWER_VERSION in text
    include.write_text("\ufeff" + text, encoding="utf-8")
    make_setup(prefix.drive_c / "mirel-newer-setup.exe", include)
    return "mirel-newer-setup.exe"


@pytest.fixture
def newer_setup(prefix, tmp_path):
    return newer_setup_in(prefix, tmp_path)


def test_the_setup_upgrades_and_refuses_a_downgrade(tool, prefix, machine, newer_setup):
    assert run_setup(prefix) == 0
    assert run_setup(prefix, name=newer_setup) == 0
    assert len(entries(prefix)) == 1

    run = tool.run("C:\\mirel-setup.exe", "C:\\", "ok")

    assert run.exit_code == SETUP_NEWER_INSTALLED
    assert [box["texts"] for box in run.boxes] == [[newer_installed_refusal(NEWER_VERSION)]]
    assert tool.text(UNINSTALL + "\\Mirel", "MirelVersion").startswith("9.")
