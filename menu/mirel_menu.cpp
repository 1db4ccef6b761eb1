// MirelMenu.dll: the command of Windows 11's first context menu, for folders. One COM class that
// implements IExplorerCommand, which Explorer creates in its COM surrogate (so the DLL is 64-bit
// on 64-bit Windows, while the program stays 32-bit). It cannot load the program's 32-bit link
// library, so Invoke starts the program itself, once for each folder, with exactly the command
// line that the classic verb gives: <Windows directory>\mirel.exe <folder>. The program then asks
// and links as it always does.
//
// It is built for x64 and for ARM64 from this one source, with no C or C++ runtime at all: what
// Explorer's surrogate loads needs nothing but Windows' own libraries, and nothing in it can end
// that process. Texts live in fixed buffers, objects on the process heap (a refused allocation is
// E_OUTOFMEMORY to whoever asked), interface IDs come from __uuidof, and the DLL's entry point is
// its own (MirelMenuEntry).
#ifndef UNICODE
#define UNICODE
#endif
#include <windows.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <shobjidl.h>

#include "platform/win32/handle.h"
#include "platform/win32/system_message.h"
#include "platform/windows_directory_limit.h"
#include "res/version.h"

namespace {

// Explorer offers a classic verb for at most this many selected items.
constexpr DWORD kMostFolders = 15;

LONG g_objects = 0;  // live objects and locks: the DLL may be unloaded when there are none

const wchar_t kTitle[] = L"" MIREL_MENU_TITLE;
const wchar_t kApplicationTitle[] = L"" MIREL_PRODUCT_NAME;
const wchar_t kCannotStart[] = L"mirel.exe を起動できませんでした。";
const wchar_t kReinstall[] = L"" MIREL_REINSTALL_ADVICE;

// The program's full path: the Windows directory (within the product's one limit), then this.
const wchar_t kProgramName[] = L"\\mirel.exe";
constexpr int kProgramPathCapacity = platform::kWindowsDirectoryCapacity + sizeof kProgramName / sizeof(wchar_t);

CLSID CommandClass() {
    CLSID clsid = {};
    ::CLSIDFromString(L"" MIREL_MENU_CLSID, &clsid);
    return clsid;
}

// A text that the shell allocated.
using ShellText = platform::win32::TaskMemory<LPWSTR>;

// "<Windows directory>\mirel.exe", where the installers put the program, into path (room for
// kProgramPathCapacity units at least): false when the Windows directory cannot be had whole. The
// machine's own Windows directory, which Terminal Services never swaps for a per-user one,
// whatever program loaded the handler.
bool InstalledProgramPath(wchar_t* path) {
    const UINT length = ::GetSystemWindowsDirectoryW(path, platform::kWindowsDirectoryCapacity);
    if (length == 0 || length >= platform::kWindowsDirectoryCapacity) return false;
    ::lstrcpynW(path + length, kProgramName, kProgramPathCapacity - static_cast<int>(length));
    return true;
}

// How many units text has before its NUL, counting no further than limit: a text that long or
// longer gives limit, however far it goes on.
int BoundedLength(const wchar_t* text, int limit) {
    int length = 0;
    while (length < limit && text[length]) ++length;
    return length;
}

// One selected item, or nothing: a failed call and a null item alike are no item.
bool ItemAt(IShellItemArray* items, DWORD index, platform::win32::ComRef<IShellItem>& item) {
    return SUCCEEDED(items->GetItemAt(index, item.put())) && item.valid();
}

// The file-system path of one selected item, when it is a file-system folder whose path the
// program can link (the link library takes targets of fewer than MAX_PATH units). The path is
// asked once and checked as it was answered: whoever holds it uses exactly what was checked.
bool LinkableFolderPath(IShellItemArray* items, DWORD index, ShellText& path) {
    platform::win32::ComRef<IShellItem> item;
    if (!ItemAt(items, index, item)) return false;
    SFGAOF attributes = 0;
    const SFGAOF wanted = SFGAO_FILESYSTEM | SFGAO_FOLDER | SFGAO_STREAM;
    if (FAILED(item->GetAttributes(wanted, &attributes))) return false;
    // A zip file is a folder of the shell but a stream of the file system: no folder to link.
    if ((attributes & wanted) != (SFGAO_FILESYSTEM | SFGAO_FOLDER)) return false;
    if (FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, path.put())) || !path.valid()) return false;
    const int length = BoundedLength(path.get(), MAX_PATH);
    return length > 0 && length < MAX_PATH;
}

