// The link library: fCreateShellLink writes a shell link into one of the user's shell folders.
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include <optional>
#include <string>
#include <vector>

#include "linklib/link_place.h"
#include "platform/text.h"
#include "platform/win32/find_handle.h"

namespace {

using platform::win32::FindHandle;

using platform::FromAnsi;
using platform::ToAnsi;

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

int ShellFolderId(linklib::ShellFolder folder) {
    switch (folder) {
        case linklib::ShellFolder::kFavorites: return CSIDL_FAVORITES;
        case linklib::ShellFolder::kStartMenu: return CSIDL_STARTMENU;
        case linklib::ShellFolder::kPrograms: return CSIDL_PROGRAMS;
    }
    return CSIDL_PROGRAMS;
}

std::optional<std::u16string> PathOfShellFolder(int id) {
    ItemList list;
    if (FAILED(::SHGetSpecialFolderLocation(nullptr, id, list.out()))) return std::nullopt;
    char path[MAX_PATH] = {};
    if (!::SHGetPathFromIDListA(list.get(), path) || path[0] == '\0') return std::nullopt;
    return FromAnsi(path);
}

// Newer shells report a missing folder only when asked to create it; older ones know no such
// request, but report the folder whether it exists or not.
std::optional<std::u16string> ShellFolderPath(linklib::ShellFolder folder) {
    const int id = ShellFolderId(folder);
    if (std::optional<std::u16string> path = PathOfShellFolder(id)) return path;
    return PathOfShellFolder(id | CSIDL_FLAG_CREATE);
}

bool EnsureDirectory(const std::u16string& path) {
    const std::string narrow = ToAnsi(path).bytes;
    if (::CreateDirectoryA(narrow.c_str(), nullptr)) return true;
    const DWORD attributes = ::GetFileAttributesA(narrow.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The folder's path, with every folder on the way created when missing.
std::optional<std::u16string> PrepareFolder(const linklib::LinkFolder& folder) {
    std::optional<std::u16string> path = ShellFolderPath(folder.root);
    if (!path || !EnsureDirectory(*path)) return std::nullopt;
    for (const std::u16string& subfolder : folder.subfolders) {
        *path += u'\\';
        *path += subfolder;
        if (!EnsureDirectory(*path)) return std::nullopt;
    }
    return path;
}

bool SameFileName(std::u16string_view a, std::u16string_view b) {
    return ::CompareStringW(LOCALE_SYSTEM_DEFAULT, NORM_IGNORECASE, reinterpret_cast<const wchar_t*>(a.data()),
                            static_cast<int>(a.size()), reinterpret_cast<const wchar_t*>(b.data()),
                            static_cast<int>(b.size())) == CSTR_EQUAL;
}

// A new shell link object and its file interface, through which it loads and saves.
bool NewShellLink(ComRef<IShellLinkA>& link, ComRef<IPersistFile>& file) {
    return SUCCEEDED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA, link.out())) &&
           SUCCEEDED(link->QueryInterface(IID_IPersistFile, file.out()));
}

// The target as a link records it: the shell may rewrite a path as it stores it.
std::string RecordedTarget(IShellLinkA* link) {
    char path[MAX_PATH] = {};
    if (FAILED(link->GetPath(path, MAX_PATH, nullptr, SLGP_RAWPATH))) return std::string();
    return path;
}

std::string TargetOfLinkFile(const std::u16string& file) {
    ComRef<IShellLinkA> link;
    ComRef<IPersistFile> persist;
    if (!NewShellLink(link, persist)) return std::string();
    if (FAILED(persist->Load(reinterpret_cast<const wchar_t*>(file.c_str()), STGM_READ))) return std::string();
    return RecordedTarget(link.get());
}

// The file that the link goes to: an existing copy that points at the same target, which it
// replaces, or else the first copy number that no file uses. A link of the name that points
// elsewhere is the user's earlier favourite and is left alone.
std::optional<std::u16string> ChooseLinkFile(const std::u16string& directory, const std::u16string& name,
                                             const std::string& target) {
    const std::u16string prefix = directory + u'\\';
    std::vector<bool> taken(linklib::kMaxLinkCopy + 1, false);
    const std::string pattern = ToAnsi(prefix + name + u"*.lnk").bytes;
    WIN32_FIND_DATAA entry = {};
    const FindHandle search(::FindFirstFileA(pattern.c_str(), &entry));
    if (search.valid()) {
        do {
            const std::u16string fileName = FromAnsi(entry.cFileName);
            const int copy = linklib::CopyNumber(fileName, name, SameFileName);
            if (copy == 0) continue;
            const std::string existing = TargetOfLinkFile(prefix + fileName);
            if (!existing.empty() && ::lstrcmpiA(existing.c_str(), target.c_str()) == 0) return prefix + fileName;
            taken[copy] = true;
        } while (::FindNextFileA(search.get(), &entry));
    }
    for (int copy = 1; copy <= linklib::kMaxLinkCopy; ++copy)
        if (!taken[copy]) return prefix + linklib::LinkFileName(name, copy);
    return std::nullopt;
}

bool WriteLink(const linklib::LinkFolder& folder, const std::u16string& name, const char* target,
               const char* arguments) {
    const ComSession com;
    if (!com.usable()) return false;
    const std::optional<std::u16string> directory = PrepareFolder(folder);
    if (!directory) return false;

    ComRef<IShellLinkA> link;
    ComRef<IPersistFile> persist;
    if (!NewShellLink(link, persist)) return false;
    if (FAILED(link->SetPath(target)) || FAILED(link->SetArguments(arguments))) return false;

    const std::optional<std::u16string> file = ChooseLinkFile(*directory, name, RecordedTarget(link.get()));
    if (!file) return false;
    return SUCCEEDED(persist->Save(reinterpret_cast<const wchar_t*>(file->c_str()), TRUE));
}

}  // namespace

// Writes "<name>.lnk" (or its next free copy) in the folder that folder resolves to, pointing
// at target with arguments. Returns nonzero when the link was written, 0 when it was not.
// A caller in another language never sees an exception: running out of memory is a link not
// written.
extern "C" __declspec(dllexport) LONG WINAPI fCreateShellLink(LPCSTR folder, LPCSTR name, LPCSTR target,
                                                              LPCSTR arguments) {
    if (!folder || !name || !target || !arguments || target[0] == '\0') return 0;
    try {
        const std::optional<linklib::LinkFolder> linkFolder = linklib::ResolveLinkFolder(FromAnsi(folder));
        const std::u16string linkName = FromAnsi(name);
        if (!linkFolder || !linklib::IsLinkName(linkName)) return 0;
        return WriteLink(*linkFolder, linkName, target, arguments) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}
