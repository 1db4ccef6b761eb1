// The link library: fCreateShellLinkW and fCreateShellLink write a shell link into one of the
// user's shell folders, the one on UTF-16 text, the other on text in the ANSI code page, both
// through one wide core. It allocates nothing of its own and throws nothing: every text lives
// in a buffer of fixed size, and every failure is a value that ends as the thread's last error.
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include <optional>

#include "linklib/file_system.h"
#include "linklib/link_place.h"
#include "platform/text.h"
#include "platform/wide_functions.h"
#include "platform/win32/directory_search.h"
#include "platform/win32/bound_functions.h"
#include "platform/win32/handle.h"
#include "platform/win32/narrow_path.h"
#include "platform/win32/wide_cast.h"

namespace {

using linklib::Path;
using platform::UsesWideFunctions;
using platform::win32::AsUtf16;
using platform::win32::AsWide;
using platform::win32::ComRef;
using platform::win32::FileHandle;

// COM for this call only: undone on the way out when this call was the one that started it.
class ComSession {
public:
    ComSession() : result_(::CoInitialize(nullptr)), apartment_(SUCCEEDED(result_)) {}

    // A caller that already runs COM in another mode still lets the shell link work.
    bool usable() const { return SUCCEEDED(result_) || result_ == RPC_E_CHANGED_MODE; }
    HRESULT result() const { return result_; }

private:
    HRESULT result_;
    platform::win32::ComApartment apartment_;
};

// A shell item list that the shell allocated.
using ItemList = platform::win32::TaskMemory<LPITEMIDLIST>;

// A Win32 error code for a failed COM call, so that the system can say why.
DWORD ErrorOf(HRESULT result) {
    if (HRESULT_FACILITY(result) == FACILITY_WIN32) return HRESULT_CODE(result);
    return result == E_OUTOFMEMORY ? ERROR_NOT_ENOUGH_MEMORY : static_cast<DWORD>(result);
}

DWORD LastErrorOr(DWORD fallback) {
    const DWORD error = ::GetLastError();
    return error != ERROR_SUCCESS ? error : fallback;
}

int ShellFolderId(linklib::ShellFolder folder) {
    switch (folder) {
        case linklib::ShellFolder::kFavorites: return CSIDL_FAVORITES;
        case linklib::ShellFolder::kStartMenu: return CSIDL_STARTMENU;
        case linklib::ShellFolder::kPrograms: return CSIDL_PROGRAMS;
    }
    return CSIDL_PROGRAMS;
}

// The calls that differ between the two kinds of shell link object: IShellLinkW on the NT
// family; IShellLinkA, on text in the code page, on Windows 95, 98 and Me. Each takes the object
// as the interface that iid names.
struct LinkCalls {
    const IID* iid;
    HRESULT (*setTarget)(IUnknown* link, const Path& target, const Path& arguments);
    // The target as the link records it, an empty text when it records none.
    HRESULT (*recordedTarget)(IUnknown* link, Path& target);
    HRESULT (*itemList)(IUnknown* link, LPITEMIDLIST* list);
    // The path of the file-system item that an item list names.
    bool (*pathOfItemList)(LPCITEMIDLIST list, Path& path);
};

namespace wide {

IShellLinkW* Link(IUnknown* link) { return static_cast<IShellLinkW*>(link); }

HRESULT SetTarget(IUnknown* link, const Path& target, const Path& arguments) {
    const HRESULT set = Link(link)->SetPath(AsWide(target.c_str()));
    return FAILED(set) ? set : Link(link)->SetArguments(AsWide(arguments.c_str()));
}

HRESULT RecordedTarget(IUnknown* link, Path& target) {
    wchar_t path[MAX_PATH] = {};
    const HRESULT got = Link(link)->GetPath(path, MAX_PATH, nullptr, SLGP_RAWPATH);
    if (SUCCEEDED(got)) target.Append(AsUtf16(path));
    return got;
}

HRESULT ItemList(IUnknown* link, LPITEMIDLIST* list) { return Link(link)->GetIDList(list); }

// Wide, so that a profile folder whose name the code page cannot hold is still found.
// SHGetPathFromIDListW is looked up, since Windows 95 has only the narrow form.
bool PathOfItemList(LPCITEMIDLIST list, Path& path) {
    const auto widePathOf = platform::win32::bound::SHGetPathFromIDListW();
    wchar_t text[MAX_PATH] = {};
    return widePathOf && widePathOf(list, text) && text[0] && path.Append(AsUtf16(text));
}

}  // namespace wide

namespace narrow {

IShellLinkA* Link(IUnknown* link) { return static_cast<IShellLinkA*>(link); }

// The code page's bytes, limited as Windows 95, 98 and Me limit a path: in bytes.
HRESULT SetTarget(IUnknown* link, const Path& target, const Path& arguments) {
    const platform::win32::NarrowPath path(target.view());
    if (!path.ok()) return HRESULT_FROM_WIN32(::GetLastError());
    const platform::win32::NarrowPath text(arguments.view());
    if (!text.ok()) return HRESULT_FROM_WIN32(::GetLastError());
    const HRESULT set = Link(link)->SetPath(path.get());
    return FAILED(set) ? set : Link(link)->SetArguments(text.get());
}

HRESULT RecordedTarget(IUnknown* link, Path& target) {
    char path[MAX_PATH] = {};
    const HRESULT got = Link(link)->GetPath(path, MAX_PATH, nullptr, SLGP_RAWPATH);
    if (SUCCEEDED(got)) linklib::Widen(path, target);
    return got;
}

HRESULT ItemList(IUnknown* link, LPITEMIDLIST* list) { return Link(link)->GetIDList(list); }

bool PathOfItemList(LPCITEMIDLIST list, Path& path) {
    char bytes[MAX_PATH] = {};
    return ::SHGetPathFromIDListA(list, bytes) && bytes[0] != '\0' && linklib::Widen(bytes, path);
}

}  // namespace narrow

constexpr LinkCalls kWideLink = {&IID_IShellLinkW, wide::SetTarget, wide::RecordedTarget, wide::ItemList,
                                 wide::PathOfItemList};
constexpr LinkCalls kNarrowLink = {&IID_IShellLinkA, narrow::SetTarget, narrow::RecordedTarget, narrow::ItemList,
                                   narrow::PathOfItemList};

// The one place the shell link takes the wide or the narrow calls.
const LinkCalls& Calls() { return UsesWideFunctions() ? kWideLink : kNarrowLink; }

bool PathOfItemList(LPCITEMIDLIST list, Path& path) {
    path.Truncate(0);
    return Calls().pathOfItemList(list, path);
}

// The path of a shell folder, asked as it is; false when the shell reports none.
bool PathOfFolderId(int id, Path& path) {
    ItemList list;
    return SUCCEEDED(::SHGetSpecialFolderLocation(nullptr, id, list.put())) && PathOfItemList(list.get(), path);
}

// Newer shells report a missing folder only when asked to create it; older ones know no such
// request, but report the folder whether it exists or not. So the plain question goes first.
bool PathOfShellFolder(linklib::ShellFolder folder, Path& path) {
    const int id = ShellFolderId(folder);
    return PathOfFolderId(id, path) || PathOfFolderId(id | CSIDL_FLAG_CREATE, path);
}

DWORD EnsureDirectory(const Path& path) {
    if (linklib::MakeDirectory(path)) return ERROR_SUCCESS;
    const DWORD error = LastErrorOr(ERROR_PATH_NOT_FOUND);
    const DWORD attributes = linklib::FileAttributes(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) ? ERROR_SUCCESS : error;
}

// The folder's path, with every folder on the way created when missing.
DWORD PrepareFolder(const linklib::LinkFolder& folder, Path& path) {
    if (!PathOfShellFolder(folder.root, path)) return ERROR_PATH_NOT_FOUND;
    if (const DWORD error = EnsureDirectory(path)) return error;
    for (std::size_t i = 0; i < folder.depth; ++i) {
        if (!path.Append(u"\\") || !path.Append(folder.subfolders[i])) return ERROR_FILENAME_EXCED_RANGE;
        if (const DWORD error = EnsureDirectory(path)) return error;
    }
    return ERROR_SUCCESS;
}

// A shell link object of the kind this Windows takes. Its stream interface loads and saves it,
// so that every file it comes from or goes to is opened by the library's own file functions.
class ShellLink {
public:
    HRESULT Create() {
        const HRESULT created = ::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, *calls_.iid, link_.put_void());
        if (FAILED(created)) return created;
        return link_->QueryInterface(IID_IPersistStream, stream_.put_void());
    }

