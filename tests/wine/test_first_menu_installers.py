"""The installers and Windows 11's first menu, in a 64-bit prefix made to say build 22000, with
64-bit Windows PowerShell replaced by a recorder: the exact commands a signed build's setup program
and x64 package give, in their order, for install, repair, a refused registration, leaving it out
and uninstall; and where it does not apply (an older build, a 32-bit Windows, an unsigned build),
that nothing of it happens."""
import os
import shutil
import subprocess

import pytest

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
MENU_FILES = sorted([FACTS["MIREL_MENU_DLL"], "mirel.exe", "mirel-menu.msix", "StoreLogo.png",
                     "Square150x150Logo.png", "Square44x44Logo.png"])
MACHINE_VERB = "HKLM\\Software\\Classes\\" + VERB_KEY
CURRENT_VERSION = "HKLM\\Software\\Microsoft\\Windows NT\\CurrentVersion"
SIGNED_SETUP = "mirel-signed-setup.exe"
SIGNED_PACKAGE = "mirel-x64-signed.msi"
NEWER_PACKAGE = "mirel-x64-signed-newer.msi"


def powershell(command):
    return ("-NoProfile -NonInteractive -ExecutionPolicy Bypass -Command \"$ErrorActionPreference = 'Stop'; %s\""
            % command)


REMOVE = [powershell("Get-AppxProvisionedPackage -Online | Where-Object { $_.DisplayName -eq '%s' } | "
                     "Remove-AppxProvisionedPackage -Online" % PACKAGE_NAME),
          powershell("Get-AppxPackage -AllUsers -Name '%s' | Remove-AppxPackage -AllUsers" % PACKAGE_NAME)]
STAGE = powershell("Add-AppxPackage -Path '%s' -ExternalLocation '%s' -Stage" % (PACKAGE, MENU_FOLDER))
PROVISION = powershell("Add-AppxProvisionedPackage -Online -PackagePath '%s' -SkipLicense" % PACKAGE)
REGISTER = powershell("Add-AppxPackage -Path '%s' -ExternalLocation '%s'" % (PACKAGE, MENU_FOLDER))
INSTALL = REMOVE + [STAGE, PROVISION, REGISTER]


@pytest.fixture(scope="module")
def signed(tmp_path_factory):
    """A signed build's package and the setup program that carries it (the setup itself need not
    be signed for Wine)."""
    scratch = tmp_path_factory.mktemp("first-menu")
    keys = throwaway_signer.make(scratch / "keys", "/O=Mirel Test/CN=Mirel Test Signer")
    package = scratch / "mirel-menu.msix"
    subprocess.run(["/usr/bin/python3", str(ROOT / "tools" / "build_msix.py"), "--cert", str(keys / "signer.pem"),
                    "--output", str(package)], check=True)
    subprocess.run([str(ROOT / "scripts" / "sign.sh"), str(package)], check=True,
                   env=dict(os.environ, MIREL_SIGN_CERT=str(keys / "signer.pem"),
                            MIREL_SIGN_KEY=str(keys / "signer.key")))
    setup = make_setup(scratch / SIGNED_SETUP, ROOT / "build" / "product.nsh", "MENU_PACKAGE=%s" % package,
                       "MENU_ASSETS=%s" % (ROOT / "build" / "menu-assets"))
    built = {"package": package, "setup": setup}
    for name, file, version in (("msi", SIGNED_PACKAGE, []), ("newer", NEWER_PACKAGE, ["--version", "9.0.0"])):
        built[name] = scratch / file
        subprocess.run(["/usr/bin/python3", str(ROOT / "tools" / "build_msi.py"), "--platform", "x64", "--first-menu",
                        str(package), *version, "--output", str(built[name])], check=True, capture_output=True)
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
    set_build(prefix64, tool64, 22000)
    return prefix64


