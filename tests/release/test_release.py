"""A release as an administrator receives it: built twice from one commit in two folders, the
same bytes; built with a certificate, every file signed, the signatures sound, the signed
program still working under Wine, and a file changed after signing refused."""
import os
import shutil
import subprocess

import wineenv
from conftest import FILES, RELEASE_URL, ROOT, verify

def test_one_commit_builds_the_same_bytes_in_any_folder(builds):
    short, long, _ = builds
    sums = (short / "SHA256SUMS").read_text()
    assert sorted(line.split()[1] for line in sums.splitlines()) == sorted(FILES)
    assert (long / "SHA256SUMS").read_text() == sums


def test_the_tools_that_made_a_release_are_written_beside_its_sums(builds):
    short, long, _ = builds
    tools = (short / "TOOLVERSIONS").read_text()
    versions = dict(line.split(" ", 1) for line in tools.splitlines())
    for package in ("g++-mingw-w64-i686-win32", "wixl", "msitools", "osslsigncode"):
        assert versions.get(package, "none") != "none", package
    # The makensis that built the setup names itself: 3.12 or later.
    makensis = versions["makensis"]
    assert makensis.startswith("v"), makensis
    assert subprocess.run(["dpkg", "--compare-versions", makensis[1:], "ge", "3.12"]).returncode == 0, makensis
    assert (long / "TOOLVERSIONS").read_text() == tools


def test_a_makensis_older_than_3_12_is_refused_in_words(tmp_path):
    old = tmp_path / "makensis"
    old.write_text("#!/bin/sh\necho v3.08-3+deb12u1\n")
    old.chmod(0o755)

    done = subprocess.run([str(ROOT / "scripts" / "makensis.sh"), "-VERSION"], env=dict(os.environ, MIREL_MAKENSIS=str(old)),
                          capture_output=True, text=True)

    assert done.returncode != 0 and done.stdout == ""
    assert "is NSIS 3.08-3+deb12u1; the setup needs NSIS 3.12 or later" in done.stderr


def test_a_tree_without_a_commit_to_date_it_is_refused_in_words(tmp_path):
    shutil.copytree(ROOT / "scripts", tmp_path / "scripts")
    env = {name: value for name, value in os.environ.items() if name != "SOURCE_DATE_EPOCH"}

    done = subprocess.run(["scripts/build.sh"], cwd=tmp_path, env=env, capture_output=True, text=True)

    assert done.returncode != 0
    assert "no commit to date the release from" in done.stderr
    assert not (tmp_path / "dist").exists()


def test_the_package_managers_manifests_come_with_a_release_url_alone(builds):
    short, long, _ = builds
    assert not (short / "winget").exists()
    written = sorted(path.name for path in (long / "winget").glob("manifests/m/*/*/*/*.yaml"))
    assert len(written) == 4 and all(RELEASE_URL + "/" in path.read_text(encoding="utf-8")
                                     for path in (long / "winget").glob("manifests/m/*/*/*/*.installer.yaml")), written


def test_a_build_without_a_certificate_is_unsigned(builds, certificate):
    short, _, _ = builds
    for name in FILES:
        assert verify(short / name, certificate).returncode != 0, name


def test_every_file_is_signed_and_the_signatures_hold(builds, certificate):
    _, _, signed = builds
    for name in FILES:
        done = verify(signed / name, certificate)
        assert done.returncode == 0, (name, done.stdout, done.stderr)


def test_every_signature_carries_a_time_stamp_that_holds(builds, certificate):
    _, _, signed = builds
    for name in FILES:
        done = verify(signed / name, certificate)
        assert "Timestamp Server Signature verification: ok" in done.stdout, (name, done.stdout)


def test_a_signed_build_without_a_time_stamp_is_refused_in_words(certificate):
    env = dict(os.environ, MIREL_SIGN_CERT=str(certificate / "signer.pem"), MIREL_SIGN_KEY=str(certificate / "signer.key"))
    for name in ("MIREL_SIGN_TIMESTAMP", "MIREL_SIGN_WITHOUT_TIMESTAMP"):
        env.pop(name, None)

    done = subprocess.run(["scripts/build.sh"], cwd=ROOT, env=env, capture_output=True, text=True)

    assert done.returncode != 0 and "needs a time stamp" in done.stderr and "MIREL_SIGN_TIMESTAMP" in done.stderr


