#!/usr/bin/env python3
"""Prints what the first menu's handler costs: its size for x64 and ARM64, and under Wine (a
64-bit prefix) the time from starting a program that loads it to its first answers (menutest.exe:
the handler loaded by path, its command made and every method asked for one folder, then the end),
beside the earlier handler built on the C++ library (from the commit given, by default the last
one that had it), as figures.

Not a test: it passes or fails nothing. The two handlers' runs are interleaved in pairs, each
pair's order alternating. Usage: handler.py [--pairs N] [--earlier COMMIT]
"""
import argparse
import contextlib
import shutil
import statistics
import subprocess
import sys
import tempfile
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path[:0] = [str(ROOT / part) for part in ("tools", "tests/harness", "bench")]
import product  # noqa: E402
import wineenv  # noqa: E402
from bench import line  # noqa: E402

# The last commit whose handler was built on the C and C++ runtimes.
EARLIER = "f0a62b2"
FOLDER = "C:\\ベンチ フォルダ"


def build_the_earlier_handler(commit, scratch):
    """The earlier handler, built from commit in a worktree of its own: its path, or the reason
    it could not be had."""
    tree = Path(scratch) / "earlier"
    added = subprocess.run(["git", "-C", str(ROOT), "worktree", "add", "--detach", str(tree), commit],
                           capture_output=True, text=True)
    if added.returncode != 0:
        return None, "no commit %s here (%s)" % (commit, added.stderr.strip().splitlines()[-1:])
    try:
        configured = subprocess.run(["cmake", "--preset", "windows64"], cwd=tree, capture_output=True, text=True)
        built = configured.returncode == 0 and subprocess.run(
            ["cmake", "--build", "build/win64", "--target", "MirelMenu"], cwd=tree, capture_output=True).returncode == 0
        if not built:
            return None, "commit %s did not build" % commit
        earlier = Path(scratch) / "MirelMenu-earlier.dll"
        shutil.copy(tree / "build" / "win64" / "MirelMenu.dll", earlier)
        return earlier, None
    finally:
        subprocess.run(["git", "-C", str(ROOT), "worktree", "remove", "--force", str(tree)], capture_output=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--pairs", type=int, default=15)
    parser.add_argument("--earlier", default=EARLIER)
    options = parser.parse_args()
    facts = product.facts()
    current = wineenv.DIST / facts["menu_dll"]
    arm64 = wineenv.DIST / facts["menu_dll_arm64"]

    with tempfile.TemporaryDirectory() as scratch:
        earlier, why = build_the_earlier_handler(options.earlier, scratch)
        earlier_size = earlier.stat().st_size if earlier else None
        display = wineenv.Display()
        prefix = wineenv.Prefix(display=display.start(), arch=wineenv.WIN64)
        held = contextlib.ExitStack()
        try:
            prefix.create()
            tool = wineenv.Tool(prefix, wineenv.WINDOWS_BUILD_64 / "mireltest.exe", "mireltest64")
            menutest = prefix.drive_c / "menutest" / "menutest.exe"
            menutest.parent.mkdir()
            shutil.copy(wineenv.WINDOWS_BUILD_64 / "menutest.exe", menutest)
            handlers = {"now": current, "earlier": earlier}
            for name, path in handlers.items():
                if path:
                    shutil.copy(path, prefix.drive_c / ("%s.dll" % name))
            prefix.drive_c.joinpath(FOLDER[3:]).mkdir()
            held.enter_context(prefix.server_held())

            def time(name):
                command = "C:\\menutest\\menutest.exe path C:\\%s.dll %s methods \"%s\"" % (
                    name, product.defines()["MIREL_MENU_CLSID"], FOLDER)
                answer = tool.call("time", command, "C:\\")[0]
                if "error" in answer or answer["exit"] != 0:
                    raise RuntimeError("%s: %r" % (command, answer))
                return answer["ms"]

            names = [name for name, path in handlers.items() if path]
            for name in names:
                time(name)  # once each before any is counted
            samples = {name: [] for name in names}
            for index in range(options.pairs):
                for name in (names if index % 2 == 0 else names[::-1]):
                    samples[name].append(time(name))
        finally:
            held.close()
            prefix.destroy()
            display.stop()

    print("First menu's handler: sizes and, under Wine (64-bit prefix), start to its first answers; %d pairs"
          % options.pairs)
    sizes = [("x64", current.stat().st_size), ("ARM64", arm64.stat().st_size)]
    if earlier:
        sizes.append(("earlier x64 (C++ library, %s)" % options.earlier, earlier_size))
    print("  sizes                        " + "   ".join("%s %d bytes" % item for item in sizes))
    if earlier:
        print(line("load to first answers", ("now", "earlier", "now/earlier"), samples["now"], samples["earlier"]))
    else:
        print("  load to first answers        now %.1f ms   (earlier handler not measured: %s)"
              % (statistics.median(samples["now"]), why))
    return 0


if __name__ == "__main__":
    sys.exit(main())
