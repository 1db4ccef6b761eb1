"""The installers and Windows 11's first menu, in a 64-bit prefix made to say build 22000, with a
stand-in for Windows' package deployment service (tests/wine/tool/deployment_standin.cpp) that
keeps the machine's packages, records every call in order and refuses the calls a test names:
the calls a signed build's setup program and x64 package make for install, repair, upgrade and
uninstall, each step refused, an undo refused, a call that never ends, the reason kept verbatim;
and where it does not apply (an older build, a 32-bit Windows, an unsigned build, no deployment
service at all), that nothing of it happens and the classic verb shows."""
import os
import shutil
import subprocess

import pytest

import build_cache
import build_msix
import product
import throwaway_signer
import wineenv
from checks import CAPTION, REG_SZ, REGISTRAR, VERB_KEY, entries, make_setup, msiexec, restart, run_setup, setup_uninstall
from wineenv import DIST, ROOT

EACH_TEST_ALONE = True

FACTS = product.defines()
MENU_FOLDER = "C:\\Program Files\\" + FACTS["MIREL_MENU_FOLDER_NAME"]
PACKAGE_FILE = MENU_FOLDER + "\\" + FACTS["MIREL_MENU_PACKAGE_FILE"]
MENU_FILES = sorted([FACTS["MIREL_MENU_DLL"], "mirel.exe", FACTS["MIREL_MENU_PACKAGE_FILE"], FACTS["MIREL_MENU_REGISTRAR"],
                     "StoreLogo.png", "Square150x150Logo.png", "Square44x44Logo.png"])
MACHINE_VERB = "HKLM\\Software\\Classes\\" + VERB_KEY
ACCOUNT_VERB = "HKCU\\Software\\Classes\\" + VERB_KEY
UNINSTALL_KEY = "HKLM\\" + FACTS["MIREL_SETUP_UNINSTALL_KEY"]
CURRENT_VERSION = "HKLM\\Software\\Microsoft\\Windows NT\\CurrentVersion"
FIRST_MENU_BUILD = int(FACTS["MIREL_FIRST_MENU_BUILD"])
SIGNED_SETUP = "mirel-signed-setup.exe"
SIGNED_PACKAGE = "mirel-x64-signed.msi"
NEWER_PACKAGE = "mirel-x64-signed-newer.msi"
ACTIVATABLE = "HKLM\\Software\\Microsoft\\WindowsRuntime\\ActivatableClassId\\"
# The classes the registration activates, as it names them: the stand-in is listed under each.
STAND_IN_CLASSES = [FACTS[name] for name in ("MIREL_CLASS_PACKAGE_MANAGER", "MIREL_CLASS_STAGE_PACKAGE_OPTIONS",
                                             "MIREL_CLASS_ADD_PACKAGE_OPTIONS", "MIREL_CLASS_URI")]
# A refusal as Windows gives one: the operation's own code, the result's more specific one, its words.
REFUSED = ("0x80073CF3", "0x800B0109", "[Windows] の言葉: パッケージ {0} を [1] できません")
REFUSED_LINE = "[Windows] の言葉: パッケージ {0} を [1] できません (エラー コード 0x80073CF3, 拡張エラー コード 0x800B0109, " \
    "ActivityId %s)"
ACTIVITY = "{5EED5EED-1234-4ABC-8DEF-0123456789AB}"


def build_signed(folder, subject, setup, packages):
    """A package signed with a throwaway certificate of subject, the setup program that carries it
    (the setup itself need not be signed for Wine), and x64 packages that carry it (each a file
    name and build_msi.py's version arguments), into folder."""
    keys = throwaway_signer.make(folder / "keys", subject)
    package = folder / "mirel-menu.msix"
    subprocess.run(["/usr/bin/python3", str(ROOT / "tools" / "build_msix.py"), "--cert", str(keys / "signer.pem"),
                    "--output", str(package)], check=True)
    subprocess.run([str(ROOT / "scripts" / "sign.sh"), str(package)], check=True,
                   env=dict(os.environ, MIREL_SIGN_CERT=str(keys / "signer.pem"),
                            MIREL_SIGN_KEY=str(keys / "signer.key"), MIREL_SIGN_WITHOUT_TIMESTAMP="1"))
    make_setup(folder / setup, ROOT / "build" / "product.nsh", "MENU_PACKAGE=%s" % package,
               "MENU_ASSETS=%s" % (ROOT / "build" / "menu-assets"), "MENU_FAMILY=%s" % build_msix.family_of(package),
               "MENU_FULL_NAME=%s" % build_msix.full_name_of(package))
    for file, version in packages:
        subprocess.run(["/usr/bin/python3", str(ROOT / "tools" / "build_msi.py"), "--platform", "x64", "--first-menu",
                        str(package), *version, "--output", str(folder / file)], check=True, capture_output=True)


@pytest.fixture(scope="module")
def signed():
    """A signed build's package and the setup program that carries it, and the x64 package that
    carries it at this version and a newer one: made once a run, whichever worker asks first."""
    folder = build_cache.once(build_cache.key("signed first menu"), lambda folder: build_signed(
        folder, "/O=Mirel Test/CN=Mirel Test Signer", SIGNED_SETUP,
        ((SIGNED_PACKAGE, []), (NEWER_PACKAGE, ["--version", "9.0.0"]))))
    package = folder / "mirel-menu.msix"
    return {"package": package, "setup": folder / SIGNED_SETUP, "msi": folder / SIGNED_PACKAGE,
            "newer": folder / NEWER_PACKAGE, "family": build_msix.family_of(package),
            "full": build_msix.full_name_of(package)}


RENEWED_SETUP = "mirel-renewed-setup.exe"
RENEWED_PACKAGE = "mirel-x64-renewed-newer.msi"


@pytest.fixture(scope="module")
def renewed():
    """The next release signed with a renewed certificate whose subject differs (the maker renamed):
    the same package name, another publisher, so another family; its setup and its x64 package (a
    newer version, the major upgrade of the signed one)."""
    folder = build_cache.once(build_cache.key("renewed first menu"), lambda folder: build_signed(
        folder, "/O=Mirel Team Renamed/CN=Mirel Renewed Signer", RENEWED_SETUP,
        ((RENEWED_PACKAGE, ["--version", "9.0.0"]),)))
    package = folder / "mirel-menu.msix"
    return {"setup": folder / RENEWED_SETUP, "msi": folder / RENEWED_PACKAGE, "family": build_msix.family_of(package),
            "full": build_msix.full_name_of(package)}


def set_build(prefix, tool, number, view=("/reg:64",)):
    """The build number the prefix's Windows says it is (in the 64-bit view of a 64-bit prefix)."""
    for value in ("CurrentBuild", "CurrentBuildNumber"):
        prefix.run_wine(["reg", "add", CURRENT_VERSION, "/v", value, "/d", str(number), "/f", *view], check=True)
    assert tool.text(CURRENT_VERSION, "CurrentBuildNumber") == str(number)


