"""The installers and Windows 11's first menu, in a 64-bit prefix made to say build 22000, with
64-bit Windows PowerShell replaced by a recorder: the exact commands a signed build's setup program
and x64 package give, in their order, for install, repair, a refused registration, leaving it out
and uninstall; and where it does not apply (an older build, a 32-bit Windows, an unsigned build),
that nothing of it happens."""
import os
import re
import shutil
import subprocess

import pytest

import build_cache
import build_msix
import product
import throwaway_signer
import wineenv
from checks import CAPTION, REG_SZ, VERB_KEY, entries, make_setup, msiexec, run_setup, setup_uninstall
from wineenv import DIST, ROOT

EACH_TEST_ALONE = True

FACTS = product.defines()
PACKAGE_NAME = FACTS["MIREL_MENU_PACKAGE_NAME"]
MENU_FOLDER = "C:\\Program Files\\" + FACTS["MIREL_INTERNAL_NAME"]
PACKAGE = MENU_FOLDER + "\\mirel-menu.msix"
MENU_FILES = sorted([FACTS["MIREL_MENU_DLL"], "mirel.exe", "mirel-menu.msix", "first-menu.ps1", "StoreLogo.png",
                     "Square150x150Logo.png", "Square44x44Logo.png"])
MACHINE_VERB = "HKLM\\Software\\Classes\\" + VERB_KEY
CURRENT_VERSION = "HKLM\\Software\\Microsoft\\Windows NT\\CurrentVersion"
FIRST_MENU_BUILD = int(FACTS["MIREL_FIRST_MENU_BUILD"])
SIGNED_SETUP = "mirel-signed-setup.exe"
SIGNED_PACKAGE = "mirel-x64-signed.msi"
NEWER_PACKAGE = "mirel-x64-signed-newer.msi"


SCRIPT = MENU_FOLDER + "\\first-menu.ps1"
VERB_PATH = "HKLM:\\Software\\Classes\\" + VERB_KEY


def script_run(line):
    """One recorded run of 64-bit PowerShell, read as PowerShell reads its command line: its own
    switches, then -File with the script and the script's named parameters ({"script": ..., name:
    value})."""
    words = [word[1:-1] if word.startswith('"') else word for word in re.findall(r'"[^"]*"|\S+', line)]
    assert words[:4] == ["-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass"], line
    assert words[4] == "-File", line
    found = {"script": words[5]}
    names, values = words[6::2], words[7::2]
    assert len(names) == len(values) and all(name.startswith("-") for name in names), line
    found.update((name[1:], value) for name, value in zip(names, values))
    return found


def step(name, family):
    """The registration script's step as both installers must run it."""
    return {"script": SCRIPT, "Step": name, "Folder": MENU_FOLDER, "Package": PACKAGE, "FamilyName": family,
            "VerbKey": VERB_PATH}


def refusing(name):
    """The text that makes the stand-in for PowerShell refuse one step of the script."""
    return '-Step "%s"' % name


@pytest.fixture(scope="module")
def signed():
    """A signed build's package and the setup program that carries it (the setup itself need not
    be signed for Wine), and the x64 package that carries it at this version and a newer one:
    made once a run, whichever worker asks first."""
    def make(folder):
        keys = throwaway_signer.make(folder / "keys", "/O=Mirel Test/CN=Mirel Test Signer")
        package = folder / "mirel-menu.msix"
        subprocess.run(["/usr/bin/python3", str(ROOT / "tools" / "build_msix.py"), "--cert", str(keys / "signer.pem"),
                        "--output", str(package)], check=True)
        subprocess.run([str(ROOT / "scripts" / "sign.sh"), str(package)], check=True,
                       env=dict(os.environ, MIREL_SIGN_CERT=str(keys / "signer.pem"),
                                MIREL_SIGN_KEY=str(keys / "signer.key")))
        make_setup(folder / SIGNED_SETUP, ROOT / "build" / "product.nsh", "MENU_PACKAGE=%s" % package,
                   "MENU_ASSETS=%s" % (ROOT / "build" / "menu-assets"), "MENU_FAMILY=%s" % build_msix.family_of(package))
        for file, version in ((SIGNED_PACKAGE, []), (NEWER_PACKAGE, ["--version", "9.0.0"])):
            subprocess.run(["/usr/bin/python3", str(ROOT / "tools" / "build_msi.py"), "--platform", "x64", "--first-menu",
                            str(package), *version, "--output", str(folder / file)], check=True, capture_output=True)

    folder = build_cache.once(build_cache.key("signed first menu"), make)
    package = folder / "mirel-menu.msix"
    family = build_msix.family_of(package)
    built = {"package": package, "setup": folder / SIGNED_SETUP, "msi": folder / SIGNED_PACKAGE,
             "newer": folder / NEWER_PACKAGE}
    built.update({name: step(name, family) for name in ("Register", "RegisterForUser", "Unregister")})
    return built


