/*
 * Forwards to system entries bound at run time and returns their count unjudged, for the caller to
 * check.
 */
#include <windows.h>

#include "platform/win32/bound_functions.h"
#include "platform/windows_directory.h"
#include "platform/win32/wide_cast.h"

namespace platform {

std::uint32_t FillWindowsDirectoryW(char16_t* buffer, std::uint32_t size) {
    return win32::bound::GetWindowsDirectoryW()(win32::AsWide(buffer), size);
}

std::uint32_t FillWindowsDirectoryA(char* buffer, std::uint32_t size) {
    // Here size counts bytes: a double-byte character takes two.
    return win32::bound::GetWindowsDirectoryA()(buffer, size);
}

}  // namespace platform