def list_the_stand_in(prefix, listed=True):
    """The stand-in listed (or not) as the activatable classes the registration asks for."""
    for name in STAND_IN_CLASSES:
        key = ACTIVATABLE + name
        if listed:
            prefix.run_wine(["reg", "add", key, "/v", "DllPath", "/d", "C:\\standin\\DeploymentStandIn.dll", "/f",
                             "/reg:64"], check=True)
            prefix.run_wine(["reg", "add", key, "/v", "ActivationType", "/t", "REG_DWORD", "/d", "0", "/f", "/reg:64"],
                            check=True)
        else:
            prefix.run_wine(["reg", "delete", key, "/f", "/reg:64"])


@pytest.fixture(scope="module")
def windows11(prefix64, tool64, signed):
    """The 64-bit prefix as Windows 11 (build 22000), with the stand-in as its deployment service."""
    for file in (signed["setup"], signed["msi"], signed["newer"]):
        shutil.copy(file, prefix64.drive_c / file.name)
    (prefix64.drive_c / "standin").mkdir(exist_ok=True)
    shutil.copy(wineenv.WINDOWS_BUILD_64 / "DeploymentStandIn.dll", prefix64.drive_c / "standin")
    list_the_stand_in(prefix64)
    # The worker's 64-bit prefix, which other modules' tests use next: as it was, afterwards.
    before = tool64.text(CURRENT_VERSION, "CurrentBuildNumber")
    set_build(prefix64, tool64, FIRST_MENU_BUILD)
    yield prefix64
    set_build(prefix64, tool64, before)
    list_the_stand_in(prefix64, listed=False)


class Deployment:
    """The stand-in's files: what the machine holds, the calls it was asked, what it refuses."""

    def __init__(self, prefix, signed):
        self.folder = prefix.drive_c / "deployment"
        self.signed = signed

    def reset(self):
        shutil.rmtree(self.folder, ignore_errors=True)
        self.folder.mkdir()
        self.know(PACKAGE_FILE)

    def know(self, path, full_name=None):
        """The package file at path (as the registration names it) is the signed build's package,
        or the one of full_name (in place of what was known there)."""
        known = self.folder / "packages.txt"
        lines = [line for line in (known.read_text(encoding="utf-8").splitlines() if known.exists() else [])
                 if line.split("\t")[0] != path]
        known.write_text("".join(line + "\n" for line in lines + ["%s\t%s" % (path, full_name or self.signed["full"])]),
                         encoding="utf-8")

    def calls(self):
        """The calls since the last look, each a tuple without the account it came from."""
        log = self.folder / "calls.txt"
        lines = log.read_text(encoding="utf-8").splitlines() if log.exists() else []
        log.unlink(missing_ok=True)
        return [tuple(line.split("\t")[:-2]) for line in lines]

    def state(self):
        path = self.folder / "state.txt"
        return sorted(tuple(line.split("\t")) for line in path.read_text(encoding="utf-8").splitlines() if line) \
            if path.exists() else []

    def seed(self, *facts):
        with open(self.folder / "state.txt", "a", encoding="utf-8") as state:
            for fact in facts:
                state.write("\t".join(fact) + "\n")

    def refuse(self, *calls, answer=REFUSED):
        with open(self.folder / "refuse.txt", "a", encoding="utf-8") as refusals:
            for call in calls:
                refusals.write("\t".join((call,) + tuple(answer)) + "\n")

    def forgive(self):
        (self.folder / "refuse.txt").unlink(missing_ok=True)


def menu_folder(prefix):
    folder = prefix.drive_c / "Program Files" / FACTS["MIREL_MENU_FOLDER_NAME"]
    return sorted(path.name for path in folder.iterdir()) if folder.exists() else []


def recorded_names(prefix):
    """The family and full names the setup recorded for whoever takes the package away (in the
    32-bit view, where the 32-bit setup writes its installed-programs entry)."""
    found = []
    for value in ("FirstMenuFamilyName", "FirstMenuFullName"):
        done = prefix.run_wine(["reg", "query", UNINSTALL_KEY, "/v", value, "/reg:32"])
        lines = [line.split("REG_SZ", 1)[1].strip() for line in done.stdout.decode("cp932").splitlines() if "REG_SZ" in line]
        found.append(lines[0] if done.returncode == 0 and lines else None)
    return tuple(found)


def machine_hiding(tool):
    """The classic verb's LegacyDisable for the whole machine as (type, bytes); None without one."""
    found = tool.query(MACHINE_VERB, "LegacyDisable")
    return None if found in (None, (0, b"")) else found


@pytest.fixture
def deployment(windows11, tool64, clean, signed):
    """The stand-in emptied for the test; everything of ours taken away after it."""
    stand_in = Deployment(windows11, signed)
    stand_in.reset()
    yield stand_in
    stand_in.forgive()
    if (windows11.windows / "mirel-uninstall.exe").exists():
        setup_uninstall(windows11)
    # A package whose uninstall failed keeps its files, though Wine drops its entry: taken away too.
    if entries(windows11, "64") + entries(windows11, "32") or menu_folder(windows11):
        msiexec(windows11, "/x", "C:\\" + SIGNED_PACKAGE)
        msiexec(windows11, "/x", "C:\\" + NEWER_PACKAGE)
        if (windows11.drive_c / RENEWED_PACKAGE).exists():
            msiexec(windows11, "/x", "C:\\" + RENEWED_PACKAGE)
    shutil.rmtree(windows11.drive_c / "Program Files" / FACTS["MIREL_MENU_FOLDER_NAME"], ignore_errors=True)
    windows11.run_wine(["reg", "delete", ACCOUNT_VERB, "/f"])
    windows11.run_wine(["reg", "delete", MACHINE_VERB, "/f"])
    windows11.run_wine(["reg", "delete", FAMILIES_KEY.rsplit("\\", 1)[0], "/f", "/reg:64"])


def registering(signed):
    """What a registration asks of a machine that has nothing of the package, for this account."""
    return [("FindPackage", signed["full"]), ("Stage", PACKAGE_FILE, MENU_FOLDER), ("FindProvisioned",),
            ("Provision", signed["family"]), ("FindForUser", signed["full"], ""), ("Add", PACKAGE_FILE, MENU_FOLDER)]


def registering_again(signed):
    """What a registration asks where this version is staged, provisioned and this account's: no
    change, and no second provisioning, which would take the package from every account."""
    return [("FindPackage", signed["full"]), ("FindProvisioned",), ("FindForUser", signed["full"], "")]


def for_the_installing_account(signed):
    """What the x64 package's per-account step asks, as the installing account: only where the
    family is provisioned does it register the package for that account."""
    return [("FindProvisioned",), ("FindForUser", signed["full"], "")]


def removing(signed, *more):
    return [("FindProvisioned",), ("Deprovision", signed["family"]), ("FindFamily", signed["family"])] + list(more) + \
        [("Remove", signed["full"], "0x80000")]


OTHER_ACCOUNT = "S-1-5-21-1-2-3-1001"  # an account that is not signed in


def registered(signed, account):
    return [("provisioned", signed["family"]), ("registered", signed["full"], account),
            ("staged", signed["full"], MENU_FOLDER)]


def this_account(deployment):
    return next(line[2] for line in deployment.state() if line[0] == "registered")


