"""scripts/arm64-lane.sh as a machine that runs it meets it: interrupted at each phase, told twice,
run twice at once, and handed a registration of the machine's that it cannot use. After each the
machine is as it was (mounts, binfmt_misc registrations, the lanes' folders and marks, processes
in a lane's root), and a lane that fails says why in words. Run as root (scripts/test.sh)."""
import os
import signal
import subprocess
import threading
import time
from pathlib import Path

import pytest

REPOSITORY = Path(__file__).resolve().parents[2]
LANE = REPOSITORY / "scripts" / "arm64-lane.sh"
BINFMT = Path("/proc/sys/fs/binfmt_misc")
STATE = Path("/run/mirel-arm64")
CONF = Path("/usr/lib/binfmt.d/qemu-aarch64.conf")
# A few of the lane's cases: enough for Wine to run the handler, short enough to run often.
SOME_CASES = ("-k", "lane_is_arm64 or starts_the_program_once")

if os.geteuid() != 0:
    pytest.skip("the lane's own tests mount and register as root", allow_module_level=True)


def lane_roots():
    return sorted(str(path) for path in Path("/tmp").glob("mirel-arm64.*"))


def processes_in_lane_roots():
    found = []
    for link in Path("/proc").glob("[0-9]*/root"):
        try:
            if os.readlink(link).startswith("/tmp/mirel-arm64."):
                found.append(link.parent.name)
        except OSError:
            pass
    return found


def machine():
    """What a lane may change on the machine, as it now is."""
    mounts = sorted(line.split()[1] for line in Path("/proc/mounts").read_text().splitlines()
                    if "binfmt_misc" in line or "mirel-arm64" in line)
    registered = sorted(path.name for path in BINFMT.iterdir()) if (BINFMT / "register").exists() else []
    marks = sorted(path.name for path in STATE.iterdir() if path.name != "lock") if STATE.is_dir() else []
    return {"mounts": mounts, "registered": registered, "lanes' folders": lane_roots(), "marks": marks,
            "processes in a lane's root": processes_in_lane_roots()}


class Lane:
    """One run of the lane in a session of its own, its output read as it comes."""

    def __init__(self, *arguments):
        self.process = subprocess.Popen([str(LANE), *arguments], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                        stdin=subprocess.DEVNULL, start_new_session=True)
        self.lines = []
        self.reader = threading.Thread(target=self.read, daemon=True)
        self.reader.start()

    def read(self):
        for line in self.process.stdout:
            self.lines.append(line.decode("utf-8", "replace").rstrip("\n"))

    def wait_for(self, start, seconds=600):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if any(line.startswith(start) for line in self.lines):
                return
            if self.process.poll() is not None and not self.reader.is_alive():
                break
            time.sleep(0.05)
        pytest.fail("the lane never reached %r:\n%s" % (start, "\n".join(self.lines)))

    def end(self, seconds=900):
        code = self.process.wait(timeout=seconds)
        self.reader.join(timeout=10)
        return code

    @property
    def output(self):
        return "\n".join(self.lines)


@pytest.fixture
def untouched():
    """The machine as it was before the test, to compare with after it."""
    before = machine()
    assert before["lanes' folders"] == [] and before["processes in a lane's root"] == [], before
    yield before
    assert machine() == before


# Each phase the lane announces, and a moment into it.
PHASES = ("== arm64 Wine: packages", "== binfmt_misc", "== arm64 Wine: a prefix", "== The ARM64 handler's cases")


@pytest.mark.parametrize("whom", ["its session, as Ctrl+C does", "the script alone"])
@pytest.mark.parametrize("phase", PHASES)
def test_a_lane_interrupted_at_any_phase_leaves_the_machine_as_it_was(untouched, phase, whom):
    lane = Lane(*SOME_CASES)
    lane.wait_for(phase)
    time.sleep(1)
    tell = (lambda: os.killpg(lane.process.pid, signal.SIGINT)) if whom.startswith("its session") else (
        lambda: os.kill(lane.process.pid, signal.SIGINT))
    tell()
    # A second interrupt while the lane undoes what it did: the undo goes on to its end.
    time.sleep(0.3)
    try:
        tell()
    except ProcessLookupError:
        pass
    code = lane.end()
    assert code != 0, lane.output
    assert "Traceback" not in lane.output and "AssertionError: []" not in lane.output, lane.output


def test_two_lanes_at_once_both_pass_and_leave_the_machine_as_it_was(untouched):
    first = Lane(*SOME_CASES)
    second = Lane(*SOME_CASES)
    assert (first.end(), second.end()) == (0, 0), first.output + "\n----\n" + second.output


def test_a_registration_of_the_machines_that_the_lane_cannot_use_is_left_alone_and_said(untouched):
    """qemu-aarch64 registered without the F flag (its emulator opened at each start, which the
    lane's root lacks): the lane says so and changes nothing of it."""
    if untouched["registered"]:
        pytest.skip("the machine has registrations of its own: this test adds none beside them")
    subprocess.run(["mount", "-t", "binfmt_misc", "binfmt_misc", str(BINFMT)], check=True)
    try:
        rule = CONF.read_text().strip()
        (BINFMT / "register").write_text(rule[:rule.rindex(":") + 1] + "OP")
        lane = Lane(*SOME_CASES)
        code = lane.end()
        assert code == 1, lane.output
        assert "arm64-lane: the machine's qemu-aarch64 registration has no F flag" in lane.output, lane.output
        assert (BINFMT / "qemu-aarch64").exists()
    finally:
        if (BINFMT / "qemu-aarch64").exists():
            (BINFMT / "qemu-aarch64").write_text("-1")
        subprocess.run(["umount", str(BINFMT)], check=True)
