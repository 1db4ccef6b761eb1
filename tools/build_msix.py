#!/usr/bin/env python3
"""Builds the sparse package that gives Windows 11's first context menu our command for folders:
dist/mirel-menu.msix, which declares MirelMenu.dll's class and points at a folder outside the
package (the installers' menu folder) for the handler, the program it names and the logos. Also
writes those logos into build/menu-assets/.

The package is an OPC zip of three parts: AppxManifest.xml and AppxBlockMap.xml (a SHA-256 hash of
every 64 KiB block of each payload file), stored uncompressed, and [Content_Types].xml, deflated.
It is the same bytes from every build of a commit when unsigned.

Usage: build_msix.py [--cert PEM] [--output FILE]
       build_msix.py --family-of PACKAGE   prints the package's family name
       build_msix.py --full-name-of PACKAGE prints its full name
The manifest's Publisher must be the signing certificate's subject exactly, as Windows writes it:
with --cert it is read from the certificate (tools/certificate_subject.py); unsigned builds name
the publisher "CN=<company, in English>".
"""
import argparse
import base64
import hashlib
import struct
import sys
import zipfile
import zlib
import xml.etree.ElementTree as ElementTree
from pathlib import Path
from xml.sax.saxutils import escape, quoteattr

sys.path.insert(0, str(Path(__file__).resolve().parent))
import certificate_subject  # noqa: E402
import draw_icon  # noqa: E402
import product  # noqa: E402

ROOT = Path(__file__).resolve().parent.parent
PACKAGE = ROOT / "dist" / product.defines()["MIREL_MENU_PACKAGE_FILE"]
ASSETS = ROOT / "build" / "menu-assets"
BLOCK = 64 * 1024
# Every entry's date: the earliest a zip can hold, the same for every build.
ZIP_DATE = (1980, 1, 1, 0, 0, 0)
LOGOS = product.menu_logos()
# The first Windows with the first menu for packaged verbs, and the newest this was written for.
MIN_VERSION = "10.0.%s.0" % product.facts()["first_menu_build"]
MAX_VERSION_TESTED = "10.0.26100.0"

NAMESPACES = {
    "": "http://schemas.microsoft.com/appx/manifest/foundation/windows10",
    "uap": "http://schemas.microsoft.com/appx/manifest/uap/windows10",
    "uap10": "http://schemas.microsoft.com/appx/manifest/uap/windows10/10",
    "desktop4": "http://schemas.microsoft.com/appx/manifest/desktop/windows10/4",
    "desktop5": "http://schemas.microsoft.com/appx/manifest/desktop/windows10/5",
    "com": "http://schemas.microsoft.com/appx/manifest/com/windows10",
    "rescap": "http://schemas.microsoft.com/appx/manifest/foundation/windows10/restrictedcapabilities",
}
BLOCKMAP_NAMESPACE = "http://schemas.microsoft.com/appx/2010/blockmap"
SHA256 = "http://www.w3.org/2001/04/xmlenc#sha256"

def manifest(publisher):
    facts = product.defines()
    clsid = facts["MIREL_MENU_CLSID"].strip("{}")
    name = facts["MIREL_PRODUCT_NAME"]
    declarations = " ".join('xmlns%s="%s"' % (":" + prefix if prefix else "", uri) for prefix, uri in NAMESPACES.items())
    ignorable = " ".join(prefix for prefix in NAMESPACES if prefix)
    return f"""<?xml version="1.0" encoding="utf-8"?>
<Package {declarations} IgnorableNamespaces="{ignorable}">
  <Identity Name={quoteattr(facts["MIREL_MENU_PACKAGE_NAME"])} Publisher={quoteattr(publisher)} Version="{product.dotted_version()}" ProcessorArchitecture="neutral" />
  <Properties>
    <DisplayName>{escape(name)}</DisplayName>
    <PublisherDisplayName>{escape(facts["MIREL_COMPANY_NAME"])}</PublisherDisplayName>
    <Logo>{escape(facts["MIREL_MENU_STORE_LOGO"])}</Logo>
    <uap10:AllowExternalContent>true</uap10:AllowExternalContent>
  </Properties>
  <Resources>
    <Resource Language="ja-JP" />
  </Resources>
  <Dependencies>
    <TargetDeviceFamily Name="Windows.Desktop" MinVersion="{MIN_VERSION}" MaxVersionTested="{MAX_VERSION_TESTED}" />
  </Dependencies>
  <Capabilities>
    <rescap:Capability Name="runFullTrust" />
    <rescap:Capability Name="unvirtualizedResources" />
  </Capabilities>
  <Applications>
    <Application Id="Mirel" Executable="mirel.exe" uap10:TrustLevel="mediumIL" uap10:RuntimeBehavior="win32App">
      <uap:VisualElements AppListEntry="none" DisplayName={quoteattr(name)} Description={quoteattr(facts["MIREL_DESCRIPTION"])} BackgroundColor="transparent" Square150x150Logo={quoteattr(facts["MIREL_MENU_LOGO_150"])} Square44x44Logo={quoteattr(facts["MIREL_MENU_LOGO_44"])} />
      <Extensions>
        <desktop4:Extension Category="windows.fileExplorerContextMenus">
          <desktop4:FileExplorerContextMenus>
            <desktop5:ItemType Type="Directory">
              <desktop5:Verb Id={quoteattr(facts["MIREL_MENU_VERB_ID"])} Clsid="{clsid}" />
            </desktop5:ItemType>
          </desktop4:FileExplorerContextMenus>
        </desktop4:Extension>
        <com:Extension Category="windows.comServer">
          <com:ComServer>
            <com:SurrogateServer DisplayName={quoteattr(name)}>
              <com:Class Id="{clsid}" Path={quoteattr(facts["MIREL_MENU_DLL"])} ThreadingModel="STA" />
            </com:SurrogateServer>
          </com:ComServer>
        </com:Extension>
      </Extensions>
    </Application>
  </Applications>
</Package>
""".replace("\n", "\r\n").encode("utf-8")


