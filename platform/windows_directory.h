// The Windows directory, where the installers put mirel.exe: the one way every program of the
// product asks for it (mirel.exe, for the verb's command; MirelMenu.dll, for the program it starts).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// Room for any Windows directory a setup program accepts, its NUL included; a longer one is
// refused, not cut.
constexpr std::uint32_t kWindowsDirectoryCapacity = 256;

// The Windows directory's path as UTF-16, or nothing when it could not be read whole: read
// through the wide function on the NT family, through the narrow one (and the code page) on
// Windows 95, 98 and Me.
std::optional<std::u16string> WindowsDirectory();

// The Win32 functions as they are: fill buffer with the path, in UTF-16 or in the ANSI code page;
// return its length without the NUL, or the size it needs when it does not fit, or 0 on failure.
// The program binds them from kernel32 at the first call (platform/win32/windows_directory.cpp);
// MirelMenu.dll, which runs in another program's process, imports the system's own Windows
// directory (menu/win32/windows_directory.cpp).
std::uint32_t GetWindowsDirectoryW(char16_t* buffer, std::uint32_t size);
std::uint32_t GetWindowsDirectoryA(char* buffer, std::uint32_t size);

}  // namespace platform
