"""The sparse package for Windows 11's first menu, read as Windows reads it: every zip entry by its
own headers, the block map against the bytes, the manifest against the handler it declares and
against the certificate that signs it, by Python's zip reader and by Microsoft's own unpacker
(MIREL_MAKEMSIX) where it is found; signed, verified, and refused once a byte changes."""
import base64
import hashlib
import os
import re
import struct
import subprocess
import tempfile
from pathlib import Path
import zipfile
import xml.etree.ElementTree as ElementTree

import pytest

import build_msix
import certificate_subject
import product
import throwaway_signer
from conftest import ROOT, verify

FOUNDATION = "{http://schemas.microsoft.com/appx/manifest/foundation/windows10}"
UAP = "{http://schemas.microsoft.com/appx/manifest/uap/windows10}"
UAP10 = "{http://schemas.microsoft.com/appx/manifest/uap/windows10/10}"
DESKTOP4 = "{http://schemas.microsoft.com/appx/manifest/desktop/windows10/4}"
DESKTOP5 = "{http://schemas.microsoft.com/appx/manifest/desktop/windows10/5}"
COM = "{http://schemas.microsoft.com/appx/manifest/com/windows10}"
RESCAP = "{http://schemas.microsoft.com/appx/manifest/foundation/windows10/restrictedcapabilities}"
BLOCKMAP = "{http://schemas.microsoft.com/appx/2010/blockmap}"
FACTS = product.defines()
LOCAL_HEADER = struct.Struct("<IHHHHHIIIHH")


def entries(package):
    """Each entry as a reader that did not write it sees it: {name: (local header length, method,
    data)}. Python's zipfile reads the data by the central directory's method and checks its size
    and CRC; each local header must say the same; every XML part must parse."""
    raw = package.read_bytes()
    found = {}
    with zipfile.ZipFile(package) as archive:
        for info in archive.infolist():
            (signature, _, flags, method, _, _, crc, compressed, size, name_length, extra_length) = LOCAL_HEADER.unpack(
                raw[info.header_offset:info.header_offset + LOCAL_HEADER.size])
            assert signature == 0x04034B50, info.filename
            assert method == info.compress_type, info.filename
            if not flags & 0x08:  # sizes in the header itself, not in a data descriptor after the data
                assert (crc, compressed, size) == (info.CRC, info.compress_size, info.file_size), info.filename
            data = archive.read(info)
            if info.filename.endswith(".xml"):
                ElementTree.fromstring(data)
            found[info.filename] = (LOCAL_HEADER.size + name_length + extra_length, method, data)
    return found


def manifest_of(package):
    return ElementTree.fromstring(entries(package)["AppxManifest.xml"][2])


@pytest.fixture(scope="session")
def makemsix(scratch):
    """Microsoft's MSIX SDK unpacker, which checks a package as Windows' packaging API does:
    unpack(package, option) gives its run."""
    tool = os.environ.get("MIREL_MAKEMSIX")
    if not tool:
        pytest.skip("MIREL_MAKEMSIX names no MSIX SDK unpacker")

    def unpack(package, option):
        into = tempfile.mkdtemp(dir=scratch)
        return subprocess.run([tool, "unpack", "-p", str(package), "-d", into, option], capture_output=True, text=True)

    return unpack


def test_both_packages_read_whole_by_a_reader_that_did_not_write_them(builds):
    short, _, signed = builds
    assert sorted(entries(short / "mirel-menu.msix")) == ["AppxBlockMap.xml", "AppxManifest.xml",
                                                           "[Content_Types].xml"]
    signed_parts = entries(signed / "mirel-menu.msix")
    assert sorted(signed_parts) == ["AppxBlockMap.xml", "AppxManifest.xml", "AppxSignature.p7x",
                                    "[Content_Types].xml"]
    types = ElementTree.fromstring(signed_parts["[Content_Types].xml"][2])
    assert "/AppxSignature.p7x" in {override.get("PartName") for override in types}


def test_microsofts_unpacker_accepts_both_packages_and_refuses_a_changed_manifest(builds, makemsix, scratch):
    short, _, signed = builds
    done = makemsix(short / "mirel-menu.msix", "-ss")
    assert done.returncode == 0, done.stdout + done.stderr
    done = makemsix(signed / "mirel-menu.msix", "-ac")
    assert done.returncode == 0, done.stdout + done.stderr

    for name, option in (("mirel-menu.msix", "-ss"), ("signed.msix", "-ac")):
        data = bytearray(((short if option == "-ss" else signed) / "mirel-menu.msix").read_bytes())
        data[data.index(b"mediumIL")] ^= 0x20  # "MediumIL"
        changed = scratch / ("changed-" + name)
        changed.write_bytes(bytes(data))
        assert makemsix(changed, option).returncode != 0, name


