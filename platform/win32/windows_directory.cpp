#include <windows.h>

#include "platform/win32/bound_functions.h"
#include "platform/windows_directory.h"

namespace platform {

std::uint32_t GetWindowsDirectoryW(char16_t* buffer, std::uint32_t size) {
    return win32::bound::GetWindowsDirectoryW()(reinterpret_cast<wchar_t*>(buffer), size);
}

std::uint32_t GetWindowsDirectoryA(char* buffer, std::uint32_t size) {
    return win32::bound::GetWindowsDirectoryA()(buffer, size);
}

}  // namespace platform
