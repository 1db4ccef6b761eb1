#!/usr/bin/env python3
"""Builds a Windows Installer package, dist/mirel.msi (x86) or dist/mirel-x64.msi (x64), from
installer/mirel.wxs.

The product's facts come from res/version.h through tools/product.py, as for the setup
program. wixl (msitools) cannot write text outside its default code page, so it builds the
package with ASCII stand-ins; everything else wixl cannot write (the code page, the real texts,
a few columns and rows, the dialogs) is written into the package afterwards with msibuild, each
by a patch named for it (WHAT_WIXL_CANNOT_WRITE, in the order they run); last, our own code
writes the summary information (code page 932, the product's own texts, fixed dates and a
package code derived from the package's content).

Usage: build_msi.py [--platform x86|x64] [--version X.Y.Z] [--output FILE]
       (--version: for a test of upgrades)
"""
import argparse
import datetime
import hashlib
import os
import struct
import subprocess
import sys
import tempfile
import uuid
from pathlib import Path

import olefile

import build_msix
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
    "WrongPlatformMessage": "MIREL-WRONG-PLATFORM-MESSAGE",
    "FirstMenuTitle": "MIREL-FIRST-MENU-TITLE",
}

# Each package's own component codes: a component that writes the 64-bit view is not the 32-bit
# package's component of the same name. The x64 codes are derived from the x86 ones.
X86_COMPONENT_CODES = {
    "ProgramGuid": "5a0d9e1b-2c47-4b8e-8f31-7e6c0a9d4b21",
    "LinkLibraryGuid": "c3e8f1a4-9b2d-4f6e-a7c5-1d0b8e2f3a96",
    "FolderVerbGuid": "8d4b2a7e-6f13-4c9a-b0e5-3a7f9c1d6e48",
    "NavigationPaneGuid": "2f6b8d1e-4a93-4c7e-b5d2-9e0a1c3f7b58",
}


# The x64 package's alone: Windows 11's first menu, its files and its handler for each machine. Each
# code is new for what its component now holds: Windows Installer counts a component's installs by
# its code, so a code is never given to other contents than it had.
FIRST_MENU_COMPONENT_CODES = {
    "FirstMenuGuid": "4b7e1d92-6c3a-4e85-a1f0-9d2c7b5e8a34",
    "FirstMenuHandlerGuid": "e81a5c37-2d9f-4b06-8c4e-1f7a3b9d6c25",
    "FirstMenuHandlerArm64Guid": "93d6f2a8-7b14-4c5e-9a03-6e8b1c4d7f52",
}
# Which handler a machine gets, by its own architecture (the registry's 64-bit view).
HANDLER_CONDITIONS = {"FirstMenuHandler": 'MIRELNATIVEARCH = "AMD64"', "FirstMenuHandlerArm64": 'MIRELNATIVEARCH = "ARM64"'}


def component_codes(platform):
    if platform == "x86":
        return dict(X86_COMPONENT_CODES)
    codes = {name: str(uuid.uuid5(uuid.UUID(code), platform)) for name, code in X86_COMPONENT_CODES.items()}
    return dict(codes, **FIRST_MENU_COMPONENT_CODES)


# Windows 11's first menu, registered by MirelAction.dll (a DLL custom action, deferred), which
# calls Windows' deployment service itself: as the system, the package staged (where this version
# is not) and provisioned for every account; then, as the installing user, registered for that
# user (which the system, in a managed install, cannot be: it says so and asks nothing). A
# registration only adds, so a repair and an upgrade change nothing that works; the old product's
# removal during an upgrade leaves the package alone (UPGRADINGPRODUCTCODE), and only a first
# install's registration is taken back by a rollback. A refused registration is written to the
# log and the install goes on with the classic verb; a removal that is refused fails the
# uninstall, which keeps the files the package points at.
# Each deferred action reads the step and the package from its CustomActionData, which a
# property-setting action just before it formats.
ACTION_IN_A_DLL = 1
ACTION_SETS_A_PROPERTY = 51
CONTINUES_ON_FAILURE = 0x40
ROLLBACK = 0x100
DEFERRED = 0x400
AS_THE_SYSTEM = 0x800
FIRST_MENU_CONDITION = ('FIRSTMENU = "0" OR (MIRELNATIVEARCH <> "AMD64" AND MIRELNATIVEARCH <> "ARM64") OR '
                        'MIRELBUILDNUMBER < %s' % product.facts()["first_menu_build"])
