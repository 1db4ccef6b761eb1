"""What the Wine tests share: the program's texts and keys as a user meets them, and the checks
of what a run showed and left."""
import shutil
import subprocess

import build_cache
import product
import wineenv

CAPTION = "お気に入りに追加 (&A)"
QUESTION = "「エクスプローラお気に入り」に登録しますか？"
QUESTION_TITLE = "エクスプローラお気に入りの追加"
APPLICATION_TITLE = "Mirel お気に入り登録"
LINK_FAILED = "お気に入りにショートカットを作成できませんでした。"
VERB_KEY = "Directory\\shell\\Tovesk"
COMMAND_KEY = VERB_KEY + "\\command"
MACHINE_VERB = "HKLM\\Software\\Classes\\" + VERB_KEY
MACHINE_COMMAND = "HKLM\\Software\\Classes\\" + COMMAND_KEY
REG_SZ = 1


def version_define(name):
    """A text that res/version.h defines."""
    return product.defines()[name]


def links(favorites):
    return sorted(path.name for path in favorites.iterdir())


def assert_question(box):
    assert box["title"] == QUESTION_TITLE
    assert box["texts"] == [QUESTION]
    assert box["button_ids"] == [6, 7]  # Yes and No
    assert box["icon"] == "question"


def assert_asked_once(run):
    assert len(run.boxes) == 1, run
    assert_question(run.boxes[0])
    assert not run.unexpected and not run.errors, run


FILE_ATTRIBUTE_HIDDEN = 0x2
FILE_ATTRIBUTE_SYSTEM = 0x4


def assert_visible_links(tool, favorites, names):
    """Favorites holds exactly these links, as Windows lists them, and each is one that Explorer
    shows with its defaults: neither hidden nor a system file."""
    listed = tool.listing(favorites)
    assert sorted(listed) == sorted(names), listed
    for name, attributes in listed.items():
        assert not attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM), (name, hex(attributes))


def assert_linked(run, tool, favorites, folder, read_by_tool=False):
    """Asked once, answered Yes: one link named after the folder, pointing at it, and one the
    user sees. The target is read by lnkinfo, without Wine, or (read_by_tool) through
    IShellLinkW, which reads any name."""
    assert_asked_once(run)
    assert run.exit_code == 0
    name = folder.rsplit("\\", 1)[-1] + ".lnk"
    assert links(favorites) == [name]
    assert_visible_links(tool, favorites, [name])
    target = tool.link_target(favorites / name) if read_by_tool else wineenv.lnk_target(favorites / name)
    assert target == folder


def assert_silent(run):
    assert run.boxes == [] and run.unexpected == [] and not run.errors, run
    assert run.exit_code == 0


def assert_link_failed(run, tool, error):
    """Asked, answered Yes, then told in an error box why no link was written; exit code 2."""
    assert len(run.boxes) == 2, run
    assert_question(run.boxes[0])
    box = run.boxes[1]
    assert box["icon"] == "error" and box["title"] == APPLICATION_TITLE and box["button_ids"] == [1]
    assert box["texts"] == [LINK_FAILED + "\r\n\r\n" + tool.system_error(error)]
    assert not run.unexpected and not run.errors, run
    assert run.exit_code == 2


def assert_verb_written(tool, prefix):
    """Both values as the program writes them on this machine, in UTF-16 as the registry keeps them."""
    assert tool.query(VERB_KEY) == (REG_SZ, wineenv.utf16z(CAPTION))
    command = prefix.windows_path(prefix.windows) + "\\mirel.exe %1"
    assert tool.query(COMMAND_KEY) == (REG_SZ, wineenv.utf16z(command))


UNINSTALL = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall"


def entries(prefix, view=None):
    """The installed-programs entries of ours, as DisplayName values under the uninstall key (in
    one view of the registry, "64" or "32", when given)."""
    command = ["reg", "query", UNINSTALL, "/s", "/v", "DisplayName"] + (["/reg:" + view] if view else [])
    output = prefix.run_wine(command).stdout.decode("cp932", "replace")
    return [line for line in output.splitlines() if "DisplayName" in line and version_define("MIREL_PRODUCT_NAME") in line]


def quietly(prefix, *command):
    """Runs a command to its end, and the Wine server's; its exit code."""
    done = prefix.run_wine(list(command), timeout=300)
    prefix.wait()
    return done.returncode


def run_setup(prefix, *options, name="mirel-setup.exe"):
    """The setup program on C:\\, silent."""
    return quietly(prefix, "C:\\" + name, "/S", *options)


def setup_uninstall(prefix):
    # The uninstaller's own file goes just after it ends, by a copy of it: the wait covers that.
    return quietly(prefix, "C:\\windows\\mirel-uninstall.exe", "/S")


