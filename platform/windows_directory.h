// The Windows directory, bound from kernel32 at the first call.
#pragma once

#include <cstdint>

namespace platform {

// Fill buffer with the Windows directory's path, in UTF-16 or in the ANSI code page; return its
// length without the NUL, or the size it needs when it does not fit, or 0 on failure.
std::uint32_t GetWindowsDirectoryW(char16_t* buffer, std::uint32_t size);
std::uint32_t GetWindowsDirectoryA(char* buffer, std::uint32_t size);

}  // namespace platform