def set_build(prefix, tool, number, view=("/reg:64",)):
    """The build number the prefix's Windows says it is (in the 64-bit view of a 64-bit prefix)."""
    for value in ("CurrentBuild", "CurrentBuildNumber"):
        prefix.run_wine(["reg", "add", CURRENT_VERSION, "/v", value, "/d", str(number), "/f", *view], check=True)
    assert tool.text(CURRENT_VERSION, "CurrentBuildNumber") == str(number)


@pytest.fixture(scope="module")
def windows11(prefix64, tool64, signed):
    """The 64-bit prefix as Windows 11 (build 22000), its 64-bit PowerShell a recorder."""
    shutil.copy(signed["setup"], prefix64.drive_c / SIGNED_SETUP)
    shutil.copy(signed["msi"], prefix64.drive_c / SIGNED_PACKAGE)
    shutil.copy(signed["newer"], prefix64.drive_c / NEWER_PACKAGE)
    shell = prefix64.windows / "system32" / "WindowsPowerShell" / "v1.0" / "powershell.exe"
    shell.parent.mkdir(parents=True, exist_ok=True)
    shutil.copy(wineenv.WINDOWS_BUILD_64 / "recorder.exe", shell)
    set_build(prefix64, tool64, FIRST_MENU_BUILD)
    return prefix64


@pytest.fixture
def recorded(windows11, clean):
    """What the installers ask of PowerShell during the test: a list of command lines, read at once."""
    log = windows11.drive_c / "recorded-commands.txt"
    refusal = windows11.drive_c / "refuse-command.txt"

    def read():
        lines = log.read_text(encoding="utf-8").splitlines() if log.exists() else []
        log.unlink(missing_ok=True)
        return [script_run(line) for line in lines]

    def refuse(text):
        refusal.write_text(text, encoding="utf-8")

    read()
    read.refuse = refuse
    yield read
    refusal.unlink(missing_ok=True)
    if (windows11.windows / "mirel-uninstall.exe").exists():
        setup_uninstall(windows11)
    # A package whose uninstall failed keeps its files, though Wine drops its entry: taken away too.
    if entries(windows11, "64") + entries(windows11, "32") or menu_folder(windows11):
        msiexec(windows11, "/x", "C:\\" + SIGNED_PACKAGE)
        msiexec(windows11, "/x", "C:\\" + NEWER_PACKAGE)
    shutil.rmtree(windows11.drive_c / "Program Files" / FACTS["MIREL_INTERNAL_NAME"], ignore_errors=True)
    read()


def menu_folder(prefix):
    folder = prefix.drive_c / "Program Files" / FACTS["MIREL_INTERNAL_NAME"]
    return sorted(path.name for path in folder.iterdir()) if folder.exists() else []


def legacy_disable(tool):
    """The classic verb's LegacyDisable as (type, bytes); None when it has none. The recorder
    plays the script's part in it (a machine registration writes it, taking it away removes it),
    so a step run where none should be, or one missing, shows here as well as in what it recorded."""
    found = tool.query(MACHINE_VERB, "LegacyDisable")
    return None if found in (None, (0, b"")) else found


# The classic verb hidden from "Show more options" while the first menu shows the command.
HIDDEN = (REG_SZ, b"\0\0")


def installed(signed):
    return [signed["Register"], signed["RegisterForUser"]]


def test_a_signed_setup_runs_the_registration_script_for_every_account_then_for_the_user(
        windows11, tool64, recorded, signed):
    assert run_setup(windows11, name=SIGNED_SETUP) == 0

    assert recorded() == installed(signed)
    assert menu_folder(windows11) == MENU_FILES and legacy_disable(tool64) == HIDDEN
    folder = windows11.drive_c / "Program Files" / FACTS["MIREL_INTERNAL_NAME"]
    assert (folder / "mirel-menu.msix").read_bytes() == signed["package"].read_bytes()
    assert (folder / FACTS["MIREL_MENU_DLL"]).read_bytes() == (DIST / FACTS["MIREL_MENU_DLL"]).read_bytes()
    assert (folder / "first-menu.ps1").read_bytes() == (ROOT / "installer" / "first-menu.ps1").read_bytes()
    assert tool64.text(VERB_KEY) == CAPTION

    # A repair: the script takes the earlier registration away itself, so exactly one stays.
    assert run_setup(windows11, name=SIGNED_SETUP) == 0
    assert recorded() == installed(signed)

    assert setup_uninstall(windows11) == 0
    assert recorded() == [signed["Unregister"]]
    assert menu_folder(windows11) == []
    assert tool64.query(VERB_KEY) is None


