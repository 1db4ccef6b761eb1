"""The first menu's handler as Explorer meets it, one table of cases for every architecture it is
built for: x64 under Wine (test_handler_cases.py) and ARM64 under Debian's arm64 Wine through
qemu-user (tests/arm64). Each architecture's runner gives `run(how, action, *paths)`, the lines
that menutest.exe printed, and `recorded(count)`, the command lines its stand-in for mirel.exe
wrote, once the programs the handler started have ended (or count of them have written).

The handler is loaded as the COM surrogate loads it (its path, then DllGetClassObject) and
through the InprocServer32 entry that the runner wrote (CoCreateInstance)."""
import product

ECS_ENABLED, ECS_HIDDEN = 0, 2
S_OK, S_FALSE, E_NOTIMPL = "0x00000000", "0x00000001", "0x80004001"
CLSID = product.defines()["MIREL_MENU_CLSID"]
TITLE = product.defines()["MIREL_MENU_TITLE"]

FOLDER = "C:\\選ぶ\\写真 2026"
JAPANESE_NAME = "C:\\選ぶ\\日本語の名前"
EMOJI_NAME = "C:\\選ぶ\\絵文字 \U0001F4F7"
OTHER_FOLDER = "C:\\選ぶ\\三つ目"
FILE = "C:\\選ぶ\\メモ.txt"
ARCHIVED_FOLDER = "C:\\選ぶ\\保管した写真"
LONG_FOLDER = "C:\\長い\\" + "\\".join(["f" * 60] * 4) + "\\Docs"  # 254 characters
# The longest path the link library links (259 UTF-16 units), and one unit more.
LONGEST_LINKED = LONG_FOLDER + "\\" + "g" * 4
TOO_LONG_TO_LINK = LONG_FOLDER + "\\" + "h" * 5
# What the runner makes on the machine's C: drive: folders, and a file.
FOLDERS = [FOLDER, ARCHIVED_FOLDER, JAPANESE_NAME, EMOJI_NAME, OTHER_FOLDER, LONG_FOLDER, LONGEST_LINKED, TOO_LONG_TO_LINK]
FILES = [FILE]

# An item whose ID records these attributes (menutest's PATH*HEX), not the disk's: a folder and a
# file differ in the directory bit alone, not in the archive bit that Wine's items record for a
# file and never for a folder.
def with_recorded_attributes(path, attributes):
    return "%s*%x" % (path, attributes)


FILE_ATTRIBUTE_DIRECTORY, FILE_ATTRIBUTE_ARCHIVE, FILE_ATTRIBUTE_NORMAL = 0x10, 0x20, 0x80

# Each selection and whether the command shows for it, asked quickly and slowly alike.
SELECTIONS = {
    "a folder": ([FOLDER], ECS_ENABLED),
    "a Japanese name": ([JAPANESE_NAME], ECS_ENABLED),
    "an emoji name": ([EMOJI_NAME], ECS_ENABLED),
    "a long path": ([LONG_FOLDER], ECS_ENABLED),
    "259 units": ([LONGEST_LINKED], ECS_ENABLED),
    "260 units, which no link can take": ([TOO_LONG_TO_LINK], ECS_HIDDEN),
    "one of three too long": ([OTHER_FOLDER, TOO_LONG_TO_LINK, FOLDER], ECS_HIDDEN),
    "three folders": ([FOLDER, JAPANESE_NAME, OTHER_FOLDER], ECS_ENABLED),
    "fifteen folders": ([OTHER_FOLDER] * 15, ECS_ENABLED),
    "too many items": ([OTHER_FOLDER] * 16, ECS_HIDDEN),
    "a file": ([FILE], ECS_HIDDEN),
    "a folder and a file": ([OTHER_FOLDER, FILE], ECS_HIDDEN),
    "a folder with the archive bit": (
        [with_recorded_attributes(ARCHIVED_FOLDER, FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_ARCHIVE)], ECS_ENABLED),
    "a file without the archive bit": ([with_recorded_attributes(FILE, FILE_ATTRIBUTE_NORMAL)], ECS_HIDDEN),
    "a device name": (["C:\\選ぶ\\CON"], ECS_HIDDEN),
    "an empty array": ([], ECS_HIDDEN),
    "no array": (["null"], ECS_HIDDEN),
}
HOWS = ("path", "com")


def lines_of(lines, key):
    return [line[key] for line in lines if key in line]


def check_every_method(run, how, selection):
    """Every IExplorerCommand method but Invoke, for one selection, and DllCanUnloadNow before
    the command is made (as loaded by path), while it is held and after it is released."""
    paths, state = SELECTIONS[selection]
    lines = run(how, "methods", *paths)

    assert lines_of(lines, "created") == [S_OK], lines
    if how == "path":
        assert lines_of(lines, "unload_before") == [S_OK]
    assert lines_of(lines, "unload_while_held") == [S_FALSE]
    assert lines_of(lines, "unload_after") == [S_OK]
    answer = next(line for line in lines if "title" in line)
    assert (answer["title_result"], answer["title"]) == (S_OK, TITLE)
    assert (answer["icon_result"], answer["icon"]) == (S_OK, "C:\\windows\\mirel.exe,0")
    assert answer["tip_result"] == E_NOTIMPL and answer["subcommands_result"] == E_NOTIMPL
    assert (answer["canonical_result"], answer["canonical"]) == (S_OK, CLSID)
    assert (answer["flags_result"], answer["flags"]) == (S_OK, 0)
    assert (answer["quick_result"], answer["quick"]) == (S_OK, state), (selection, answer)
    assert (answer["slow_result"], answer["slow"]) == (S_OK, state), (selection, answer)


