// The Windows directory's functions for MirelMenu.dll, which runs in another program's process:
// imported (every system that has Windows 11's first menu has them, and nothing may end that
// process), and the machine's own Windows directory, which Terminal Services never swaps for a
// per-user one, whatever program loaded the handler.
#include <windows.h>

#include "platform/win32/wide_cast.h"
#include "platform/windows_directory.h"

namespace platform {

std::uint32_t GetWindowsDirectoryW(char16_t* buffer, std::uint32_t size) {
    return ::GetSystemWindowsDirectoryW(win32::AsWide(buffer), size);
}

std::uint32_t GetWindowsDirectoryA(char* buffer, std::uint32_t size) { return ::GetSystemWindowsDirectoryA(buffer, size); }

}  // namespace platform