def test_a_setup_registers_repairs_and_removes_without_ever_taking_the_command_away(windows11, tool64, deployment,
                                                                                      signed):
    assert run_setup(windows11, name=SIGNED_SETUP) == 0

    assert deployment.calls() == registering(signed)
    account = this_account(deployment)
    assert deployment.state() == registered(signed, account)
    assert menu_folder(windows11) == MENU_FILES
    folder = windows11.drive_c / "Program Files" / FACTS["MIREL_MENU_FOLDER_NAME"]
    assert (folder / "mirel-menu.msix").read_bytes() == signed["package"].read_bytes()
    assert (folder / FACTS["MIREL_MENU_REGISTRAR"]).read_bytes() == REGISTRAR.read_bytes()
    assert recorded_names(windows11) == (signed["family"], signed["full"])
    # The classic verb shows for the machine: only the handler hides it, for its own account.
    assert tool64.text(VERB_KEY) == CAPTION and machine_hiding(tool64) is None

    # Run again (a repair, a winget upgrade of the same version): nothing is removed or changed,
    # and another account that has the package keeps it.
    deployment.seed(("registered", signed["full"], OTHER_ACCOUNT))
    assert run_setup(windows11, name=SIGNED_SETUP) == 0
    assert deployment.calls() == registering_again(signed)
    assert deployment.state() == sorted(registered(signed, account) + [("registered", signed["full"], OTHER_ACCOUNT)])

    # The handler's hiding for this account goes with the package.
    windows11.run_wine(["reg", "add", ACCOUNT_VERB, "/v", "LegacyDisable", "/d", "", "/f"], check=True)
    assert setup_uninstall(windows11) == 0
    assert deployment.calls() == removing(signed)
    assert deployment.state() == []
    assert menu_folder(windows11) == [] and tool64.query(VERB_KEY) is None and tool64.query(ACCOUNT_VERB) is None


# A stranger's package that happens to take our package's name: another publisher, never recorded
# by an installation of ours. It survives every step.
STRANGERS_FULL = FACTS["MIREL_MENU_PACKAGE_NAME"] + "_3.0.0.0_neutral__strangerzzzzz"
STRANGERS = [("provisioned", FACTS["MIREL_MENU_PACKAGE_NAME"] + "_strangerzzzzz"),
             ("registered", STRANGERS_FULL, OTHER_ACCOUNT), ("staged", STRANGERS_FULL, "C:\\Stranger")]
FAMILIES_KEY = "HKLM\\" + FACTS["MIREL_MENU_FAMILIES_KEY"]


def ours_and_strangers(deployment, *families):
    """The stand-in's state: exactly these families of ours (each provisioned, registered for this
    account, staged), and the stranger's package as it was."""
    account = this_account_of(deployment, families[0]["full"]) if families else None
    ours = []
    for family in families:
        ours += [("provisioned", family["family"]), ("registered", family["full"], account),
                 ("staged", family["full"], MENU_FOLDER)]
    return sorted(ours + STRANGERS)


def families_recorded(prefix):
    """Whether the machine holds a record of our families (the 64-bit view, where the registration keeps it)."""
    return prefix.run_wine(["reg", "query", FAMILIES_KEY, "/reg:64"]).returncode == 0


def this_account_of(deployment, full_name):
    return next(line[2] for line in deployment.state() if line[0] == "registered" and line[1] == full_name)


def test_a_renewed_certificates_setup_leaves_one_family_of_ours_and_the_strangers_package(
        windows11, tool64, deployment, signed, renewed):
    shutil.copy(renewed["setup"], windows11.drive_c / RENEWED_SETUP)
    deployment.seed(*STRANGERS)
    assert run_setup(windows11, name=SIGNED_SETUP) == 0
    assert deployment.state() == ours_and_strangers(deployment, signed)

    deployment.know(PACKAGE_FILE, renewed["full"])
    assert run_setup(windows11, name=RENEWED_SETUP) == 0

    assert deployment.state() == ours_and_strangers(deployment, renewed)
    assert recorded_names(windows11) == (renewed["family"], renewed["full"])
    assert setup_uninstall(windows11) == 0
    assert deployment.state() == sorted(STRANGERS)
    assert not families_recorded(windows11) and menu_folder(windows11) == []


def test_a_renewed_certificates_x64_package_leaves_one_family_of_ours_and_the_strangers_package(
        windows11, tool64, deployment, signed, renewed):
    shutil.copy(renewed["msi"], windows11.drive_c / RENEWED_PACKAGE)
    deployment.seed(*STRANGERS)
    assert install_package(windows11) == 0
    assert deployment.state() == ours_and_strangers(deployment, signed)

    # The major upgrade as Windows runs it: the old product's removal told which product replaces
    # it (RemoveExistingProducts sets UPGRADINGPRODUCTCODE, so the old package's unregistration,
    # conditioned on its absence, does not run; Wine 8's msiexec removes the old product as a plain
    # uninstall, which Windows never does at an upgrade), then the new product's install.
    deployment.know(PACKAGE_FILE, renewed["full"])
    assert msiexec(windows11, "/x", "C:\\" + SIGNED_PACKAGE, "UPGRADINGPRODUCTCODE=" + product.product_code()) == 0
    assert deployment.state() == ours_and_strangers(deployment, signed)
    assert msiexec(windows11, "/i", "C:\\" + RENEWED_PACKAGE) == 0

    assert deployment.state() == ours_and_strangers(deployment, renewed)
    assert msiexec(windows11, "/x", "C:\\" + RENEWED_PACKAGE) == 0
    assert deployment.state() == sorted(STRANGERS)
    assert not families_recorded(windows11)


def test_the_x64_package_registers_no_account_where_provisioning_was_refused(windows11, tool64, deployment, signed):
    deployment.refuse("Provision")

    assert install_package(windows11, "/l*v", "C:\\package.log") == 0

    assert not [line for line in deployment.state() if line[0] == "registered"]
    assert ("Add", PACKAGE_FILE, MENU_FOLDER) not in deployment.calls()
    assert tool64.text(VERB_KEY) == CAPTION
    assert "すべてのアカウントにプロビジョニングされていないので、このアカウントにも登録しません。" in package_log(windows11)


def test_a_newer_version_is_staged_beside_the_one_every_account_has_and_the_family_is_not_provisioned_again(
        windows11, deployment, signed):
    older = signed["full"].replace("_%s_" % signed["full"].split("_")[1], "_0.9.0.0_")
    deployment.seed(("staged", older, MENU_FOLDER), ("provisioned", signed["family"]), ("registered", older, OTHER_ACCOUNT))

    assert run_setup(windows11, name=SIGNED_SETUP) == 0

    assert deployment.calls() == [("FindPackage", signed["full"]), ("Stage", PACKAGE_FILE, MENU_FOLDER),
                                  ("FindProvisioned",), ("FindForUser", signed["full"], ""),
                                  ("Add", PACKAGE_FILE, MENU_FOLDER)]
    # Kept until Windows gives that account the newer staged version at its sign-in.
    assert ("registered", older, OTHER_ACCOUNT) in deployment.state()
    assert ("registered", signed["full"], this_account(deployment)) in deployment.state()


