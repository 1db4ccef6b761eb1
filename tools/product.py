#!/usr/bin/env python3
"""The one reader of res/version.h, the one source of the product's name, maker and version.

Everything built around the program takes these facts from here: the Windows Installer
package (tools/build_msi.py), the setup program (an NSIS include this writes), the manifest
(written from res/mirel.manifest.in), the binary checks and the tests.

Usage: product.py NAME          one fact, e.g. MIREL_PRODUCT_NAME or msi_version
       product.py --nsis FILE   the NSIS include with every fact
       product.py --manifest IN OUT   the manifest, its version filled in
       product.py --version-text OUT  the version's text form, as a C header for the version records
"""
import re
import sys
import uuid
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
VERSION_HEADER = ROOT / "res" / "version.h"

# The product's fixed codes: the upgrade code says "this product" to Windows Installer across
# every version, and a version's product code is derived from it (the same version is the
# same product, however often it is built).
UPGRADE_CODE = "{0B7C3E52-5F0E-4D4F-9A43-6F1E2D8C7A10}"

# The setup program's exit codes (NSIS's own: 0 done, 1 cancelled by the user), each with the
# response winget gives a user for it (ExpectedReturnCodes), or None where no response of winget's
# says what the code means: winget then reports a failure with the code.
SETUP_EXIT_CODES = {
    "EXIT_CANCELLED": (1, "cancelledByUser"),
    # A file in use, a full disk, a copy or a registry write refused: nothing changed, and the
    # setup's box and details say which.
    "EXIT_FAILED": (2, None),
    "EXIT_OTHER_INSTALLER": (3, "alreadyInstalled"),  # a Windows Installer package installed the product
    "EXIT_NEWER_INSTALLED": (4, "downgrade"),
}
# Windows' own "the restart that finishes the job is still to come" (ERROR_SUCCESS_REBOOT_REQUIRED),
# which the uninstaller gives when a file of ours goes only at the next restart.
EXIT_RESTART_NEEDED = 3010

# The installers' shared words, once: where a user finds the installed programs, and the name of
# Windows 11's first menu (docs/TERMS.md).
APPS_LIST = "「設定」の「アプリ」(または「プログラムと機能」)"
# The same list on Windows 2000 and XP, which have neither Settings nor "Programs and Features".
APPS_LIST_BEFORE_VISTA = "「コントロール パネル」の「プログラムの追加と削除」"
NEW_MENU = "Windows 11 の新しい右クリック メニュー"
DOWNGRADE_MESSAGE = ("より新しいバージョンの%(product)sがインストールされています。セットアップを終了します。"
                     "このバージョンに戻すには、%(apps)s から削除してから、もう一度実行してください。")


def defines():
    """The header's #defines: texts without their quotes, the version as its four numbers."""
    found = {}
    for line in VERSION_HEADER.read_text(encoding="utf-8").splitlines():
        match = re.match(r'#define (MIREL_\w+) (.*)$', line)
        if match:
            value = match.group(2).strip()
            # A C string: without its quotes, its escaped backslashes and quotes as themselves.
            found[match.group(1)] = re.sub(r'\\(.)', r'\1', value[1:-1]) if value.startswith('"') else value
    return found


def version_numbers():
    """The four numbers of the version record, a, b, c, d, each from 0 to 65535."""
    numbers = tuple(int(part) for part in defines()["MIREL_VERSION_NUMBERS"].split(","))
    if len(numbers) != 4 or not all(0 <= number <= 65535 for number in numbers):
        raise ValueError("MIREL_VERSION_NUMBERS must be four numbers from 0 to 65535")
    return numbers


def dotted_version():
    return "%d.%d.%d.%d" % version_numbers()


def msi_version(numbers=None):
    """Windows Installer compares three fields (255.255.65535): a.b.(c * 256 + d), which keeps
    every version apart and in order, for c and d up to 255. Any other version is refused."""
    a, b, c, d = numbers or version_numbers()
    if max(a, b, c, d) > 255:
        raise ValueError("version %d,%d,%d,%d does not map to a Windows Installer version: "
                         "each number must be 255 or less" % (a, b, c, d))
    return "%d.%d.%d" % (a, b, c * 256 + d)


# The Windows Installer packages, one a platform: both install the same two 32-bit files, and
# are one product (one upgrade code); the x64 one writes the registry's 64-bit view, where 64-bit
# Explorer reads it.
PLATFORMS = ("x86", "x64")
PACKAGE_NAMES = {"x86": "mirel.msi", "x64": "mirel-x64.msi"}


def product_code(version=None, platform="x86"):
    """The product code of one version of one platform's package, derived from the upgrade code,
    the version and (for x64) the platform."""
    name = (version or msi_version()) + ("" if platform == "x86" else "/" + platform)
    return "{%s}" % str(uuid.uuid5(uuid.UUID(UPGRADE_CODE), name)).upper()