def test_the_manifest_declares_the_handlers_class_for_folders(builds):
    short, _, _ = builds
    manifest = manifest_of(short / "mirel-menu.msix")
    identity = manifest.find(FOUNDATION + "Identity")
    assert identity.get("Name") == FACTS["MIREL_MENU_PACKAGE_NAME"]
    assert identity.get("Version") == product.dotted_version()
    assert identity.get("ProcessorArchitecture") == "neutral"
    assert identity.get("Publisher") == "CN=" + FACTS["MIREL_COMPANY_NAME_EN"]
    assert manifest.find(FOUNDATION + "Properties/" + UAP10 + "AllowExternalContent").text == "true"
    assert {capability.get("Name") for capability in manifest.iter(RESCAP + "Capability")} == {
        "runFullTrust", "unvirtualizedResources"}

    application = manifest.find(FOUNDATION + "Applications/" + FOUNDATION + "Application")
    assert application.get(UAP10 + "TrustLevel") == "mediumIL"
    assert application.get(UAP10 + "RuntimeBehavior") == "win32App"
    assert application.find(UAP + "VisualElements").get("AppListEntry") == "none"
    item_types = list(application.iter(DESKTOP5 + "ItemType"))
    assert [item.get("Type") for item in item_types] == ["Directory"]
    verbs = list(item_types[0].iter(DESKTOP5 + "Verb"))
    clsid = FACTS["MIREL_MENU_CLSID"].strip("{}")
    assert [(verb.get("Id"), verb.get("Clsid")) for verb in verbs] == [(FACTS["MIREL_MENU_VERB_ID"], clsid)]
    assert 3 <= len(verbs[0].get("Id")) <= 64 and verbs[0].get("Id").isalnum()
    classes = list(application.iter(COM + "Class"))
    assert [(c.get("Id"), c.get("Path"), c.get("ThreadingModel")) for c in classes] == [
        (clsid, FACTS["MIREL_MENU_DLL"], "STA")]
    assert list(application.iter(COM + "SurrogateServer"))


def test_the_declared_class_and_file_are_the_handlers_own(builds):
    short, _, _ = builds
    handler = short / FACTS["MIREL_MENU_DLL"]
    assert ("{%s}" % FACTS["MIREL_MENU_CLSID"].strip("{}")).encode("utf-16-le") in handler.read_bytes()
    headers = subprocess.run(["x86_64-w64-mingw32-objdump", "-p", str(handler)], capture_output=True, text=True,
                             check=True).stdout
    export_name = re.search(r"^Name\s+\S+\s+(\S+)$", headers, re.MULTILINE)  # the export table's own name
    assert export_name and export_name.group(1) == FACTS["MIREL_MENU_DLL"]
    assert "DllGetClassObject" in headers


def test_the_signed_package_names_its_certificate_and_verifies(builds, certificate):
    _, _, signed = builds
    package = signed / "mirel-menu.msix"
    publisher = manifest_of(package).find(FOUNDATION + "Identity").get("Publisher")
    assert publisher == "CN=Mirel Test Signer, O=Mirel Test, S=Tokyo, C=JP"
    assert "AppxSignature.p7x" in entries(package)
    done = verify(package, certificate)
    assert done.returncode == 0, done.stdout + done.stderr


def test_a_package_changed_after_signing_is_refused(builds, certificate, scratch):
    _, _, signed = builds
    data = bytearray((signed / "mirel-menu.msix").read_bytes())
    at = data.index(b"mediumIL")
    data[at] ^= 0x20  # "MediumIL": the manifest no longer matches its block map or signature
    changed = scratch / "changed.msix"
    changed.write_bytes(bytes(data))

    assert verify(changed, certificate).returncode != 0


def test_signing_a_package_with_an_osslsigncode_too_old_for_it_stops_in_words(tmp_path):
    fake = tmp_path / "bin" / "osslsigncode"
    fake.parent.mkdir()
    fake.write_text("#!/bin/sh\necho 'osslsigncode 2.5, using:'\n")
    fake.chmod(0o755)
    package = tmp_path / "mirel-menu.msix"
    package.write_bytes(b"PK")
    env = dict(os.environ, PATH="%s:%s" % (fake.parent, os.environ["PATH"]),
               MIREL_SIGN_CERT="cert.pem", MIREL_SIGN_KEY="key.pem")

    done = subprocess.run([str(ROOT / "scripts" / "sign.sh"), str(package)], env=env, capture_output=True, text=True)

    assert done.returncode != 0
    assert "needs osslsigncode 2.7 or later" in done.stderr and "2.5" in done.stderr
    assert package.read_bytes() == b"PK"