@pytest.fixture
def recorded(windows11, clean):
    """What the installers ask of PowerShell during the test: a list of command lines, read at once."""
    log = windows11.drive_c / "recorded-commands.txt"
    refusal = windows11.drive_c / "refuse-command.txt"

    def read():
        lines = log.read_text(encoding="utf-8").splitlines() if log.exists() else []
        log.unlink(missing_ok=True)
        return lines

    def refuse(text):
        refusal.write_text(text, encoding="utf-8")

    read()
    read.refuse = refuse
    yield read
    refusal.unlink(missing_ok=True)
    if (windows11.windows / "mirel-uninstall.exe").exists():
        setup_uninstall(windows11)
    if entries(windows11, "64") + entries(windows11, "32"):
        msiexec(windows11, "/x", "C:\\" + SIGNED_PACKAGE)
        msiexec(windows11, "/x", "C:\\" + NEWER_PACKAGE)
    read()


def menu_folder(prefix):
    folder = prefix.drive_c / "Program Files" / FACTS["MIREL_INTERNAL_NAME"]
    return sorted(path.name for path in folder.iterdir()) if folder.exists() else []


def legacy_disable(tool):
    """The classic verb's LegacyDisable as (type, bytes); None when it has none."""
    found = tool.query(MACHINE_VERB, "LegacyDisable")
    return None if found in (None, (0, b"")) else found


def test_a_signed_setup_registers_the_package_for_every_account_and_hides_the_classic_verb(
        windows11, tool64, recorded, signed):
    assert run_setup(windows11, name=SIGNED_SETUP) == 0

    assert recorded() == INSTALL
    assert menu_folder(windows11) == MENU_FILES
    folder = windows11.drive_c / "Program Files" / FACTS["MIREL_INTERNAL_NAME"]
    assert (folder / "mirel-menu.msix").read_bytes() == signed["package"].read_bytes()
    assert (folder / FACTS["MIREL_MENU_DLL"]).read_bytes() == (DIST / FACTS["MIREL_MENU_DLL"]).read_bytes()
    assert legacy_disable(tool64) == (REG_SZ, wineenv.utf16z(""))
    assert tool64.text(VERB_KEY) == CAPTION

    # A repair: the earlier registration goes first, so exactly one stays.
    assert run_setup(windows11, name=SIGNED_SETUP) == 0
    assert recorded() == INSTALL

    assert setup_uninstall(windows11) == 0
    assert recorded() == REMOVE
    assert menu_folder(windows11) == []
    assert tool64.query(VERB_KEY) is None


@pytest.mark.parametrize("refused, asked", [("-Stage", REMOVE + [STAGE]),
                                            ("Add-AppxProvisionedPackage", REMOVE + [STAGE, PROVISION]),
                                            ("-ExternalLocation '%s'\"" % MENU_FOLDER, INSTALL)])
def test_a_refused_registration_leaves_the_classic_verb_alone_and_nothing_half_done(
        windows11, tool64, recorded, refused, asked):
    recorded.refuse(refused)

    assert run_setup(windows11, name=SIGNED_SETUP) == 0

    assert recorded() == asked + REMOVE
    assert menu_folder(windows11) == []
    assert legacy_disable(tool64) is None
    assert tool64.text(VERB_KEY) == CAPTION
    assert (windows11.windows / "mirel.exe").exists()


def test_left_out_it_is_not_registered_and_an_earlier_registration_goes(windows11, tool64, recorded):
    assert run_setup(windows11, "/NOFIRSTMENU", name=SIGNED_SETUP) == 0
    assert recorded() == [] and menu_folder(windows11) == [] and legacy_disable(tool64) is None

    assert run_setup(windows11, name=SIGNED_SETUP) == 0
    assert recorded() == INSTALL
    assert run_setup(windows11, "/NOFIRSTMENU", name=SIGNED_SETUP) == 0

    assert recorded() == REMOVE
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
        set_build(windows11, tool64, 22000)

    assert recorded() == [] and menu_folder(windows11) == [] and legacy_disable(tool64) is None
    assert tool64.text(VERB_KEY) == CAPTION


def test_on_32_bit_windows_nothing_of_it_happens(prefix, tool, signed):
    """A 32-bit prefix at build 22000: no 64-bit PowerShell to ask, no folder, no LegacyDisable."""
    shutil.copy(signed["setup"], prefix.drive_c / SIGNED_SETUP)
    set_build(prefix, tool, 22000, view=())
    try:
        assert run_setup(prefix, name=SIGNED_SETUP) == 0
        assert not (prefix.drive_c / "Program Files" / FACTS["MIREL_INTERNAL_NAME"]).exists()
        assert legacy_disable(tool) is None
        assert tool.text(VERB_KEY) == CAPTION
    finally:
        setup_uninstall(prefix)
        prefix.install(DIST / "mirel.exe", DIST / "Vb5stkit.dll")
        assert tool.run("C:\\windows\\mirel.exe", "C:\\").exit_code == 0


