// The Windows directory, bound from kernel32 at the first call.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// The Windows directory's path as UTF-16, or nothing when it could not be read whole: read
// through the wide function on the NT family, through the narrow one (and the code page) on
// Windows 95, 98 and Me.
std::optional<std::u16string> WindowsDirectory();

// The Win32 functions as they are: fill buffer with the path, in UTF-16 or in the ANSI code page;
// return its length without the NUL, or the size it needs when it does not fit, or 0 on failure.
std::uint32_t GetWindowsDirectoryW(char16_t* buffer, std::uint32_t size);
std::uint32_t GetWindowsDirectoryA(char* buffer, std::uint32_t size);

}  // namespace platform