    HRESULT SetTarget(const Path& target, const Path& arguments) { return calls_.setTarget(link_.get(), target, arguments); }

    // The target as the link records it (an empty text when it records none), or why it cannot
    // be had.
    HRESULT RecordedTarget(Path& target) {
        target.Truncate(0);
        return calls_.recordedTarget(link_.get(), target);
    }

    // The path of the item that the link's item list names, or an empty text. A link keeps its
    // target twice, as that list and as a path; some shells keep the path in the code page
    // alone (Wine does), so that only the list holds every name whole.
    void ListedTarget(Path& target) {
        target.Truncate(0);
        ItemList list;
        const HRESULT got = calls_.itemList(link_.get(), list.put());
        if (got != S_OK || !list.get() || !PathOfItemList(list.get(), target)) target.Truncate(0);
    }

    // Reads the link file through the library's own file functions, which take a path of any
    // length, into memory, and loads it from there: ERROR_SUCCESS, or the system's reason.
    DWORD Load(const Path& file) {
        const FileHandle handle(linklib::OpenForReading(file));
        if (!handle.valid()) return LastErrorOr(ERROR_OPEN_FAILED);
        ComRef<IStream> memory;
        if (const HRESULT made = ::CreateStreamOnHGlobal(nullptr, TRUE, memory.put()); FAILED(made))
            return ErrorOf(made);
        if (const DWORD error = CopyInto(handle.get(), memory.get())) return error;
        const LARGE_INTEGER start = {};
        if (const HRESULT sought = memory->Seek(start, STREAM_SEEK_SET, nullptr); FAILED(sought)) return ErrorOf(sought);
        const HRESULT loaded = stream_->Load(memory.get());
        return SUCCEEDED(loaded) ? ERROR_SUCCESS : ErrorOf(loaded);
    }

