// The link library: fCreateShellLink writes a shell link into one of the user's shell folders.
// It allocates nothing of its own and throws nothing: every text lives in a bounded buffer, and
// every failure is a value that ends as the thread's last error.
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include <optional>

#include "linklib/file_system.h"
#include "linklib/link_place.h"
#include "platform/text.h"
#include "platform/win32/handle.h"

namespace {

using linklib::BoundedText;
using linklib::Path;
using linklib::WidePath;
using platform::win32::FileHandle;

// Owns one COM interface pointer.
template <typename Interface>
class ComRef {
public:
    ComRef() = default;
    ~ComRef() {
        if (pointer_) pointer_->Release();
    }
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;

    Interface* get() const { return pointer_; }
    Interface* operator->() const { return pointer_; }
    void** out() { return reinterpret_cast<void**>(&pointer_); }

private:
    Interface* pointer_ = nullptr;
};

// COM for this call only: undone on the way out when this call was the one that started it.
class ComSession {
public:
    ComSession() : result_(::CoInitialize(nullptr)) {}
    ~ComSession() {
        if (SUCCEEDED(result_)) ::CoUninitialize();
    }
    ComSession(const ComSession&) = delete;
    ComSession& operator=(const ComSession&) = delete;

    // A caller that already runs COM in another mode still lets the shell link work.
    bool usable() const { return SUCCEEDED(result_) || result_ == RPC_E_CHANGED_MODE; }
    HRESULT result() const { return result_; }

private:
    HRESULT result_;
};

// Owns a shell item list that the shell allocated.
class ItemList {
public:
    ItemList() = default;
    ~ItemList() {
        if (list_) ::CoTaskMemFree(list_);
    }
    ItemList(const ItemList&) = delete;
    ItemList& operator=(const ItemList&) = delete;

    LPITEMIDLIST* out() { return &list_; }
    LPCITEMIDLIST get() const { return list_; }

private:
    LPITEMIDLIST list_ = nullptr;
};

// A Win32 error code for a failed COM call, so that the system can say why.
DWORD ErrorOf(HRESULT result) {
    if (HRESULT_FACILITY(result) == FACILITY_WIN32) return HRESULT_CODE(result);
    return result == E_OUTOFMEMORY ? ERROR_NOT_ENOUGH_MEMORY : static_cast<DWORD>(result);
}

DWORD LastErrorOr(DWORD fallback) {
    const DWORD error = ::GetLastError();
    return error != ERROR_SUCCESS ? error : fallback;
}

// A function that not every Windows has, looked up where it is needed.
template <typename Function>
Function Optional(const char* library, const char* name) {
    HMODULE module = ::GetModuleHandleA(library);
    return module ? reinterpret_cast<Function>(reinterpret_cast<void (*)()>(::GetProcAddress(module, name))) : nullptr;
}

int ShellFolderId(linklib::ShellFolder folder) {
    switch (folder) {
        case linklib::ShellFolder::kFavorites: return CSIDL_FAVORITES;
        case linklib::ShellFolder::kStartMenu: return CSIDL_STARTMENU;
        case linklib::ShellFolder::kPrograms: return CSIDL_PROGRAMS;
    }
    return CSIDL_PROGRAMS;
}

// The shell's wide path where it has one (Windows 95 has only the narrow form), so that a
// profile folder whose name the code page cannot hold is still found.
bool PathOfShellFolder(int id, Path& path) {
    ItemList list;
    if (FAILED(::SHGetSpecialFolderLocation(nullptr, id, list.out()))) return false;
    using WidePathOfList = BOOL(WINAPI*)(LPCITEMIDLIST, LPWSTR);
    static const auto widePathOf = Optional<WidePathOfList>("shell32.dll", "SHGetPathFromIDListW");
    path.Truncate(0);
    wchar_t wide[MAX_PATH] = {};
    if (widePathOf && widePathOf(list.get(), wide) && wide[0]) return path.Append(reinterpret_cast<const char16_t*>(wide));
    char narrow[MAX_PATH] = {};
    if (!::SHGetPathFromIDListA(list.get(), narrow) || narrow[0] == '\0') return false;
    return linklib::Widen(narrow, path);
}

// Newer shells report a missing folder only when asked to create it; older ones know no such
// request, but report the folder whether it exists or not.
bool ShellFolderPath(linklib::ShellFolder folder, Path& path) {
    const int id = ShellFolderId(folder);
    return PathOfShellFolder(id, path) || PathOfShellFolder(id | CSIDL_FLAG_CREATE, path);
}

DWORD EnsureDirectory(const Path& path) {
    if (linklib::MakeDirectory(path)) return ERROR_SUCCESS;
    const DWORD error = LastErrorOr(ERROR_PATH_NOT_FOUND);
    const DWORD attributes = linklib::FileAttributes(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) ? ERROR_SUCCESS : error;
}

// The folder's path, with every folder on the way created when missing.
DWORD PrepareFolder(const linklib::LinkFolder& folder, Path& path) {
    if (!ShellFolderPath(folder.root, path)) return ERROR_PATH_NOT_FOUND;
    if (const DWORD error = EnsureDirectory(path)) return error;
    for (std::size_t i = 0; i < folder.depth; ++i) {
        if (!path.Append(u"\\") || !path.Append(folder.subfolders[i])) return ERROR_FILENAME_EXCED_RANGE;
        if (const DWORD error = EnsureDirectory(path)) return error;
    }
    return ERROR_SUCCESS;
}

// A new shell link object and its file interface, through which it loads and saves.
HRESULT NewShellLink(ComRef<IShellLinkA>& link, ComRef<IPersistFile>& file) {
    const HRESULT created = ::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA, link.out());
    return FAILED(created) ? created : link->QueryInterface(IID_IPersistFile, file.out());
}

