// The Windows directory, where the installers put mirel.exe, as the program asks for it for the
// verb's command. (MirelMenu.dll, which has no C++ library, asks the system with the same limit.)
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/windows_directory_limit.h"

namespace platform {

// The Windows directory's path as UTF-16, or nothing when it could not be read whole: read
// through the wide function on the NT family, through the narrow one (and the code page) on
// Windows 95, 98 and Me.
std::optional<std::u16string> WindowsDirectory();

// Windows' GetWindowsDirectoryW and GetWindowsDirectoryA as they are (named apart from them): fill
// buffer with the path, in UTF-16 or in the ANSI code page;
// return its length without the NUL, or the size it needs when it does not fit, or 0 on failure.
// The program binds them from kernel32 at the first call (platform/win32/windows_directory.cpp).
std::uint32_t FillWindowsDirectoryW(char16_t* buffer, std::uint32_t size);
std::uint32_t FillWindowsDirectoryA(char* buffer, std::uint32_t size);

}  // namespace platform
