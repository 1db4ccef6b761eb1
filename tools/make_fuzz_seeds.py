#!/usr/bin/env python3
"""Writes the fuzz targets' seed corpora (tests/fuzz/corpus/), in the targets' input layouts."""
import struct
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1] / "tests" / "fuzz" / "corpus"

YES, NO = 6, 7
ECHO = 1 << 5  # the probe answers the argument's last component
WINDOWS_9X, OLD_LIBRARY, GONE_AFTER_QUESTION, FILE_AFTER_QUESTION = 1, 2, 4, 8

ARGUMENTS = {
    "folder": "C:\\My Documents\\写真 2026",
    "long": "C:\\" + "長い名前" * 70,
    "double-byte-5c": "C:\\ソフト\\表計算",
    "empty": "",
    "lone-quote": '"',
    "quoted": '"C:\\a b"',
    "trailing-spaces": "C:\\folder   ",
    "trailing-dots": "C:\\folder...",
    "device-con": "CON",
    "device-in-path": "C:\\x\\NUL",
    "device-com": "COM1",
    "unc": "\\\\server\\share\\資料",
    "unc-device": "\\\\.\\C:\\",
    "wildcard": "C:\\写*",
    "question-mark": "C:\\写?",
    "hangul": "C:\\한국어",
    "accent": "C:\\Café",
    "wave-dash": "C:\\〜メモ",
    "emoji": "C:\\📷 写真",
    "cent-sign": "C:\\¢",
    "dot-dot": "C:\\foo\\..",
    "slashes": "C:/foo/bar",
    "dos-wildcards": "C:\\wo>k<\"",
    "device-with-extension": "C:\\x\\nul.txt",
    "device-superscript": "C:\\x\\COM\u00b9",
}


def main_input(flags, answer, argument, probe="", count=0, flags2=0, flags3=0):
    probe_units = probe.encode("utf-16-le")
    return (struct.pack("<BIBB", flags, count, answer, len(probe_units) // 2) + probe_units
            + bytes([flags2, flags3]) + argument.encode("utf-16-le"))


def write(target, name, data):
    folder = ROOT / target
    folder.mkdir(parents=True, exist_ok=True)
    (folder / name).write_bytes(data)


def main():
    for name, argument in ARGUMENTS.items():
        write("main", name + "-yes", main_input(ECHO, YES, argument))
        write("main", name + "-no", main_input(ECHO, NO, argument))
        write("main", name + "-9x-yes", main_input(ECHO, YES, argument, flags3=WINDOWS_9X))
        write("main", name + "-old-library-yes", main_input(ECHO, YES, argument, flags3=OLD_LIBRARY))
    write("main", "probe-dot", main_input(0, YES, "C:\\foo\\.", probe="."))
    write("main", "probe-with-separator", main_input(0, YES, "C:\\foo", probe="a\\b"))
    write("main", "refused-verb-key", main_input(1 << 0, YES, ARGUMENTS["folder"]))
    write("main", "failed-command-write", main_input(1 << 3 | ECHO, YES, ARGUMENTS["folder"]))
    write("main", "directory-too-long", main_input(1 << 4 | ECHO, YES, ARGUMENTS["folder"], count=300))
    write("main", "directory-count-zero", main_input(1 << 4 | ECHO, YES, ARGUMENTS["folder"], count=0))
    write("main", "link-fails", main_input(1 << 6 | ECHO, YES, ARGUMENTS["folder"]))
    write("main", "double-byte-windows", main_input(1 << 7 | ECHO, YES, ARGUMENTS["double-byte-5c"]))
    write("main", "utf8-code-page", main_input(ECHO, YES, ARGUMENTS["folder"], flags2=1))
    write("main", "conversions-fail", main_input(ECHO, YES, ARGUMENTS["folder"], flags2=2))
    write("main", "refused-but-in-place", main_input(1 << 0 | 1 << 2 | ECHO, YES, ARGUMENTS["folder"], flags2=4 | 8))
    write("main", "refused-write-read-refused", main_input(1 << 3 | ECHO, YES, ARGUMENTS["folder"], flags2=8 | 16))
    write("main", "link-fails-with-reason", main_input(1 << 6 | ECHO, YES, ARGUMENTS["folder"], flags2=5 << 5))
    write("main", "directory-count-wraps", main_input(1 << 4 | ECHO, YES, ARGUMENTS["folder"], count=65546))
    write("main", "gone-after-question", main_input(ECHO, YES, ARGUMENTS["folder"], flags3=GONE_AFTER_QUESTION))
    write("main", "file-after-question", main_input(ECHO, YES, ARGUMENTS["folder"], flags3=FILE_AFTER_QUESTION))
    # Kept crash inputs, in this layout: a probe answer the code page cannot hold, and ¢, which
    # the code page only approximates, each on Windows 95 where both pass through the code page.
    regressions = ROOT.parent / "regressions" / "main"
    regressions.mkdir(parents=True, exist_ok=True)
    (regressions / "probe-name-outside-code-page").write_bytes(
        main_input(0, YES, "C:\\foo", probe="\ud55c", flags3=WINDOWS_9X))
    (regressions / "best-fit-cent-sign").write_bytes(main_input(ECHO, YES, "C:\\\u00a2", flags3=WINDOWS_9X))

    folders = ["../../Favorites", "..\\..\\Favorites", "../../Favorites/仕事", "../../..", "C:\\Links",
               "\\\\server\\share", "", "..", "./././..//..\\Favorites\\.", "../../Favorites/a:b"]
    for index, folder in enumerate(folders):
        write("link_place", "folder-%d" % index, bytes([index]) + folder.encode("utf-16-le"))
    for index, name in enumerate(["Docs", "Docs (2).lnk", "ソフト", ".", "..", "a\\b", "CON", "x" * 300, "Docs (99999).lnk",
                                  "nul.txt", "LPT\u00b3", "a<b"]):
        write("link_place", "name-%d" % index, bytes([index * 7]) + name.encode("utf-16-le"))


if __name__ == "__main__":
    main()