def test_an_earlier_versions_machine_wide_hiding_and_script_go(windows11, tool64, deployment, signed):
    """Earlier versions hid the classic verb for the whole machine and left a PowerShell script."""
    folder = windows11.drive_c / "Program Files" / FACTS["MIREL_MENU_FOLDER_NAME"]
    folder.mkdir(parents=True)
    (folder / "first-menu.ps1").write_text("# an earlier version's")
    windows11.run_wine(["reg", "add", MACHINE_VERB, "/v", "LegacyDisable", "/d", "", "/f", "/reg:64"], check=True)

    assert run_setup(windows11, name=SIGNED_SETUP) == 0

    assert machine_hiding(tool64) is None
    assert menu_folder(windows11) == MENU_FILES


# Each step refused: how many of a first registration's calls are made, whether the staging is
# then taken back (one removal more, and where that is refused the service is asked what is left),
# and whether the folder and the names are kept for what may still be on the machine.
REFUSALS = {
    "Stage": (2, False, False),  # nothing of it is on the machine
    "FindProvisioned": (3, True, False),  # what this run staged is taken back
    "Provision": (4, True, False),
    "Provision+Remove": (4, True, True),  # the staging could not be taken back: kept for later
    "FindForUser": (5, False, True),  # not known to have it: every account gets it at its next sign-in
    "Add": (6, False, True),
}


@pytest.mark.parametrize("refused", sorted(REFUSALS))
def test_a_refused_step_keeps_the_classic_verb_and_only_what_may_still_be_registered(windows11, tool64, deployment,
                                                                                    signed, refused):
    asked, taken_back, kept = REFUSALS[refused]
    deployment.refuse(*refused.split("+"))

    assert run_setup(windows11, name=SIGNED_SETUP) == 0

    asked_again = [("FindPackage", signed["full"])] if refused == "Provision+Remove" else []
    assert deployment.calls() == registering(signed)[:asked] + [("Remove", signed["full"], "0x80000")] * taken_back + \
        asked_again
    assert menu_folder(windows11) == (MENU_FILES if kept else [])
    assert recorded_names(windows11) == ((signed["family"], signed["full"]) if kept else (None, None))
    assert tool64.text(VERB_KEY) == CAPTION and machine_hiding(tool64) is None
    assert (windows11.windows / "mirel.exe").exists()
    if kept:  # and whatever stays is taken away by the uninstall, once it is no longer refused
        deployment.forgive()
        assert setup_uninstall(windows11) == 0
        assert deployment.state() == [] and menu_folder(windows11) == []


def test_a_refused_registration_over_an_earlier_one_leaves_it_as_it_was(windows11, tool64, deployment, signed):
    assert run_setup(windows11, name=SIGNED_SETUP) == 0
    deployment.calls()
    before = deployment.state()
    deployment.refuse("FindProvisioned")

    assert run_setup(windows11, name=SIGNED_SETUP) == 0

    assert deployment.calls() == [("FindPackage", signed["full"]), ("FindProvisioned",)]
    assert deployment.state() == before
    assert menu_folder(windows11) == MENU_FILES and recorded_names(windows11) == (signed["family"], signed["full"])


def test_an_uninstall_that_cannot_take_the_package_away_says_so_and_keeps_everything(windows11, tool64, deployment,
                                                                                    signed):
    assert run_setup(windows11, name=SIGNED_SETUP) == 0
    deployment.calls()
    deployment.refuse("Deprovision")

    assert setup_uninstall(windows11) == 2

    assert deployment.calls() == [("FindProvisioned",), ("Deprovision", signed["family"])]
    assert menu_folder(windows11) == MENU_FILES and recorded_names(windows11) == (signed["family"], signed["full"])
    assert (windows11.windows / "mirel.exe").exists() and (windows11.windows / "mirel-uninstall.exe").exists()
    assert tool64.text(VERB_KEY) == CAPTION
    deployment.forgive()
    assert setup_uninstall(windows11) == 0
    assert menu_folder(windows11) == [] and deployment.state() == []


def test_left_out_it_is_not_registered_and_an_earlier_registration_goes(windows11, tool64, deployment, signed):
    assert run_setup(windows11, "/NOFIRSTMENU", name=SIGNED_SETUP) == 0
    assert deployment.calls() == [] and menu_folder(windows11) == []

    assert run_setup(windows11, name=SIGNED_SETUP) == 0
    assert deployment.calls() == registering(signed)
    assert run_setup(windows11, "/NOFIRSTMENU", name=SIGNED_SETUP) == 0

    assert deployment.calls() == removing(signed)
    assert menu_folder(windows11) == [] and deployment.state() == [] and recorded_names(windows11) == (None, None)
    assert tool64.text(VERB_KEY) == CAPTION


def test_without_a_deployment_service_the_setup_installs_with_the_classic_verb(windows11, tool64, deployment):
    """Plain Wine, or a Windows without the service: the class is not registered."""
    list_the_stand_in(windows11, listed=False)
    try:
        assert run_setup(windows11, name=SIGNED_SETUP) == 0
    finally:
        list_the_stand_in(windows11)

    assert deployment.calls() == [] and menu_folder(windows11) == [] and recorded_names(windows11) == (None, None)
    assert tool64.text(VERB_KEY) == CAPTION and (windows11.windows / "mirel.exe").exists()


def test_a_setup_run_again_while_explorer_holds_the_handler_replaces_it_and_keeps_the_first_menu(
        windows11, tool64, deployment, signed):
    assert run_setup(windows11, name=SIGNED_SETUP) == 0
    deployment.calls()
    folder = windows11.drive_c / "Program Files" / FACTS["MIREL_MENU_FOLDER_NAME"]
    handler = folder / FACTS["MIREL_MENU_DLL"]
    handler.write_bytes(handler.read_bytes() + b"an earlier build")
    holder = tool64.hold_file(handler, 60000, loaded=True)
    try:
        # The setup's own end, not the Wine server's: the server ends only once the holder has.
        assert windows11.run_wine(["C:\\" + SIGNED_SETUP, "/S"], timeout=300).returncode == 0
        assert handler.read_bytes() == (DIST / FACTS["MIREL_MENU_DLL"]).read_bytes()
        set_aside = set(menu_folder(windows11)) - set(MENU_FILES)
        assert len(set_aside) == 1  # the held copy, under a name of its own until the next restart
    finally:
        holder.release()
    windows11.wait()
    assert deployment.calls() == registering_again(signed)
    # The restart takes the set-aside copy, and nothing else.
    restart(windows11)
    assert menu_folder(windows11) == MENU_FILES


# MirelRegister.exe as the setup runs it: its words on its standard output, its outcome as its
# exit code.

@pytest.fixture
def registrar(windows11, deployment):
    """MirelRegister.exe (or its build with a three-second bound) in a folder of its own."""
    folder = windows11.drive_c / "registrar"
    folder.mkdir(exist_ok=True)
    deployment.know("C:\\registrar\\" + FACTS["MIREL_MENU_PACKAGE_FILE"])

    def run(step, quick=False, arguments=True):
        shutil.copy(wineenv.WINDOWS_BUILD_64 / ("quick" if quick else "") / "MirelRegister.exe", folder)
        given = ["C:\\registrar", deployment.signed["family"], deployment.signed["full"]] if arguments else []
        done = windows11.run_wine(["C:\\registrar\\MirelRegister.exe", step] + given, timeout=120)
        return done.returncode, done.stdout.decode("cp932")

    yield run
    shutil.rmtree(folder, ignore_errors=True)


