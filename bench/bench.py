#!/usr/bin/env python3
"""Prints what the built program costs a user under Wine, beside programs that do the least.

Not a test: it passes or fails nothing. Each figure is the median of paired runs, taken in
alternating order, timed inside Wine by mireltest.exe from process start to exit (or to the
question box being shown, or, answered Yes at once, to the exit after the link is written).
Runs with a display, as users run the program (Xvfb where there is
none). Usage: bench.py [--pairs N]
"""
import argparse
import contextlib
import os
import statistics
import subprocess
import sys
from pathlib import Path

sys.path[:0] = [str(Path(__file__).resolve().parents[1] / part) for part in ("tools", "tests/harness")]
import product  # noqa: E402
import wineenv  # noqa: E402

from wineenv import DIST, WINDOWS_BUILD as BUILD  # noqa: E402

MIREL = "C:\\windows\\mirel.exe"
FLOOR = "C:\\windows\\floor.exe"
FLOOR_QUESTION = "C:\\windows\\floor_question.exe"
FLOOR_LINK = "C:\\windows\\floor_link.exe"
NOTHING = "C:\\windows\\nothing.exe"
FACTS = product.defines()
REG_ADDS = [
    'reg add "HKCR\\%s" /ve /d "%s" /f' % (FACTS["MIREL_VERB_KEY"], FACTS["MIREL_VERB_CAPTION"]),
    'reg add "HKCR\\%s\\command" /ve /d "C:\\windows\\mirel.exe %%1" /f' % FACTS["MIREL_VERB_KEY"],
]


class Bench:
    def __init__(self, tool, folder):
        self.tool = tool
        self.folder = folder

    def time(self, command, until_box=False, answer_yes=False):
        mode = ["yes"] if answer_yes else ["box"] if until_box else []
        answer = self.tool.call("time", command, "C:\\", *mode)[0]
        if "error" in answer or ((until_box or answer_yes) and not answer["box"]) or answer["exit"] != 0:
            raise RuntimeError("%s: %r" % (command, answer))
        return answer["ms"]

    def paired(self, first, second, pairs):
        """Medians of each side and of the ratio first/second over alternating pairs."""
        a, b, ratios = [], [], []
        for index in range(pairs):
            if index % 2:
                y, x = second(), first()
            else:
                x, y = first(), second()
            a.append(x)
            b.append(y)
            ratios.append(x / y)
        return statistics.median(a), statistics.median(b), statistics.median(ratios)


def peak_memory_kib(prefix, command, runs=5):
    """Median peak resident memory of the Windows process, as Linux counts it for wine."""
    probe = ("import resource, subprocess, sys; subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, "
             "stderr=subprocess.DEVNULL); print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)")
    figures = []
    for _ in range(runs):
        done = subprocess.run([sys.executable, "-c", probe, "wine", command], env=prefix.env,
                              capture_output=True, text=True, check=True, cwd=prefix.drive_c)
        figures.append(int(done.stdout.strip()))
    return statistics.median(figures)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--pairs", type=int, default=15)
    options = parser.parse_args()

    display = wineenv.Display()
    screen = os.environ.get("DISPLAY") or display.start()
    prefix = wineenv.Prefix(display=screen)
    held = contextlib.ExitStack()
    try:
        prefix.create()
        prefix.install(DIST / "mirel.exe", DIST / "Vb5stkit.dll", BUILD / "bench" / "floor.exe",
                       BUILD / "bench" / "floor_question.exe", BUILD / "bench" / "floor_link.exe",
                       BUILD / "bench" / "nothing.exe")
        # One server for the whole bench, as on a desktop where it is always there, kept up the
        # way the tests keep one (so that no run waits for it). Its helper processes (services,
        # the desktop) outlive every run: start them with no output to hold.
        tool = wineenv.Tool(prefix, BUILD / "mireltest.exe")
        held.enter_context(prefix.server_held())
        subprocess.run(["wine", prefix.windows_path(tool.path), "syserror", "1"], env=prefix.env, cwd=prefix.drive_c,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        folder = prefix.drive_c / "ベンチ フォルダ"
        folder.mkdir()
        bench = Bench(tool, prefix.windows_path(folder))
        question = MIREL + " " + bench.folder
        for command in (MIREL, FLOOR, NOTHING):
            bench.time(command)
        bench.time(question, until_box=True)
        bench.time(FLOOR_QUESTION, until_box=True)
        # The Yes path: both replace the link that their first run leaves.
        floor_link = FLOOR_LINK + " " + bench.folder
        bench.time(question, answer_yes=True)
        bench.time(floor_link, answer_yes=True)

        pairs = options.pairs
        install = bench.paired(lambda: bench.time(MIREL), lambda: bench.time(FLOOR), pairs)
        scale = bench.paired(lambda: bench.time(MIREL), lambda: bench.time(NOTHING), pairs)
        box = bench.paired(lambda: bench.time(question, True), lambda: bench.time(FLOOR_QUESTION, True), pairs)
        link = bench.paired(lambda: bench.time(question, answer_yes=True), lambda: bench.time(floor_link, answer_yes=True),
                            pairs)
        by_hand = bench.paired(lambda: bench.time(MIREL), lambda: sum(bench.time(c) for c in REG_ADDS), pairs)
        memory = {name: peak_memory_kib(prefix, command) for name, command in
                  (("mirel.exe", MIREL), ("floor.exe", FLOOR), ("nothing.exe", NOTHING))}
    finally:
        held.close()
        prefix.destroy()
        display.stop()

    wine = subprocess.run(["wine", "--version"], capture_output=True, text=True).stdout.strip()
    print("Benchmark: %s, display %s, %d pairs a comparison, medians" % (wine, "Xvfb" if display.name else screen, pairs))
    print("  install run (no argument)    mirel %7.1f ms   floor %7.1f ms            mirel/floor   %.3f  (aim <= 1.05)"
          % install)
    print("  install run, for scale       mirel %7.1f ms   do-nothing %7.1f ms       mirel/nothing %.3f" % scale)
    print("  start to question box        mirel %7.1f ms   floor+box %7.1f ms        mirel/floor   %.3f  (aim <= 1.05)"
          % box)
    print("  Yes to link written and exit mirel %7.1f ms   floor+link %7.1f ms       mirel/floor   %.3f  (aim <= 1.05)"
          % link)
    print("  two `reg add` runs by hand   mirel %7.1f ms   reg add x2 %7.1f ms       mirel/reg     %.3f  (aim < 0.5)"
          % by_hand)
    print("  peak memory (max RSS)        " + "   ".join("%s %d KiB" % item for item in memory.items()))
    sizes = [(name, (DIST / name).stat().st_size) for name in ("mirel.exe", "Vb5stkit.dll", "mirel-setup.exe", "mirel.msi")]
    print("  sizes                        " + "   ".join("%s %d bytes" % item for item in sizes))
    return 0


if __name__ == "__main__":
    sys.exit(main())
