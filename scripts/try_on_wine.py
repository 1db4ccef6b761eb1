#!/usr/bin/env python3
"""Runs the built program for real under Wine, as a Windows user would meet it.

Installs it into a fresh prefix's Windows directory, runs it once (which writes the folder
verb), then runs the verb on a folder as Explorer does and shows its question: in a window
when there is a display, answered here when there is none. Prints what the registry holds
and which shortcut landed in Favorites.

Usage: try_on_wine.py [FOLDER] [--answer yes|no] [--screenshot FILE.png]
FOLDER is a folder on this machine (Wine sees it on drive Z:); without it a sample is made.
--screenshot saves a picture of the question box (needs ImageMagick's import), with or without a
display of one's own. Relative paths are read from the folder this is run in.
"""
import argparse
import os
import shutil
import subprocess
import sys
from pathlib import Path

sys.path[:0] = [str(Path(__file__).resolve().parents[1] / part) for part in ("tools", "tests/harness")]
import product  # noqa: E402
import wineenv  # noqa: E402

from wineenv import DIST, ROOT, WINDOWS_BUILD  # noqa: E402

FACTS = product.defines()
VERB_KEY = FACTS["MIREL_VERB_KEY"]


def ask_on_terminal(box):
    print("  The program asks: %s  [%s]" % (" ".join(box["texts"]), box["title"]))
    if not sys.stdin.isatty():
        print("  (no terminal to answer from: answering はい / Yes)")
        return "yes"
    reply = input("  はい / Yes (y) or いいえ / No (n)? [y] ").strip().lower()
    return "no" if reply.startswith("n") else "yes"


def take_picture(screen, rect, path):
    if not shutil.which("import"):
        print("  (no picture: ImageMagick's import is not installed)")
        return
    left, top, width, height = rect
    subprocess.run(["import", "-display", screen, "-window", "root", "-crop",
                    "%dx%d+%d+%d" % (width, height, left, top), "+repage", path], check=True)
    print("  Picture of the box: %s" % path)


def show_registry(tool):
    print("Registry (HKEY_CLASSES_ROOT):")
    for key in (VERB_KEY, VERB_KEY + "\\command"):
        value = tool.text(key)
        print("  %-34s = %s" % (key, "(missing)" if value is None else value))


def show_favorites(prefix, tool):
    print("Favorites (%s):" % prefix.windows_path(prefix.favorites))
    links = sorted(prefix.favorites.glob("*.lnk")) if prefix.favorites.exists() else []
    if not links:
        print("  (no shortcut)")
    for link in links:
        print("  %s -> %s" % (link.name, tool.link_target(link)))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("folder", nargs="?")
    parser.add_argument("--answer", choices=("yes", "no"))
    parser.add_argument("--screenshot", metavar="FILE")
    options = parser.parse_args()

    display = wineenv.Display()
    # A picture is taken of a box the script answers, on a display of its own.
    interactive = bool(os.environ.get("DISPLAY")) and not options.answer and not options.screenshot
    if options.screenshot:
        options.screenshot = str(Path(options.screenshot).resolve())
    screen = os.environ["DISPLAY"] if interactive else display.start()
    prefix = wineenv.Prefix(root=ROOT / "build" / "try-prefix", display=screen)
    prefix.destroy()
    try:
        print("Creating a Wine prefix with a Japanese locale in %s ..." % prefix.root)
        prefix.create()
        prefix.install(DIST / "mirel.exe", DIST / "Vb5stkit.dll")
        tool = wineenv.Tool(prefix, WINDOWS_BUILD / "mireltest.exe")

        print("Running C:\\windows\\mirel.exe once, as after installing it ...")
        first = tool.run("C:\\windows\\mirel.exe", "C:\\")
        print("  exit code %s" % first.exit_code)
        show_registry(tool)

        if options.folder:
            folder = "Z:" + str(Path(options.folder).resolve()).replace("/", "\\")
        else:
            sample = prefix.drive_c / "サンプル フォルダー"
            sample.mkdir(exist_ok=True)
            folder = prefix.windows_path(sample)
        print("Picking 「%s」 on %s, as Explorer would ..." % (FACTS["MIREL_VERB_CAPTION"], folder))
        if interactive:
            print("  The question is on your display: answer it there.")
            run = tool.verb(folder, "user")
        else:
            def answer_for(box, process_id):
                if options.screenshot:
                    take_picture(screen, box["rect"], options.screenshot)
                answer = options.answer or ask_on_terminal(box)
                print("  Box: %s  [%s], icon %s -> answered %s"
                      % (" ".join(box["texts"]), box["title"], box["icon"], answer))
                return answer

            run = tool.verb_asking(folder, answer_for)
            if not run.boxes:
                print("  No question was shown.")
        print("  exit code %s" % run.exit_code)
        show_registry(tool)
        show_favorites(prefix, tool)
        return 0 if run.exit_code == 0 else 1
    finally:
        prefix.wait()
        display.stop()


if __name__ == "__main__":
    sys.exit(main())