def version_text(numbers=None):
    """The version as the version records' text shows it, derived from the numbers: a.bb.dddd
    (the revision in four digits, as the original program's "0.00.0001"); c must be 0."""
    a, b, c, d = numbers or version_numbers()
    if c != 0 or b > 99 or d > 9999:
        raise ValueError("MIREL_VERSION_NUMBERS: the text form a.bb.dddd holds no third number and at most 99 and 9999")
    return "%d.%02d.%04d" % (a, b, d)


def facts():
    values = defines()
    return {
        "MIREL_PRODUCT_NAME": values["MIREL_PRODUCT_NAME"],
        "MIREL_COMPANY_NAME": values["MIREL_COMPANY_NAME"],
        "MIREL_VERSION_TEXT": version_text(),
        "MIREL_DESCRIPTION": values["MIREL_DESCRIPTION"],
        "dotted_version": dotted_version(),
        "msi_version": msi_version(),
        "product_code": product_code(),
        "product_code_x64": product_code(platform="x64"),
        "upgrade_code": UPGRADE_CODE,
        "verb_key": values["MIREL_VERB_KEY"],
        "verb_caption": values["MIREL_VERB_CAPTION"],
        # The caption as the menu shows it: its access key underlined, not marked.
        "verb_shown": values["MIREL_VERB_CAPTION"].replace("&", ""),
        "folder_name": values["MIREL_FOLDER_NAME"],
        "folder_clsid": values["MIREL_FOLDER_CLSID"],
        "downgrade_message": DOWNGRADE_MESSAGE % {"product": values["MIREL_PRODUCT_NAME"], "apps": APPS_LIST},
        "menu_package_name": values["MIREL_MENU_PACKAGE_NAME"],
        "menu_dll": values["MIREL_MENU_DLL"],
        "menu_dll_arm64": values["MIREL_MENU_DLL_ARM64"],
        "menu_folder_name": values["MIREL_MENU_FOLDER_NAME"],
        "step_register": values["MIREL_STEP_REGISTER"],
        "step_register_for_user": values["MIREL_STEP_REGISTER_FOR_USER"],
        "step_unregister": values["MIREL_STEP_UNREGISTER"],
        "action_entry": values["MIREL_ACTION_ENTRY"],
        "setup_uninstall_key": values["MIREL_SETUP_UNINSTALL_KEY"],
        "setup_family_value": values["MIREL_SETUP_FAMILY_VALUE"],
        "setup_full_name_value": values["MIREL_SETUP_FULL_NAME_VALUE"],
        "first_menu_build": values["MIREL_FIRST_MENU_BUILD"],
        "menu_title": values["MIREL_MENU_TITLE"],
        "menu_store_logo": values["MIREL_MENU_STORE_LOGO"],
        "menu_logo_150": values["MIREL_MENU_LOGO_150"],
        "menu_logo_44": values["MIREL_MENU_LOGO_44"],
        "menu_package_file": values["MIREL_MENU_PACKAGE_FILE"],
        "copyright": values["MIREL_COPYRIGHT"],
        "menu_registrar": values["MIREL_MENU_REGISTRAR"],
        "uninstaller": values["MIREL_UNINSTALLER"],
    }


def taken_back_names(in_windows, in_menu_folder, menu_folder, first_menu=True):
    """The names an installation puts in place, "|" between them, whose removals an uninstall left
    waiting for the next restart the installers take back (MirelSetup.dll's TakeBackRemovals): the
    program, its link library and the uninstaller in the Windows directory and, with the first
    menu, its handler and its folder. Each folder as the installer spells it: in_windows and
    in_menu_folder end in their separator, menu_folder is the first menu's folder itself."""
    values = defines()
    names = [in_windows + values[name] for name in ("MIREL_FILE_NAME", "MIREL_LINK_LIBRARY", "MIREL_UNINSTALLER")]
    if first_menu:
        names += [in_menu_folder + values["MIREL_MENU_DLL"], menu_folder]
    return "|".join(names)


def menu_logos():
    """The first menu's package's logos: each file's name and the size it is drawn at."""
    values = facts()
    return {values["menu_store_logo"]: 50, values["menu_logo_150"]: 150, values["menu_logo_44"]: 44}


# The navigation-pane folder's DWORD values: the name the installers know each by, and its define.
FOLDER_VALUES = {"FOLDER_SORT_ORDER": "MIREL_FOLDER_SORT_ORDER", "FOLDER_BAG_ATTRIBUTES": "MIREL_FOLDER_BAG_ATTRIBUTES",
                 "FOLDER_VALUE_FLAGS": "MIREL_FOLDER_VALUE_FLAGS", "FOLDER_SHELL_ATTRIBUTES": "MIREL_FOLDER_SHELL_ATTRIBUTES"}