def table(package, name):
    """A table's rows. msiinfo writes a table's binary streams beside the folder it runs in (the
    Binary table's into Binary/): it runs in a folder of its own, never in the source tree."""
    with tempfile.TemporaryDirectory() as scratch:
        return subprocess.run(["msiinfo", "export", str(Path(package).resolve()), name], capture_output=True, text=True,
                              check=True, cwd=scratch).stdout.splitlines()[3:]


def test_only_a_signed_builds_x64_package_carries_the_first_menu(builds):
    short, _, signed = builds
    carried = {(build, name): [row.split("\t")[0] for row in table(build / name, "CustomAction")]
               for build in (short, signed) for name in ("mirel.msi", "mirel-x64.msi")}
    steps = ["MirelMenuUnregister", "MirelMenuRegisterRollback", "MirelMenuRegister", "MirelMenuRegisterForUser"]
    # Every package names the installed-programs list as the running Windows does, and first takes
    # back the removals an uninstall left under its names.
    taking_back = ["SetMirelAppsList", "SetMirelAppsListBeforeVista", "SetMirelTakeBackRemovals", "MirelTakeBackRemovals"]
    assert carried == {(short, "mirel.msi"): taking_back, (short, "mirel-x64.msi"): taking_back,
                       (signed, "mirel.msi"): taking_back,
                       (signed, "mirel-x64.msi"): taking_back + [name for step in steps for name in ("Set" + step, step)]}
    assert sorted(row.split("\t")[0] for row in table(signed / "mirel-x64.msi", "Binary")) == ["MirelAction",
                                                                                              "MirelSetup"]
    features = [row.split("\t")[0] for row in table(signed / "mirel-x64.msi", "Feature")]
    assert "FirstMenu" in features
    files = {row.split("\t")[2] for row in table(signed / "mirel-x64.msi", "File")}
    assert {"MirelMenu.dll", "mirel-menu.msix", "StoreLogo.png", "MirelRegister.exe"} <= files


# Certificates' subjects as openssl's -subj takes them, and the Publisher that Windows compares each
# with (CertNameToStr, CERT_X500_NAME_STR): what a package signed with it must name.
SUBJECTS = {
    "plain": ("/C=JP/ST=Tokyo/L=Chiyoda/O=Mirel Team/CN=Mirel Team",
              "CN=Mirel Team, O=Mirel Team, L=Chiyoda, S=Tokyo, C=JP"),
    "comma": ("/C=US/ST=Washington/L=Redmond/O=Contoso, Inc./CN=Contoso, Inc.",
              'CN="Contoso, Inc.", O="Contoso, Inc.", L=Redmond, S=Washington, C=US'),
    "plus sign": ("/C=JP/O=A\\+B Soft/CN=A\\+B", 'CN="A+B", O="A+B Soft", C=JP'),
    "quote": ('/C=JP/O=The "Best" Tools/CN=Best', 'CN=Best, O="The ""Best"" Tools", C=JP'),
    "EV": ("/jurisdictionC=JP/businessCategory=Private Organization/serialNumber=0100-01-000001"
           "/C=JP/ST=Tokyo/O=Contoso, Inc./CN=Contoso, Inc.",
           'CN="Contoso, Inc.", O="Contoso, Inc.", S=Tokyo, C=JP, SERIALNUMBER=0100-01-000001, '
           "OID.2.5.4.15=Private Organization, OID.1.3.6.1.4.1.311.60.2.1.3=JP"),
    "leading space": ("/C=JP/O= Mirel/CN=Mirel", 'CN=Mirel, O=" Mirel", C=JP'),
    "names Windows shortens": ("/DC=jp/DC=mirel/emailAddress=sign@mirel.jp/street=1-1 Chiyoda/CN=Mirel; Tools",
                               'CN="Mirel; Tools", STREET=1-1 Chiyoda, E=sign@mirel.jp, DC=mirel, DC=jp'),
    "Japanese": ("/C=JP/O=ミレル開発チーム/CN=ミレル", "CN=ミレル, O=ミレル開発チーム, C=JP"),
    "multi-valued": ("/C=JP/O=Mirel/CN=Mirel+OU=Tools", "CN=Mirel + OU=Tools, O=Mirel, C=JP"),
}


