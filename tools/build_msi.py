#!/usr/bin/env python3
"""Builds the Windows Installer package dist/mirel.msi from installer/mirel.wxs.

The product's facts come from res/version.h through tools/product.py, as for the setup
program. wixl (msitools) cannot write text outside its default code page, so it builds the
package with ASCII stand-ins, and msibuild then sets the package's code page to 932 and writes
the real texts into its tables, where Windows Installer reads them in that code page. What wixl
and msibuild cannot write at all is set afterwards: the files' versions and language, a
component's condition, a REG_EXPAND_SZ value, and the summary information (code page 932, the
product's own texts, fixed dates and a package code derived from the package's content).

Usage: build_msi.py [--version X.Y.Z] [--output FILE]   (--version: for a test of upgrades)
"""
import argparse
import datetime
import hashlib
import struct
import subprocess
import sys
import tempfile
import uuid
from pathlib import Path

import olefile

import product

ROOT = Path(__file__).resolve().parents[1]
CODE_PAGE = 932
LANGUAGE = 1041
FILES = ("mirel.exe", "Vb5stkit.dll")

# What wixl writes in place of each text it cannot hold; each is replaced after the build.
STAND_INS = {
    "ProductName": "MIREL-PRODUCT-NAME",
    "Manufacturer": "MIREL-MANUFACTURER",
    "Caption": "MIREL-CAPTION",
    "DowngradeMessage": "MIREL-DOWNGRADE-MESSAGE",
    "SetupInstalledMessage": "MIREL-SETUP-INSTALLED-MESSAGE",
    "FolderName": "MIREL-FOLDER-NAME",
    "FeatureTitle": "MIREL-FEATURE-TITLE",
}


def sql_text(text):
    return "'" + text.replace("'", "''") + "'"


def msibuild(package, *args):
    subprocess.run(["msibuild", str(package), *args], check=True)


def source_date():
    """The time that every date in the package says: SOURCE_DATE_EPOCH (the commit's date, as
    scripts/build.sh sets it), else now."""
    import os
    epoch = os.environ.get("SOURCE_DATE_EPOCH")
    return datetime.datetime.fromtimestamp(int(epoch), datetime.timezone.utc) if epoch else \
        datetime.datetime.now(datetime.timezone.utc)


def filetime(moment):
    return int((moment - datetime.datetime(1601, 1, 1, tzinfo=datetime.timezone.utc)).total_seconds()) * 10_000_000


def summary_stream(texts, package_code, moment):
    """The summary information property set (MS-OLEPS), its strings in code page 932."""
    strings = {2: "インストール データベース", 3: texts["ProductName"], 4: texts["Manufacturer"],
               5: "インストーラー,MSI", 6: "%s のインストール パッケージ" % texts["ProductName"],
               7: "Intel;%d" % LANGUAGE, 9: package_code, 18: "msitools, tools/build_msi.py"}
    properties = [(1, struct.pack("<HHh2x", 2, 0, CODE_PAGE))]
    for key, text in strings.items():
        data = text.encode("cp932") + b"\0"
        data += b"\0" * (-len(data) % 4)
        properties.append((key, struct.pack("<HHI", 30, 0, len(text.encode("cp932")) + 1) + data))
    for key in (12, 13):
        properties.append((key, struct.pack("<HHQ", 64, 0, filetime(moment))))
    for key, value in ((14, 301), (15, 2), (19, 2)):
        properties.append((key, struct.pack("<HHi", 3, 0, value)))
    properties.sort()
    table_size = 8 + 8 * len(properties)
    offsets, body, at = [], b"", table_size
    for key, data in properties:
        offsets.append(struct.pack("<II", key, at))
        body += data
        at += len(data)
    section = struct.pack("<II", table_size + len(body), len(properties)) + b"".join(offsets) + body
    fmtid = uuid.UUID("F29F85E0-4FF9-1068-AB91-08002B27B3D9").bytes_le
    header = struct.pack("<HHI16sI", 0xFFFE, 0, 0x00020006, b"\0" * 16, 1) + fmtid + struct.pack("<I", 48)
    return header + section


def write_summary(package, texts, package_code, moment):
    """Replaces the summary information with our own. olefile writes a stream only at its
    size, so msibuild first makes one at least as long, and ours is padded to it (a section may
    end in padding that its size counts)."""
    ours = summary_stream(texts, package_code, moment)
    msibuild(package, "-s", "x" * 200, "x" * 200, "Intel;%d" % LANGUAGE, package_code)
    with olefile.OleFileIO(str(package), write_mode=True) as ole:
        size = ole.get_size("\x05SummaryInformation")
        if len(ours) > size:
            sys.exit("build_msi: the summary information does not fit")
        padded = bytearray(ours + b"\0" * (size - len(ours)))
        struct.pack_into("<I", padded, 48, size - 48)
        ole.write_stream("\x05SummaryInformation", bytes(padded))