// Whether one selected item is a file-system folder, from what its item IDs already hold (the
// path they spell, the attributes recorded in the last one), without asking the disk.
bool RecordedAsFolder(IShellItemArray* items, DWORD index) {
    platform::win32::ComRef<IShellItem> item;
    if (!ItemAt(items, index, item)) return false;
    platform::win32::TaskMemory<PIDLIST_ABSOLUTE> list;
    if (FAILED(::SHGetIDListFromObject(item.get(), list.put())) || !list.valid()) return false;
    // The path the IDs spell: none for an item outside the file system, or one too long to link.
    wchar_t path[MAX_PATH];
    if (!::SHGetPathFromIDListEx(list.get(), path, MAX_PATH, GPFIDL_DEFAULT) || !path[0]) return false;
    platform::win32::ComRef<IShellFolder> parent;
    PCUITEMID_CHILD child = nullptr;
    if (FAILED(::SHBindToParent(list.get(), __uuidof(IShellFolder), parent.put_void(), &child))) return false;
    WIN32_FIND_DATAW recorded = {};
    if (FAILED(::SHGetDataFromIDListW(parent.get(), child, SHGDFIL_FINDDATA, &recorded, sizeof recorded))) return false;
    // A zip file is a folder of the shell but a file here: no folder to link.
    return (recorded.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// How many items are selected, when that is one to kMostFolders (a classic verb's limit); else 0.
DWORD SelectedCount(IShellItemArray* items) {
    DWORD count = 0;
    if (!items || FAILED(items->GetCount(&count)) || count > kMostFolders) return 0;
    return count;
}

// The folders of a selection as Invoke starts them: the count asked once, each path asked once
// and checked, and each kept as it was checked. Whatever hands Explorer its items (a namespace
// extension, another program) may answer differently when asked again: nothing that was not
// checked is ever started.
class CheckedFolders {
public:
    // False, and no folder, unless every item is a folder the program can link.
    bool TakeFrom(IShellItemArray* items) {
        const DWORD count = SelectedCount(items);
        if (count == 0) return false;
        for (count_ = 0; count_ < count; ++count_)
            if (!LinkableFolderPath(items, count_, paths_[count_])) return false;
        return true;
    }
    DWORD count() const { return count_; }
    const wchar_t* path(DWORD index) const { return paths_[index].get(); }

private:
    ShellText paths_[kMostFolders];
    DWORD count_ = 0;
};

// Whether the command applies: one to kMostFolders items, every one a file-system folder whose
// path the program can link. Asked quickly, from what the items hold; else from the items'
// attributes, which may touch the disk.
bool AppliesTo(IShellItemArray* items, bool quickly) {
    if (!quickly) {
        CheckedFolders folders;
        return folders.TakeFrom(items);
    }
    const DWORD count = SelectedCount(items);
    if (count == 0) return false;
    for (DWORD i = 0; i < count; ++i)
        if (!RecordedAsFolder(items, i)) return false;
    return true;
}

// The classic verb hidden from "Show more options" for this account, now that its first menu has
// asked for the packaged command: LegacyDisable on the verb's key in the account's own classes,
// which the shell reads before the machine's, and MIREL_HIDING_MARK_VALUE, which tells the clean-up
// that the key is ours. Only a key made here, volatile, is written, so the
// hiding goes with the account's sign-out (and an uninstall takes it from every signed-in
// account): no account ever keeps a hidden verb that nothing shows. A key of that name that is
// there already (anyone's, maybe not volatile: the option is ignored for a key that exists) is
// left as it is. The keys above it, where missing, are made as ordinary keys: a volatile key's
// children must be volatile, and every other program's per-user folder verb would be refused.
void HideTheClassicVerbForThisAccount() {
    static LONG done = 0;
    if (::InterlockedExchange(&done, 1) != 0) return;
    const wchar_t* const verb = L"Software\\Classes\\" MIREL_VERB_KEY;
    const wchar_t* const name = ::StrRChrW(verb, nullptr, L'\\') + 1;
    wchar_t parentPath[64];
    if (::lstrcpynW(parentPath, verb, static_cast<int>(name - verb)) == nullptr) return;
    platform::win32::RegistryKey parent, key;
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, parentPath, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_CREATE_SUB_KEY,
                          nullptr, parent.put(), nullptr) != ERROR_SUCCESS)
        return;
    DWORD made = 0;
    if (::RegCreateKeyExW(parent.get(), name, 0, nullptr, REG_OPTION_VOLATILE, KEY_SET_VALUE, nullptr, key.put(),
                          &made) != ERROR_SUCCESS ||
        made != REG_CREATED_NEW_KEY)
        return;
    // The mark first: a hiding without it would be no one's to take away.
    if (::RegSetValueExW(key.get(), L"" MIREL_HIDING_MARK_VALUE, 0, REG_SZ, reinterpret_cast<const BYTE*>(L""),
                         sizeof(wchar_t)) != ERROR_SUCCESS)
        return;
    ::RegSetValueExW(key.get(), L"LegacyDisable", 0, REG_SZ, reinterpret_cast<const BYTE*>(L""), sizeof(wchar_t));
}