# The x64 package: as the system, one command to stage and provision the package (which takes back
# what it did when refused), then one as the installing user to register it for that user; one
# to take it away, and the same as the registration's rollback.
PACKAGE_FOLDER = MENU_FOLDER + "\\"
MSI_REMOVE = ("Get-AppxProvisionedPackage -Online | Where-Object DisplayName -eq '%s' | Remove-AppxProvisionedPackage "
              "-Online; Get-AppxPackage -AllUsers -Name '%s' | Remove-AppxPackage -AllUsers" % (PACKAGE_NAME, PACKAGE_NAME))
MSI_VERB = "HKLM:\\Software\\Classes\\" + VERB_KEY
MSI_UNDO = ("$ErrorActionPreference = 'Continue'; %s; Remove-ItemProperty -Path '%s' -Name LegacyDisable "
            "-ErrorAction SilentlyContinue" % (MSI_REMOVE, MSI_VERB))
MSI_PACKAGE = PACKAGE_FOLDER + "mirel-menu.msix"
MSI_REGISTER = powershell(
    "try { %s; Add-AppxPackage -Path '%s' -ExternalLocation '%s' -Stage; Add-AppxProvisionedPackage -Online "
    "-PackagePath '%s' -SkipLicense; New-ItemProperty -Path '%s' -Name LegacyDisable -Value '' -PropertyType String "
    "-Force | Out-Null } catch { %s; Write-Error $_; exit 1 }"
    % (MSI_REMOVE, MSI_PACKAGE, PACKAGE_FOLDER, MSI_PACKAGE, MSI_VERB, MSI_UNDO))
MSI_REGISTER_FOR_USER = powershell(
    "if (Get-ItemProperty -Path '%s' -Name LegacyDisable -ErrorAction SilentlyContinue) { Add-AppxPackage -Path '%s' "
    "-ExternalLocation '%s' }" % (MSI_VERB, MSI_PACKAGE, PACKAGE_FOLDER))
MSI_INSTALL = [MSI_REGISTER, MSI_REGISTER_FOR_USER]
MSI_UNREGISTER = powershell(MSI_UNDO + "; exit 0")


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

    assert recorded() == MSI_INSTALL
    assert menu_folder(windows11) == MENU_FILES
    folder = windows11.drive_c / "Program Files" / FACTS["MIREL_INTERNAL_NAME"]
    assert (folder / "mirel-menu.msix").read_bytes() == signed["package"].read_bytes()
    assert tool64.text(VERB_KEY) == CAPTION

    assert install_package(windows11, "REINSTALL=ALL", "REINSTALLMODE=omus") == 0
    assert recorded() == MSI_INSTALL

    assert msiexec(windows11, "/x", "C:\\" + SIGNED_PACKAGE) == 0
    assert recorded() == [MSI_UNREGISTER]
    assert menu_folder(windows11) == []
    assert tool64.query(VERB_KEY) is None


def test_an_upgrade_takes_the_earlier_registration_away_before_it_registers(windows11, tool64, recorded,
                                                                            package_shell):
    assert install_package(windows11) == 0
    assert recorded() == MSI_INSTALL

    assert msiexec(windows11, "/i", "C:\\" + NEWER_PACKAGE) == 0

    assert recorded() == [MSI_UNREGISTER] + MSI_INSTALL
    assert menu_folder(windows11) == MENU_FILES


def test_a_refused_registration_leaves_the_x64_package_installed_with_the_classic_verb(windows11, tool64, recorded,
                                                                                         package_shell):
    recorded.refuse("Add-AppxProvisionedPackage")

    assert install_package(windows11) == 0

    assert recorded() == MSI_INSTALL
    assert tool64.text(VERB_KEY) == CAPTION and legacy_disable(tool64) is None
    assert (windows11.windows / "mirel.exe").exists()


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
        set_build(windows11, tool64, 22000)
        msiexec(windows11, "/x", "C:\\mirel-x64.msi")
    assert recorded() == []
