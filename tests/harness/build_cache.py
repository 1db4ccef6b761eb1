"""Builds that the tests make of the installers (another version, a signed build, a shorter wait),
each made once for the whole test run and shared by every worker: kept under build/test-builds/,
keyed by what the build is made from, so that a change to any of it makes a new one.

A key is a digest of texts and of files: a path that exists counts by its bytes (a folder's by
every file's name and bytes), not by its name, so that the same inputs in another scratch
folder give the same key.
"""
import hashlib
import os
from pathlib import Path

import wineenv

CACHE = wineenv.ROOT / "build" / "test-builds"
# What every build of the installers is made from, in each key: rather too much than too little,
# so that a change anywhere in it makes new builds.
SOURCES = tuple(wineenv.ROOT / part for part in ("installer", "res", "tools", "scripts", "dist", "build/menu-assets",
                                                 "build/product.nsh", "build/mirel-uninstall.exe", "build/MirelRegister.exe",
                                                 "build/MirelAction.dll"))


def _digest_path(digest, path):
    if path.is_dir():
        for inner in sorted(path.rglob("*")):
            if inner.is_file():
                digest.update(str(inner.relative_to(path)).encode("utf-8") + b"\0" + inner.read_bytes())
    else:
        digest.update(path.read_bytes())


def key(*parts):
    """The key of a build made from SOURCES and parts: texts, paths (counted by their bytes), or
    NAME=VALUE texts whose value is a path (counted as NAME and the path's bytes)."""
    digest = hashlib.sha256()
    for part in SOURCES + parts:
        name, value = ("", part)
        if isinstance(part, str) and "=" in part and os.path.isabs(part.split("=", 1)[1]):
            name, value = part.split("=", 1)
        path = Path(value) if isinstance(value, Path) or os.path.isabs(str(value)) else None
        digest.update(b"\1" + name.encode("utf-8") + b"\0")
        if path is not None and path.exists():
            _digest_path(digest, path)
        else:
            digest.update(str(value).encode("utf-8"))
    return digest.hexdigest()[:24]


def once(build_key, make):
    """The folder of one build: made by make(folder) the first time any worker asks for it."""
    return wineenv.made_once(CACHE / build_key, make)