@pytest.mark.parametrize("refused", ["FindPackage", "FindProvisioned", "Stage", "Provision", "Add"])
def test_the_registrar_says_windows_own_reason_and_both_its_codes_verbatim(registrar, deployment, refused):
    deployment.refuse(refused)

    code, output = registrar("register")

    assert code == {"Add": 3}.get(refused, 1)
    if refused.startswith("Find"):  # a search has one code, and no words of the service's own
        assert "(エラー コード 0x80073CF3)" in output
    else:
        assert REFUSED_LINE % ACTIVITY in output


def test_an_operation_whose_status_cannot_be_read_is_told_as_that_and_not_as_a_time_out(registrar, deployment):
    deployment.refuse("Stage", answer=("status", "0x800706BA"))  # RPC_S_SERVER_UNAVAILABLE

    code, output = registrar("register")

    assert code == 1
    assert "(エラー コード 0x800706BA)" in output and "制限時間" not in output
    assert deployment.state() == []


def test_a_family_that_was_never_provisioned_is_not_deprovisioned_and_its_package_goes(registrar, deployment, signed):
    account = "S-1-5-21-7-8-9-1000"
    deployment.seed(("staged", signed["full"], "C:\\registrar"), ("registered", signed["full"], account))

    code, _ = registrar("unregister")

    assert code == 0
    assert deployment.calls() == [("FindProvisioned",), ("FindFamily", signed["family"]),
                                  ("Remove", signed["full"], "0x80000")]
    assert deployment.state() == []


# A staging that does not end within the bound: its cancellation is asked for, and it then ends as
# cancelled, completes after all (IAsyncInfo.Cancel "requests" it, and the operation may still
# complete), or never ends. The outcome is what the service holds afterwards: what this run may
# have staged is taken back, and where that is refused the package stays with its folder
# (REFUSED_AND_LEFT, on which the setup keeps the folder).
@pytest.mark.parametrize("ends, removal", [("cancels", None), ("never", None), ("never", "refused")])
def test_a_call_that_does_not_end_in_time_is_cancelled_and_what_it_left_is_asked_of_the_service(
        registrar, deployment, signed, ends, removal):
    deployment.refuse("Stage", answer=(ends,))
    if removal:
        deployment.refuse("Remove")

    outcome, output = registrar("register", quick=True)

    assert outcome == 1, output
    assert "制限時間 (3 秒) 内に完了しなかったため、取り消しを求めました" in output
    assert ("取り消されたかどうかはわかりません" in output) == (ends == "never")
    calls = deployment.calls()
    asked_again = [("FindPackage", signed["full"])] if removal else []
    assert calls[1:] == [("Stage", "C:\\registrar\\mirel-menu.msix", "C:\\registrar"), ("Cancel",),
                         ("Remove", signed["full"], "0x80000")] + asked_again, calls
    assert deployment.state() == []


def test_a_call_that_completes_after_its_cancel_is_taken_as_completed(registrar, deployment, signed):
    deployment.refuse("Stage", answer=("late",))

    outcome, output = registrar("register", quick=True)

    assert outcome == 0, output
    assert ("Cancel",) in deployment.calls()
    assert ("staged", signed["full"], "C:\\registrar") in deployment.state()


def test_a_refused_removal_and_a_failed_undo_each_have_their_own_outcome(registrar, deployment, signed):
    deployment.refuse("Provision", "Remove")
    assert registrar("register")[0] == 2  # refused, and the staging stays

    deployment.forgive()
    deployment.refuse("Remove")
    code, output = registrar("unregister")
    assert code == 1 and "の削除に失敗しました" in output
    deployment.forgive()
    assert registrar("unregister")[0] == 0 and deployment.state() == []


def test_an_unsigned_setup_carries_none_of_it(windows11, tool64, deployment):
    assert run_setup(windows11) == 0

    assert deployment.calls() == [] and menu_folder(windows11) == []
    assert tool64.text(VERB_KEY) == CAPTION


def test_before_windows_11_nothing_of_it_happens(windows11, tool64, deployment):
    set_build(windows11, tool64, 19045)
    try:
        assert run_setup(windows11, name=SIGNED_SETUP) == 0
    finally:
        set_build(windows11, tool64, FIRST_MENU_BUILD)

    assert deployment.calls() == [] and menu_folder(windows11) == []
    assert tool64.text(VERB_KEY) == CAPTION


def test_on_32_bit_windows_nothing_of_it_happens(prefix, tool, signed):
    """A 32-bit prefix at build 22000: no 64-bit deployment to ask, no folder."""
    shutil.copy(signed["setup"], prefix.drive_c / SIGNED_SETUP)
    # The worker's 32-bit prefix, which other modules' tests use next: its build is put back.
    before = tool.text(CURRENT_VERSION, "CurrentBuildNumber")
    set_build(prefix, tool, FIRST_MENU_BUILD, view=())
    try:
        assert run_setup(prefix, name=SIGNED_SETUP) == 0
        assert not (prefix.drive_c / "Program Files" / FACTS["MIREL_MENU_FOLDER_NAME"]).exists()
        assert tool.text(VERB_KEY) == CAPTION
    finally:
        setup_uninstall(prefix)
        set_build(prefix, tool, before, view=())
        prefix.install(DIST / "mirel.exe", DIST / "Vb5stkit.dll")
        assert tool.run("C:\\windows\\mirel.exe", "C:\\").exit_code == 0


# The x64 package runs the same code from its DLL custom action: as the system the machine's
# registration, then as the installing user the user's; the removal as the system. (Under Wine
# both run as the installing user, so the system's step registers for it too, and the user's finds
# it registered.)

def install_package(prefix, *options):
    return msiexec(prefix, "/i", "C:\\" + SIGNED_PACKAGE, *options)


def package_log(prefix):
    # Windows Installer writes its log in the system's code page.
    return (prefix.drive_c / "package.log").read_bytes().decode("cp932", "replace")


def test_the_signed_x64_package_registers_repairs_upgrades_and_takes_away_the_package(windows11, tool64, deployment,
                                                                                       signed):
    assert install_package(windows11) == 0

    assert deployment.calls() == registering(signed) + for_the_installing_account(signed)
    account = this_account(deployment)
    assert deployment.state() == registered(signed, account)
    assert menu_folder(windows11) == MENU_FILES
    assert tool64.text(VERB_KEY) == CAPTION and machine_hiding(tool64) is None

    # A repair, and an upgrade, while another account has the package: it keeps it throughout.
    deployment.seed(("registered", signed["full"], OTHER_ACCOUNT))
    assert install_package(windows11, "REINSTALL=ALL", "REINSTALLMODE=omus") == 0
    assert deployment.calls() == registering_again(signed) + for_the_installing_account(signed)
    assert ("registered", signed["full"], OTHER_ACCOUNT) in deployment.state()

    # An upgrade: the old product's removal, told which product replaces it (UPGRADINGPRODUCTCODE,
    # as Windows' RemoveExistingProducts tells it; Wine's does not), leaves the package alone, and
    # the new product finds it in place.
    assert msiexec(windows11, "/x", "C:\\" + SIGNED_PACKAGE, "UPGRADINGPRODUCTCODE=" + product.product_code()) == 0
    assert deployment.calls() == []
    assert msiexec(windows11, "/i", "C:\\" + NEWER_PACKAGE) == 0
    assert deployment.calls() == registering_again(signed) + for_the_installing_account(signed)
    assert deployment.state() == sorted(registered(signed, account) + [("registered", signed["full"], OTHER_ACCOUNT)])

    assert msiexec(windows11, "/x", "C:\\" + NEWER_PACKAGE) == 0
    assert deployment.calls() == removing(signed)
    assert deployment.state() == [] and menu_folder(windows11) == [] and tool64.query(VERB_KEY) is None