// The target as a link records it, or an empty text.
void RecordedTarget(IShellLinkA* link, char (&path)[MAX_PATH]) {
    path[0] = '\0';
    if (FAILED(link->GetPath(path, MAX_PATH, nullptr, SLGP_RAWPATH))) path[0] = '\0';
}

bool SameText(const char* a, const char* b) { return ::lstrcmpiA(a, b) == 0; }

// Whether a link's recorded target is the target asked for: the same text, or the same path
// once both are made full and, where the system can, long (the shell may store a path in
// another form). A path cut short or garbled is none of these.
bool SameTarget(const char* recorded, const char* target) {
    if (recorded[0] == '\0') return false;
    if (SameText(recorded, target)) return true;
    char fullRecorded[MAX_PATH], fullTarget[MAX_PATH];
    const DWORD a = ::GetFullPathNameA(recorded, MAX_PATH, fullRecorded, nullptr);
    const DWORD b = ::GetFullPathNameA(target, MAX_PATH, fullTarget, nullptr);
    if (a == 0 || a >= MAX_PATH || b == 0 || b >= MAX_PATH) return false;
    if (SameText(fullRecorded, fullTarget)) return true;
    using LongPathName = DWORD(WINAPI*)(LPCSTR, LPSTR, DWORD);
    static const auto longPathName = Optional<LongPathName>("kernel32.dll", "GetLongPathNameA");
    if (!longPathName) return false;
    char longRecorded[MAX_PATH], longTarget[MAX_PATH];
    const DWORD c = longPathName(fullRecorded, longRecorded, MAX_PATH);
    const DWORD d = longPathName(fullTarget, longTarget, MAX_PATH);
    return c > 0 && c < MAX_PATH && d > 0 && d < MAX_PATH && SameText(longRecorded, longTarget);
}

bool FileHoldsTarget(const Path& file, const char* target) {
    ComRef<IShellLinkA> link;
    ComRef<IPersistFile> persist;
    const WidePath wide(file);
    if (FAILED(NewShellLink(link, persist)) || FAILED(persist->Load(wide.get(), STGM_READ))) return false;
    char recorded[MAX_PATH];
    RecordedTarget(link.get(), recorded);
    return SameTarget(recorded, target);
}

// An existing copy of the link name that points at the same target: the file system finds
// every file whose name begins with the link name, and each candidate is opened by the name
// that its copy number gives, so the file system also decides which names are the same.
DWORD FindSameTarget(const Path& directory, std::u16string_view name, const char* target, Path& file, bool* found) {
    *found = false;
    Path pattern(directory.view());
    if (!pattern.Append(u"\\") || !pattern.Append(name) || !pattern.Append(u"*.lnk")) return ERROR_FILENAME_EXCED_RANGE;
    linklib::DirectorySearch search(pattern);
    BoundedText<MAX_PATH + 1> entry;
    while (search.Next(entry)) {
        const int copy = linklib::CopyNumber(entry.view(), name.size());
        if (copy == 0) continue;
        file.Truncate(directory.size() + 1);
        if (!linklib::AppendLinkFileName(file, name, copy)) continue;
        if (FileHoldsTarget(file, target)) {
            *found = true;
            return ERROR_SUCCESS;
        }
    }
    return search.error();
}

