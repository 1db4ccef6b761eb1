#include "platform/windows_directory.h"

#include <string_view>

#include "platform/text.h"
#include "platform/wide_functions.h"

namespace platform {

namespace {

// Whether a path of count units came back whole: 0 is a failure, and a count of the buffer's
// size or more (the size the path needs) did not fit.
bool CameBackWhole(std::uint32_t count) { return count != 0 && count < kWindowsDirectoryCapacity; }

namespace wide {

std::optional<std::u16string> WindowsDirectory() {
    char16_t buffer[kWindowsDirectoryCapacity] = {};
    const std::uint32_t count = FillWindowsDirectoryW(buffer, kWindowsDirectoryCapacity);
    if (!CameBackWhole(count)) return std::nullopt;
    return std::u16string(buffer, count);
}

}  // namespace wide

namespace narrow {

std::optional<std::u16string> WindowsDirectory() {
    char buffer[kWindowsDirectoryCapacity] = {};
    const std::uint32_t count = FillWindowsDirectoryA(buffer, kWindowsDirectoryCapacity);
    if (!CameBackWhole(count)) return std::nullopt;
    std::u16string directory = FromAnsi(std::string_view(buffer, count));
    if (directory.empty()) return std::nullopt;  // bytes that the code page does not read
    return directory;
}

}  // namespace narrow

}  // namespace

std::optional<std::u16string> WindowsDirectory() {
    return UsesWideFunctions() ? wide::WindowsDirectory() : narrow::WindowsDirectory();
}

}  // namespace platform