# The setup program's exit codes.
SETUP_CANCELLED, SETUP_FAILED, SETUP_OTHER_INSTALLER, SETUP_NEWER_INSTALLED = (
    product.SETUP_EXIT_CODES[name][0]
    for name in ("EXIT_CANCELLED", "EXIT_FAILED", "EXIT_OTHER_INSTALLER", "EXIT_NEWER_INSTALLED"))


def package_installed_refusal(package, product_code):
    """The setup's refusal while a Windows Installer package (its file name) installed the product."""
    return (version_define("MIREL_PRODUCT_NAME") + "は Windows Installer パッケージ (%s) でインストールされています。\r\n"
            "「設定」の「アプリ」(または「プログラムと機能」) から、またはコマンド msiexec /x %s で削除してから、"
            "もう一度このセットアップを実行してください。" % (package, product_code))


def newer_installed_refusal(installed):
    """The setup's refusal over a newer version (installed, as the installed-programs list shows it)."""
    this = product.msi_version()
    return (version_define("MIREL_PRODUCT_NAME") + "のより新しいバージョン %s がインストールされています。"
            "このセットアップはバージョン %s です。\r\nバージョン %s に戻すには、「設定」の「アプリ」(または「プログラムと機能」) から削除してから、"
            "もう一度このセットアップを実行してください。" % (installed, this, this))


def build_installer(script, output, *defines):
    """One of the installer's programs (script: mirel.nsi or uninstall.nsi), built from this tree
    into output, with makensis defines (NAME=VALUE); built once a run for the same inputs."""
    def make(folder):
        subprocess.run([str(wineenv.ROOT / "scripts" / "makensis.sh"), "-V2", *("-D" + define for define in defines),
                        "-DOUTFILE=" + str(folder / "built.exe"), script], cwd=wineenv.ROOT / "installer", check=True,
                       capture_output=True)

    shutil.copy(build_cache.once(build_cache.key(script, *defines), make) / "built.exe", output)
    return output


# The first menu's registration program, as the installers carry it.
REGISTRAR = wineenv.ROOT / "build" / "MirelRegister.exe"
# The installers' plug-in.
SETUP_PLUGIN = wineenv.ROOT / "build" / "MirelSetup.dll"


def make_setup(output, product_defines=wineenv.ROOT / "build" / "product.nsh", *defines):
    """The setup program, built from this tree's files into output, with more makensis defines
    (NAME=VALUE) where a test wants another build of it."""
    return build_installer("mirel.nsi", output, "DIST=%s" % wineenv.DIST, "PRODUCT=%s" % product_defines,
                           "UNINSTALLER_EXE=%s" % (wineenv.ROOT / "build" / "mirel-uninstall.exe"),
                           "MENU_REGISTRAR_EXE=%s" % REGISTRAR,
                           "SETUP_PLUGIN=%s" % SETUP_PLUGIN, *defines)


def make_uninstaller(output, *defines):
    """The uninstaller, built from this tree into output, with more makensis defines (NAME=VALUE)."""
    return build_installer("uninstall.nsi", output, "PRODUCT=%s" % (wineenv.ROOT / "build" / "product.nsh"),
                           "MENU_REGISTRAR_EXE=%s" % REGISTRAR, "SETUP_PLUGIN=%s" % SETUP_PLUGIN, *defines)


def restart(prefix):
    """Windows restarted, as far as files go: Wine's server ends, and the next one to start runs
    what a restart runs first, the renames and deletions waiting for it (PendingFileRenameOperations)."""
    prefix.wait()
    prefix.run_wine(["cmd", "/c", "rem"])
    prefix.wait()


def run_with_the_library_blocked(tool, command_line):
    """Runs an installer while a folder stands where the link library goes, so that it fails after
    the program's file was copied; its Run, once everything it started has ended."""
    prefix = tool.prefix
    blocker = prefix.windows / "Vb5stkit.dll"
    blocker.mkdir()
    try:
        run = tool.run(command_line, "C:\\")
        prefix.wait()
    finally:
        blocker.rmdir()
    return run


def msiexec(prefix, *args):
    """Windows Installer, silent."""
    return quietly(prefix, "msiexec", *args, "/qn")


def remove_ours(prefix):
    """A machine where nothing of ours is installed: neither file nor the verb."""
    for name in ("mirel.exe", "Vb5stkit.dll"):
        (prefix.windows / name).unlink(missing_ok=True)
    prefix.run_wine(["reg", "delete", "HKCR\\" + VERB_KEY, "/f"])


def put_back_ours(prefix, tool):
    """The prefix as the suite's tests expect it: both files in place and the verb written."""
    prefix.install(wineenv.DIST / "mirel.exe", wineenv.DIST / "Vb5stkit.dll")
    assert tool.run("C:\\windows\\mirel.exe", "C:\\").exit_code == 0
