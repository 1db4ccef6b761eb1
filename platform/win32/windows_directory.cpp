#include <windows.h>

#include "platform/win32/late_binding.h"
#include "platform/windows_directory.h"

namespace platform {

std::uint32_t GetWindowsDirectoryW(char16_t* buffer, std::uint32_t size) {
    static const auto get =
        win32::Bind<decltype(&::GetWindowsDirectoryW)>("kernel32.dll", win32::LibraryHome::kSystem, "GetWindowsDirectoryW");
    return get(reinterpret_cast<wchar_t*>(buffer), size);
}

std::uint32_t GetWindowsDirectoryA(char* buffer, std::uint32_t size) {
    static const auto get =
        win32::Bind<decltype(&::GetWindowsDirectoryA)>("kernel32.dll", win32::LibraryHome::kSystem, "GetWindowsDirectoryA");
    return get(buffer, size);
}

}  // namespace platform