    // The link's bytes written to file and flushed to the disk. The link is saved into memory
    // first, so that a failed write reports the system's own reason (a full disk, say).
    DWORD SaveTo(HANDLE file) {
        ComRef<IStream> memory;
        if (const HRESULT made = ::CreateStreamOnHGlobal(nullptr, TRUE, memory.put()); FAILED(made))
            return ErrorOf(made);
        if (const HRESULT saved = stream_->Save(memory.get(), TRUE); FAILED(saved)) return ErrorOf(saved);
        ULARGE_INTEGER size = {};
        const LARGE_INTEGER zero = {};
        if (const HRESULT sought = memory->Seek(zero, STREAM_SEEK_CUR, &size); FAILED(sought)) return ErrorOf(sought);
        HGLOBAL global = nullptr;
        if (const HRESULT got = ::GetHGlobalFromStream(memory.get(), &global); FAILED(got)) return ErrorOf(got);
        const void* bytes = ::GlobalLock(global);
        if (!bytes) return LastErrorOr(ERROR_NOT_ENOUGH_MEMORY);
        const platform::win32::GlobalMemoryLock locked(global);
        return WriteAll(file, static_cast<const BYTE*>(bytes), size.LowPart);
    }

private:
    // No shell link comes near this size; a file past it is someone else's.
    static constexpr DWORD kLargestLink = 1 << 20;

    static DWORD CopyInto(HANDLE file, IStream* memory) {
        BYTE chunk[4096];
        for (DWORD total = 0;;) {
            DWORD read = 0;
            if (!::ReadFile(file, chunk, sizeof chunk, &read, nullptr)) return LastErrorOr(ERROR_READ_FAULT);
            if (read == 0) return ERROR_SUCCESS;
            total += read;
            if (total > kLargestLink) return ERROR_FILE_CORRUPT;
            ULONG written = 0;
            if (const HRESULT wrote = memory->Write(chunk, read, &written); FAILED(wrote)) return ErrorOf(wrote);
            if (written != read) return ERROR_NOT_ENOUGH_MEMORY;
        }
    }

