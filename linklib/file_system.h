// The file functions the link library uses, on wide paths. Each is asked in its wide form,
// which sees every name and, through the long-path prefix, paths past MAX_PATH; where the
// system has no wide form (Windows 95, 98 and Me answer ERROR_CALL_NOT_IMPLEMENTED) it is asked
// in the narrow one, for a path that the code page holds whole and that fits MAX_PATH.
#pragma once

#include <windows.h>

#include <string_view>

#include "linklib/bounded_text.h"
#include "platform/text.h"
#include "platform/win32/handle.h"

namespace linklib {

// Long enough for any path the library builds; a longer one is refused, not cut short.
constexpr std::size_t kPathCapacity = 4096;
using Path = BoundedText<kPathCapacity>;

// Narrow text in the code page, as wide text; false when it does not fit.
template <std::size_t Capacity>
bool Widen(std::string_view bytes, BoundedText<Capacity>& text) {
    return text.Assign([bytes](char16_t* buffer, int capacity) { return platform::FromAnsiInto(bytes, buffer, capacity); });
}

// A path as the wide functions want it: past MAX_PATH with the \\?\ prefix.
class WidePath {
public:
    explicit WidePath(const Path& path);
    const wchar_t* get() const { return reinterpret_cast<const wchar_t*>(text_.c_str()); }
    bool overflowed() const { return text_.overflowed(); }

private:
    Path text_;
};

// Each returns what its Win32 namesake returns, with the thread's last error set on failure.
DWORD FileAttributes(const Path& path);
bool MakeDirectory(const Path& path);
HANDLE CreateNewFile(const Path& path);  // CREATE_NEW: fails with ERROR_FILE_EXISTS when taken
bool RemoveFile(const Path& path);

// The names in a folder that match a pattern, as FindFirstFile and FindNextFile give them.
class DirectorySearch {
public:
    explicit DirectorySearch(const Path& pattern);

    // 0 when the search started or found nothing at all, else the error that stopped it.
    DWORD error() const { return error_; }
    // The next name, or false when there is none (error() then tells whether that was an end).
    bool Next(BoundedText<MAX_PATH + 1>& name);

private:
    // Both searches begin before the handle takes its owner: the wide one, and the narrow one
    // where the system has no wide form.
    static HANDLE Begin(const Path& pattern, WIN32_FIND_DATAW& wide, WIN32_FIND_DATAA& narrow, bool* isWide);

    WIN32_FIND_DATAW wideEntry_ = {};
    WIN32_FIND_DATAA narrowEntry_ = {};
    bool wide_ = true;
    platform::win32::FindHandle handle_;
    bool pending_ = false;  // the first entry is still to be handed out
    DWORD error_ = 0;
};

}  // namespace linklib
