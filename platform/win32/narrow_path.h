// A path in the ANSI code page, for the narrow file functions of Windows 95, 98 and Me: a path
// that the code page does not hold whole, or whose bytes do not fit MAX_PATH, is no path at all.
#pragma once

#include <windows.h>

#include <string_view>

#include "platform/text_conversion.h"

namespace platform::win32 {

class NarrowPath {
public:
    // When the path cannot be had, ok() is false and the thread's last error says why.
    explicit NarrowPath(std::u16string_view path) : ok_(ToAnsiInto(path, bytes_, MAX_PATH) >= 0) {
        if (!ok_) ::SetLastError(NeedsMoreAnsiRoom(path, MAX_PATH) ? ERROR_FILENAME_EXCED_RANGE : ERROR_NO_UNICODE_TRANSLATION);
    }
    NarrowPath(const NarrowPath&) = delete;
    NarrowPath& operator=(const NarrowPath&) = delete;

    bool ok() const { return ok_; }
    const char* get() const { return bytes_; }

private:
    char bytes_[MAX_PATH];
    bool ok_;
};

}  // namespace platform::win32