def local_header_size(name):
    """A stored entry's local file header as Python's zipfile writes it: 30 bytes and the name."""
    return 30 + len(name.encode("utf-8"))


def block_map(files):
    lines = ['<?xml version="1.0" encoding="UTF-8" standalone="no"?>',
             '<BlockMap xmlns="%s" HashMethod="%s">' % (BLOCKMAP_NAMESPACE, SHA256)]
    for name, data in files:
        lines.append('<File Name=%s Size="%d" LfhSize="%d">' % (quoteattr(name.replace("/", "\\")), len(data),
                                                              local_header_size(name)))
        for start in range(0, len(data), BLOCK):
            digest = base64.b64encode(hashlib.sha256(data[start:start + BLOCK]).digest()).decode("ascii")
            lines.append('<Block Hash="%s" />' % digest)
        lines.append("</File>")
    lines.append("</BlockMap>")
    return "\r\n".join(lines).encode("utf-8")


def content_types():
    return ('<?xml version="1.0" encoding="UTF-8"?>\r\n'
            '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
            '<Override PartName="/AppxManifest.xml" ContentType="application/vnd.ms-appx.manifest+xml" />'
            '<Override PartName="/AppxBlockMap.xml" ContentType="application/vnd.ms-appx.blockmap+xml" />'
            '</Types>').encode("utf-8")


# osslsigncode rewrites [Content_Types].xml to add its signature's part, always deflated, and keeps
# the entry's method as it found it: a stored one comes out labelled stored but deflated, which
# Windows refuses. Deflated from the start, it stays true. The payload stays stored, so its block
# map needs no block sizes.
DEFLATED = {"[Content_Types].xml"}


def write_package(path, publisher):
    payload = [("AppxManifest.xml", manifest(publisher))]
    parts = payload + [("AppxBlockMap.xml", block_map(payload)), ("[Content_Types].xml", content_types())]
    path.parent.mkdir(parents=True, exist_ok=True)
    with zipfile.ZipFile(path, "w") as package:
        for name, data in parts:
            entry = zipfile.ZipInfo(name, date_time=ZIP_DATE)
            entry.compress_type = zipfile.ZIP_DEFLATED if name in DEFLATED else zipfile.ZIP_STORED
            entry.create_system = 0
            package.writestr(entry, data)


# Windows' base-32 digits for a publisher's id.
PUBLISHER_ID_DIGITS = "0123456789abcdefghjkmnpqrstvwxyz"


def publisher_id(publisher):
    """The 13 characters that stand for a Publisher in package family names: the first 64 bits of
    the SHA-256 of its UTF-16 text, in base 32, 5 bits a digit (the last digit padded)."""
    bits = int.from_bytes(hashlib.sha256(publisher.encode("utf-16-le")).digest()[:8], "big") << 1
    return "".join(PUBLISHER_ID_DIGITS[bits >> 5 * (12 - digit) & 31] for digit in range(13))


def identity_of(package):
    with zipfile.ZipFile(package) as archive:
        return ElementTree.fromstring(archive.read("AppxManifest.xml")).find("{%s}Identity" % NAMESPACES[""])


def family_of(package):
    """The package family name (Name_publisherId) of a built package, from its own manifest."""
    identity = identity_of(package)
    return "%s_%s" % (identity.get("Name"), publisher_id(identity.get("Publisher")))


def full_name_of(package):
    """The package full name (Name_Version_Architecture_ResourceId_publisherId) of a built package."""
    identity = identity_of(package)
    return "_".join([identity.get("Name"), identity.get("Version"), identity.get("ProcessorArchitecture", "neutral"),
                     identity.get("ResourceId", ""), publisher_id(identity.get("Publisher"))])


def png(rows):
    """An RGBA PNG of the icon's drawing, its transparent pixels clear."""
    height, width = len(rows), len(rows[0])
    raw = b"".join(b"\0" + b"".join(bytes(draw_icon.PALETTE16[index]) + b"\xff" if index is not None else b"\0\0\0\0"
                                     for index in row) for row in rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def write_logos(folder):
    folder.mkdir(parents=True, exist_ok=True)
    for name, size in LOGOS.items():
        (folder / name).write_bytes(png(draw_icon.draw(size)))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--cert", help="the signing certificate (PEM): the Publisher is its subject")
    parser.add_argument("--output", default=str(PACKAGE))
    parser.add_argument("--family-of", metavar="PACKAGE", help="print the family name of a built package, and stop")
    parser.add_argument("--full-name-of", metavar="PACKAGE", help="print the full name of a built package, and stop")
    arguments = parser.parse_args()
    if arguments.family_of:
        print(family_of(arguments.family_of))
        return
    if arguments.full_name_of:
        print(full_name_of(arguments.full_name_of))
        return
    try:
        publisher = certificate_subject.publisher_of_file(arguments.cert) if arguments.cert else \
            "CN=" + product.defines()["MIREL_COMPANY_NAME_EN"]
    except certificate_subject.SubjectError as error:
        sys.exit("build_msix: %s: %s" % (arguments.cert, error))
    write_package(Path(arguments.output), publisher)
    write_logos(ASSETS)


if __name__ == "__main__":
    main()