    static DWORD WriteAll(HANDLE file, const BYTE* bytes, DWORD size) {
        while (size > 0) {
            DWORD written = 0;
            if (!::WriteFile(file, bytes, size, &written, nullptr)) return LastErrorOr(ERROR_WRITE_FAULT);
            if (written == 0) return ERROR_WRITE_FAULT;
            bytes += written;
            size -= written;
        }
        return ::FlushFileBuffers(file) ? ERROR_SUCCESS : LastErrorOr(ERROR_WRITE_FAULT);
    }

    const LinkCalls& calls_ = Calls();
    ComRef<IUnknown> link_;
    ComRef<IPersistStream> stream_;
};

// Whether a link's recorded target is the target asked for: the same text, or the same path
// once both are made full and, where the system can, long (the shell may store a path in
// another form), each without a device or long-path prefix (\\.\C:\ is C:\). A path cut short or
// garbled is none of these.
bool SameTarget(const Path& recordedAsIs, const Path& targetAsIs) {
    if (recordedAsIs.size() == 0) return false;
    Path recorded, target;
    if (!linklib::AppendWithoutDevicePrefix(recorded, recordedAsIs.view()) ||
        !linklib::AppendWithoutDevicePrefix(target, targetAsIs.view()))
        return false;
    if (linklib::SamePathText(recorded, target)) return true;
    Path fullRecorded, fullTarget;
    if (!linklib::FullPath(recorded, fullRecorded) || !linklib::FullPath(target, fullTarget)) return false;
    if (linklib::SamePathText(fullRecorded, fullTarget)) return true;
    Path longRecorded, longTarget;
    return linklib::LongPath(fullRecorded, longRecorded) && linklib::LongPath(fullTarget, longTarget) &&
           linklib::SamePathText(longRecorded, longTarget);
}

// Whether a link points at target, by its path or by its item list.
bool LinksTo(ShellLink& link, const Path& target) {
    Path recorded;
    link.RecordedTarget(recorded);
    if (SameTarget(recorded, target)) return true;
    link.ListedTarget(recorded);
    return SameTarget(recorded, target);
}

// Why a link object just given target does not record it: the shell's own reason where it
// gave one, a path cut short, or a name the shell would not keep as it was given.
DWORD WhyNotRecorded(ShellLink& link, const Path& target) {
    Path recorded;
    if (const HRESULT got = link.RecordedTarget(recorded); FAILED(got)) return ErrorOf(got);
    const bool cutShort = recorded.size() < target.size() && target.view().substr(0, recorded.size()) == recorded.view();
    return cutShort ? ERROR_FILENAME_EXCED_RANGE : ERROR_INVALID_NAME;
}

// Reads the link file back: ERROR_SUCCESS with *holds telling whether it points at target, or
// the reason it could not be read.
DWORD ReadBack(const Path& file, const Path& target, bool* holds) {
    *holds = false;
    ShellLink link;
    if (const HRESULT made = link.Create(); FAILED(made)) return ErrorOf(made);
    if (const DWORD error = link.Load(file)) return error;
    *holds = LinksTo(link, target);
    return ERROR_SUCCESS;
}

// Whether a file is a link to target; a file that cannot be read as a link is none.
bool FileHoldsTarget(const Path& file, const Path& target) {
    bool holds = false;
    return ReadBack(file, target, &holds) == ERROR_SUCCESS && holds;
}

// Where the link is written before it is given its name: a file of this process's own in the
// same folder, named so that no search for links (*.lnk) ever counts it. Its attributes are
// ordinary, since the rename keeps them and the link must be one the user sees. It is removed
// again unless it became the link.
void RemoveTemporary(const Path* path) { linklib::RemoveFile(*path); }

class TemporaryFile {
public:

    // Creates the file in directory and writes the link into it, whole and flushed, or gives
    // the reason why not.
    DWORD Write(const Path& directory, ShellLink& link) {
        for (DWORD attempt = 0; attempt < kAttempts; ++attempt) {
            if (!Name(directory, attempt)) return ERROR_FILENAME_EXCED_RANGE;
            const FileHandle file(linklib::CreateNewFile(path_));
            if (!file.valid()) {
                const DWORD error = LastErrorOr(ERROR_CANNOT_MAKE);
                if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
                return error;
            }
            created_.reset(&path_);
            return link.SaveTo(file.get());
        }
        return ERROR_CANNOT_MAKE;
    }

