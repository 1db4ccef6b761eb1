#!/usr/bin/env python3
"""Prints what the built program costs a user under Wine, beside programs that do the least.

Not a test: it passes or fails nothing. Each comparison is N pairs of runs, each pair in
alternating order, and the comparisons interleaved (one pair of each in every round), so that a
machine that slows down or speeds up meanwhile weighs on every comparison alike. Runs are timed
inside Wine by mireltest.exe from process start to exit (or to the question box being shown, or,
answered Yes at once, to the exit after the link is written). Each ratio is given with its 95%
interval from the pairs (a t interval of the log ratios), and judged against its aim by that
interval: wholly on one side of the aim, it meets or misses it however wide; where it holds the
aim and is wider than ±3%, the ratio is "not judged", since the noise is larger than the difference.
Runs with a display, as users run the program (Xvfb where there is
none). Usage: bench.py [--pairs N]
"""
import argparse
import contextlib
import math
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

    def interleaved(self, comparisons, pairs):
        """For each (first, second) comparison, its pairs' times: ([first's], [second's]). A round
        takes one pair of every comparison, the pair's order alternating from round to round."""
        samples = [([], []) for _ in comparisons]
        for index in range(pairs):
            for (first, second), (a, b) in zip(comparisons, samples):
                if index % 2:
                    y, x = second(), first()
                else:
                    x, y = first(), second()
                a.append(x)
                b.append(y)
        return samples


# Student's t for a two-sided 95% interval, by degrees of freedom (the next lower one stands in).
T95 = {1: 12.706, 2: 4.303, 3: 3.182, 4: 2.776, 5: 2.571, 6: 2.447, 7: 2.365, 8: 2.306, 9: 2.262, 10: 2.228,
       12: 2.179, 14: 2.145, 16: 2.120, 18: 2.101, 20: 2.086, 25: 2.060, 30: 2.042, 40: 2.021, 60: 2.000, 120: 1.980}
NOT_JUDGED_BEYOND = 0.03


def ratio_with_interval(a, b):
    """The ratio of a to b (the geometric mean of the pairs' ratios) and its 95% interval."""
    logs = [math.log(x / y) for x, y in zip(a, b)]
    centre = statistics.fmean(logs)
    if len(logs) < 2:
        return math.exp(centre), float("nan"), float("nan")
    t = T95[max(df for df in T95 if df <= len(logs) - 1)]
    half = t * statistics.stdev(logs) / math.sqrt(len(logs))
    return math.exp(centre), math.exp(centre - half), math.exp(centre + half)


def verdict(ratio, low, high, aim, below):
    """The ratio against its aim, judged by its interval: an interval wholly on the aim's side meets
    it and one wholly on the other side misses it, however wide (a busy machine widens intervals
    without moving them across the aim); one that holds the aim is judged by the ratio only where it
    is narrow (within ±3%), and is not judged otherwise."""
    sign = "<" if below else "<="
    def meets(value):
        return value < aim if below else value <= aim
    if not math.isnan(low):
        if meets(high):
            return "meets the aim (%s %.2f): the whole interval" % (sign, aim)
        if not meets(low):
            return "misses the aim (%s %.2f): the whole interval" % (sign, aim)
    if not (high - low) / 2 / ratio <= NOT_JUDGED_BEYOND:
        return "not judged (the interval holds the aim and is wider than ±3%%; aim %s %.2f)" % (sign, aim)
    return "%s the aim (%s %.2f)" % ("meets" if meets(ratio) else "misses", sign, aim)


def line(label, names, a, b, aim=None, below=False):
    ratio, low, high = ratio_with_interval(a, b)
    text = "  %-28s %s %7.1f ms   %-10s %7.1f ms   %s %.3f (95%%: %.3f-%.3f)" % (
        label, names[0], statistics.median(a), names[1], statistics.median(b), names[2], ratio, low, high)
    return text + ("   " + verdict(ratio, low, high, aim, below) if aim else "")


def peak_memory_kib(prefix, command, runs=5):
    """Median peak resident memory of the Windows process, as Linux counts it for wine."""
    probe = ("import resource, subprocess, sys; subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, "
             "stderr=subprocess.DEVNULL); print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)")
    figures = []
    for _ in range(runs):
        done = subprocess.run([sys.executable, "-c", probe, *wineenv.WINE, command], env=prefix.env,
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
        subprocess.run([*wineenv.WINE, prefix.windows_path(tool.path), "syserror", "1"], env=prefix.env, cwd=prefix.drive_c,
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
        install, scale, box, link, by_hand = bench.interleaved([
            (lambda: bench.time(MIREL), lambda: bench.time(FLOOR)),
            (lambda: bench.time(MIREL), lambda: bench.time(NOTHING)),
            (lambda: bench.time(question, True), lambda: bench.time(FLOOR_QUESTION, True)),
            (lambda: bench.time(question, answer_yes=True), lambda: bench.time(floor_link, answer_yes=True)),
            (lambda: bench.time(MIREL), lambda: sum(bench.time(c) for c in REG_ADDS)),
        ], pairs)
        memory = {name: peak_memory_kib(prefix, command) for name, command in
                  (("mirel.exe", MIREL), ("floor.exe", FLOOR), ("nothing.exe", NOTHING))}
    finally:
        held.close()
        prefix.destroy()
        display.stop()

    wine = subprocess.run(["wine", "--version"], capture_output=True, text=True).stdout.strip()
    print("Benchmark: %s, display %s, %d pairs a comparison, interleaved; medians, and each ratio with its 95%% interval"
          % (wine, "Xvfb" if display.name else screen, pairs))
    print(line("install run (no argument)", ("mirel", "floor", "mirel/floor  "), *install, aim=1.05))
    print(line("install run, for scale", ("mirel", "do-nothing", "mirel/nothing"), *scale))
    print(line("start to question box", ("mirel", "floor+box", "mirel/floor  "), *box, aim=1.05))
    print(line("Yes to link written and exit", ("mirel", "floor+link", "mirel/floor  "), *link, aim=1.05))
    print(line("two `reg add` runs by hand", ("mirel", "reg add x2", "mirel/reg    "), *by_hand, aim=0.5, below=True))
    print("  peak memory (max RSS)        " + "   ".join("%s %d KiB" % item for item in memory.items()))
    sizes = [(name, (DIST / name).stat().st_size) for name in ("mirel.exe", "Vb5stkit.dll", "mirel-setup.exe", "mirel.msi")]
    print("  sizes                        " + "   ".join("%s %d bytes" % item for item in sizes))
    return 0


if __name__ == "__main__":
    sys.exit(main())
