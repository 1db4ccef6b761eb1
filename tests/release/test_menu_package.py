"""The sparse package for Windows 11's first menu, read as Windows reads it: its zip entries from
their own headers, the block map against the bytes, the manifest against the handler it declares
and against the certificate that signs it; signed, verified, and refused once a byte changes."""
import base64
import hashlib
import os
import re
import struct
import subprocess
import xml.etree.ElementTree as ElementTree

import product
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


def entries(package):
    """Each entry of the zip as its local header gives it: (name, header length, method, data)."""
    data = package.read_bytes()
    found, at = [], 0
    while data[at:at + 4] == b"PK\x03\x04":
        (_, flags, method, _, _, _, compressed, _, name_length, extra_length) = struct.unpack(
            "<HHHHHIIIHH", data[at + 4:at + 30])
        assert flags & 0x08 == 0, "sizes in a data descriptor"
        name = data[at + 30:at + 30 + name_length].decode("utf-8")
        header = 30 + name_length + extra_length
        found.append((name, header, method, data[at + header:at + header + compressed]))
        at += header + compressed
    return found


def manifest_of(package):
    return ElementTree.fromstring(dict((name, body) for name, _, _, body in entries(package))["AppxManifest.xml"])


def test_the_block_map_holds_every_payload_file_block_by_block(builds):
    short, _, _ = builds
    parts = {name: (header, method, body) for name, header, method, body in entries(short / "mirel-menu.msix")}
    assert sorted(parts) == ["AppxBlockMap.xml", "AppxManifest.xml", "[Content_Types].xml"]
    block_map = ElementTree.fromstring(parts["AppxBlockMap.xml"][2])
    assert block_map.get("HashMethod") == "http://www.w3.org/2001/04/xmlenc#sha256"

    files = block_map.findall(BLOCKMAP + "File")
    assert [file.get("Name") for file in files] == ["AppxManifest.xml"]
    for file in files:
        header, method, body = parts[file.get("Name").replace("\\", "/")]
        assert method == 0  # stored: no block sizes to give
        assert int(file.get("Size")) == len(body) and int(file.get("LfhSize")) == header
        blocks = [body[start:start + 65536] for start in range(0, len(body), 65536)]
        assert [block.get("Hash") for block in file.findall(BLOCKMAP + "Block")] == [
            base64.b64encode(hashlib.sha256(block).digest()).decode() for block in blocks]
        assert all(block.get("Size") is None for block in file.findall(BLOCKMAP + "Block"))

    types = ElementTree.fromstring(parts["[Content_Types].xml"][2])
    assert {override.get("PartName"): override.get("ContentType") for override in types} == {
        "/AppxManifest.xml": "application/vnd.ms-appx.manifest+xml",
        "/AppxBlockMap.xml": "application/vnd.ms-appx.blockmap+xml"}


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
    assert "AppxSignature.p7x" in [name for name, _, _, _ in entries(package)]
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
    return subprocess.run(["msiinfo", "export", str(package), name], capture_output=True, text=True,
                          check=True).stdout.splitlines()[3:]


def test_only_a_signed_builds_x64_package_carries_the_first_menu(builds):
    short, _, signed = builds
    carried = {(build, name): [row.split("\t")[0] for row in table(build / name, "CustomAction")]
               for build in (short, signed) for name in ("mirel.msi", "mirel-x64.msi")}
    assert carried == {(short, "mirel.msi"): [], (short, "mirel-x64.msi"): [], (signed, "mirel.msi"): [],
                       (signed, "mirel-x64.msi"): ["MirelMenuUnregister", "MirelMenuRegisterRollback",
                                                   "MirelMenuRegister", "MirelMenuRegisterForUser"]}
    features = [row.split("\t")[0] for row in table(signed / "mirel-x64.msi", "Feature")]
    assert "FirstMenu" in features
    files = {row.split("\t")[2] for row in table(signed / "mirel-x64.msi", "File")}
    assert {"MirelMenu.dll", "mirel-menu.msix", "StoreLogo.png"} <= files
