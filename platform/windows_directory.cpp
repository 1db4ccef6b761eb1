#include "platform/windows_directory.h"

#include <string_view>

#include "platform/text.h"
#include "platform/wide_functions.h"

namespace platform {

namespace {

// Room for any Windows directory a setup program accepts; a longer one is refused, not cut.
constexpr std::uint32_t kDirectoryBufferSize = 256;

// Whether a path of count units came back whole: 0 is a failure, and a count of the buffer's
// size or more (the size the path needs) did not fit.
bool CameBackWhole(std::uint32_t count) { return count != 0 && count < kDirectoryBufferSize; }

}  // namespace

std::optional<std::u16string> WindowsDirectory() {
    if (UsesWideFunctions()) {
        char16_t buffer[kDirectoryBufferSize] = {};
        const std::uint32_t count = GetWindowsDirectoryW(buffer, kDirectoryBufferSize);
        if (!CameBackWhole(count)) return std::nullopt;
        return std::u16string(buffer, count);
    }
    char buffer[kDirectoryBufferSize] = {};
    const std::uint32_t count = GetWindowsDirectoryA(buffer, kDirectoryBufferSize);
    if (!CameBackWhole(count)) return std::nullopt;
    std::u16string directory = FromAnsi(std::string_view(buffer, count));
    if (directory.empty()) return std::nullopt;  // bytes that the code page does not read
    return directory;
}

}  // namespace platform
