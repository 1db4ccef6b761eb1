#include "linklib/file_system.h"

#include "common/slice.h"
#include "platform/text.h"
#include "platform/wide_functions.h"
#include "platform/win32/function_pointer.h"
#include "platform/win32/handle.h"
#include "platform/win32/narrow_path.h"

namespace linklib {

namespace {

using platform::UsesWideFunctions;

// The wide functions take a plain path up to here; CreateDirectory wants room for an 8.3 name.
constexpr std::size_t kPlainPathLimit = MAX_PATH - 12;

using platform::win32::NarrowPath;

const wchar_t* AsWide(const SystemPath& path) { return reinterpret_cast<const wchar_t*>(path.c_str()); }

// Calls the wide form of a file function on the NT family and the narrow one elsewhere.
template <typename Wide, typename Narrow, typename Failed>
auto OnPath(const Path& path, Wide wide, Narrow narrow, Failed failed) {
    if (UsesWideFunctions()) return wide(AsWide(SystemPath(path)));
    const NarrowPath bytes(path.view());
    return bytes.ok() ? narrow(bytes.get()) : failed;
}

// The same for functions of two paths.
template <typename Wide, typename Narrow>
bool OnPaths(const Path& from, const Path& to, Wide wide, Narrow narrow) {
    if (UsesWideFunctions()) return wide(AsWide(SystemPath(from)), AsWide(SystemPath(to)));
    const NarrowPath a(from.view()), b(to.view());
    return a.ok() && b.ok() && narrow(a.get(), b.get());
}

// Reads a NUL-terminated wide text into path; false when it does not fit.
bool Assign(Path& path, const wchar_t* text, DWORD length) {
    path.Truncate(0);
    return length > 0 && path.Append(std::u16string_view(reinterpret_cast<const char16_t*>(text), length));
}

}  // namespace

// Past kPlainPathLimit the wide functions want the \\?\ prefix, for which the text has room
// whatever the path's length; the narrow ones take no such path at all.
SystemPath::SystemPath(const Path& path) {
    const std::u16string_view plain = path.view();
    if (!UsesWideFunctions() || plain.size() < kPlainPathLimit) {
        text_.Append(plain);
    } else if (Slice(plain, 0, 2) == u"\\\\") {
        text_.Append(u"\\\\?\\UNC\\") && text_.Append(Slice(plain, 2));
    } else {
        text_.Append(u"\\\\?\\") && text_.Append(plain);
    }
}

bool Widen(std::string_view bytes, Path& text) {
    return text.Assign([bytes](char16_t* buffer, int capacity) { return platform::FromAnsiInto(bytes, buffer, capacity); });
}

DWORD FileAttributes(const Path& path) {
    return OnPath(path, ::GetFileAttributesW, ::GetFileAttributesA, INVALID_FILE_ATTRIBUTES);
}

bool MakeDirectory(const Path& path) {
    return OnPath(path, [](const wchar_t* p) { return ::CreateDirectoryW(p, nullptr) != FALSE; },
                  [](const char* p) { return ::CreateDirectoryA(p, nullptr) != FALSE; }, false);
}

bool RemoveFile(const Path& path) {
    return OnPath(path, [](const wchar_t* p) { return ::DeleteFileW(p) != FALSE; },
                  [](const char* p) { return ::DeleteFileA(p) != FALSE; }, false);
}

HANDLE CreateHiddenFile(const Path& path) {
    constexpr DWORD kAttributes = FILE_ATTRIBUTE_HIDDEN;
    return OnPath(
        path,
        [](const wchar_t* p) { return ::CreateFileW(p, GENERIC_WRITE, 0, nullptr, CREATE_NEW, kAttributes, nullptr); },
        [](const char* p) { return ::CreateFileA(p, GENERIC_WRITE, 0, nullptr, CREATE_NEW, kAttributes, nullptr); },
        INVALID_HANDLE_VALUE);
}

// MoveFile fails when the new name is taken, on every Windows.
bool RenameToFreeName(const Path& from, const Path& to) {
    return OnPaths(from, to, [](const wchar_t* a, const wchar_t* b) { return ::MoveFileW(a, b) != FALSE; },
                   [](const char* a, const char* b) { return ::MoveFileA(a, b) != FALSE; });
}

// The NT family replaces in one step. Windows 95, 98 and Me have no rename over a file: there
// the old file is deleted first, so that a crash between the two steps leaves the complete new
// link under its hidden temporary name, not a broken one under the link's name.
bool RenameOver(const Path& from, const Path& to) {
    return OnPaths(
        from, to,
        [](const wchar_t* a, const wchar_t* b) {
            return ::MoveFileExW(a, b, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
        },
        [](const char* a, const char* b) {
            if (!::DeleteFileA(b) && ::GetLastError() != ERROR_FILE_NOT_FOUND) return false;
            return ::MoveFileA(a, b) != FALSE;
        });
}

bool IsEmptyFile(const Path& path) {
    constexpr DWORD kShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    const platform::win32::FileHandle file(OnPath(
        path, [](const wchar_t* p) { return ::CreateFileW(p, GENERIC_READ, kShare, nullptr, OPEN_EXISTING, 0, nullptr); },
        [](const char* p) { return ::CreateFileA(p, GENERIC_READ, kShare & ~FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr); },
        INVALID_HANDLE_VALUE));
    if (!file.valid()) return false;
    DWORD high = 0;
    const DWORD low = ::GetFileSize(file.get(), &high);
    return low == 0 && high == 0;
}

bool FullPath(const Path& path, Path& full) {
    if (UsesWideFunctions()) {
        wchar_t buffer[kPathCapacity];
        const DWORD length = ::GetFullPathNameW(reinterpret_cast<const wchar_t*>(path.c_str()), kPathCapacity, buffer, nullptr);
        return length < kPathCapacity && Assign(full, buffer, length);
    }
    const NarrowPath narrow(path.view());
    char buffer[MAX_PATH];
    if (!narrow.ok()) return false;
    const DWORD length = ::GetFullPathNameA(narrow.get(), MAX_PATH, buffer, nullptr);
    return length > 0 && length < MAX_PATH && Widen(std::string_view(buffer, length), full);
}

// GetLongPathName came with Windows 98 and 2000, so it is looked up where it is needed.
bool LongPath(const Path& path, Path& longForm) {
    const HMODULE kernel = ::GetModuleHandleA("kernel32.dll");
    if (UsesWideFunctions()) {
        using LongPathNameW = DWORD(WINAPI*)(LPCWSTR, LPWSTR, DWORD);
        static const auto longPathName = platform::win32::LookUp<LongPathNameW>(kernel, "GetLongPathNameW");
        wchar_t buffer[kPathCapacity];
        if (!longPathName) return false;
        const DWORD length = longPathName(reinterpret_cast<const wchar_t*>(path.c_str()), buffer, kPathCapacity);
        return length < kPathCapacity && Assign(longForm, buffer, length);
    }
    using LongPathNameA = DWORD(WINAPI*)(LPCSTR, LPSTR, DWORD);
    static const auto longPathName = platform::win32::LookUp<LongPathNameA>(kernel, "GetLongPathNameA");
    const NarrowPath narrow(path.view());
    char buffer[MAX_PATH];
    if (!longPathName || !narrow.ok()) return false;
    const DWORD length = longPathName(narrow.get(), buffer, MAX_PATH);
    return length > 0 && length < MAX_PATH && Widen(std::string_view(buffer, length), longForm);
}

bool SamePathText(const Path& a, const Path& b) {
    if (UsesWideFunctions())
        return ::lstrcmpiW(reinterpret_cast<const wchar_t*>(a.c_str()), reinterpret_cast<const wchar_t*>(b.c_str())) == 0;
    const NarrowPath narrowA(a.view()), narrowB(b.view());
    return narrowA.ok() && narrowB.ok() && ::lstrcmpiA(narrowA.get(), narrowB.get()) == 0;
}

}  // namespace linklib