def test_a_setup_run_again_while_explorer_holds_the_handler_replaces_it_and_keeps_the_first_menu(
        windows11, tool64, recorded, signed):
    assert run_setup(windows11, name=SIGNED_SETUP) == 0
    recorded()
    folder = windows11.drive_c / "Program Files" / FACTS["MIREL_INTERNAL_NAME"]
    handler = folder / FACTS["MIREL_MENU_DLL"]
    handler.write_bytes(handler.read_bytes() + b"an earlier build")
    holder = tool64.hold_file(handler, 60000, loaded=True)
    try:
        # The setup's own end, not the Wine server's: the server ends only once the holder has.
        assert windows11.run_wine(["C:\\" + SIGNED_SETUP, "/S"], timeout=300).returncode == 0
        assert handler.read_bytes() == (DIST / FACTS["MIREL_MENU_DLL"]).read_bytes()
    finally:
        holder.release()
    windows11.wait()
    assert recorded() == installed(signed)
    # The held copy, set aside under a name of its own, waits for the next restart.
    assert set(MENU_FILES) <= set(menu_folder(windows11))


@pytest.mark.parametrize("refused", ["Register", "RegisterForUser"])
def test_a_refused_step_is_told_and_only_a_refused_machine_registration_goes(windows11, tool64, recorded, signed,
                                                                          refused):
    recorded.refuse(refusing(refused))

    assert run_setup(windows11, name=SIGNED_SETUP) == 0

    if refused == "Register":  # the script took back what it did: the folder goes too
        assert recorded() == [signed["Register"]]
        assert menu_folder(windows11) == [] and legacy_disable(tool64) is None
    else:  # provisioned for every account: the user gets it at the next sign-in
        assert recorded() == installed(signed)
        assert menu_folder(windows11) == MENU_FILES and legacy_disable(tool64) == HIDDEN
    assert tool64.text(VERB_KEY) == CAPTION
    assert (windows11.windows / "mirel.exe").exists()


def test_an_uninstall_that_cannot_take_the_package_away_says_so_and_keeps_everything(windows11, tool64, recorded,
                                                                                    signed):
    assert run_setup(windows11, name=SIGNED_SETUP) == 0
    recorded()
    recorded.refuse(refusing("Unregister"))

    assert setup_uninstall(windows11) == 2

    assert recorded() == [signed["Unregister"]]
    assert menu_folder(windows11) == MENU_FILES and legacy_disable(tool64) == HIDDEN
    assert (windows11.windows / "mirel.exe").exists() and (windows11.windows / "mirel-uninstall.exe").exists()
    assert tool64.text(VERB_KEY) == CAPTION
    recorded.refuse("nothing")
    assert setup_uninstall(windows11) == 0
    assert menu_folder(windows11) == []


def test_left_out_it_is_not_registered_and_an_earlier_registration_goes(windows11, tool64, recorded, signed):
    assert run_setup(windows11, "/NOFIRSTMENU", name=SIGNED_SETUP) == 0
    assert recorded() == [] and menu_folder(windows11) == []

    assert run_setup(windows11, name=SIGNED_SETUP) == 0
    assert recorded() == installed(signed) and legacy_disable(tool64) == HIDDEN
    assert run_setup(windows11, "/NOFIRSTMENU", name=SIGNED_SETUP) == 0

    assert recorded() == [signed["Unregister"]]
    assert menu_folder(windows11) == [] and legacy_disable(tool64) is None
    assert tool64.text(VERB_KEY) == CAPTION


def test_an_unsigned_setup_carries_none_of_it(windows11, tool64, recorded):
    assert run_setup(windows11) == 0

    assert recorded() == [] and menu_folder(windows11) == [] and legacy_disable(tool64) is None
    assert tool64.text(VERB_KEY) == CAPTION


def test_before_windows_11_nothing_of_it_happens(windows11, tool64, recorded):
    set_build(windows11, tool64, 19045)
    try:
        assert run_setup(windows11, name=SIGNED_SETUP) == 0
    finally:
        set_build(windows11, tool64, FIRST_MENU_BUILD)

    assert recorded() == [] and menu_folder(windows11) == [] and legacy_disable(tool64) is None
    assert tool64.text(VERB_KEY) == CAPTION


def test_on_32_bit_windows_nothing_of_it_happens(prefix, tool, signed):
    """A 32-bit prefix at build 22000: no 64-bit PowerShell to ask, no folder, no LegacyDisable."""
    shutil.copy(signed["setup"], prefix.drive_c / SIGNED_SETUP)
    set_build(prefix, tool, FIRST_MENU_BUILD, view=())
    try:
        assert run_setup(prefix, name=SIGNED_SETUP) == 0
        assert not (prefix.drive_c / "Program Files" / FACTS["MIREL_INTERNAL_NAME"]).exists()
        assert legacy_disable(tool) is None
        assert tool.text(VERB_KEY) == CAPTION
    finally:
        setup_uninstall(prefix)
        prefix.install(DIST / "mirel.exe", DIST / "Vb5stkit.dll")
        assert tool.run("C:\\windows\\mirel.exe", "C:\\").exit_code == 0