MENU_FOLDER = "[MirelMenuFolder]"
# The custom actions' DLLs, as scripts/build.sh leaves them (signed, in a signed build).
MENU_ACTION = "build/MirelAction.dll"
# The registrar, whose status step the package's menu folder carries for any account to run.
MENU_REGISTRAR = "build/MirelRegister.exe"
SETUP_PLUGIN = "build/MirelSetup.dll"


def first_menu_actions(facts, family, full_name):
    """(action, type, source, target, condition, sequence) of every custom action of the first
    menu, in the order of the InstallExecuteSequence."""
    def parameters(step):
        return "|".join([step, MENU_FOLDER, family, full_name])

    runs = [
        ("MirelMenuUnregister", DEFERRED | AS_THE_SYSTEM, facts["step_unregister"], "&FirstMenu = 2 AND NOT UPGRADINGPRODUCTCODE", 1700),
        ("MirelMenuRegisterRollback", ROLLBACK | DEFERRED | AS_THE_SYSTEM | CONTINUES_ON_FAILURE, facts["step_unregister"],
         "&FirstMenu = 3 AND NOT Installed AND NOT WIX_UPGRADE_DETECTED", 6500),
        ("MirelMenuRegister", DEFERRED | AS_THE_SYSTEM | CONTINUES_ON_FAILURE, facts["step_register"], "&FirstMenu = 3", 6501),
        ("MirelMenuRegisterForUser", DEFERRED | CONTINUES_ON_FAILURE, facts["step_register_for_user"], "&FirstMenu = 3",
         6502),
    ]
    actions = []
    for action, kind, step, condition, sequence in runs:
        actions.append(("Set" + action, ACTION_SETS_A_PROPERTY, action, parameters(step), condition, sequence - 10))
        actions.append((action, ACTION_IN_A_DLL | kind, "MirelAction", facts["action_entry"], condition, sequence))
    return sorted(actions, key=lambda row: row[5])


def sql_text(text):
    return "'" + text.replace("'", "''") + "'"


def msibuild(package, *args):
    subprocess.run(["msibuild", str(package), *args], check=True)


def source_date():
    """The time that every date in the package says: SOURCE_DATE_EPOCH (the commit's date, as
    scripts/build.sh sets it), else now."""
    epoch = os.environ.get("SOURCE_DATE_EPOCH")
    return datetime.datetime.fromtimestamp(int(epoch), datetime.timezone.utc) if epoch else \
        datetime.datetime.now(datetime.timezone.utc)


def filetime(moment):
    return int((moment - datetime.datetime(1601, 1, 1, tzinfo=datetime.timezone.utc)).total_seconds()) * 10_000_000


def summary_stream(texts, package_code, moment, template):
    """The summary information property set (MS-OLEPS), its strings in code page 932."""
    strings = {2: "インストール データベース", 3: texts["ProductName"], 4: texts["Manufacturer"],
               5: "インストーラー,MSI", 6: "%sのインストール パッケージ" % texts["ProductName"],
               7: template, 9: package_code, 18: "msitools, tools/build_msi.py"}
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


def write_summary(package, texts, package_code, moment, template):
    """Replaces the summary information with our own. olefile writes a stream only at its
    size, so msibuild first makes one at least as long, and ours is padded to it (a section may
    end in padding that its size counts)."""
    ours = summary_stream(texts, package_code, moment, template)
    msibuild(package, "-s", "x" * 200, "x" * 200, template, package_code)
    with olefile.OleFileIO(str(package), write_mode=True) as ole:
        size = ole.get_size("\x05SummaryInformation")
        if len(ours) > size:
            sys.exit("build_msi: the summary information does not fit")
        padded = bytearray(ours + b"\0" * (size - len(ours)))
        struct.pack_into("<I", padded, 48, size - 48)
        ole.write_stream("\x05SummaryInformation", bytes(padded))