def test_signing_changes_nothing_but_the_signature(builds, scratch):
    short, _, signed = builds
    for name in ("mirel.exe", "Vb5stkit.dll"):
        stripped = scratch / ("stripped-" + name)
        subprocess.run(["osslsigncode", "remove-signature", "-in", str(signed / name), "-out", str(stripped)],
                       check=True, capture_output=True)
        assert stripped.read_bytes() == (short / name).read_bytes(), name


def test_a_file_changed_after_signing_fails_the_verification(builds, certificate, scratch):
    _, _, signed = builds
    changed = scratch / "changed.exe"
    data = bytearray((signed / "mirel.exe").read_bytes())
    data[0x400] ^= 0xFF
    changed.write_bytes(bytes(data))

    assert verify(changed, certificate).returncode != 0


def test_the_signed_setup_installs_a_signed_uninstaller_and_a_working_program(builds, certificate, scratch):
    _, _, signed = builds
    display = wineenv.Display()
    prefix = wineenv.Prefix(display=display.start())
    try:
        prefix.create()
        shutil.copy(signed / "mirel-setup.exe", prefix.drive_c / "mirel-setup.exe")
        assert prefix.run_wine(["C:\\mirel-setup.exe", "/S"], timeout=120).returncode == 0
        prefix.wait()
        assert verify(prefix.windows / "mirel-uninstall.exe", certificate).returncode == 0
        assert (prefix.windows / "mirel.exe").read_bytes() == (signed / "mirel.exe").read_bytes()
        tool = wineenv.Tool(prefix, ROOT / "build" / "win" / "mireltest.exe")
        (prefix.drive_c / "署名の後").mkdir()
        run = tool.verb("C:\\署名の後", "yes")
        assert run.exit_code == 0 and len(run.boxes) == 1, run
        assert wineenv.lnk_target(prefix.favorites / "署名の後.lnk") == "C:\\署名の後"
    finally:
        prefix.destroy()
        display.stop()


def test_the_binary_check_holds_for_every_build(builds):
    """The signed build's files differ (signatures, the first menu in its installers): the check
    of the files a release ships holds for it as for the unsigned ones."""
    for dist in builds:
        done = subprocess.run(["bash", "scripts/check-binaries.sh"], cwd=dist.parent, capture_output=True, text=True)
        assert done.returncode == 0, (dist, done.stdout[-2000:], done.stderr[-2000:])


def test_makensis_takes_no_nsis_data_named_in_the_environment(tmp_path):
    """NSISDIR and NSISCONFDIR naming another NSIS's data (here, a broken one) change nothing: the
    version probe answers, and the uninstaller comes out byte for byte as without them."""
    other = tmp_path / "another-nsis"
    (other / "Stubs").mkdir(parents=True)
    (other / "Stubs" / "zlib-x86-unicode").write_bytes(b"not a stub")
    elsewhere = dict(os.environ, NSISDIR=str(other), NSISCONFDIR=str(other))
    probe = subprocess.run([str(ROOT / "scripts" / "makensis.sh"), "-VERSION"], env=elsewhere, capture_output=True,
                           text=True)
    assert probe.returncode == 0 and probe.stdout.startswith("v3."), probe
    outputs = []
    for env in (dict(os.environ), elsewhere):
        output = tmp_path / ("uninstaller-%d.exe" % len(outputs))
        subprocess.run([str(ROOT / "scripts" / "makensis.sh"), "-V2", "-DPRODUCT=../build/product.nsh",
                        "-DMENU_REGISTRAR_EXE=../build/MirelRegister.exe", "-DSETUP_PLUGIN=../build/MirelSetup.dll",
                        "-DOUTFILE=%s" % output, "uninstall.nsi"],
                       cwd=ROOT / "installer", env=env, check=True, capture_output=True)
        outputs.append(output.read_bytes())
    assert outputs[0] == outputs[1]
