// The Windows directory, bound from kernel32.
#pragma once

#include <cstdint>

namespace platform {

// Fills buffer with the Windows directory's path in the ANSI code page; returns its length
// without the NUL, or the size it needs when it does not fit, or 0 on failure.
std::uint32_t GetWindowsDirectoryA(char* buffer, std::uint32_t size);

}  // namespace platform