def package_code_for(version, platform, first_menu=None):
    """A package code derived from what the package holds: its files, its source, its version
    and platform."""
    digest = hashlib.sha256((version + "/" + platform).encode())
    carried = [ROOT / "dist" / name for name in FILES] + [ROOT / SETUP_PLUGIN]
    if first_menu:
        carried += [Path(first_menu), ROOT / "dist" / product.facts()["menu_dll"],
                    ROOT / "dist" / product.facts()["menu_dll_arm64"], ROOT / MENU_ACTION, ROOT / MENU_REGISTRAR]
        carried += sorted((ROOT / "build" / "menu-assets").glob("*.png"))
    for path in carried + [ROOT / "installer" / "mirel.wxs", ROOT / "res" / "version.h", Path(__file__)]:
        digest.update(path.read_bytes())
    return "{%s}" % str(uuid.uuid5(uuid.UUID(product.UPGRADE_CODE), digest.hexdigest())).upper()


# A small user interface for a package opened by double-click: a welcome, the progress and the
# end, in Japanese. wixl writes no dialogs, so the tables are imported whole; /qn and /qb show
# none of it. Sizes are in dialog units.
# Japanese Windows' own user-interface font (Wine has it where a font is substituted for it).
UI_FONT = "MS UI Gothic"
# The end pages' buttons with the access keys the setup's have (NSIS's Japanese "完了(&F)" and
# "閉じる(&C)"); "インストール" and "キャンセル" have none there either.
FINISH_BUTTON = "完了(&F)"
CLOSE_BUTTON = "閉じる(&C)"
TEXT_STYLES = [("MirelText", UI_FONT, 9, 0), ("MirelTitle", UI_FONT, 12, 1)]  # name, face, size, bold
VISIBLE_ENABLED = 3
MODAL = 3        # visible, modal
MODELESS = 1     # visible, modeless
PROGRESS_BAR = 65537  # visible, the progress bar of Windows 95 and later


# A removal (REMOVE="ALL": msiexec /x, or Explorer's 「アンインストール」 on the package) shows the
# same dialogs as an install, with its own words: each such control has a twin for the removal,
# hidden until the condition shows it (the ControlCondition table).
REMOVING = 'REMOVE="ALL"'
HIDDEN_ENABLED = 2