def recorded_lines(folder):
    """What the stand-ins for mirel.exe wrote, one file each, in folder (a Path): their lines."""
    return [line for file in sorted(folder.glob("*.txt")) for line in file.read_text(encoding="utf-8").splitlines()] \
        if folder.exists() else []


def make_the_selections(drive_c):
    """The folders and the file of the table, on the prefix's C: drive (drive_c, a Path)."""
    for path in FOLDERS:
        drive_c.joinpath(*path[3:].split("\\")).mkdir(parents=True, exist_ok=True)
    for path in FILES:
        drive_c.joinpath(*path[3:].split("\\")).write_bytes(b"memo")


def check_invoke_starts_the_program(run, recorded, how):
    """Invoke for three folders: <Windows directory>\\mirel.exe <folder>, exactly, once for each."""
    folders = SELECTIONS["three folders"][0]
    lines = run(how, "invoke", *folders)

    assert lines_of(lines, "invoked") == [S_OK], lines
    assert lines_of(lines, "unload_after") == [S_OK]
    assert sorted(recorded(len(folders))) == sorted("C:\\windows\\mirel.exe " + folder for folder in folders)


def lengthened(path, units):
    """What menutest's long-after craft answers for path: the path, then "\\xxx..." to units."""
    return (path + "\\" + "x" * units)[:units] if units > len(path) else path


E_INVALIDARG = "0x80070057"
# Selections that answer differently when asked again, as a namespace extension or another program
# that hands Explorer its items may: menutest's crafts (ACTION+CRAFT). Each: the craft, the real
# selection, the folders the program must be started for (exactly those texts, each once) and
# Invoke's result, and GetState's answer when asked slowly (after the quick answer: a growing count
# is 40 by then). Invoke starts what it checked and
# nothing else; a host that crashes prints no "invoked" line.
CRAFTED = {
    "a name short when checked, 259 units when used": ("long-after-1-259", [FOLDER], [FOLDER], S_OK, ECS_ENABLED),
    "a name short when checked, 260 units when used": ("long-after-1-260", [FOLDER], [FOLDER], S_OK, ECS_ENABLED),
    "a name short when checked, 1100 units when used": ("long-after-1-1100", [FOLDER], [FOLDER], S_OK, ECS_ENABLED),
    "names short twice, then 600 units": ("long-after-2-600", [FOLDER, OTHER_FOLDER], [FOLDER, OTHER_FOLDER], S_OK,
                                          ECS_ENABLED),
    "a name of 259 units each time": ("long-after-0-259", [FOLDER], [lengthened(FOLDER, 259)], S_OK, ECS_ENABLED),
    "a name of 260 units each time": ("long-after-0-260", [FOLDER], [], E_INVALIDARG, ECS_HIDDEN),
    "a name of 1100 units each time": ("long-after-0-1100", [FOLDER], [], E_INVALIDARG, ECS_HIDDEN),
    "a count of 1 when checked, then 40": ("growing", [FOLDER], [FOLDER], S_OK, ECS_HIDDEN),
    "a count of 15 when checked, then 40": ("growing", [OTHER_FOLDER] * 15, [OTHER_FOLDER] * 15, S_OK, ECS_HIDDEN),
    "an item that is null": ("null-item", [FOLDER, OTHER_FOLDER], [], E_INVALIDARG, ECS_HIDDEN),
    "an item that cannot be had": ("failing-item", [FOLDER, OTHER_FOLDER], [], E_INVALIDARG, ECS_HIDDEN),
    "a name that is null": ("null-name", [FOLDER], [], E_INVALIDARG, ECS_HIDDEN),
}


def check_a_crafted_selection(run, recorded, how, case):
    """Invoke on a selection that answers differently when asked again: the host lives, and the
    program is started only for what was checked, with exactly that text; GetState answers too."""
    craft, paths, started, result, slow = CRAFTED[case]
    lines = run(how, "invoke+" + craft, *paths)

    assert lines_of(lines, "invoked") == [result], (case, lines)
    assert lines_of(lines, "unload_after") == [S_OK], (case, lines)
    assert sorted(recorded(len(started))) == sorted("C:\\windows\\mirel.exe " + folder for folder in started), case

    lines = run(how, "methods+" + craft, *paths)
    answer = next(line for line in lines if "slow" in line)
    assert (answer["slow_result"], answer["slow"]) == (S_OK, slow), (case, answer)
    assert answer["quick_result"] == S_OK and lines_of(lines, "unload_after") == [S_OK], (case, lines)