def test_a_refused_registration_leaves_the_x64_package_installed_and_logs_the_reason_verbatim(windows11, tool64,
                                                                                                deployment, signed):
    deployment.refuse("Stage")

    assert install_package(windows11, "/l*v", "C:\\package.log") == 0

    log = package_log(windows11)
    assert REFUSED_LINE % ACTIVITY in log
    assert tool64.text(VERB_KEY) == CAPTION and machine_hiding(tool64) is None
    assert (windows11.windows / "mirel.exe").exists()


def test_an_x64_uninstall_that_cannot_take_the_package_away_fails_and_keeps_its_files(windows11, tool64, deployment,
                                                                                       signed):
    assert install_package(windows11) == 0
    deployment.calls()
    deployment.refuse("Deprovision")

    assert msiexec(windows11, "/x", "C:\\" + SIGNED_PACKAGE) != 0

    # The failed step stops the uninstall before any file goes. (Wine's Windows Installer drops the
    # installed-programs entry all the same, where Windows rolls the whole removal back.)
    assert deployment.calls() == [("FindProvisioned",), ("Deprovision", signed["family"])]
    assert FACTS["MIREL_MENU_DLL"] in menu_folder(windows11) and deployment.state() != []
    assert (windows11.windows / "mirel.exe").exists() and tool64.text(VERB_KEY) == CAPTION


@pytest.mark.parametrize("case", ["FIRSTMENU=0", "build 19045", "unsigned"])
def test_where_the_x64_package_does_not_register_it_nothing_of_it_happens(windows11, tool64, deployment, case):
    if case == "build 19045":
        set_build(windows11, tool64, 19045)
    try:
        if case == "unsigned":
            assert msiexec(windows11, "/i", "C:\\mirel-x64.msi") == 0
        else:
            assert install_package(windows11, *([case] if case.startswith("FIRSTMENU") else [])) == 0
        assert deployment.calls() == [] and menu_folder(windows11) == []
        assert tool64.text(VERB_KEY) == CAPTION
    finally:
        set_build(windows11, tool64, FIRST_MENU_BUILD)
        msiexec(windows11, "/x", "C:\\mirel-x64.msi")
    assert deployment.calls() == []


# A registry link that the account plants where the handler's key would be, to a machine key:
# whatever takes the hiding away, as the system or as an administrator, must not follow it.
VICTIM = "HKLM\\Software\\MirelVictim"
VICTIM_NATIVE = "\\Registry\\Machine\\Software\\MirelVictim"


@pytest.mark.parametrize("removal", ["setup's uninstaller", "MirelRegister.exe unregister", "x64 package"])
def test_a_registry_link_planted_in_the_accounts_classes_leads_no_removal_to_a_machine_key(
        windows11, tool64, deployment, signed, registrar, removal):
    windows11.run_wine(["reg", "add", VICTIM + "\\Kept", "/ve", "/d", "machine", "/f", "/reg:64"], check=True)
    windows11.run_wine(["reg", "add", VICTIM, "/v", "LegacyDisable", "/d", "", "/f", "/reg:64"], check=True)
    windows11.run_wine(["reg", "add", ACCOUNT_VERB.rsplit("\\", 1)[0], "/f"], check=True)
    if removal == "setup's uninstaller":
        assert run_setup(windows11, name=SIGNED_SETUP) == 0
    elif removal == "x64 package":
        assert install_package(windows11) == 0
    else:
        assert registrar("register")[0] == 0
    assert tool64.call("linkkey", ACCOUNT_VERB, VICTIM_NATIVE) == [{"status": 0}]
    try:
        if removal == "setup's uninstaller":
            assert setup_uninstall(windows11) == 0
        elif removal == "x64 package":
            assert msiexec(windows11, "/x", "C:\\" + SIGNED_PACKAGE) == 0
        else:
            code, output = registrar("unregister")
            assert code == 0 and "レジストリのリンク" in output

        assert tool64.text(VICTIM + "\\Kept") == "machine"
        assert tool64.query(VICTIM, "LegacyDisable") == (REG_SZ, b"\0\0")
    finally:
        tool64.call("unlinkkey", ACCOUNT_VERB)
        windows11.run_wine(["reg", "delete", VICTIM, "/f", "/reg:64"])


# Which handler the x64 package installs: the machine's own architecture, as Windows writes it in
# the registry's 64-bit view (which emulation does not change), picks x64 code or ARM64 code for
# the one file name the package's manifest gives. (The setup program asks IsWow64Process2, whose
# native machine Wine always gives as x64: it is tried with x64 alone, in the tests above.)
ENVIRONMENT = "HKLM\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment"


@pytest.mark.parametrize("architecture, handler", [("AMD64", FACTS["MIREL_MENU_DLL"]),
                                                   ("ARM64", FACTS["MIREL_MENU_DLL_ARM64"])])
def test_the_x64_package_puts_in_the_handler_of_the_machines_own_architecture(windows11, tool64, deployment,
                                                                             architecture, handler):
    windows11.run_wine(["reg", "add", ENVIRONMENT, "/v", "PROCESSOR_ARCHITECTURE", "/d", architecture, "/f", "/reg:64"],
                       check=True)
    try:
        assert install_package(windows11) == 0
        installed = windows11.drive_c / "Program Files" / FACTS["MIREL_MENU_FOLDER_NAME"] / FACTS["MIREL_MENU_DLL"]
        assert installed.read_bytes() == (DIST / handler).read_bytes()
        assert deployment.calls()[:2] == [("FindPackage", deployment.signed["full"]),
                                          ("Stage", PACKAGE_FILE, MENU_FOLDER)]
    finally:
        windows11.run_wine(["reg", "add", ENVIRONMENT, "/v", "PROCESSOR_ARCHITECTURE", "/d", "AMD64", "/f", "/reg:64"],
                           check=True)


def test_the_setup_puts_in_the_x64_handler_on_x64_windows(windows11, deployment):
    assert run_setup(windows11, name=SIGNED_SETUP) == 0

    installed = windows11.drive_c / "Program Files" / FACTS["MIREL_MENU_FOLDER_NAME"] / FACTS["MIREL_MENU_DLL"]
    assert installed.read_bytes() == (DIST / FACTS["MIREL_MENU_DLL"]).read_bytes()