def ui_dialogs(facts, platform="x86", first_menu=False):
    """Each dialog: its name, attributes, title, controls (name, type, x, y, width, height,
    attributes, text), its first, default and cancel controls, each button's events, and the
    conditions (control, action, condition) that show a removal's words in place of an install's,
    and a line's other words where its own are not true for this machine."""
    title = "[ProductName] [ProductVersion]"
    shown = facts["verb_caption"].replace("&", "")
    usage = "エクスプローラーでフォルダーを右クリックし、「%s」を選ぶと、そのフォルダーがお気に入りに加わります。" % shown
    # Windows 11 is 64-bit only: only the x64 package meets it, and only a signed one's registers
    # the first menu.
    if platform == "x64":
        usage += ("Windows 11 では、新しい右クリック メニューの「%s」か、「その他のオプションを確認」の中にあります。"
                  % facts["menu_title"] if first_menu else "Windows 11 では、「その他のオプションを確認」の中にあります。")
    # Where the favourites are: the navigation pane's folder only where it is, or will be, installed.
    pane = 'VersionNT >= 600 AND (&NavigationPane = 3 OR !NavigationPane = 3)'
    favourites = ("お気に入りは、ナビゲーション ウィンドウの「%s」に表示されます。" % facts["folder_name"],
                  [("VersionNT < 600", "お気に入りは、エクスプローラーの「お気に入り」メニューに表示されます。"),
                   ("VersionNT >= 600 AND NOT (%s)" % pane,
                    "お気に入りは、エクスプローラーのアドレス バーに shell:Favorites と入力すると開けます。")])
    # What a failure's page tells: the log that says why, and how to take it.
    take_a_log = ("何も変更していません。理由を調べるには、コマンド プロンプトで msiexec /i \"[OriginalDatabase]\" "
                  "/l*v \"%TEMP%\\mirel.log\" と入力して、もう一度実行し、ログ (%TEMP%\\mirel.log) を確認してください。")

    def texts(suffix, heading, lines, attributes):
        """The heading and the lines of a page, each control's name ending in suffix; a line given
        as (words, [(condition, other words), ...]) has a hidden twin for each other words. Gives
        the controls and the conditions (control, action, condition) that swap the twins in."""
        controls = [("Heading" + suffix, "Text", 20, 16, 330, 30, attributes, "{\\MirelTitle}" + heading)]
        conditions = []
        for number, line in enumerate(lines):
            words, others = line if isinstance(line, tuple) else (line, [])
            name = "Line%d%s" % (number, suffix)
            controls.append((name, "Text", 20, 52 + 44 * number, 330, 40, attributes, "{\\MirelText}" + words))
            for other, (condition, other_words) in enumerate(others):
                twin = "%sOr%d" % (name, other)
                controls.append((twin, "Text", 20, 52 + 44 * number, 330, 40, HIDDEN_ENABLED, "{\\MirelText}" + other_words))
                conditions += [(name, "Hide", condition), (twin, "Show", "(%s) AND NOT %s" % (condition, REMOVING))]
        return controls, conditions

    def page(name, attributes, heading, lines, buttons, removal=None):
        controls, conditions = texts("", heading, lines, VISIBLE_ENABLED)
        if removal is not None:
            # A removal hides the install's words and shows its own in their place.
            twins, _ = texts("Removing", *removal, HIDDEN_ENABLED)
            conditions += [(control[0], "Hide", REMOVING) for control in controls] + \
                          [(control[0], "Show", REMOVING) for control in twins]
            controls += twins
        events = []
        x = 370 - 16 - 66 * len(buttons) - 8 * (len(buttons) - 1)
        for control, text, argument in buttons:
            controls.append((control, "PushButton", x, 236, 66, 18, VISIBLE_ENABLED, text))
            events.append((control, "EndDialog", argument))
            x += 74
        return {"name": name, "attributes": attributes, "title": title, "controls": controls,
                "first": buttons[0][0] if buttons else "Heading", "default": buttons[0][0] if buttons else None,
                "cancel": buttons[-1][0] if buttons else None, "events": events, "conditions": conditions}

    welcome = page("MirelWelcome", MODAL, "[ProductName]をインストールします",
                   ["[ProductName]は、エクスプローラーで右クリックしたフォルダーを、お気に入りに登録できるようにします。",
                    usage, favourites, "「インストール」をクリックすると、インストールを開始します。"],
                   [("Install", "インストール", "Return"), ("Cancel", "キャンセル", "Exit")])
    progress = page("MirelProgress", MODELESS, "インストールしています", [], [],
                    removal=("アンインストールしています", []))
    progress["controls"] += [("Action", "Text", 20, 64, 330, 16, VISIBLE_ENABLED, ""),
                             ("Bar", "ProgressBar", 20, 88, 330, 14, PROGRESS_BAR, "")]
    progress["mappings"] = [("Action", "ActionText", "Text"), ("Bar", "SetProgress", "Progress")]
    done = page("MirelDone", MODAL, "インストールが完了しました", [usage, favourites], [("Finish", FINISH_BUTTON, "Return")],
                removal=("アンインストールが完了しました",
                         ["[ProductName]を削除しました。お気に入りのショートカットは残っています。"]))
    failed = page("MirelFailed", MODAL, "インストールできませんでした", [take_a_log], [("Finish", CLOSE_BUTTON, "Exit")],
                  removal=("アンインストールできませんでした",
                           [take_a_log.replace("msiexec /i", "msiexec /x").replace("何も変更していません", "何も削除していません")]))
    cancelled = page("MirelCancelled", MODAL, "インストールを中止しました", ["何も変更していません。"],
                     [("Finish", CLOSE_BUTTON, "Exit")], removal=("アンインストールを中止しました", ["何も削除していません。"]))
    return [welcome, progress, done, failed, cancelled]


# Where each dialog comes in the user interface's sequence: the welcome before the work (only
# for a first install), the progress during it, and one of the three ends.
UI_SEQUENCE = [("MirelWelcome", "NOT Installed", 1230), ("MirelProgress", "", 1280), ("MirelDone", "", -1),
               ("MirelCancelled", "", -2), ("MirelFailed", "", -3)]


def idt_table(header, types, key, rows):
    """A table as an .idt file's bytes, for msibuild to import: its columns, their types, its key
    line and its rows. msibuild reads UTF-8 and stores the package's code page."""
    lines = ["\t".join(header), "\t".join(types), key] + ["\t".join(str(cell) for cell in row) for row in rows]
    return ("\r\n".join(lines) + "\r\n").encode("utf-8")


