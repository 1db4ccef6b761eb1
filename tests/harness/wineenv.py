"""A throwaway Wine prefix, Japanese unless told otherwise, for running the built program for real.

Used by the end-to-end tests, the benchmark and the try-it script. The prefix is always one of
our own, under a folder we create; a user's ~/.wine is never touched.
"""
import contextlib
import fcntl
import json
import os
import pwd
import shutil
import subprocess
import tempfile
import threading
from pathlib import Path

LOCALE = "ja_JP.UTF-8"
CODE_PAGE = "cp932"

ROOT = Path(__file__).resolve().parents[2]
DIST = ROOT / "dist"                  # what the build ships
WINDOWS_BUILD = ROOT / "build" / "win"  # the tests' and the benchmark's own Windows programs
WINDOWS_BUILD_64 = ROOT / "build" / "win64"  # the tests' own 64-bit Windows programs
LOCALES = ROOT / "build" / "locales"  # locales this machine lacks, made for the tests
TEMPLATES = ROOT / "build" / "wine-templates"  # one new prefix of each kind, copied for each use

# How every Windows program here is started. Debian's Wine has no preloader, so a Wine process
# claims the addresses Windows keeps fixed (the shared user data at 0x7FFE0000 above all) only
# once it runs, after the kernel has placed its loader's heap; for a 64-bit process that heap may
# begin anywhere in the gigabyte after the loader (which sits at 0x7D000000), and about one start
# in 3,000 found the page taken: "failed to map the shared user data: c0000018", or, for a 64-bit
# program started from the 32-bit loader through start.exe, 「ShellExecuteEx が失敗: 内部エラーです。」.
# Without address randomization the heap begins right after the loader, far below that page; what
# a Wine process starts inherits the setting.
WINE = ["setarch", "--addr-no-randomize", "wine"]

# A prefix's architecture is always said: with wine64 installed, Wine makes 64-bit prefixes
# unless told otherwise.
WIN32 = "win32"
WIN64 = "win64"

# What the program that keeps a prefix's Wine server up says once it is.
KEEPER_READY = "mirel-server-up"


