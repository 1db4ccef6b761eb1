#include "linklib/file_system.h"

#include "common/held_file_wait.h"
#include "common/slice.h"
#include "platform/text_conversion.h"
#include "platform/wide_functions.h"
#include "platform/win32/bound_functions.h"
#include "platform/win32/full_path_into.h"
#include "platform/win32/handle.h"
#include "platform/win32/narrow_path.h"
#include "platform/win32/wide_cast.h"

namespace linklib {

namespace {

using platform::UsesWideFunctions;

// The wide functions take a plain path up to here; CreateDirectory wants room for an 8.3 name.
constexpr std::size_t kPlainPathLimit = MAX_PATH - 12;

using platform::win32::AsUtf16;
using platform::win32::AsWide;
using platform::win32::NarrowPath;

// Reads a NUL-terminated wide text into path; false when it does not fit.
bool Assign(Path& path, const wchar_t* text, DWORD length) {
    path.Truncate(0);
    return length > 0 && path.Append(std::u16string_view(AsUtf16(text), length));
}

// Whether count units of a and b are the same once map has upper-cased them, a piece of at
// most Piece units at a time. map(units, count, upper) returns the count it wrote.
template <std::size_t Piece, typename Unit, typename Map>
bool SameUpperCased(const Unit* a, const Unit* b, std::size_t count, Map map) {
    Unit upperA[Piece], upperB[Piece];
    for (std::size_t at = 0; at < count; at += Piece) {
        const int size = static_cast<int>(count - at < Piece ? count - at : Piece);
        if (map(a + at, size, upperA) != size || map(b + at, size, upperB) != size) return false;
        for (int i = 0; i < size; ++i)
            if (upperA[i] != upperB[i]) return false;
    }
    return true;
}

// The file functions on wide text, for the NT family: each path as a SystemPath (long paths
// prefixed), but for the questions about a path's forms, which take it plain.
namespace wide {

const wchar_t* Prefixed(const SystemPath& path) { return AsWide(path.c_str()); }

DWORD FileAttributes(const Path& path) { return ::GetFileAttributesW(Prefixed(SystemPath(path))); }

bool MakeDirectory(const Path& path) { return ::CreateDirectoryW(Prefixed(SystemPath(path)), nullptr) != FALSE; }

HANDLE CreateNewFile(const Path& path) {
    return ::CreateFileW(Prefixed(SystemPath(path)), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
}

HANDLE OpenForReading(const Path& path) {
    constexpr DWORD kShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    return ::CreateFileW(Prefixed(SystemPath(path)), GENERIC_READ, kShare, nullptr, OPEN_EXISTING, 0, nullptr);
}

HANDLE OpenUnshared(const Path& path) {
    return ::CreateFileW(Prefixed(SystemPath(path)), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
}

bool DeleteOne(const Path& path) { return ::DeleteFileW(Prefixed(SystemPath(path))) != FALSE; }

bool MoveToFreeName(const Path& from, const Path& to) {
    return ::MoveFileW(Prefixed(SystemPath(from)), Prefixed(SystemPath(to))) != FALSE;
}

// The NT family replaces in one step.
bool MoveOver(const Path& from, const Path& to) {
    return ::MoveFileExW(Prefixed(SystemPath(from)), Prefixed(SystemPath(to)), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) !=
           FALSE;
}

// GetLongPathName came with Windows 98 and 2000, so it is looked up where it is needed.
bool LongPath(const Path& path, Path& longForm) {
    const auto longPathName = platform::win32::bound::GetLongPathNameW();
    wchar_t buffer[kPathCapacity];
    if (!longPathName) return false;
    const DWORD length = longPathName(AsWide(path.c_str()), buffer, kPathCapacity);
    return length < kPathCapacity && Assign(longForm, buffer, length);
}

bool SamePathText(const Path& a, const Path& b) {
    const auto compareOrdinal = platform::win32::bound::CompareStringOrdinal();
    if (!compareOrdinal) return SameTextByUpperCase(a.view(), b.view());
    return compareOrdinal(AsWide(a.c_str()), static_cast<int>(a.size()), AsWide(b.c_str()), static_cast<int>(b.size()),
                          TRUE) == CSTR_EQUAL;
}

}  // namespace wide

// The same on paths in the code page, for Windows 95, 98 and Me.
namespace narrow {

// Calls narrow with each path in the code page, one by one; a path that the code page cannot
// hold whole ends the call with failed (the reason as the last error).
template <typename Result, typename Narrow>
Result Narrowed(Result, Narrow narrow) {
    return narrow();
}

template <typename Result, typename Narrow, typename... Rest>
Result Narrowed(Result failed, Narrow narrow, const Path& path, const Rest&... rest) {
    const NarrowPath bytes(path.view());
    if (!bytes.ok()) return failed;
    return Narrowed(failed, [&](auto... more) { return narrow(bytes.get(), more...); }, rest...);
}

DWORD FileAttributes(const Path& path) { return Narrowed(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesA, path); }

bool MakeDirectory(const Path& path) {
    return Narrowed(false, [](const char* p) { return ::CreateDirectoryA(p, nullptr) != FALSE; }, path);
}

HANDLE CreateNewFile(const Path& path) {
    return Narrowed(
        INVALID_HANDLE_VALUE,
        [](const char* p) { return ::CreateFileA(p, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr); }, path);
}

// Windows 95, 98 and Me know no sharing of deletion.
HANDLE OpenForReading(const Path& path) {
    return Narrowed(
        INVALID_HANDLE_VALUE,
        [](const char* p) {
            return ::CreateFileA(p, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        },
        path);
}

HANDLE OpenUnshared(const Path& path) {
    return Narrowed(
        INVALID_HANDLE_VALUE, [](const char* p) { return ::CreateFileA(p, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr); },
        path);
}

bool DeleteOne(const Path& path) {
    return Narrowed(false, [](const char* p) { return ::DeleteFileA(p) != FALSE; }, path);
}

bool MoveToFreeName(const Path& from, const Path& to) {
    return Narrowed(false, [](const char* a, const char* b) { return ::MoveFileA(a, b) != FALSE; }, from, to);
}

// Windows 95, 98 and Me have no rename over a file: the old link is first renamed aside (beside
// the new one, under its temporary name ending .old), then the new one takes the link's name,
// and only then does the old one go. The link's name is never without a whole link for longer
// than between two renames: a move that fails (the name still taken by a file deleted while
// another program holds it) puts the old one back.
bool MoveOverBytes(const char* from, const char* to) {
    char aside[MAX_PATH];
    const int length = ::lstrlenA(from);
    if (length < 3 || length >= MAX_PATH) return ::MoveFileA(from, to) != FALSE;
    ::lstrcpyA(aside, from);
    ::lstrcpyA(aside + length - 3, "old");
    if (!::MoveFileA(to, aside)) {
        if (::GetLastError() != ERROR_FILE_NOT_FOUND) return false;
        return ::MoveFileA(from, to) != FALSE;
    }
    if (!::MoveFileA(from, to)) {
        const DWORD error = ::GetLastError();
        ::MoveFileA(aside, to);
        ::SetLastError(error);
        return false;
    }
    ::DeleteFileA(aside);
    return true;
}

bool MoveOver(const Path& from, const Path& to) { return Narrowed(false, MoveOverBytes, from, to); }

bool LongPath(const Path& path, Path& longForm) {
    return Narrowed(
        false,
        [&longForm](const char* bytes) {
            const auto longPathName = platform::win32::bound::GetLongPathNameA();
            char buffer[MAX_PATH];
            if (!longPathName) return false;
            const DWORD length = longPathName(bytes, buffer, MAX_PATH);
            return length > 0 && length < MAX_PATH && Widen(std::string_view(buffer, length), longForm);
        },
        path);
}

// Both texts upper-cased in the code page, in one piece (a double-byte character must not be
// cut), then compared byte for byte.
bool SamePathText(const Path& a, const Path& b) {
    return Narrowed(
        false,
        [](const char* bytesA, const char* bytesB) {
            const int size = ::lstrlenA(bytesA);
            return size == ::lstrlenA(bytesB) &&
                   SameUpperCased<MAX_PATH>(bytesA, bytesB, static_cast<std::size_t>(size), [](const char* bytes, int count, char* upper) {
                       return ::LCMapStringA(LOCALE_SYSTEM_DEFAULT, LCMAP_UPPERCASE, bytes, count, upper, count);
                   });
        },
        a, b);
}

}  // namespace narrow

struct FileCalls {
    DWORD (*fileAttributes)(const Path&);
    bool (*makeDirectory)(const Path&);
    HANDLE (*createNewFile)(const Path&);
    HANDLE (*openForReading)(const Path&);
    // Opened for reading, shared with nobody: refused while another program has the file open.
    HANDLE (*openUnshared)(const Path&);
    bool (*deleteOne)(const Path&);
    bool (*moveToFreeName)(const Path&, const Path&);
    bool (*moveOver)(const Path&, const Path&);
    bool (*longPath)(const Path&, Path&);
    bool (*samePathText)(const Path&, const Path&);
};

constexpr FileCalls kWideCalls = {wide::FileAttributes, wide::MakeDirectory,  wide::CreateNewFile,  wide::OpenForReading,
                                  wide::OpenUnshared,   wide::DeleteOne,      wide::MoveToFreeName, wide::MoveOver,
                                  wide::LongPath,       wide::SamePathText};
constexpr FileCalls kNarrowCalls = {narrow::FileAttributes, narrow::MakeDirectory,  narrow::CreateNewFile,
                                    narrow::OpenForReading, narrow::OpenUnshared,   narrow::DeleteOne,
                                    narrow::MoveToFreeName, narrow::MoveOver,       narrow::LongPath,
                                    narrow::SamePathText};

const FileCalls& Calls() { return UsesWideFunctions() ? kWideCalls : kNarrowCalls; }

// Whether another program has the file open: an open that shares nothing is refused then. That
// is what makes a rename of the file, or over it, fail with ERROR_ACCESS_DENIED, which a read-only
// folder or a refused permission gives too.
bool IsOpenElsewhere(const Path& path) {
    const platform::win32::FileHandle file(Calls().openUnshared(path));
    return !file.valid() && ::GetLastError() == ERROR_SHARING_VIOLATION;
}

bool IsHeldOpen(DWORD error, const Path& from, const Path& to) {
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) return true;
    return error == ERROR_ACCESS_DENIED && (IsOpenElsewhere(from) || IsOpenElsewhere(to));
}

// Runs attempt until it succeeds, fails for another reason than a file held open, or
// the held-file wait is over; the last error is the last attempt's. A refusal that looks like
// a held file's (ERROR_ACCESS_DENIED) while nothing holds either file any more is tried once
// more at once: the holder may have let go between the try and the look, and only a second
// refusal tells a folder or a permission that refuses it.
template <typename Attempt>
bool RetryWhileHeld(Attempt attempt, const Path& from, const Path& to) {
    const DWORD start = ::GetTickCount();
    DWORD pause = held_file::kFirstPauseMs;
    bool triedAgainAtOnce = false;
    for (;;) {
        if (attempt()) return true;
        const DWORD error = ::GetLastError();
        const DWORD waited = ::GetTickCount() - start;
        const bool inTime = waited < held_file::kWaitMs;
        const bool held = inTime && IsHeldOpen(error, from, to);
        if (!held && inTime && error == ERROR_ACCESS_DENIED && !triedAgainAtOnce) {
            triedAgainAtOnce = true;
            continue;
        }
        if (!held) {
            ::SetLastError(error);
            return false;
        }
        ::Sleep(held_file::PauseNow(pause, waited));
        pause *= 2;
    }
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

DWORD FileAttributes(const Path& path) { return Calls().fileAttributes(path); }

bool MakeDirectory(const Path& path) { return Calls().makeDirectory(path); }

HANDLE CreateNewFile(const Path& path) { return Calls().createNewFile(path); }

HANDLE OpenForReading(const Path& path) { return Calls().openForReading(path); }

bool RemoveFile(const Path& path) {
    return RetryWhileHeld([&path] { return Calls().deleteOne(path); }, path, path);
}

// MoveFile fails when the new name is taken, on every Windows.
bool RenameToFreeName(const Path& from, const Path& to) {
    return RetryWhileHeld([&] { return Calls().moveToFreeName(from, to); }, from, to);
}

bool RenameOver(const Path& from, const Path& to) {
    return RetryWhileHeld([&] { return Calls().moveOver(from, to); }, from, to);
}

bool IsEmptyFile(const Path& path) {
    const platform::win32::FileHandle file(OpenForReading(path));
    if (!file.valid()) return false;
    DWORD high = 0;
    const DWORD low = ::GetFileSize(file.get(), &high);
    return low == 0 && high == 0;
}

bool FullPath(const Path& path, Path& full) {
    return full.Assign([&path](char16_t* buffer, int capacity) {
        const std::size_t length = platform::win32::FullPathInto(path.c_str(), buffer, static_cast<std::size_t>(capacity));
        return length > 0 ? static_cast<int>(length) : -1;
    });
}

bool LongPath(const Path& path, Path& longForm) { return Calls().longPath(path, longForm); }

bool SamePathText(const Path& a, const Path& b) { return Calls().samePathText(a, b); }

// Without LCMAP_LINGUISTIC_CASING, LCMapString upper-cases by the system's own table, the one
// the file system keeps, whatever the locale: one unit for one unit.
bool SameTextByUpperCase(std::u16string_view a, std::u16string_view b) {
    return a.size() == b.size() &&
           SameUpperCased<128>(AsWide(a.data()), AsWide(b.data()), a.size(),
                               [](const wchar_t* units, int count, wchar_t* upper) {
                                   return ::LCMapStringW(LOCALE_SYSTEM_DEFAULT, LCMAP_UPPERCASE, units, count, upper, count);
                               });
}

}  // namespace linklib