NEW_MENU_LINE = "新しい右クリック メニューの「%s」に表示されます" % FACTS["MIREL_MENU_TITLE"]
AFTER_RESTART = "エクスプローラーを再起動したあと (またはサインインし直したあと) から、"
AT_SIGN_IN = "次にサインインしたときから、"
UNDER_MORE_OPTIONS = "「その他のオプションを確認」の中の「%s」" % FACTS["MIREL_VERB_CAPTION"].replace("&", "")
# Where the new menu was registered, the one command that says why it does not show.
STATUS_COMMAND = '"%s\\%s" status' % (MENU_FOLDER, FACTS["MIREL_MENU_REGISTRAR"])
# The finish page for each outcome of the registration: what the stand-in refuses (after an
# earlier install, where one is named), and what the page must say and must not.
FINISH_PAGES = {
    "registered": ((), False, [AFTER_RESTART + NEW_MENU_LINE, STATUS_COMMAND], [AT_SIGN_IN]),
    "for every account only": (("Add",), False, [AT_SIGN_IN + NEW_MENU_LINE, STATUS_COMMAND], [AFTER_RESTART]),
    "refused": (("Stage",), False, [UNDER_MORE_OPTIONS], ["新しい右クリック メニュー", STATUS_COMMAND]),
    "refused over an earlier registration": (("FindPackage",), True, [AFTER_RESTART + NEW_MENU_LINE, STATUS_COMMAND], []),
    "refused and left": (("Provision", "Remove"), False, [UNDER_MORE_OPTIONS], ["新しい右クリック メニュー", STATUS_COMMAND]),
}


@pytest.mark.parametrize("outcome", sorted(FINISH_PAGES))
def test_the_setups_finish_page_says_where_the_command_is_for_each_outcome(windows11, tool64, deployment, outcome):
    """Windows 11 (build 22000): the page names the new menu only where this run (or an earlier
    one) registered it, and says what Windows needs before it shows there."""
    refused, earlier, said, unsaid = FINISH_PAGES[outcome]
    if earlier:
        assert run_setup(windows11, name=SIGNED_SETUP) == 0
    deployment.refuse(*refused)
    # Each page's default button (IDOK: next, install, finish), four pages in all.
    pages, exit_code = tool64.walk("C:\\" + SIGNED_SETUP, "C:\\", lambda page, seen: 1 if len(seen) <= 4 else None)

    assert exit_code == 0
    finish = "".join(control["text"] for control in pages[-1]["controls"] if control["class"] == "Static")
    for text in said:
        assert text in finish, (outcome, finish)
    for text in unsaid:
        assert text not in finish, (outcome, finish)


# The uninstaller's box when the package stays: refused before anything went, or deprovisioned
# (no account gets it any more at its sign-in) but still registered for some account.
UNINSTALL_BOXES = {
    "Deprovision": "%sのパッケージを削除できませんでした。" % product.NEW_MENU,
    "Remove": "%sのパッケージは、これからサインインするアカウントには登録されなくなりましたが、登録済みのアカウントからは削除できませんでした。"
              % product.NEW_MENU,
}


@pytest.mark.parametrize("refused", sorted(UNINSTALL_BOXES))
def test_the_uninstallers_words_say_what_was_done_and_what_was_not(windows11, tool64, deployment, refused):
    assert run_setup(windows11, name=SIGNED_SETUP) == 0
    deployment.refuse(refused)

    # Yes to its question, OK to its box; the page it ends on is left to the walk.
    pages, _ = tool64.walk("C:\\windows\\mirel-uninstall.exe", "C:\\", lambda page, seen: {1: 6, 2: 1}.get(len(seen)))

    box = "".join(control["text"] for control in pages[1]["controls"] if control["class"] == "Static")
    assert box.startswith(UNINSTALL_BOXES[refused]), box
    assert "何も削除していません" not in box
    assert "プログラムのファイルと右クリック メニューは、パッケージのためにそのまま残しています。" in box
    assert (windows11.windows / "mirel.exe").exists() and menu_folder(windows11) == MENU_FILES


def test_the_clean_up_takes_away_the_hiding_where_the_handler_wrote_it(windows11, tool64, registrar):
    """The handler hides the classic verb in this account's classes; the registrar's clean-up in
    every account (as the x64 package's custom action runs it too) finds it where it was written."""
    assert registrar("register")[0] == 0
    windows11.run_wine(["reg", "delete", ACCOUNT_VERB, "/f"])
    for name, source in (("menutest.exe", wineenv.WINDOWS_BUILD_64 / "menutest.exe"), (FACTS["MIREL_MENU_DLL"], DIST / FACTS["MIREL_MENU_DLL"])):
        shutil.copy(source, windows11.drive_c / "registrar" / name)
    done = windows11.run_wine(["C:\\registrar\\menutest.exe", "path", "C:\\registrar\\" + FACTS["MIREL_MENU_DLL"],
                               FACTS["MIREL_MENU_CLSID"], "methods", "C:\\windows"], check=True)
    assert b'"quick": 0' in done.stdout, done.stdout
    assert tool64.query(ACCOUNT_VERB, "LegacyDisable") == (REG_SZ, b"\0\0")

    assert registrar("unregister")[0] == 0

    assert tool64.query(ACCOUNT_VERB) is None


@pytest.mark.parametrize("marked", [True, False], ids=["the handler's key", "a key the account had before"])
def test_the_clean_up_takes_only_the_handlers_hiding_and_leaves_what_else_the_key_holds(windows11, tool64, registrar, marked):
    """The account's verb key holds a value of someone else's beside the hiding: only the hiding
    goes, and the key stays for that value. A key without the handler's mark is the account's own
    (its LegacyDisable too): it is left whole."""
    assert registrar("register")[0] == 0
    windows11.run_wine(["reg", "add", ACCOUNT_VERB, "/v", "LegacyDisable", "/d", "", "/f"], check=True)
    if marked:
        windows11.run_wine(["reg", "add", ACCOUNT_VERB, "/v", FACTS["MIREL_HIDING_MARK_VALUE"], "/d", "", "/f"], check=True)
    windows11.run_wine(["reg", "add", ACCOUNT_VERB, "/v", "SomeoneElses", "/d", "theirs", "/f"], check=True)

    assert registrar("unregister")[0] == 0

    hiding = tool64.query(ACCOUNT_VERB, "LegacyDisable")
    if marked:
        assert hiding in (None, (0, b""))  # the tool's answer for no such value
        assert tool64.query(ACCOUNT_VERB, FACTS["MIREL_HIDING_MARK_VALUE"]) in (None, (0, b""))
    else:
        assert hiding == (REG_SZ, b"\0\0")
    assert tool64.text(ACCOUNT_VERB, "SomeoneElses") == "theirs"


# MirelRegister.exe status, as the account that asks runs it: each condition that keeps the command
# out of the new menu made on a machine where everything else is in place; the status names that
# condition by its exit code and its words, and changes nothing.

OTHER_FAMILY_FULL = FACTS["MIREL_MENU_PACKAGE_NAME"] + "_9.0.0.0_x64__renewedzzzzz"
OTHER_FAMILY = FACTS["MIREL_MENU_PACKAGE_NAME"] + "_renewedzzzzz"
STATUS = {name[len("MIREL_STATUS_"):]: int(value) for name, value in FACTS.items() if name.startswith("MIREL_STATUS_")}


def registry_export(prefix, key, view):
    """The key's export as text, or None where there is no such key."""
    out = prefix.drive_c / "status-export.reg"
    out.unlink(missing_ok=True)
    done = prefix.run_wine(["reg", "export", key, "C:\\status-export.reg", "/y", view])
    return out.read_bytes() if done.returncode == 0 and out.exists() else None