def ui_tables(facts, platform="x86", first_menu=False):
    """The user interface's tables as .idt files: {file name: bytes}."""
    dialogs = ui_dialogs(facts, platform, first_menu)
    dialog_rows, control_rows, event_rows, mapping_rows, condition_rows = [], [], [], [], []
    for dialog in dialogs:
        dialog_rows.append((dialog["name"], 50, 50, 370, 270, dialog["attributes"], dialog["title"], dialog["first"],
                            dialog["default"] or "", dialog["cancel"] or ""))
        # The tab key goes round the buttons.
        buttons = [control[0] for control in dialog["controls"] if control[1] == "PushButton"]
        for name, kind, x, y, width, height, attributes, text in dialog["controls"]:
            following = buttons[(buttons.index(name) + 1) % len(buttons)] if name in buttons and len(buttons) > 1 else ""
            control_rows.append((dialog["name"], name, kind, x, y, width, height, attributes, "", text, following, ""))
        for order, (control, event, argument) in enumerate(dialog["events"], start=1):
            event_rows.append((dialog["name"], control, event, argument, "1", order))
        for control, event, attribute in dialog.get("mappings", []):
            mapping_rows.append((dialog["name"], control, event, attribute))
        for control, action, condition in dialog["conditions"]:
            condition_rows.append((dialog["name"], control, action, condition))
    return {
        "TextStyle.idt": idt_table(("TextStyle", "FaceName", "Size", "Color", "StyleBits"), ("s72", "s32", "i2", "I4", "I2"),
                               "TextStyle\tTextStyle", [(name, face, size, "", bits) for name, face, size, bits in TEXT_STYLES]),
        "Dialog.idt": idt_table(("Dialog", "HCentering", "VCentering", "Width", "Height", "Attributes", "Title", "Control_First",
                             "Control_Default", "Control_Cancel"),
                            ("s72", "i2", "i2", "i2", "i2", "I4", "L128", "s50", "S50", "S50"), "Dialog\tDialog", dialog_rows),
        "Control.idt": idt_table(("Dialog_", "Control", "Type", "X", "Y", "Width", "Height", "Attributes", "Property", "Text",
                              "Control_Next", "Help"),
                             ("s72", "s50", "s20", "i2", "i2", "i2", "i2", "I4", "S72", "L0", "S50", "L50"),
                             "Control\tDialog_\tControl", control_rows),
        "ControlEvent.idt": idt_table(("Dialog_", "Control_", "Event", "Argument", "Condition", "Ordering"),
                                  ("s72", "s50", "s50", "s255", "S255", "I2"),
                                  "ControlEvent\tDialog_\tControl_\tEvent\tArgument\tCondition", event_rows),
        "EventMapping.idt": idt_table(("Dialog_", "Control_", "Event", "Attribute"), ("s72", "s50", "s50", "s50"),
                                  "EventMapping\tDialog_\tControl_\tEvent", mapping_rows),
        "ControlCondition.idt": idt_table(("Dialog_", "Control_", "Action", "Condition"), ("s72", "s50", "s50", "s255"),
                                      "ControlCondition\tDialog_\tControl_\tAction\tCondition", condition_rows),
    }


# What wixl cannot write, each written into its package afterwards by a patch of its own, in
# this order: wixl holds texts in one code page of its own choosing and knows neither a table's
# code page nor several of the tables' columns, so msibuild (which can) imports tables and runs
# SQL on the package. Each patch takes the package and what the build knows.

def code_page_932(package, **_):
    """The package's code page, 932, in which Windows Installer reads every text."""
    with tempfile.TemporaryDirectory() as scratch:
        code_page = Path(scratch) / "_ForceCodepage.idt"
        code_page.write_bytes(b"\r\n\r\n%d\t_ForceCodepage\r\n" % CODE_PAGE)
        msibuild(package, "-i", str(code_page))


def the_navigation_panes_condition(package, **_):
    """The navigation pane's feature at level 0 (not installed) when NAVIGATIONPANE=0, a Condition
    row that wixl has no element for."""
    with tempfile.TemporaryDirectory() as scratch:
        condition = Path(scratch) / "Condition.idt"
        condition.write_bytes(idt_table(("Feature_", "Level", "Condition"), ("s38", "i2", "S255"), "Condition\tFeature_\tLevel",
                                        [("NavigationPane", 0, 'NAVIGATIONPANE = "0"')]))
        msibuild(package, "-i", str(condition))