# The x64 package runs the same script with the same parameters, from its DLL custom action:
# as the system the machine's registration, then as the installing user the user's; to take it
# away, and as the registration's rollback, the Unregister step.


@pytest.fixture
def package_shell(windows11):
    """Wine's Windows Installer runs the package's custom actions from its 32-bit server, where
    System64Folder is the 32-bit system folder (Windows runs them from its 64-bit one): the
    recorder stands there too while a package test runs."""
    shell = windows11.windows / "syswow64" / "WindowsPowerShell" / "v1.0" / "powershell.exe"
    wines_own = shell.read_bytes()
    shutil.copy(wineenv.WINDOWS_BUILD_64 / "recorder.exe", shell)
    yield
    shell.write_bytes(wines_own)


def install_package(prefix, *options):
    return msiexec(prefix, "/i", "C:\\" + SIGNED_PACKAGE, *options)


def test_the_signed_x64_package_registers_repairs_and_takes_away_the_package(windows11, tool64, recorded, package_shell,
                                                                             signed):
    assert install_package(windows11) == 0

    assert recorded() == installed(signed)
    assert menu_folder(windows11) == MENU_FILES and legacy_disable(tool64) == HIDDEN
    folder = windows11.drive_c / "Program Files" / FACTS["MIREL_INTERNAL_NAME"]
    assert (folder / "mirel-menu.msix").read_bytes() == signed["package"].read_bytes()
    assert tool64.text(VERB_KEY) == CAPTION

    assert install_package(windows11, "REINSTALL=ALL", "REINSTALLMODE=omus") == 0
    assert recorded() == installed(signed)

    assert msiexec(windows11, "/x", "C:\\" + SIGNED_PACKAGE) == 0
    assert recorded() == [signed["Unregister"]]
    assert menu_folder(windows11) == []
    assert tool64.query(VERB_KEY) is None


def test_an_upgrade_takes_the_earlier_registration_away_before_it_registers(windows11, tool64, recorded,
                                                                            package_shell, signed):
    assert install_package(windows11) == 0
    assert recorded() == installed(signed)

    assert msiexec(windows11, "/i", "C:\\" + NEWER_PACKAGE) == 0

    assert recorded() == [signed["Unregister"]] + installed(signed)
    assert menu_folder(windows11) == MENU_FILES


def test_a_refused_registration_leaves_the_x64_package_installed_with_the_classic_verb(windows11, tool64, recorded,
                                                                                         package_shell, signed):
    recorded.refuse(refusing("Register"))

    assert install_package(windows11) == 0

    assert recorded() == installed(signed) and legacy_disable(tool64) is None
    assert tool64.text(VERB_KEY) == CAPTION
    assert (windows11.windows / "mirel.exe").exists()


def test_an_x64_uninstall_that_cannot_take_the_package_away_fails_and_keeps_its_files(windows11, tool64, recorded,
                                                                                       package_shell, signed):
    assert install_package(windows11) == 0
    recorded()
    recorded.refuse(refusing("Unregister"))

    assert msiexec(windows11, "/x", "C:\\" + SIGNED_PACKAGE) != 0

    # The failed step stops the uninstall before any file goes. (Wine's Windows Installer drops the
    # installed-programs entry all the same, where Windows rolls the whole removal back.)
    assert recorded() == [signed["Unregister"]]
    assert menu_folder(windows11) == MENU_FILES and legacy_disable(tool64) == HIDDEN
    assert (windows11.windows / "mirel.exe").exists() and tool64.text(VERB_KEY) == CAPTION


@pytest.mark.parametrize("case", ["FIRSTMENU=0", "build 19045", "unsigned"])
def test_where_the_x64_package_does_not_register_it_nothing_of_it_happens(windows11, tool64, recorded, package_shell,
                                                                           case):
    if case == "build 19045":
        set_build(windows11, tool64, 19045)
    try:
        if case == "unsigned":
            assert msiexec(windows11, "/i", "C:\\mirel-x64.msi") == 0
        else:
            assert install_package(windows11, *([case] if case.startswith("FIRSTMENU") else [])) == 0
        assert recorded() == [] and menu_folder(windows11) == [] and legacy_disable(tool64) is None
        assert tool64.text(VERB_KEY) == CAPTION
    finally:
        set_build(windows11, tool64, FIRST_MENU_BUILD)
        msiexec(windows11, "/x", "C:\\mirel-x64.msi")
    assert recorded() == []
