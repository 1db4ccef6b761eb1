#!/usr/bin/env python3
"""Pictures of every page of the setup program, of its uninstaller and of the Windows Installer
package's dialogs, as a Japanese user meets them under Wine, into docs/: each page walked and photographed once it has settled. Wine draws no
title bars without a window manager, so each picture is the window's inside.

Usage: installer_pictures.py [--output DIR]   (needs ImageMagick's import)
"""
import argparse
import shutil
import subprocess
import sys
from pathlib import Path

sys.path[:0] = [str(Path(__file__).resolve().parents[1] / part) for part in ("tools", "tests/harness")]
import wineenv  # noqa: E402
from wineenv import DIST, ROOT, WINDOWS_BUILD  # noqa: E402

NEXT, YES = 1, 6
SETUP_PAGES = ["setup-1-welcome", "setup-2-components", "setup-3-progress", "setup-4-finish"]
UNINSTALL_PAGES = ["uninstall-1-question", "uninstall-2-done"]
PACKAGE_PAGES = ["package-1-welcome", "package-2-done"]
# Japanese Windows' user-interface font, which the package's dialogs name, as Wine has it here.
FONT_SUBSTITUTES = "HKLM\\Software\\Microsoft\\Windows NT\\CurrentVersion\\FontSubstitutes"


def photograph(screen, page, path):
    left, top, width, height = page["rect"]
    subprocess.run(["import", "-display", screen, "-window", "root", "-crop", "%dx%d+%d+%d" % (width, height, left, top),
                    "+repage", str(path)], check=True)
    print("  %s" % path)


def walk(tool, screen, command_line, names, presses, output):
    def choose(page, pages):
        index = len(pages) - 1
        if index >= len(names):
            return None
        photograph(screen, page, output / (names[index] + ".png"))
        return presses[index]
    _, exit_code = tool.walk(command_line, "C:\\", choose)
    return exit_code


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--output", default=str(ROOT / "docs"))
    options = parser.parse_args()
    if not shutil.which("import"):
        sys.exit("installer_pictures: ImageMagick's import is not installed")
    output = Path(options.output)
    output.mkdir(parents=True, exist_ok=True)
    display = wineenv.Display()
    screen = display.start()
    prefix = wineenv.Prefix(display=screen)
    try:
        prefix.create()
        tool = wineenv.Tool(prefix, WINDOWS_BUILD / "mireltest.exe")
        shutil.copy(DIST / "mirel-setup.exe", prefix.drive_c / "mirel-setup.exe")
        print("The setup program:")
        assert walk(tool, screen, "C:\\mirel-setup.exe", SETUP_PAGES, [NEXT] * 4, output) == 0
        print("Its uninstaller:")
        assert walk(tool, screen, "C:\\windows\\mirel-uninstall.exe", UNINSTALL_PAGES, [YES, NEXT], output) == 0
        print("The Windows Installer package, opened by double-click:")
        prefix.run_wine(["reg", "add", FONT_SUBSTITUTES, "/v", "MS UI Gothic", "/d", "IPAGothic", "/f"], check=True)
        shutil.copy(DIST / "mirel.msi", prefix.drive_c / "mirel.msi")
        assert walk(tool, screen, "msiexec /i C:\\mirel.msi", PACKAGE_PAGES, ["click:インストール", "click:完了(&F)"], output) == 0
    finally:
        prefix.destroy()
        display.stop()


if __name__ == "__main__":
    main()