def made_once(folder, make):
    """folder, made by make(folder) the first time any worker asks for it, under a lock that the
    workers share (<folder>.lock); afterwards as it was made (<folder>.made says it is whole)."""
    folder.parent.mkdir(parents=True, exist_ok=True)
    with open(folder.parent / (folder.name + ".lock"), "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        made = folder.parent / (folder.name + ".made")
        if not made.exists():
            shutil.rmtree(folder, ignore_errors=True)
            folder.mkdir(parents=True)
            make(folder)
            made.touch()
    return folder


def utf16z(text):
    """A REG_SZ value's bytes as the registry keeps them: UTF-16LE with its NUL."""
    return text.encode("utf-16-le") + b"\0\0"


def locale_path(locale):
    """A LOCPATH under which glibc finds locale (LANGUAGE_TERRITORY.UTF-8), or None when the
    system has it already: made once with localedef into build/locales."""
    installed = subprocess.run(["locale", "-a"], capture_output=True, text=True).stdout.split()
    if locale.replace("UTF-8", "utf8") in installed or locale in installed:
        return None
    target = LOCALES / locale
    if not target.exists():
        LOCALES.mkdir(parents=True, exist_ok=True)
        name, _, charmap = locale.partition(".")
        # localedef warns about the odd definition of some locales yet writes them: judge by the result.
        subprocess.run(["localedef", "-i", name, "-f", charmap or "UTF-8", str(target)],
                       capture_output=True, check=False)
        if not (target / "LC_CTYPE").exists():
            raise RuntimeError("localedef could not make " + locale)
    return str(LOCALES)


def json_lines(output):
    """The JSON lines (one object a line) of a test program's output, in UTF-8."""
    return [json.loads(line) for line in output.decode("utf-8", "replace").splitlines() if line.startswith("{")]

class Display:
    """Xvfb on a free display number when there is no display to use."""

    def __init__(self):
        self.process = None
        self.name = None

    def start(self):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as reader:
            number = reader.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.name = ":" + number
        return self.name

    def stop(self):
        if self.process:
            self.process.terminate()
            self.process.wait(timeout=10)
            self.process = None


class Prefix:
    """A fresh Wine prefix; commands run in it with the Japanese locale and no add-on installers."""

    def __init__(self, root=None, display=None, locale=LOCALE, arch=WIN32):
        self.root = Path(root) if root else Path(tempfile.mkdtemp(prefix="mirel-wine-"))
        self.display = display
        self.locale = locale
        self.arch = arch
        self.keeper = None  # the program that keeps the Wine server up between runs (keep_server)
        self.env = dict(os.environ)
        self.env.update({
            "WINEPREFIX": str(self.root),
            "WINEARCH": arch,
            "WINEDLLOVERRIDES": "mscoree,mshtml=",
            "WINEDEBUG": "-all",
            "LC_ALL": locale,
            "LANG": locale,
        })
        path = locale_path(locale)
        if path:
            self.env["LOCPATH"] = path
        if display:
            self.env["DISPLAY"] = display

    @property
    def drive_c(self):
        return self.root / "drive_c"

    @property
    def windows(self):
        return self.drive_c / "windows"

    @property
    def user_profile(self):
        return self.drive_c / "users" / pwd.getpwuid(os.getuid()).pw_name

    @property
    def favorites(self):
        return self.user_profile / "Favorites"

    def create(self):
        """A new prefix of this kind (architecture and locale): a copy of one made once by
        wineboot, which takes far longer than the copy."""
        template = self.template()
        shutil.rmtree(self.root, ignore_errors=True)
        shutil.copytree(template, self.root, symlinks=True)

    def template(self):
        """The new prefix of this kind, made once for every worker."""
        def make(template):
            maker = Prefix(root=template, display=self.display, locale=self.locale, arch=self.arch)
            maker.run_wine(["wineboot", "-i"], check=True, timeout=600)
            maker.wait()

        return made_once(TEMPLATES / ("%s-%s" % (self.arch, self.locale)), make)

    def keep_server(self):
        """Keeps the prefix's Wine server up from now until wait(): a Windows command interpreter
        that reads its commands from a pipe, and so runs until the pipe closes. A run then meets
        the server and Wine's own services already up; starting them anew, and letting them end,
        costs some ten times the run."""
        if self.keeper is not None:
            return
        keeper = subprocess.Popen([*WINE, "cmd", "/q", "/k", "echo " + KEEPER_READY], env=self.env, cwd=self.drive_c,
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        for line in keeper.stdout:
            if KEEPER_READY.encode() in line:
                break
        else:
            raise RuntimeError("the Wine server of %s did not come up" % self.root)
        self.keeper = keeper

    def wait(self):
        """Lets the Wine server end, and waits for it and for everything it ran: what holds only
        while it runs (key security, a process still running) is gone, and what waits for its
        next start (the renames of PendingFileRenameOperations) happens at the next run."""
        self.let_keeper_go()
        subprocess.run(["wineserver", "-w"], env=self.env, check=False)

    def let_keeper_go(self, kill=False):
        """Ends the program that keeps the server up (closing its input, or with kill at once)."""
        if self.keeper is None:
            return
        keeper, self.keeper = self.keeper, None
        if kill:
            keeper.kill()
        keeper.stdin.close()
        keeper.wait(timeout=60)
        keeper.stdout.close()

    @contextlib.contextmanager
    def server_held(self):
        """One Wine server up for the whole block, which key security needs (the server keeps it
        in memory only), and ended after it, so that no lock outlives the block."""
        self.keep_server()
        try:
            yield
        finally:
            self.wait()

    def destroy(self):
        self.let_keeper_go(kill=True)
        subprocess.run(["wineserver", "-k"], env=self.env, check=False,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        shutil.rmtree(self.root, ignore_errors=True)

    def run_wine(self, args, check=False, timeout=120, cwd=None, env=None):
        """Runs a Windows program to its end, like subprocess.run with capture_output, on the
        prefix's Wine server, kept up (keep_server) until wait(). The output goes into files: what
        Wine starts on the way (its desktop, its services) inherits the standard error the debug
        messages go to, and outlives the run while the server is up, so a pipe would not end with
        the run."""
        if (self.root / "system.reg").exists():  # a prefix made, not one wineboot is making
            self.keep_server()
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            done = subprocess.run(WINE + list(args), env=env or self.env, stdin=subprocess.DEVNULL,
                                  stdout=out, stderr=err, timeout=timeout,
                                  cwd=cwd or (self.drive_c if self.drive_c.exists() else self.root))
            out.seek(0)
            err.seek(0)
            done.stdout, done.stderr = out.read(), err.read()
        if check:
            done.check_returncode()
        return done

    def windows_path(self, path):
        """C:\\... for a path inside drive_c."""
        relative = Path(path).relative_to(self.drive_c)
        return "C:\\" + "\\".join(relative.parts)

    def install(self, *files):
        """Copies the given files into the prefix's Windows directory."""
        for file in files:
            shutil.copy(file, self.windows / Path(file).name)


def pass_lines(stream, on_line):
    """Hands each line of stream to on_line until it ends, or is closed under the reader (what
    the program started may keep it open past the run)."""
    try:
        for raw in stream:
            on_line(raw.decode("utf-8", "replace"))
    except ValueError:  # closed with the process, while a line was awaited
        pass


class Holder(subprocess.Popen):
    """A program of the test tool's that holds a file until it is let go. Killing its loader would
    not do: the Windows process outlives it, and the file with it."""

    def release(self):
        """Lets go of the file at once (again: nothing), and waits for the holder to end."""
        if not self.stdin.closed:
            self.stdin.close()
        return self.wait(timeout=60)


class ToolFailed(RuntimeError):
    """The test tool ended without its answer."""


class Tool:
    """The test tool that plays Explorer's part (mireltest.exe), inside a prefix."""

    def __init__(self, prefix, exe, folder="mireltest"):
        self.prefix = prefix
        self.path = prefix.drive_c / folder / "mireltest.exe"
        self.path.parent.mkdir(parents=True, exist_ok=True)
        shutil.copy(exe, self.path)

    def call(self, *args, timeout=120, may_print_nothing=False):
        """The tool's answer lines. A call that printed nothing did not run to its end (Wine did not
        start it, or it crashed): that fails with the tool's exit code and its error output, so the
        failure says why rather than as an empty answer further on."""
        done = self.prefix.run_wine([str(self.prefix.windows_path(self.path))] + list(args), timeout=timeout)
        lines = json_lines(done.stdout)
        if not lines and not may_print_nothing:
            raise ToolFailed("mireltest %s printed nothing: exit code 0x%08X, error output: %s" % (
                " ".join(args), done.returncode & 0xFFFFFFFF, done.stderr.decode("utf-8", "replace")[-3000:] or "(none)"))
        return lines

    def verb(self, folder, *answers):
        return Run(self.call("verb", folder, *answers))

    def walk(self, command_line, directory, choose):
        """Runs a program with pages (a setup, an uninstaller, a package's dialogs) and walks them:
        once each window has settled, choose(page, pages_so_far) says what to press on it (a
        control id, "click:TEXT" for a button by its text, "close", or None to leave it). Gives
        back (pages, exit code); a page is {"title", "rect" (on the screen), "controls": [{"class",
        "id", "text", "rect" (in the window), "enabled", "ideal_width" for a button, "items" for a
        tree, "lines" for a list}]}."""
        command = [*WINE, self.prefix.windows_path(self.path), "wizard", command_line, directory]
        pages, exit_code = [], None
        with subprocess.Popen(command, env=self.prefix.env, cwd=self.prefix.drive_c, stdin=subprocess.PIPE,
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL) as process:
            for raw in process.stdout:
                if not raw.startswith(b"{"):
                    continue
                line = json.loads(raw.decode("utf-8"))
                if "page" in line:
                    pages.append(line["page"])
                    action = choose(line["page"], pages)
                    process.stdin.write(b"end\n" if action is None else str(action).encode() + b"\n")
                    process.stdin.flush()
                elif "exit" in line:
                    exit_code = line["exit"]
                    break  # what the program started may keep the pipe open
            process.kill()
        return pages, exit_code

    def verb_asking(self, folder, answer_for, debug=None, on_debug_line=None):
        """Runs the verb and answers its first box with answer_for(box, process_id), called once it
        is shown, with the Windows process id of the program. With debug (Wine's debug channels,
        as WINEDEBUG takes them), on_debug_line(line) sees each line Wine writes of them, as it is
        written."""
        command = [*WINE, self.prefix.windows_path(self.path), "verb", folder, "ask"]
        env = dict(self.prefix.env, WINEDEBUG=debug) if debug else self.prefix.env
        with subprocess.Popen(command, env=env, cwd=self.prefix.drive_c, stdin=subprocess.PIPE,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE if debug else subprocess.DEVNULL) as process:
            if debug:
                reader = threading.Thread(target=pass_lines, args=(process.stderr, on_debug_line), daemon=True)
                reader.start()
            lines = []
            for raw in process.stdout:
                if not raw.startswith(b"{"):
                    continue
                line = json.loads(raw.decode("utf-8"))
                lines.append(line)
                if "box" in line:
                    process_id = next(line["pid"] for line in lines if "pid" in line)
                    process.stdin.write((answer_for(line["box"], process_id) + "\n").encode())
                    process.stdin.close()
            process.wait()
            if debug:
                reader.join(timeout=10)  # every line the run wrote, seen before it is judged
        return Run(lines)

    def run(self, command_line, directory, *answers, at_exit=None):
        """Runs a program and answers its boxes. With at_exit, calls it the moment the program has
        ended (before whatever the program started has ended too) and keeps what it gives back
        in the run's seen_at_exit."""
        if at_exit is None:
            return Run(self.call("run", command_line, directory, *answers))
        command = [*WINE, self.prefix.windows_path(self.path), "run", command_line, directory, *answers]
        lines, seen = [], None
        with subprocess.Popen(command, env=self.prefix.env, cwd=self.prefix.drive_c, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL) as process:
            for raw in process.stdout:
                if raw.startswith(b"{"):
                    lines.append(json.loads(raw.decode("utf-8")))
                    if "exit" in lines[-1]:
                        seen = at_exit()
            process.wait()
        run = Run(lines)
        run.seen_at_exit = seen
        return run

    def query(self, key, value=None):
        """A value of key (under HKEY_CLASSES_ROOT unless it starts with HKCU\\ or HKLM\\), the
        default one without a name, as (type, bytes); None when the key is missing."""
        answer = self.call("query", key, *([value] if value else []))[0]
        return None if answer.get("missing") else (answer["type"], bytes.fromhex(answer["hex"]))

    def query_many(self, places):
        """query() for each (key, value) pair, in one run of the tool: {pair: (type, bytes) or None}."""
        arguments = [part for key, value in places for part in (key, value or "-")]
        answers = self.call("queries", *arguments)
        return {place: None if answer.get("missing") else (answer["type"], bytes.fromhex(answer["hex"]))
                for place, answer in zip(places, answers)}

    def text(self, key, value=None):
        """A string value as text, or None when the key is missing."""
        found = self.query(key, value)
        return None if found is None else found[1].decode("utf-16-le").rstrip("\0")

    def link_target(self, path):
        """The target a shortcut records, read through IShellLinkW (whatever its code page)."""
        answer = self.call("target", self.prefix.windows_path(path))[0]
        return answer.get("target")

    def listing(self, folder):
        """Every entry of a folder, as Windows lists it, with its attributes: {name: attributes}."""
        lines = self.call("listing", self.prefix.windows_path(folder), may_print_nothing=True)
        return {line["name"]: line["attributes"] for line in lines if "name" in line}

    def hold_file(self, path, milliseconds, loaded=False, share_delete=False, share_nothing=False):
        """Starts holding a file open with read sharing only, as a scanner does (loaded: a library
        loaded, as a COM surrogate holds a handler; share_delete: deletion shared too, as the shell
        opens files; share_nothing: nothing shared, as a backup may), and gives back the holder once
        the file is open (its Windows process id in windows_pid, its start time in windows_start);
        it lets go milliseconds later (wait() for it), or at once on release()."""
        how = "loaddll" if loaded else "holdfileshared" if share_delete else "holdfileexclusive" if share_nothing \
            else "holdfile"
        holder = Holder([*WINE, self.prefix.windows_path(self.path), how,
                         self.prefix.windows_path(path), str(milliseconds)],
                        env=self.prefix.env, cwd=self.prefix.drive_c, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                        stderr=subprocess.DEVNULL)
        line = holder.stdout.readline()
        assert b"holding" in line, line
        said = json.loads(line.decode("utf-8"))
        holder.windows_pid, holder.windows_start = said["pid"], said["started"]
        return holder

    def same_names(self, pairs):
        """How the link library compares each pair of paths, in one run of the tool: a list of
        {"ordinal", "upper_case", "language"} (the last: lstrcmpiW, a language's rules)."""
        return self.call("samename", *(path for pair in pairs for path in pair))

    def code_page(self):
        """The prefix's ANSI code page."""
        return self.call("acp", "-")[0]["acp"]

    def system_error(self, code):
        return self.call("syserror", str(code))[0]["text"]

    def hide(self, path):
        return self.prefix.run_wine([self.prefix.windows_path(self.path), "hide", path]).returncode == 0

    def short_name(self, path):
        """The short (8.3) form of a path, as Windows makes it."""
        return self.call("short", path)[0]["path"]

    def lock(self, key, mode):
        """Gives a key a protected DACL: "readonly" (everyone reads, no one writes) or "sealed"
        (owner SYSTEM, empty DACL: no one opens it). Lasts only while the Wine server runs: use
        it inside Prefix.server_held()."""
        assert self.call("lock", key, mode)[0]["status"] == 0


class Run:
    """What one run of the program showed and how it ended."""

    def __init__(self, lines):
        self.lines = lines
        self.boxes = [line["box"] for line in lines if "box" in line]
        self.unexpected = [line["unexpected_box"] for line in lines if "unexpected_box" in line]
        self.errors = [line for line in lines if "error" in line or "missing_box" in line]
        exits = [line["exit"] for line in lines if "exit" in line]
        self.exit_code = exits[0] if exits else None

    def __repr__(self):
        return "Run(%r)" % self.lines


def lnk_target(path):
    """The local path a shortcut points at, read by lnkinfo without Wine."""
    done = subprocess.run(["lnkinfo", "-c", "windows-932", str(path)], capture_output=True, check=True)
    for line in done.stdout.decode("utf-8", "replace").splitlines():
        if line.strip().startswith("Local path"):
            return line.split(":", 1)[1].strip()
    return None