def real_texts_for_their_stand_ins(package, texts, **_):
    """Each Japanese text where wixl wrote its ASCII stand-in (STAND_INS), wherever one stands."""
    for name, stand_in in STAND_INS.items():
        for table, column in (("Property", "Value"), ("Registry", "Value"), ("LaunchCondition", "Description"),
                              ("Feature", "Title")):
            msibuild(package, "-q", "UPDATE `%s` SET `%s` = %s WHERE `%s` = %s"
                     % (table, column, sql_text(texts[name]), column, sql_text(stand_in)))


def the_shells_library_as_an_expandable_string(package, **_):
    """The shell's own library as REG_EXPAND_SZ (#%), which wixl cannot write."""
    msibuild(package, "-q", "UPDATE `Registry` SET `Value` = '#%%SystemRoot%\\system32\\shell32.dll' "
                            "WHERE `Value` = 'MIREL-SHELL32'")


def the_folder_only_on_vista_and_later(package, **_):
    """The navigation pane's folder on Windows Vista and later only, where the shell has the
    delegate folder: a component condition, which wixl does not write."""
    msibuild(package, "-q", "UPDATE `Component` SET `Condition` = 'VersionNT >= 600' "
                            "WHERE `Component` = 'NavigationPaneFolder'")


def an_upgrade_rule_that_takes_the_same_version(package, version, **_):
    """The same version replaces the other platform's package (the 32-bit one that went onto a
    64-bit Windows): the upgrade rule's highest version counts too (VersionMaxInclusive), which
    wixl's MajorUpgrade leaves out. Attributes is part of the table's key, so the rule is written
    anew."""
    msibuild(package, "-q", "DELETE FROM `Upgrade` WHERE `ActionProperty` = 'WIX_UPGRADE_DETECTED'")
    msibuild(package, "-q", "INSERT INTO `Upgrade` (`UpgradeCode`, `VersionMax`, `Attributes`, `ActionProperty`) "
                            "VALUES ('%s', '%s', 513, 'WIX_UPGRADE_DETECTED')" % (product.UPGRADE_CODE, version))


def public_properties_for_the_installing_service(package, first_menu, **_):
    """NAVIGATIONPANE (and FIRSTMENU) pass from the command line to the installing service, as
    SecureCustomProperties, which wixl fills with its own alone."""
    secure = "WIX_DOWNGRADE_DETECTED;WIX_UPGRADE_DETECTED;NAVIGATIONPANE" + (";FIRSTMENU" if first_menu else "")
    msibuild(package, "-q", "UPDATE `Property` SET `Value` = '%s' WHERE `Property` = 'SecureCustomProperties'" % secure)


# Where the Windows that runs the package lists the installed programs, in its own words, for the
# refusals' texts: set first in both sequences, before the launch conditions and the upgrade rules.
APPS_LIST_PROPERTY = "MirelAppsList"


def apps_list_actions():
    """(action, type, source, target, condition, sequence) of the two actions that set it: Windows
    Vista and later, and Windows 2000 and XP (VersionNT 500 to 502), which have neither Settings nor
    "Programs and Features"."""
    return [("SetMirelAppsList", ACTION_SETS_A_PROPERTY, APPS_LIST_PROPERTY, product.APPS_LIST, "VersionNT >= 600", 10),
            ("SetMirelAppsListBeforeVista", ACTION_SETS_A_PROPERTY, APPS_LIST_PROPERTY, product.APPS_LIST_BEFORE_VISTA,
             "VersionNT < 600", 11)]


def taking_back_actions(first_menu):
    """(action, type, source, target, condition, sequence) of the actions that take back, before
    the files are installed, the removals that an uninstall left for the next restart under the
    names this package installs (MirelSetup.dll, deferred, as the system, which may write the
    list): what it installs now survives that restart. Not in a removal."""
    names = product.taken_back_names("[WindowsFolder]", MENU_FOLDER, MENU_FOLDER, first_menu)
    condition = 'NOT REMOVE~="ALL"'
    return [("SetMirelTakeBackRemovals", ACTION_SETS_A_PROPERTY, "MirelTakeBackRemovals", names, condition, 1570),
            ("MirelTakeBackRemovals", ACTION_IN_A_DLL | DEFERRED | AS_THE_SYSTEM | CONTINUES_ON_FAILURE, "MirelSetup",
             "TakeBackRemovalsAction", condition, 1580)]