// Tells the user, in a box of the program's title owned by the menu's window, that the program
// could not be started and why (the system's words, or the code where it has none).
void TellCannotStart(HWND owner, DWORD error) {
    const platform::win32::LocalMemory<wchar_t*> reason = platform::win32::SystemMessageW(error);
    wchar_t code[platform::win32::kErrorCodeTextCapacity];
    platform::win32::ErrorCodeText(error, code);
    // A system text too long for the box is cut, never written past it.
    wchar_t text[1024];
    ::wnsprintfW(text, ARRAYSIZE(text), L"%s\r\n\r\n%s\r\n\r\n%s", kCannotStart, reason.valid() ? reason.get() : code,
                 kReinstall);
    ::MessageBoxW(owner, text, kApplicationTitle, MB_OK | MB_ICONERROR);
}

// Starts the program for one folder, as the classic verb's command does; the system's error, or 0.
DWORD StartProgramFor(const wchar_t* program, const wchar_t* folder) {
    // The command line is written anew, since CreateProcessW may write into it; a folder that
    // does not fit whole is not started with a part of its path.
    wchar_t commandLine[kProgramPathCapacity + 1 + MAX_PATH];
    const int programLength = BoundedLength(program, kProgramPathCapacity);
    const int folderLength = BoundedLength(folder, MAX_PATH);
    if (programLength >= kProgramPathCapacity || folderLength >= MAX_PATH) return ERROR_FILENAME_EXCED_RANGE;
    ::wnsprintfW(commandLine, ARRAYSIZE(commandLine), L"%s %s", program, folder);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    // The program named by its full path, never looked for along a search path.
    if (!::CreateProcessW(program, commandLine, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return ::GetLastError();
    const platform::win32::KernelHandle thread(process.hThread), started(process.hProcess);
    // The question it asks comes to the front, not behind Explorer's window.
    ::AllowSetForegroundWindow(process.dwProcessId);
    return ERROR_SUCCESS;
}

// An object that cannot be had answers E_OUTOFMEMORY to whoever asked for it.
class FolderCommand final : public IExplorerCommand, public IObjectWithSite {
public:
    // From the process heap; an allocation that fails gives null, and no object is made.
    static void* operator new(decltype(sizeof 0) size) noexcept { return ::HeapAlloc(::GetProcessHeap(), 0, size); }
    static void operator delete(void* object) noexcept { ::HeapFree(::GetProcessHeap(), 0, object); }
    static FolderCommand* Create() { return new FolderCommand(); }
    FolderCommand(const FolderCommand&) = delete;
    FolderCommand& operator=(const FolderCommand&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        if (iid == __uuidof(IUnknown) || iid == __uuidof(IExplorerCommand)) {
            *object = static_cast<IExplorerCommand*>(this);
        } else if (iid == __uuidof(IObjectWithSite)) {
            *object = static_cast<IObjectWithSite*>(this);
        } else {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ::InterlockedIncrement(&references_); }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = ::InterlockedDecrement(&references_);
        if (left == 0) delete this;
        return left;
    }

    // The first menu shows no access key, so the title has none.
    HRESULT STDMETHODCALLTYPE GetTitle(IShellItemArray*, LPWSTR* name) override {
        if (!name) return E_POINTER;
        return ::SHStrDupW(kTitle, name);
    }
    HRESULT STDMETHODCALLTYPE GetIcon(IShellItemArray*, LPWSTR* icon) override {
        if (!icon) return E_POINTER;
        *icon = nullptr;
        wchar_t program[kProgramPathCapacity + 2];
        if (!InstalledProgramPath(program))
            return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
        const int length = ::lstrlenW(program);
        ::lstrcpynW(program + length, L",0", static_cast<int>(ARRAYSIZE(program)) - length);
        return ::SHStrDupW(program, icon);
    }
    HRESULT STDMETHODCALLTYPE GetToolTip(IShellItemArray*, LPWSTR* tip) override {
        if (tip) *tip = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetCanonicalName(GUID* name) override {
        if (!name) return E_POINTER;
        *name = CommandClass();
        return S_OK;
    }
    // Reading the items' attributes may touch the disk or the network: asked for a quick answer
    // (fOkToBeSlow false, while the menu is being drawn), it answers from what the item IDs hold.
    // It never asks to be asked again: some shells never do, and the command would be missing.
    HRESULT STDMETHODCALLTYPE GetState(IShellItemArray* items, BOOL okToBeSlow, EXPCMDSTATE* state) override {
        if (!state) return E_POINTER;
        HideTheClassicVerbForThisAccount();
        *state = AppliesTo(items, !okToBeSlow) ? ECS_ENABLED : ECS_HIDDEN;
        return S_OK;
    }
    // Once for the whole selection: the program once for each folder, as the classic verb runs,
    // each started with exactly the path that was checked.
    HRESULT STDMETHODCALLTYPE Invoke(IShellItemArray* items, IBindCtx*) override {
        CheckedFolders folders;
        if (!folders.TakeFrom(items)) return E_INVALIDARG;
        wchar_t program[kProgramPathCapacity];
        if (!InstalledProgramPath(program)) {
            TellCannotStart(OwnerWindow(), ERROR_FILENAME_EXCED_RANGE);
            return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
        }
        for (DWORD i = 0; i < folders.count(); ++i) {
            if (const DWORD error = StartProgramFor(program, folders.path(i))) {
                TellCannotStart(OwnerWindow(), error);
                return HRESULT_FROM_WIN32(error);
            }
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetFlags(EXPCMDFLAGS* flags) override {
        if (!flags) return E_POINTER;
        *flags = ECF_DEFAULT;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE EnumSubCommands(IEnumExplorerCommand** commands) override {
        if (commands) *commands = nullptr;
        return E_NOTIMPL;
    }

    // The menu's site, whose window owns a box the command shows.
    HRESULT STDMETHODCALLTYPE SetSite(IUnknown* site) override {
        if (site) site->AddRef();
        site_.reset(site);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetSite(REFIID iid, void** site) override {
        if (!site) return E_POINTER;
        *site = nullptr;
        return site_.valid() ? site_->QueryInterface(iid, site) : E_FAIL;
    }

private:
    FolderCommand() { ::InterlockedIncrement(&g_objects); }
    ~FolderCommand() { ::InterlockedDecrement(&g_objects); }
    HWND OwnerWindow() const {
        HWND window = nullptr;
        if (site_.valid() && FAILED(::IUnknown_GetWindow(site_.get(), &window))) window = nullptr;
        return window;
    }
    LONG references_ = 1;
    platform::win32::ComRef<IUnknown> site_;
};

class Factory final : public IClassFactory {
public:
    // Made when the DLL is loaded, with nothing to run: the DLL has no runtime to run constructors.
    constexpr Factory() = default;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        if (iid == __uuidof(IUnknown) || iid == __uuidof(IClassFactory)) {
            *object = static_cast<IClassFactory*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // One factory for the life of the DLL: its references count for nothing.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        // Created with one reference, which goes once the caller's own is taken.
        const platform::win32::ComRef<FolderCommand> command(FolderCommand::Create());
        if (!command.valid()) return E_OUTOFMEMORY;
        return command->QueryInterface(iid, object);
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
        if (lock) ::InterlockedIncrement(&g_objects);
        else ::InterlockedDecrement(&g_objects);
        return S_OK;
    }
};

constinit Factory g_factory;

}  // namespace

// Exported by name (menu/MirelMenu.def), as COM asks for them.
extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (clsid != CommandClass()) return CLASS_E_CLASSNOTAVAILABLE;
    return g_factory.QueryInterface(iid, object);
}

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow() { return g_objects == 0 ? S_OK : S_FALSE; }

// The DLL's entry point: nothing to set up or take down.
extern "C" BOOL WINAPI MirelMenuEntry(HINSTANCE, DWORD, LPVOID) { return TRUE; }