@pytest.fixture(scope="module")
def signers(scratch):
    """A certificate of each subject above, made once: {case: folder of its keys}."""
    return {case: throwaway_signer.make(scratch / ("subject-%d" % number), subject)
            for number, (case, (subject, _)) in enumerate(SUBJECTS.items())}


def windows_form_of(keys):
    return certificate_subject.windows_form(certificate_subject.der_of((keys / "signer.pem").read_text()))


@pytest.mark.parametrize("case", SUBJECTS)
def test_a_certificates_subject_is_written_as_windows_writes_it(signers, case):
    assert windows_form_of(signers[case]) == SUBJECTS[case][1]


def signed_package(keys, output):
    done = subprocess.run(["/usr/bin/python3", str(ROOT / "tools" / "build_msix.py"), "--cert",
                           str(keys / "signer.pem"), "--output", str(output)], capture_output=True, text=True)
    if done.returncode == 0:
        subprocess.run([str(ROOT / "scripts" / "sign.sh"), str(output)], check=True,
                       env=dict(os.environ, MIREL_SIGN_CERT=str(keys / "signer.pem"),
                                MIREL_SIGN_KEY=str(keys / "signer.key"), MIREL_SIGN_WITHOUT_TIMESTAMP="1"))
    return done


@pytest.mark.parametrize("case", [case for case in SUBJECTS if case != "multi-valued"])
def test_a_package_signed_with_each_certificate_names_it_in_a_publisher_the_schema_takes(signers, makemsix, scratch,
                                                                                          case):
    package = scratch / ("publisher-%s.msix" % case.replace(" ", "-"))
    assert signed_package(signers[case], package).returncode == 0
    assert manifest_of(package).find(FOUNDATION + "Identity").get("Publisher") == SUBJECTS[case][1]
    assert verify(package, signers[case]).returncode == 0
    # The manifest against Microsoft's schemas, the publisher's form among them.
    done = makemsix(package, "-ss")
    assert done.returncode == 0, done.stdout + done.stderr


def test_a_package_signed_with_a_plain_subject_passes_microsofts_signature_check(signers, makemsix, scratch):
    """The unpacker on Linux compares the Publisher with openssl's unquoted text of the subject,
    which is Windows' form only for a subject that needs no quotes: checked with such a one."""
    package = scratch / "publisher-checked.msix"
    assert signed_package(signers["plain"], package).returncode == 0
    done = makemsix(package, "-ac")
    assert done.returncode == 0, done.stdout + done.stderr


def test_a_subject_no_publisher_can_hold_stops_the_build_naming_its_attributes(signers, scratch):
    package = scratch / "publisher-multi-valued.msix"
    done = signed_package(signers["multi-valued"], package)
    assert done.returncode != 0
    assert "CN + OU" in done.stderr and "more than one attribute" in done.stderr
    assert not package.exists()


def test_the_family_name_the_installers_provision_by_is_windows_own():
    """Windows' own packages' family names give the publisher id's rule: Microsoft's publisher
    is 8wekyb3d8bbwe in every one of them (Microsoft.WindowsCalculator_8wekyb3d8bbwe)."""
    microsoft = "CN=Microsoft Corporation, O=Microsoft Corporation, L=Redmond, S=Washington, C=US"
    assert build_msix.publisher_id(microsoft) == "8wekyb3d8bbwe"


def test_each_deferred_action_gets_its_data_under_its_own_name_before_it(builds):
    """Windows gives a deferred custom action no property but CustomActionData, which it fills from
    the property named as the action: one property-setting action (type 51) of that name, sequenced
    before it under the same condition. Wine passes any property; Windows does not."""
    _, _, signed = builds
    for name in ("mirel.msi", "mirel-x64.msi"):
        actions = [row.split("\t") for row in table(signed / name, "CustomAction")]
        sequenced = {row.split("\t")[0]: (int(row.split("\t")[2]), row.split("\t")[1])
                     for row in table(signed / name, "InstallExecuteSequence")}
        deferred = [action for action, kind, *_ in actions if int(kind) & 0x400]
        assert deferred, name
        for action in deferred:
            setters = [setter for setter, kind, source, *_ in actions if int(kind) & 0x3F == 51 and source == action]
            assert len(setters) == 1, (name, action, setters)
            (at, condition), (set_at, set_condition) = sequenced[action], sequenced[setters[0]]
            assert set_at < at and set_condition == condition, (name, action)
