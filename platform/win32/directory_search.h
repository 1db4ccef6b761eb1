// One search of a folder for the entries that a pattern matches, allocation-free, shared by
// the program's probe and the link library: the wide search on the NT family; on Windows 95,
// 98 and Me the narrow one, for a pattern that the code page holds whole, with each name read
// back into UTF-16.
#pragma once

#include <windows.h>

#include <string_view>

#include "platform/win32/handle.h"

namespace platform::win32 {

class DirectorySearch {
public:
    // pattern: NUL-terminated.
    explicit DirectorySearch(const char16_t* pattern);
    DirectorySearch(const DirectorySearch&) = delete;
    DirectorySearch& operator=(const DirectorySearch&) = delete;

    // 0 while the search goes well or when it found nothing at all, else the error that
    // stopped it.
    DWORD error() const { return error_; }

    // The next entry's name (good until the next call) and attributes; false when there is
    // none (error() then tells whether that was the end).
    bool Next(std::u16string_view* name, DWORD* attributes);

private:
    bool Find(const char16_t* pattern);

    char16_t nameBuffer_[MAX_PATH] = {};
    std::u16string_view name_;
    DWORD attributes_ = 0;
    FindHandle handle_;
    bool pending_ = false;  // the first entry is still to be handed out
    DWORD error_ = 0;
};

}  // namespace platform::win32
