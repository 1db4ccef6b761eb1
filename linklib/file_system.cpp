#include "linklib/file_system.h"

#include "common/slice.h"
#include "platform/text_conversion.h"
#include "platform/wide_functions.h"
#include "platform/win32/bound_functions.h"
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

// How a file function gets its paths in the code page: one by one, each converted, a path that
// the code page cannot hold whole ending the call with failed.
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

enum class WideForm {
    kPlain,   // the path as it is
    kSystem,  // as a SystemPath, long paths prefixed
};

// The one place the file functions take their wide or their narrow form: wide on the NT family,
// each path in the form asked for; narrow elsewhere, each path in the code page (failed, with the
// reason as the last error, when one cannot be had).
template <WideForm Form, typename Result, typename Wide, typename Narrow, typename... Paths>
Result ByWidth(Result failed, Wide wide, Narrow narrow, const Paths&... paths) {
    if (UsesWideFunctions()) {
        if constexpr (Form == WideForm::kSystem) return wide(AsWide(SystemPath(paths).c_str())...);
        else return wide(AsWide(paths.c_str())...);
    }
    return Narrowed(failed, narrow, paths...);
}

// A file function of one path, or two.
template <typename Wide, typename Narrow, typename Failed>
Failed OnPath(const Path& path, Wide wide, Narrow narrow, Failed failed) {
    return ByWidth<WideForm::kSystem>(failed, wide, narrow, path);
}

template <typename Wide, typename Narrow>
bool OnPaths(const Path& from, const Path& to, Wide wide, Narrow narrow) {
    return ByWidth<WideForm::kSystem>(false, wide, narrow, from, to);
}

// Reads a NUL-terminated wide text into path; false when it does not fit.
bool Assign(Path& path, const wchar_t* text, DWORD length) {
    path.Truncate(0);
    return length > 0 && path.Append(std::u16string_view(AsUtf16(text), length));
}

// Whether another program has the file open: an open that shares nothing is refused then. That
// is what makes a rename of the file, or over it, fail with ERROR_ACCESS_DENIED, which a read-only
// folder or a refused permission gives too.
bool IsOpenElsewhere(const Path& path) {
    const platform::win32::FileHandle file(OnPath(
        path, [](const wchar_t* p) { return ::CreateFileW(p, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr); },
        [](const char* p) { return ::CreateFileA(p, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr); },
        INVALID_HANDLE_VALUE));
    return !file.valid() && ::GetLastError() == ERROR_SHARING_VIOLATION;
}

bool IsHeldOpen(DWORD error, const Path& from, const Path& to) {
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) return true;
    return error == ERROR_ACCESS_DENIED && (IsOpenElsewhere(from) || IsOpenElsewhere(to));
}

