"""What the release tests share: this commit built three times (two unsigned, one signed with a
throwaway certificate authority's certificate), once for the whole run."""
import concurrent.futures
import os
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
sys.path[:0] = [str(ROOT / "tools"), str(ROOT / "tests" / "harness")]
import throwaway_signer  # noqa: E402
import timestamp_authority  # noqa: E402

RELEASE_URL = "https://example.org/mirel/0.0.1"
FILES = ("mirel.exe", "Vb5stkit.dll", "MirelMenu.dll", "MirelMenu-arm64.dll", "mirel-menu.msix", "mirel-setup.exe", "mirel.msi", "mirel-x64.msi")


def clone(where):
    subprocess.run(["git", "clone", "-q", str(ROOT), str(where)], check=True)
    return where


def build(tree, **environment):
    env = dict(os.environ, **environment)
    env.pop("SOURCE_DATE_EPOCH", None)
    done = subprocess.run(["scripts/build.sh"], cwd=tree, env=env, capture_output=True, text=True)
    assert done.returncode == 0, done.stdout[-2000:] + done.stderr[-2000:]
    return tree / "dist"


@pytest.fixture(scope="session")
def scratch():
    folder = Path(tempfile.mkdtemp(prefix="mirel-release-"))
    yield folder
    shutil.rmtree(folder, ignore_errors=True)


@pytest.fixture(scope="session")
def certificate(scratch):
    """A throwaway certificate authority and a code-signing certificate it issued."""
    return throwaway_signer.make(scratch / "keys", "/C=JP/ST=Tokyo/O=Mirel Test/CN=Mirel Test Signer")


@pytest.fixture(scope="session")
def timestamps(certificate):
    """A time-stamp authority on this machine for the whole run: its address."""
    with timestamp_authority.serving(certificate) as address:
        yield address


@pytest.fixture(scope="session")
def builds(scratch, certificate, timestamps):
    """Three builds of this commit at once: two unsigned, in folders of different path lengths
    (the second one's sources touched first), and one signed and time-stamped."""
    short = clone(scratch / "a")
    long = clone(scratch / ("a-folder-with-a-much-longer-name-" + "x" * 40))
    signed = clone(scratch / "signed")
    for path in long.rglob("*"):
        if ".git" not in path.parts:
            os.utime(path, None, follow_symlinks=False)
    with concurrent.futures.ThreadPoolExecutor(3) as pool:
        results = [pool.submit(build, short), pool.submit(build, long, MIREL_RELEASE_URL=RELEASE_URL),
                   pool.submit(build, signed, MIREL_SIGN_CERT=str(certificate / "signer.pem"),
                               MIREL_SIGN_KEY=str(certificate / "signer.key"), MIREL_SIGN_TIMESTAMP=timestamps)]
        return [result.result() for result in results]


def verify(path, certificate):
    return subprocess.run(["osslsigncode", "verify", "-CAfile", str(certificate / "ca.pem"), "-TSA-CAfile",
                           str(certificate / "ca.pem"), "-in", str(path)], capture_output=True, text=True)
