// The full form of a path (GetFullPathName), for the program (platform/full_path.h) and the link
// library alike, into a caller's buffer: it allocates nothing.
#pragma once

#include <cstddef>

namespace platform::win32 {

// Writes the full form of path (NUL-terminated) into buffer, which holds capacity units with the
// NUL: its length, or 0 when the system cannot make it full or it does not fit. On Windows 95,
// 98 and Me the path goes through the code page and takes at most MAX_PATH bytes either way.
std::size_t FullPathInto(const char16_t* path, char16_t* buffer, std::size_t capacity);

}  // namespace platform::win32