// The file that the link goes to. A copy that already points at the same target is replaced;
// otherwise the first copy number whose file this call can create as new is claimed, so that
// no other run, at the same moment or before, loses a link to it. A file of the name that points
// elsewhere is the user's earlier favourite and is never written over.
// *claimed tells a new, empty file of this call's own from an existing link to the same target.
DWORD ChooseLinkFile(const Path& directory, std::u16string_view name, const char* target, Path& file, bool* claimed) {
    file.Truncate(0);
    if (!file.Append(directory.view()) || !file.Append(u"\\")) return ERROR_FILENAME_EXCED_RANGE;
    bool found = false;
    if (const DWORD error = FindSameTarget(directory, name, target, file, &found)) return error;
    if (found) return ERROR_SUCCESS;
    for (int copy = 1; copy <= linklib::kMaxLinkCopy; ++copy) {
        file.Truncate(directory.size() + 1);
        if (!linklib::AppendLinkFileName(file, name, copy)) return ERROR_FILENAME_EXCED_RANGE;
        const FileHandle created(linklib::CreateNewFile(file));
        if (created.valid()) {
            *claimed = true;
            return ERROR_SUCCESS;
        }
        const DWORD error = LastErrorOr(ERROR_CANNOT_MAKE);
        const bool taken = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ||
                           (error == ERROR_ACCESS_DENIED && linklib::FileAttributes(file) != INVALID_FILE_ATTRIBUTES);
        if (!taken) return error;
        if (FileHoldsTarget(file, target)) return ERROR_SUCCESS;  // another run's link to it, just made
    }
    return ERROR_CANNOT_MAKE;
}

// The link as asked, saved to its file and read back: a link that does not record the whole
// target is no link to it, and a claimed file that did not become one is taken away again.
DWORD WriteLink(const linklib::LinkFolder& folder, std::u16string_view name, const char* target, const char* arguments) {
    if (::lstrlenA(target) >= MAX_PATH) return ERROR_FILENAME_EXCED_RANGE;
    const ComSession com;
    if (!com.usable()) return ErrorOf(com.result());
    Path directory;
    if (const DWORD error = PrepareFolder(folder, directory)) return error;

    ComRef<IShellLinkA> link;
    ComRef<IPersistFile> persist;
    if (const HRESULT made = NewShellLink(link, persist); FAILED(made)) return ErrorOf(made);
    if (const HRESULT set = link->SetPath(target); FAILED(set)) return ErrorOf(set);
    if (const HRESULT set = link->SetArguments(arguments); FAILED(set)) return ErrorOf(set);
    char recorded[MAX_PATH];
    RecordedTarget(link.get(), recorded);
    if (!SameTarget(recorded, target)) return ERROR_FILENAME_EXCED_RANGE;

    Path file;
    bool claimed = false;
    if (const DWORD error = ChooseLinkFile(directory, name, target, file, &claimed)) return error;
    const WidePath wide(file);
    DWORD error = ERROR_SUCCESS;
    if (const HRESULT saved = persist->Save(wide.get(), TRUE); FAILED(saved))
        error = ErrorOf(saved);
    else if (!FileHoldsTarget(file, target))
        error = ERROR_FILENAME_EXCED_RANGE;
    if (error != ERROR_SUCCESS && claimed) linklib::RemoveFile(file);
    return error;
}

DWORD CreateShellLink(LPCSTR folder, LPCSTR name, LPCSTR target, LPCSTR arguments) {
    if (!folder || !name || !target || !arguments || target[0] == '\0') return ERROR_INVALID_PARAMETER;
    Path folderText, nameText;
    if (!linklib::Widen(folder, folderText) || !linklib::Widen(name, nameText)) return ERROR_FILENAME_EXCED_RANGE;
    const std::optional<linklib::LinkFolder> linkFolder = linklib::ResolveLinkFolder(folderText.view());
    if (!linkFolder) return ERROR_BAD_PATHNAME;
    if (!linklib::IsLinkName(nameText.view())) return ERROR_INVALID_NAME;
    return WriteLink(*linkFolder, nameText.view(), target, arguments);
}

}  // namespace

// Writes "<name>.lnk" (or its next free copy) in the folder that folder resolves to, pointing
// at target with arguments. Returns nonzero when the link was written, 0 when it was not, with
// the reason as the thread's last error.
extern "C" __declspec(dllexport) LONG WINAPI fCreateShellLink(LPCSTR folder, LPCSTR name, LPCSTR target,
                                                              LPCSTR arguments) {
    const DWORD error = CreateShellLink(folder, name, target, arguments);
    ::SetLastError(error);
    return error == ERROR_SUCCESS ? 1 : 0;
}
