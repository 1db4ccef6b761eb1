#!/usr/bin/env python3
"""Builds the Windows Installer package dist/mirel.msi from installer/mirel.wxs.

The product name, version and publisher come from res/version.h, as for the setup program.
wixl (msitools) cannot write text outside its default code page, so it builds the package with
ASCII stand-ins, and msibuild then sets the package's code page to 932 and writes the real
texts into its tables, where Windows Installer reads them in that code page. The summary
information gets the Japanese language (wixl leaves it at 1033).

Usage: build_msi.py [--version X.Y.Z] [--output FILE]   (--version: for a test of upgrades)
"""
import argparse
import re
import subprocess
import sys
import tempfile
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
CODE_PAGE = 932
LANGUAGE = 1041
CAPTION = "お気に入りに追加 (&A)"
DOWNGRADE_MESSAGE = "より新しいバージョンの [ProductName] がインストールされています。セットアップを終了します。"

# What wixl writes in place of each text it cannot hold; each is replaced after the build. The
# product name's stand-in is its ASCII part, which is also what the summary information (whose
# strings Windows reads in no code page of the package's) says.
STAND_INS = {
    "ProductName": None,
    "Manufacturer": "MIREL-MANUFACTURER",
    "Caption": "MIREL-CAPTION",
    "DowngradeMessage": "MIREL-DOWNGRADE-MESSAGE",
    "FolderName": "MIREL-FOLDER-NAME",
    "FeatureTitle": "MIREL-FEATURE-TITLE",
}
# The navigation pane's folder: its name, and the class of ours it is registered under (the
# setup program's too).
FOLDER_NAME = "エクスプローラお気に入り"
FOLDER_CLSID = "{6D3A2F4B-8E1C-4B7A-9C25-3F0E8D6B1A74}"


def ascii_part(text):
    return "".join(c for c in text if ord(c) < 128).strip()


def version_defines():
    defines = {}
    for line in (ROOT / "res" / "version.h").read_text(encoding="utf-8").splitlines():
        found = re.match(r'#define (MIREL_\w+) (.*)$', line)
        if found:
            defines[found.group(1)] = found.group(2).strip()
    return defines


def msi_version(numbers):
    """Windows Installer compares the first three fields of a version, each up to 65535: the
    version record's a, b, c, d become a.b.(c * 1000 + d)."""
    a, b, c, d = (int(part) for part in numbers.split(","))
    build = c * 1000 + d
    if max(a, b) > 255 or build > 65535:
        raise ValueError("version %s does not fit a Windows Installer version" % numbers)
    return "%d.%d.%d" % (a, b, build)


def sql_text(text):
    return "'" + text.replace("'", "''") + "'"


def msibuild(package, *args):
    subprocess.run(["msibuild", str(package), *args], check=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--version", help="the package's version, in place of the one in res/version.h")
    parser.add_argument("--output", default=str(ROOT / "dist" / "mirel.msi"))
    options = parser.parse_args()

    defines = version_defines()
    texts = {
        "ProductName": defines["MIREL_PRODUCT_NAME"].strip('"'),
        "Manufacturer": defines["MIREL_COMPANY_NAME"].strip('"'),
        "Caption": CAPTION,
        "DowngradeMessage": DOWNGRADE_MESSAGE,
        "FolderName": FOLDER_NAME,
        "FeatureTitle": "ナビゲーション ウィンドウの「%s」" % FOLDER_NAME,
    }
    stand_ins = dict(STAND_INS, ProductName=ascii_part(texts["ProductName"]))
    version = options.version or msi_version(defines["MIREL_VERSION_NUMBERS"])
    output = Path(options.output)
    # wixl takes the files' paths relative to the folder it runs in.
    variables = dict(stand_ins, ProductVersion=version, Dist="dist", Resources="res", FolderClsid=FOLDER_CLSID)
    command = ["wixl", "--arch", "x86", "-o", str(output.resolve())]
    for name, value in variables.items():
        command += ["-D", "%s=%s" % (name, value)]
    subprocess.run(command + ["installer/mirel.wxs"], check=True, cwd=ROOT)

    with tempfile.TemporaryDirectory() as scratch:
        code_page = Path(scratch) / "_ForceCodepage.idt"
        code_page.write_bytes(b"\r\n\r\n%d\t_ForceCodepage\r\n" % CODE_PAGE)
        msibuild(output, "-i", str(code_page))
    queries = []
    for name, stand_in in stand_ins.items():
        for table, column in (("Property", "Value"), ("Registry", "Value"), ("LaunchCondition", "Description"),
                              ("Feature", "Title")):
            queries.append("UPDATE `%s` SET `%s` = %s WHERE `%s` = %s"
                           % (table, column, sql_text(texts[name]), column, sql_text(stand_in)))
    # The shell's own library, as REG_EXPAND_SZ (#%), which wixl cannot write.
    queries.append("UPDATE `Registry` SET `Value` = '#%%SystemRoot%\\system32\\shell32.dll' WHERE `Value` = 'MIREL-SHELL32'")
    # Windows Vista and later only, where the shell has the delegate folder.
    queries.append("UPDATE `Component` SET `Condition` = 'VersionNT >= 600' WHERE `Component` = 'NavigationPaneFolder'")
    for query in queries:
        try:
            msibuild(output, "-q", query)
        except subprocess.CalledProcessError:
            pass  # a table that this package does not have
    summary = subprocess.run(["msiinfo", "suminfo", str(output)], capture_output=True, text=True, check=True).stdout
    uuid = re.search(r"Revision number \(UUID\): (\S+)", summary).group(1)
    msibuild(output, "-s", stand_ins["ProductName"], ascii_part(texts["Manufacturer"]), "Intel;%d" % LANGUAGE, uuid)

    properties = subprocess.run(["msiinfo", "export", str(output), "Property"], capture_output=True, text=True,
                                check=True).stdout
    if "ProductName\t" + texts["ProductName"] not in properties.splitlines() or stand_ins["Manufacturer"] in properties:
        sys.exit("build_msi: the package's texts were not all written")
    print("Built %s (version %s)" % (output, version))


if __name__ == "__main__":
    main()
