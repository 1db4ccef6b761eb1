"""A program of the installing account that swaps whatever appears in a folder it may write (its
own temporary folder): each file, once written or moved in, is replaced at once by other bytes, a
DLL by one that marks C:\\ when it is loaded. It watches with Linux's inotify, so it acts within
a moment of the file's closing, faster than any Windows program polling could."""
import ctypes
import ctypes.util
import os
import struct
import threading
from pathlib import Path

IN_CLOSE_WRITE, IN_MOVED_TO, IN_CREATE, IN_ISDIR = 0x8, 0x80, 0x100, 0x40000000
IN_NONBLOCK = 0o4000
WATCHED = IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE

libc = ctypes.CDLL(ctypes.util.find_library("c"), use_errno=True)


class Swapper:
    """Swaps every file that appears under folder (its subfolders too) for planted's bytes, until
    stopped; swapped lists what it swapped (paths relative to folder)."""

    def __init__(self, folder, planted):
        self.folder = Path(folder)
        self.planted = Path(planted).read_bytes()
        self.swapped = []
        self.fd = libc.inotify_init1(IN_NONBLOCK)
        if self.fd < 0:
            raise OSError(ctypes.get_errno(), "inotify_init1")
        self.watches = {}
        self.stopping = threading.Event()
        self.watch(self.folder)
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def watch(self, folder):
        descriptor = libc.inotify_add_watch(self.fd, os.fsencode(folder), WATCHED)
        if descriptor >= 0:
            self.watches[descriptor] = Path(folder)
        # What was made before the watch: swapped now.
        for entry in Path(folder).iterdir():
            if entry.is_dir():
                self.watch(entry)
            else:
                self.swap(entry)

    def swap(self, path):
        try:
            if path.read_bytes() == self.planted:
                return
            replacement = path.with_name(path.name + ".swapping")
            replacement.write_bytes(self.planted)
            os.replace(replacement, path)
            self.swapped.append(str(path.relative_to(self.folder)))
        except OSError:
            pass  # gone already, or held: the next event tries again

    def run(self):
        while not self.stopping.is_set():
            try:
                data = os.read(self.fd, 65536)
            except BlockingIOError:
                self.stopping.wait(0.001)
                continue
            at = 0
            while at < len(data):
                descriptor, mask, _, length = struct.unpack_from("iIII", data, at)
                name = data[at + 16:at + 16 + length].rstrip(b"\0")
                at += 16 + length
                folder = self.watches.get(descriptor)
                if folder is None or not name or name.endswith(b".swapping"):
                    continue
                path = folder / os.fsdecode(name)
                if mask & IN_ISDIR:
                    if mask & IN_CREATE:
                        self.watch(path)
                elif mask & (IN_CLOSE_WRITE | IN_MOVED_TO):
                    self.swap(path)

    def stop(self):
        self.stopping.set()
        self.thread.join()
        os.close(self.fd)