def package_code_for(output, version):
    """A package code derived from what the package holds: its files, its source, its version."""
    digest = hashlib.sha256(version.encode())
    for path in [ROOT / "dist" / name for name in FILES] + [ROOT / "installer" / "mirel.wxs", ROOT / "res" / "version.h",
                                                            Path(__file__)]:
        digest.update(path.read_bytes())
    return "{%s}" % str(uuid.uuid5(uuid.UUID(product.UPGRADE_CODE), digest.hexdigest())).upper()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--version", help="the package's version, in place of the one in res/version.h")
    parser.add_argument("--output", default=str(ROOT / "dist" / "mirel.msi"))
    options = parser.parse_args()

    facts = product.facts()
    texts = {
        "ProductName": facts["MIREL_PRODUCT_NAME"],
        "Manufacturer": facts["MIREL_COMPANY_NAME"],
        "Caption": facts["verb_caption"],
        "DowngradeMessage": "より新しいバージョンの [ProductName] がインストールされています。セットアップを終了します。",
        "SetupInstalledMessage": "[ProductName] はセットアップ (mirel-setup.exe) でインストールされています。"
                                 "「アプリ」(プログラムの追加と削除) から、または mirel-uninstall.exe で削除してから、"
                                 "もう一度実行してください。",
        "FolderName": facts["folder_name"],
        "FeatureTitle": "ナビゲーション ウィンドウの「%s」" % facts["folder_name"],
    }
    try:
        version = options.version or product.msi_version()
    except ValueError as error:
        sys.exit("build_msi: %s" % error)
    output = Path(options.output)
    # wixl takes the files' paths relative to the folder it runs in.
    variables = dict(STAND_INS, ProductVersion=version, ProductCode=product.product_code(version),
                     UpgradeCode=product.UPGRADE_CODE, VerbKey=facts["verb_key"], Dist="dist", Resources="res", FolderClsid=facts["folder_clsid"])
    command = ["wixl", "--arch", "x86", "-o", str(output.resolve())]
    for name, value in variables.items():
        command += ["-D", "%s=%s" % (name, value)]
    subprocess.run(command + ["installer/mirel.wxs"], check=True, cwd=ROOT)

    with tempfile.TemporaryDirectory() as scratch:
        code_page = Path(scratch) / "_ForceCodepage.idt"
        code_page.write_bytes(b"\r\n\r\n%d\t_ForceCodepage\r\n" % CODE_PAGE)
        msibuild(output, "-i", str(code_page))
    queries = []
    for name, stand_in in STAND_INS.items():
        for table, column in (("Property", "Value"), ("Registry", "Value"), ("LaunchCondition", "Description"),
                              ("Feature", "Title")):
            queries.append("UPDATE `%s` SET `%s` = %s WHERE `%s` = %s"
                           % (table, column, sql_text(texts[name]), column, sql_text(stand_in)))
    # The shell's own library, as REG_EXPAND_SZ (#%), which wixl cannot write.
    queries.append("UPDATE `Registry` SET `Value` = '#%%SystemRoot%\\system32\\shell32.dll' WHERE `Value` = 'MIREL-SHELL32'")
    # Windows Vista and later only, where the shell has the delegate folder.
    queries.append("UPDATE `Component` SET `Condition` = 'VersionNT >= 600' WHERE `Component` = 'NavigationPaneFolder'")
    # Versioned files, as their version records say, so that Windows Installer compares versions.
    for name in FILES:
        queries.append("UPDATE `File` SET `Version` = '%s', `Language` = '%d' WHERE `File` = '%s'"
                       % (facts["dotted_version"], LANGUAGE, name))
    for query in queries:
        try:
            msibuild(output, "-q", query)
        except subprocess.CalledProcessError:
            pass  # a table that this package does not have
    write_summary(output, texts, package_code_for(output, version), source_date())

    properties = subprocess.run(["msiinfo", "export", str(output), "Property"], capture_output=True, text=True,
                                check=True).stdout
    if "ProductName\t" + texts["ProductName"] not in properties.splitlines() or "MIREL-" in properties:
        sys.exit("build_msi: the package's texts were not all written")
    print("Built %s (version %s)" % (output, version))


if __name__ == "__main__":
    main()