    const Path& path() const { return path_; }
    // The file has its final name now: nothing left to remove.
    void Keep() { static_cast<void>(created_.release()); }

private:
    static constexpr DWORD kAttempts = 100;

    // "<directory>\~mirel-<process id>-<attempt>.tmp", in hexadecimal.
    bool Name(const Path& directory, DWORD attempt) {
        char16_t digits[20];
        path_.Truncate(0);
        return path_.Append(directory.view()) && path_.Append(u"\\~mirel-") && path_.Append(Hex(::GetCurrentProcessId(), digits)) &&
               path_.Append(u"-") && path_.Append(Hex(attempt, digits)) && path_.Append(u".tmp");
    }

    static std::u16string_view Hex(DWORD value, char16_t (&digits)[20]) {
        std::size_t at = sizeof digits / sizeof digits[0];
        do {
            digits[--at] = u"0123456789abcdef"[value & 0xF];
            value >>= 4;
        } while (value != 0);
        return std::u16string_view(digits + at, sizeof digits / sizeof digits[0] - at);
    }

    Path path_;
    // The file, once created, to be removed when it goes.
    platform::Owned<const Path*, RemoveTemporary> created_;
};

// An existing copy of the link name that points at the same target: the file system finds
// every file whose name begins with the link name, and each candidate is opened by the name
// that its copy number gives, so the file system also decides which names are the same.
DWORD FindSameTarget(const Path& directory, std::u16string_view name, const Path& target, Path& file, bool* found) {
    *found = false;
    Path pattern(directory.view());
    if (!pattern.Append(u"\\") || !pattern.Append(name) || !pattern.Append(u"*.lnk")) return ERROR_FILENAME_EXCED_RANGE;
    const linklib::SystemPath searchable(pattern);
    platform::win32::DirectorySearch search(searchable.c_str());
    std::u16string_view entry;
    DWORD attributes = 0;
    while (search.Next(&entry, &attributes)) {
        const int copy = linklib::CopyNumber(entry, name.size());
        if (copy == 0 || (attributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
        file.Truncate(0);
        if (!file.Append(directory.view()) || !file.Append(u"\\") || !linklib::AppendLinkFileName(file, name, copy)) continue;
        if (FileHoldsTarget(file, target)) {
            *found = true;
            return ERROR_SUCCESS;
        }
    }
    return search.error();
}

bool IsTaken(DWORD error, const Path& file) {
    return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ||
           (error == ERROR_ACCESS_DENIED && linklib::FileAttributes(file) != INVALID_FILE_ATTRIBUTES);
}

// Gives the temporary file the link's name by one of the two renames.
DWORD Rename(TemporaryFile& temporary, const Path& file, bool (*rename)(const Path&, const Path&)) {
    if (!rename(temporary.path(), file)) return LastErrorOr(ERROR_CANNOT_MAKE);
    temporary.Keep();
    return ERROR_SUCCESS;
}

// Gives the complete link in temporary its name. A copy that already points at the same target
// is replaced in one step, so the old link stays whole until the new one is. Otherwise the first
// copy number whose name is free gets it, by a rename that fails when the name is taken, so that
// no other run, at the same moment or before, loses a link to it; a file of the name that points
// elsewhere is the user's earlier favourite and is never written over. An empty file under a
// link's name points at nothing (what a crash of an earlier save left): the link takes its place.
DWORD PlaceLink(const Path& directory, std::u16string_view name, const Path& target, TemporaryFile& temporary) {
    Path file;
    bool found = false;
    if (const DWORD error = FindSameTarget(directory, name, target, file, &found)) return error;
    if (found) return Rename(temporary, file, linklib::RenameOver);
    for (int copy = 1; copy <= linklib::kMaxLinkCopy; ++copy) {
        file.Truncate(0);
        if (!file.Append(directory.view()) || !file.Append(u"\\") || !linklib::AppendLinkFileName(file, name, copy))
            return ERROR_FILENAME_EXCED_RANGE;
        const DWORD error = Rename(temporary, file, linklib::RenameToFreeName);
        if (error == ERROR_SUCCESS || !IsTaken(error, file)) return error;
        if (linklib::IsEmptyFile(file)) return Rename(temporary, file, linklib::RenameOver);
        if (FileHoldsTarget(file, target)) return ERROR_SUCCESS;  // another run's link to it, just made
    }
    return ERROR_CANNOT_MAKE;
}

// The link as asked, saved into a temporary file beside its final place, read back there, and
// only then given its name: a link file appears whole or not at all, and a link that does not
// record the whole target is no link to it.
DWORD WriteLink(const linklib::LinkFolder& folder, std::u16string_view name, const Path& target, const Path& arguments) {
    if (target.size() >= MAX_PATH || arguments.size() >= MAX_PATH) return ERROR_FILENAME_EXCED_RANGE;
    const ComSession com;
    if (!com.usable()) return ErrorOf(com.result());
    Path directory;
    if (const DWORD error = PrepareFolder(folder, directory)) return error;

    ShellLink link;
    if (const HRESULT made = link.Create(); FAILED(made)) return ErrorOf(made);
    if (const HRESULT set = link.SetTarget(target, arguments); FAILED(set)) return ErrorOf(set);
    if (!LinksTo(link, target)) return WhyNotRecorded(link, target);

    TemporaryFile temporary;
    if (const DWORD error = temporary.Write(directory, link)) return error;
    bool holds = false;
    if (const DWORD error = ReadBack(temporary.path(), target, &holds)) return error;
    if (!holds) return ERROR_FILE_CORRUPT;
    return PlaceLink(directory, name, target, temporary);
}

// The one core of both entries, on wide text.
DWORD CreateShellLink(const Path& folder, const Path& name, const Path& target, const Path& arguments) {
    if (target.size() == 0) return ERROR_INVALID_PARAMETER;
    const std::optional<linklib::LinkFolder> linkFolder = linklib::ResolveLinkFolder(folder.view());
    if (!linkFolder) return ERROR_BAD_PATHNAME;
    if (!linklib::IsLinkName(name.view())) return ERROR_INVALID_NAME;
    return WriteLink(*linkFolder, name.view(), target, arguments);
}

// The result and the last error that both entries leave.
LONG ReturnWithLastError(DWORD error) {
    ::SetLastError(error);
    return error == ERROR_SUCCESS ? 1 : 0;
}

}  // namespace

// Writes "<name>.lnk" (or its next free copy) in the folder that folder resolves to, pointing
// at target with arguments. Returns nonzero when the link was written, 0 when it was not, with
// the reason as the thread's last error. The texts are UTF-16.
extern "C" __declspec(dllexport) LONG WINAPI fCreateShellLinkW(LPCWSTR folder, LPCWSTR name, LPCWSTR target,
                                                               LPCWSTR arguments) {
    if (!folder || !name || !target || !arguments) return ReturnWithLastError(ERROR_INVALID_PARAMETER);
    const auto text = [](LPCWSTR wide) { return std::u16string_view(AsUtf16(wide)); };
    Path folderText, nameText, targetText, argumentText;
    if (!folderText.Append(text(folder)) || !nameText.Append(text(name)) || !targetText.Append(text(target)) ||
        !argumentText.Append(text(arguments)))
        return ReturnWithLastError(ERROR_FILENAME_EXCED_RANGE);
    return ReturnWithLastError(CreateShellLink(folderText, nameText, targetText, argumentText));
}

// The same, for callers whose texts are in the ANSI code page.
extern "C" __declspec(dllexport) LONG WINAPI fCreateShellLink(LPCSTR folder, LPCSTR name, LPCSTR target,
                                                              LPCSTR arguments) {
    if (!folder || !name || !target || !arguments) return ReturnWithLastError(ERROR_INVALID_PARAMETER);
    Path folderText, nameText, targetText, argumentText;
    if (!linklib::Widen(folder, folderText) || !linklib::Widen(name, nameText) || !linklib::Widen(target, targetText) ||
        !linklib::Widen(arguments, argumentText))
        return ReturnWithLastError(ERROR_FILENAME_EXCED_RANGE);
    return ReturnWithLastError(CreateShellLink(folderText, nameText, targetText, argumentText));
}
