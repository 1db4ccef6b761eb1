#include <windows.h>

#include "platform/win32/late_binding.h"
#include "platform/windows_directory.h"

namespace platform {

std::uint32_t GetWindowsDirectoryA(char* buffer, std::uint32_t size) {
    static const auto get =
        win32::Bind<decltype(&::GetWindowsDirectoryA)>("kernel32.dll", win32::LibraryHome::kSystem, "GetWindowsDirectoryA");
    return get(buffer, size);
}

}  // namespace platform