def folder_values():
    """Each of the folder's DWORD values as a number, by the name the installers know it by."""
    values = defines()
    return {name: int(values[define], 0) for name, define in FOLDER_VALUES.items()}


def registrar_exit_codes():
    """The first menu's registrar's exit codes, by the name the installers know each by
    (REGISTRAR_DONE, ...)."""
    return {name[len("MIREL_"):]: int(value) for name, value in defines().items() if name.startswith("MIREL_REGISTRAR_")}


def write_nsis(path):
    """!define lines for the setup program, in UTF-8 with its mark, as Unicode NSIS reads them."""
    names = {"MIREL_PRODUCT_NAME": "PRODUCT_NAME", "MIREL_COMPANY_NAME": "PUBLISHER",
             "dotted_version": "VERSION_DOTTED", "msi_version": "MSI_VERSION",
             "upgrade_code": "UPGRADE_CODE", "verb_key": "VERB_KEY", "verb_caption": "VERB_CAPTION", "verb_shown": "VERB_SHOWN",
             "folder_name": "FOLDER_NAME", "folder_clsid": "FOLDER_CLSID",
             "downgrade_message": "DOWNGRADE_MESSAGE", "menu_package_name": "MENU_PACKAGE_NAME",
             "menu_dll": "MENU_DLL", "menu_dll_arm64": "MENU_DLL_ARM64", "menu_folder_name": "MENU_FOLDER_NAME", "setup_uninstall_key": "UNINSTALL_KEY",
             "setup_family_value": "MENU_FAMILY_VALUE", "setup_full_name_value": "MENU_FULL_NAME_VALUE",
             "first_menu_build": "FIRST_MENU_BUILD", "menu_title": "MENU_TITLE",
             "menu_store_logo": "MENU_STORE_LOGO", "menu_logo_150": "MENU_LOGO_150", "menu_logo_44": "MENU_LOGO_44",
             "menu_package_file": "MENU_PACKAGE_FILE", "menu_registrar": "MENU_REGISTRAR", "copyright": "COPYRIGHT", "uninstaller": "UNINSTALLER",
             "step_register": "STEP_REGISTER", "step_unregister": "STEP_UNREGISTER"}
    lines = ["; Written by tools/product.py from res/version.h: do not edit.",
             '!define APPS_LIST "%s"' % APPS_LIST, '!define APPS_LIST_BEFORE_VISTA "%s"' % APPS_LIST_BEFORE_VISTA,
             '!define NEW_MENU "%s"' % NEW_MENU]
    for fact, value in facts().items():
        if fact in names:
            lines.append('!define %s "%s"' % (names[fact], value.replace('"', '$\\"')))
    for name, value in folder_values().items():
        lines.append("!define %s 0x%X" % (name, value))
    for name, (code, _) in SETUP_EXIT_CODES.items():
        lines.append("!define %s %d" % (name, code))
    for name, value in registrar_exit_codes().items():
        lines.append("!define %s %d" % (name, value))
    lines.append("!define EXIT_RESTART_NEEDED %d" % EXIT_RESTART_NEEDED)
    # The first menu's folder, as common.nsh's MENU_FOLDER spells it.
    menu_folder = "$PROGRAMFILES64\\" + defines()["MIREL_MENU_FOLDER_NAME"]
    lines.append('!define TAKEN_BACK_NAMES "%s"' % taken_back_names("$INSTDIR\\", menu_folder + "\\", menu_folder))
    Path(path).write_text("\ufeff" + "\r\n".join(lines) + "\r\n", encoding="utf-8")


def write_manifest(template, path):
    text = Path(template).read_text(encoding="utf-8").replace("@MIREL_VERSION_DOTTED@", dotted_version())
    Path(path).write_text(text, encoding="utf-8")


def write_version_text(path):
    """The version's text form as a C header, for the version records."""
    Path(path).write_text("/* Written by tools/product.py from res/version.h's numbers: do not edit. */\n"
                          '#define MIREL_VERSION_TEXT "%s"\n' % version_text(), encoding="utf-8")


def main(arguments):
    if arguments[:1] == ["--nsis"] and len(arguments) == 2:
        write_nsis(arguments[1])
    elif arguments[:1] == ["--version-text"] and len(arguments) == 2:
        write_version_text(arguments[1])
    elif arguments[:1] == ["--manifest"] and len(arguments) == 3:
        write_manifest(arguments[1], arguments[2])
    elif len(arguments) == 1:
        print(facts()[arguments[0]])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    try:
        main(sys.argv[1:])
    except ValueError as error:
        sys.exit("product.py: %s" % error)