def what_status_may_not_change(prefix, deployment):
    keys = [(FAMILIES_KEY, "/reg:64"), (MACHINE_VERB, "/reg:64"), (ACCOUNT_VERB, "/reg:64"), (CURRENT_VERSION, "/reg:64")]
    return [registry_export(prefix, key, view) for key, view in keys] + [deployment.state()]


def in_place(windows11, registrar, deployment):
    """Everything the new menu needs: the package for this account, the classic verb, the handler."""
    assert registrar("register")[0] == 0
    windows11.run_wine(["reg", "add", MACHINE_VERB + "\\command", "/ve", "/d", "mirel.exe %1", "/f", "/reg:64"], check=True)
    shutil.copy(DIST / FACTS["MIREL_MENU_DLL"], windows11.drive_c / "registrar" / FACTS["MIREL_MENU_DLL"])
    deployment.calls()


def rewrite_state(deployment, keep):
    """The stand-in's state with only the facts keep(fact) accepts."""
    facts = [fact for fact in deployment.state() if keep(fact)]
    (deployment.folder / "state.txt").write_text("".join("\t".join(fact) + "\n" for fact in facts), encoding="utf-8")


def to_another_account(deployment):
    rewrite_state(deployment, lambda fact: fact[0] != "registered")
    deployment.seed(("registered", deployment.signed["full"], OTHER_ACCOUNT))


def handler_of_another_architecture(windows11):
    shutil.copy(DIST / FACTS["MIREL_MENU_DLL_ARM64"], windows11.drive_c / "registrar" / FACTS["MIREL_MENU_DLL"])


def handler_without_the_class(windows11):
    # An x64 DLL of the machine's own architecture that serves no class of ours.
    shutil.copy(wineenv.WINDOWS_BUILD_64 / "DeploymentStandIn.dll", windows11.drive_c / "registrar" / FACTS["MIREL_MENU_DLL"])


def another_family(windows11, deployment):
    windows11.run_wine(["reg", "add", FAMILIES_KEY, "/v", OTHER_FAMILY, "/d", OTHER_FAMILY_FULL, "/f", "/reg:64"], check=True)
    deployment.seed(("staged", OTHER_FAMILY_FULL, "C:\\Older"), ("provisioned", OTHER_FAMILY),
                    ("registered", OTHER_FAMILY_FULL, this_account(deployment)))


# Each condition: how it is made (on the prefix, the stand-in), its exit code, words the status says.
STATUS_CASES = {
    "everything in place, the new menu has asked": (
        lambda w, d, t: w.run_wine(["reg", "add", ACCOUNT_VERB, "/v", FACTS["MIREL_HIDING_MARK_VALUE"], "/d", "", "/f"], check=True),
        "IN_THE_NEW_MENU", ["このアカウントでは隠されています", "対処: すべて整っています"]),
    "everything in place, the new menu has not asked yet": (
        lambda w, d, t: None, "IN_THE_NEW_MENU", ["隠されていません", "エクスプローラーを再起動してください"]),
    "Windows 10": (lambda w, d, t: set_build(w, t, 19045), "NO_FIRST_MENU", ["ビルド 19045", "新しい右クリック メニューがありません"]),
    "the last build before Windows 11": (lambda w, d, t: set_build(w, t, FIRST_MENU_BUILD - 1), "NO_FIRST_MENU",
                                         ["ビルド %d" % (FIRST_MENU_BUILD - 1)]),
    "no classic verb": (lambda w, d, t: w.run_wine(["reg", "delete", MACHINE_VERB, "/f", "/reg:64"], check=True),
                        "NO_CLASSIC_VERB", ["ありません (HKEY_LOCAL_MACHINE\\Software\\Classes\\" + VERB_KEY + ")"]),
    "this installation left it out": (
        lambda w, d, t: w.run_wine(["reg", "delete", FAMILIES_KEY, "/f", "/reg:64"], check=True), "LEFT_OUT",
        ["登録していません", "FIRSTMENU=0", "「その他のオプションを確認」"]),
    "not on the machine": (lambda w, d, t: rewrite_state(d, lambda fact: False), "NOT_ON_THE_MACHINE",
                           ["このパソコンにありません"]),
    "staged, given to no account": (lambda w, d, t: rewrite_state(d, lambda fact: fact[0] == "staged"), "STAGED_ONLY",
                                    ["どのアカウントにも登録 (プロビジョニング) されていません"]),
    "provisioned, another account's only": (lambda w, d, t: to_another_account(d), "NOT_FOR_THIS_ACCOUNT",
                                            ["製品のパッケージがありません", FACTS["MIREL_STEP_REGISTER_FOR_USER"]]),
    "tampered": (lambda w, d, t: d.seed(("status", d.signed["full"], "Tampered")), "NOT_USABLE",
                 ["パッケージの状態: Tampered (Package.Status)"]),
    "another family of ours beside it": (lambda w, d, t: another_family(w, d), "ANOTHER_FAMILY", [OTHER_FAMILY_FULL]),
    "a machine-wide search refused where this account has none": (
        lambda w, d, t: (to_another_account(d), d.refuse("FindPackage")), "SEARCH_REFUSED", ["パッケージの検索"]),
    "no handler": (lambda w, d, t: (w.drive_c / "registrar" / FACTS["MIREL_MENU_DLL"]).unlink(), "HANDLER_MISSING",
                   ["ありません (エラー コード 0x00000002)"]),
    "the ARM64 handler on x64": (lambda w, d, t: handler_of_another_architecture(w), "HANDLER_ARCHITECTURE",
                                 ["ARM64 用です。このパソコンは x64 です"]),
    "a handler without our class": (lambda w, d, t: handler_without_the_class(w), "HANDLER_CLASS",
                                    ["クラス " + FACTS["MIREL_MENU_CLSID"] + " を作れません"]),
    "a refused search": (lambda w, d, t: d.refuse("FindForUser"), "SEARCH_REFUSED", ["(エラー コード 0x80073CF3)",
                                                                                    "パッケージ マネージャーに問い合わせられませんでした"]),
    "a refused status": (lambda w, d, t: d.refuse("Status", answer=("0x80070005",)), "SEARCH_REFUSED",
                         ["パッケージの状態の読み取り", "0x80070005"]),
}


@pytest.mark.parametrize("case", STATUS_CASES)
def test_the_status_names_the_first_condition_that_keeps_the_command_out_and_changes_nothing(
        windows11, tool64, deployment, registrar, case):
    make, outcome, words = STATUS_CASES[case]
    in_place(windows11, registrar, deployment)
    make(windows11, deployment, tool64)
    try:
        before = what_status_may_not_change(windows11, deployment)

        code, output = registrar(FACTS["MIREL_STEP_STATUS"], arguments=False)

        assert code == STATUS[outcome], output
        for said in words:
            assert said in output, (said, output)
        assert output.strip().splitlines()[-1].startswith("対処: "), output
        assert what_status_may_not_change(windows11, deployment) == before
        # Only searches were asked of the service.
        assert all(call[0].startswith("Find") for call in deployment.calls())
    finally:
        set_build(windows11, tool64, FIRST_MENU_BUILD)
