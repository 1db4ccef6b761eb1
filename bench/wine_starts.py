#!/usr/bin/env python3
"""Prints how often a 64-bit Windows program fails to start under this machine's Wine: started
by the plain `wine` command, and as the tests start every program (wineenv.WINE, without address
randomization), in one 64-bit prefix with its server kept up, many starts at once.

Not a test: it passes or fails nothing. Where the kernel places a 64-bit loader's heap over the
page Windows keeps at 0x7FFE0000, the start fails before the program runs; the figure says how
often that happens on this machine and that the tests' way of starting is free of it.
Usage: wine_starts.py [--starts N] [--at-once K]
"""
import argparse
import collections
import concurrent.futures
import shutil
import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests" / "harness"))
import wineenv  # noqa: E402

# A 64-bit program that does nothing without arguments and exits with 0.
PROGRAM = wineenv.WINDOWS_BUILD_64 / "menutest.exe"


def start_once(prefix, command):
    """None where the program ran to its end with 0, else the last line Wine or the program said."""
    done = subprocess.run(command, env=prefix.env, cwd=prefix.drive_c, stdin=subprocess.DEVNULL,
                          capture_output=True, timeout=300)
    if done.returncode == 0:
        return None
    said = (done.stdout + done.stderr).decode(wineenv.CODE_PAGE, "replace").strip().splitlines()
    return "exit code %d: %s" % (done.returncode, said[-1] if said else "(nothing said)")


def failures(prefix, launcher, starts, at_once):
    command = launcher + [prefix.windows_path(prefix.drive_c / PROGRAM.name)]
    with concurrent.futures.ThreadPoolExecutor(at_once) as pool:
        outcomes = list(pool.map(lambda _: start_once(prefix, command), range(starts)))
    return collections.Counter(outcome for outcome in outcomes if outcome)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--starts", type=int, default=4800)
    parser.add_argument("--at-once", type=int, default=12)
    options = parser.parse_args()

    prefix = wineenv.Prefix(arch=wineenv.WIN64)
    try:
        prefix.create()
        shutil.copy(PROGRAM, prefix.drive_c / PROGRAM.name)
        with prefix.server_held():
            print("Starts of a 64-bit program under %s, %d each way, %d at once" % (
                subprocess.run(["wine", "--version"], capture_output=True, text=True).stdout.strip(),
                options.starts, options.at_once))
            for name, launcher in (("plain wine", ["wine"]), ("as the tests start it", wineenv.WINE)):
                failed = failures(prefix, launcher, options.starts, options.at_once)
                print("  %-22s %d failed" % (name, sum(failed.values())))
                for said, count in failed.most_common():
                    print("      %d x %s" % (count, said))
    finally:
        prefix.destroy()


if __name__ == "__main__":
    main()