def the_custom_actions(package, facts, first_menu, **_):
    """The custom actions, in the execute sequence: the taking back of pending removals, and the
    x64 package's first menu with its feature's condition and its handler's for each machine. The
    CustomAction table is imported whole (it is empty), since msibuild's SQL takes no quote inside
    a text."""
    actions = apps_list_actions() + taking_back_actions(first_menu)
    if first_menu:
        msibuild(package, "-q", "INSERT INTO `Condition` (`Feature_`, `Level`, `Condition`) VALUES ('FirstMenu', 0, %s)"
                 % sql_text(FIRST_MENU_CONDITION))
        for component, condition in HANDLER_CONDITIONS.items():
            msibuild(package, "-q", "UPDATE `Component` SET `Condition` = %s WHERE `Component` = %s"
                     % (sql_text(condition), sql_text(component)))
        actions += first_menu_actions(facts, build_msix.family_of(first_menu), build_msix.full_name_of(first_menu))
    with tempfile.TemporaryDirectory() as scratch:
        table = Path(scratch) / "CustomAction.idt"
        table.write_bytes(idt_table(("Action", "Type", "Source", "Target", "ExtendedType"), ("s72", "i2", "S72", "S255", "I4"),
                                    "CustomAction\tAction",
                                    [(action, kind, source, target, "") for action, kind, source, target, _, _ in actions]))
        msibuild(package, "-i", str(table))
    for action, _, _, _, condition, sequence in actions:
        msibuild(package, "-q", "INSERT INTO `InstallExecuteSequence` (`Action`, `Condition`, `Sequence`) VALUES (%s, %s, %d)"
                 % (sql_text(action), sql_text(condition), sequence))
    # A refusal in the user interface's sequence reads it there.
    for action, _, _, _, condition, sequence in apps_list_actions():
        msibuild(package, "-q", "INSERT INTO `InstallUISequence` (`Action`, `Condition`, `Sequence`) VALUES (%s, %s, %d)"
                 % (sql_text(action), sql_text(condition), sequence))


def the_dialogs_of_a_double_click(package, facts, platform, first_menu, **_):
    """The dialogs (ui_tables), in the user interface's sequence alone, in the product's font:
    wixl writes no dialog."""
    with tempfile.TemporaryDirectory() as scratch:
        tables = []
        for name, content in ui_tables(facts, platform, bool(first_menu)).items():
            (Path(scratch) / name).write_bytes(content)
            tables.append(str(Path(scratch) / name))
        msibuild(package, "-i", *tables)
    for dialog, condition, sequence in UI_SEQUENCE:
        msibuild(package, "-q", "INSERT INTO `InstallUISequence` (`Action`, `Condition`, `Sequence`) VALUES (%s, %s, %d)"
                 % (sql_text(dialog), sql_text(condition), sequence))
    msibuild(package, "-q", "INSERT INTO `Property` (`Property`, `Value`) VALUES ('DefaultUIFont', 'MirelText')")


def versioned_files(package, facts, **_):
    """Each file's version and language, as its version record says, so that Windows Installer
    compares versions: wixl leaves them empty."""
    for name in FILES:
        msibuild(package, "-q", "UPDATE `File` SET `Version` = '%s', `Language` = '%d' WHERE `File` = '%s'"
                 % (facts["dotted_version"], LANGUAGE, name))