// Runs attempt until it succeeds, fails for another reason than a file held open, or
// kHeldFileWaitMs have passed; the last error is the last attempt's. A refusal that looks like
// a held file's (ERROR_ACCESS_DENIED) while nothing holds either file any more is tried once
// more at once: the holder may have let go between the try and the look, and only a second
// refusal tells a folder or a permission that refuses it.
template <typename Attempt>
bool RetryWhileHeld(Attempt attempt, const Path& from, const Path& to) {
    const DWORD start = ::GetTickCount();
    DWORD pause = 10;
    bool triedAgainAtOnce = false;
    for (;;) {
        if (attempt()) return true;
        const DWORD error = ::GetLastError();
        const DWORD waited = ::GetTickCount() - start;
        const bool held = waited < kHeldFileWaitMs && IsHeldOpen(error, from, to);
        if (!held && waited < kHeldFileWaitMs && error == ERROR_ACCESS_DENIED && !triedAgainAtOnce) {
            triedAgainAtOnce = true;
            continue;
        }
        if (!held) {
            ::SetLastError(error);
            return false;
        }
        ::Sleep(pause < kHeldFileWaitMs - waited ? pause : kHeldFileWaitMs - waited);
        pause *= 2;
    }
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

// The narrow form of SameTextByUpperCase, for Windows 95, 98 and Me: both texts upper-cased in
// the code page, in one piece (a double-byte character must not be cut), then compared byte for
// byte.
bool SameBytesByUpperCase(const char* a, const char* b) {
    const int size = ::lstrlenA(a);
    return size == ::lstrlenA(b) && SameUpperCased<MAX_PATH>(a, b, static_cast<std::size_t>(size), [](const char* bytes, int count, char* upper) {
               return ::LCMapStringA(LOCALE_SYSTEM_DEFAULT, LCMAP_UPPERCASE, bytes, count, upper, count);
           });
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

HANDLE CreateNewFile(const Path& path) {
    return OnPath(
        path,
        [](const wchar_t* p) { return ::CreateFileW(p, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr); },
        [](const char* p) { return ::CreateFileA(p, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr); },
        INVALID_HANDLE_VALUE);
}

HANDLE OpenForReading(const Path& path) {
    constexpr DWORD kShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    return OnPath(
        path, [](const wchar_t* p) { return ::CreateFileW(p, GENERIC_READ, kShare, nullptr, OPEN_EXISTING, 0, nullptr); },
        // Windows 95, 98 and Me know no sharing of deletion.
        [](const char* p) { return ::CreateFileA(p, GENERIC_READ, kShare & ~FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr); },
        INVALID_HANDLE_VALUE);
}

bool RemoveFile(const Path& path) {
    return RetryWhileHeld(
        [&path] {
            return OnPath(path, [](const wchar_t* p) { return ::DeleteFileW(p) != FALSE; },
                          [](const char* p) { return ::DeleteFileA(p) != FALSE; }, false);
        },
        path, path);
}

// MoveFile fails when the new name is taken, on every Windows.
bool RenameToFreeName(const Path& from, const Path& to) {
    return RetryWhileHeld(
        [&] {
            return OnPaths(from, to, [](const wchar_t* a, const wchar_t* b) { return ::MoveFileW(a, b) != FALSE; },
                           [](const char* a, const char* b) { return ::MoveFileA(a, b) != FALSE; });
        },
        from, to);
}

// The NT family replaces in one step. Windows 95, 98 and Me have no rename over a file: there
// the old link is first renamed aside (beside the new one, under its temporary name ending
// .old), then the new one takes the link's name, and only then does the old one go. The link's
// name is never without a whole link for longer than between two renames: a move that fails
// (the name still taken by a file deleted while another program holds it) puts the old one back.
namespace {
bool RenameOverNarrow(const char* from, const char* to) {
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
}  // namespace

bool RenameOver(const Path& from, const Path& to) {
    return RetryWhileHeld(
        [&] {
            return OnPaths(
                from, to,
                [](const wchar_t* a, const wchar_t* b) {
                    return ::MoveFileExW(a, b, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
                },
                RenameOverNarrow);
        },
        from, to);
}

bool IsEmptyFile(const Path& path) {
    const platform::win32::FileHandle file(OpenForReading(path));
    if (!file.valid()) return false;
    DWORD high = 0;
    const DWORD low = ::GetFileSize(file.get(), &high);
    return low == 0 && high == 0;
}

bool FullPath(const Path& path, Path& full) {
    return ByWidth<WideForm::kPlain>(
        false,
        [&full](const wchar_t* plain) {
            wchar_t buffer[kPathCapacity];
            const DWORD length = ::GetFullPathNameW(plain, kPathCapacity, buffer, nullptr);
            return length < kPathCapacity && Assign(full, buffer, length);
        },
        [&full](const char* bytes) {
            char buffer[MAX_PATH];
            const DWORD length = ::GetFullPathNameA(bytes, MAX_PATH, buffer, nullptr);
            return length > 0 && length < MAX_PATH && Widen(std::string_view(buffer, length), full);
        },
        path);
}

// GetLongPathName came with Windows 98 and 2000, so it is looked up where it is needed.
bool LongPath(const Path& path, Path& longForm) {
    return ByWidth<WideForm::kPlain>(
        false,
        [&longForm](const wchar_t* plain) {
            const auto longPathName = platform::win32::bound::GetLongPathNameW();
            wchar_t buffer[kPathCapacity];
            if (!longPathName) return false;
            const DWORD length = longPathName(plain, buffer, kPathCapacity);
            return length < kPathCapacity && Assign(longForm, buffer, length);
        },
        [&longForm](const char* bytes) {
            const auto longPathName = platform::win32::bound::GetLongPathNameA();
            char buffer[MAX_PATH];
            if (!longPathName) return false;
            const DWORD length = longPathName(bytes, buffer, MAX_PATH);
            return length > 0 && length < MAX_PATH && Widen(std::string_view(buffer, length), longForm);
        },
        path);
}

bool SamePathText(const Path& a, const Path& b) {
    return ByWidth<WideForm::kPlain>(
        false,
        [&a, &b](const wchar_t* wideA, const wchar_t* wideB) {
            const auto compareOrdinal = platform::win32::bound::CompareStringOrdinal();
            if (!compareOrdinal) return SameTextByUpperCase(a.view(), b.view());
            return compareOrdinal(wideA, static_cast<int>(a.size()), wideB, static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
        },
        SameBytesByUpperCase, a, b);
}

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
