#include <windows.h>

#include "platform/probe.h"
#include "platform/text.h"
#include "platform/win32/find_handle.h"

namespace platform {

namespace {

using platform::win32::FindHandle;

// Ordinary files always match; directories, hidden and system entries only when asked for.
bool Matches(DWORD entryAttributes, std::uint32_t wanted) {
    const DWORD selective = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    return (entryAttributes & selective & ~wanted) == 0;
}

}  // namespace

std::u16string ProbePath(std::u16string_view path, std::uint32_t attributes) {
    const AnsiText pattern = ToAnsi(path);
    if (pattern.bytes.empty()) return std::u16string();
    WIN32_FIND_DATAA entry = {};
    const FindHandle search(::FindFirstFileA(pattern.bytes.c_str(), &entry));
    if (!search.valid()) return std::u16string();
    do {
        if (Matches(entry.dwFileAttributes, attributes)) return FromAnsi(entry.cFileName);
    } while (::FindNextFileA(search.get(), &entry));
    return std::u16string();
}

}  // namespace platform