WHAT_WIXL_CANNOT_WRITE = (
    code_page_932,
    the_navigation_panes_condition,
    real_texts_for_their_stand_ins,
    the_shells_library_as_an_expandable_string,
    the_folder_only_on_vista_and_later,
    an_upgrade_rule_that_takes_the_same_version,
    public_properties_for_the_installing_service,
    the_custom_actions,
    the_dialogs_of_a_double_click,
    versioned_files,
)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--version", help="the package's version, in place of the one in res/version.h")
    parser.add_argument("--platform", choices=product.PLATFORMS, default="x86")
    parser.add_argument("--output")
    parser.add_argument("--first-menu", metavar="PACKAGE",
                        help="x64 only: carry Windows 11's first menu, from this signed sparse package")
    parser.add_argument("--homepage", help="the product's home page, where its contact is: the installed-programs "
                                           "list's links (ARPURLINFOABOUT, ARPHELPLINK)")
    options = parser.parse_args()
    platform = options.platform
    if options.first_menu and platform != "x64":
        sys.exit("build_msi: Windows 11's first menu is the x64 package's alone")

    facts = product.facts()
    texts = {
        "ProductName": facts["MIREL_PRODUCT_NAME"],
        "Manufacturer": facts["MIREL_COMPANY_NAME"],
        "Caption": facts["verb_caption"],
        "DowngradeMessage": product.DOWNGRADE_MESSAGE % {"product": "[ProductName]", "apps": "[" + APPS_LIST_PROPERTY + "]"},
        "SetupInstalledMessage": "[ProductName]はセットアップ (mirel-setup.exe) でインストールされています。[" +
                                 APPS_LIST_PROPERTY + "] から、または [WindowsFolder]" + facts["uninstaller"] + " で削除してから、"
                                 "もう一度実行してください。",
        "FolderName": facts["folder_name"],
        "FeatureTitle": "ナビゲーション ウィンドウに表示",
        "WrongPlatformMessage": "このパッケージ (mirel.msi) は 32 ビット版の Windows 用です。"
                                "64 ビット版の Windows では %s を使ってください。" % product.PACKAGE_NAMES["x64"],
        "FirstMenuTitle": product.NEW_MENU + "に表示",
    }
    try:
        version = options.version or product.msi_version()
    except ValueError as error:
        sys.exit("build_msi: %s" % error)
    output = Path(options.output or ROOT / "dist" / product.PACKAGE_NAMES[platform])
    # wixl takes the files' paths relative to the folder it runs in.
    variables = dict(STAND_INS, ProductVersion=version, ProductCode=product.product_code(version, platform),
                     UpgradeCode=product.UPGRADE_CODE, VerbKey=facts["verb_key"], SetupUninstallKey=facts["setup_uninstall_key"], Dist="dist", Resources="res",
                     FolderClsid=facts["folder_clsid"], Platform=platform, Win64="yes" if platform == "x64" else "no",
                     FirstMenu="yes" if options.first_menu else "no", MenuFolderName=facts["menu_folder_name"],
                     MenuDll=facts["menu_dll"], MenuDllArm64=facts["menu_dll_arm64"], MenuAssets="build/menu-assets", MenuAction=MENU_ACTION, SetupPlugin=SETUP_PLUGIN,
                     MenuRegistrar=facts["menu_registrar"], MenuRegistrarExe=MENU_REGISTRAR,
                     MenuStoreLogo=facts["menu_store_logo"], MenuLogo150=facts["menu_logo_150"],
                     MenuLogo44=facts["menu_logo_44"], MenuPackageFile=facts["menu_package_file"],
                     MenuPackage=os.path.relpath(Path(options.first_menu).resolve(), ROOT) if options.first_menu else "",
                     **component_codes(platform),
                     # A DWORD as the package's Registry table writes it: a signed 32-bit number.
                     **{name: str(value - (1 << 32) if value >= 1 << 31 else value)
                        for name, value in product.folder_values().items()})
    command = ["wixl", "--arch", platform, "-o", str(output.resolve())]
    for name, value in variables.items():
        command += ["-D", "%s=%s" % (name, value)]
    subprocess.run(command + ["installer/mirel.wxs"], check=True, cwd=ROOT)

    for patch in WHAT_WIXL_CANNOT_WRITE:
        patch(output, texts=texts, facts=facts, version=version, first_menu=options.first_menu, platform=platform)
    template = "%s;%d" % ("Intel" if platform == "x86" else "x64", LANGUAGE)
    write_summary(output, texts, package_code_for(version, platform, options.first_menu), source_date(), template)

    if options.homepage:
        for name in ("ARPURLINFOABOUT", "ARPHELPLINK"):
            msibuild(output, "-q", "INSERT INTO `Property` (`Property`, `Value`) VALUES (%s, %s)"
                     % (sql_text(name), sql_text(options.homepage)))
    properties = subprocess.run(["msiinfo", "export", str(output), "Property"], capture_output=True, text=True,
                                check=True).stdout
    if "ProductName\t" + texts["ProductName"] not in properties.splitlines() or "MIREL-" in properties:
        sys.exit("build_msi: the package's texts were not all written")
    print("Built %s (version %s)" % (output, version))


if __name__ == "__main__":
    main()
