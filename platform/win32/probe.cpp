#include <windows.h>

#include "platform/probe.h"
#include "platform/text.h"
#include "platform/win32/handle.h"

namespace platform {

namespace {

using platform::win32::FindHandle;

// Ordinary files always match; directories, hidden and system entries only when asked for.
bool Matches(DWORD entryAttributes, std::uint32_t wanted) {
    const DWORD selective = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    return (entryAttributes & selective & ~wanted) == 0;
}

std::u16string NameOf(const WIN32_FIND_DATAW& entry) { return reinterpret_cast<const char16_t*>(entry.cFileName); }
std::u16string NameOf(const WIN32_FIND_DATAA& entry) { return FromAnsi(entry.cFileName); }

template <typename Entry, typename FindNext>
std::u16string FirstMatch(HANDLE found, Entry& entry, FindNext findNext, std::uint32_t attributes) {
    const FindHandle search(found);
    if (!search.valid()) return std::u16string();
    do {
        if (Matches(entry.dwFileAttributes, attributes)) return NameOf(entry);
    } while (findNext(search.get(), &entry));
    return std::u16string();
}

}  // namespace

// The wide search sees the entry's own name: the narrow one would have squeezed it into the
// code page already, and a name the code page cannot hold would pass for another. Windows 95
// has only the narrow search; there the file system's names are in the code page already.
std::u16string ProbePath(std::u16string_view path, std::uint32_t attributes) {
    if (path.empty()) return std::u16string();
    const std::u16string pattern(path);
    WIN32_FIND_DATAW wideEntry = {};
    HANDLE wide = ::FindFirstFileW(reinterpret_cast<const wchar_t*>(pattern.c_str()), &wideEntry);
    if (wide != INVALID_HANDLE_VALUE || ::GetLastError() != ERROR_CALL_NOT_IMPLEMENTED)
        return FirstMatch(wide, wideEntry, ::FindNextFileW, attributes);

    const AnsiText narrowPattern = ToAnsi(path);
    if (!narrowPattern.lossless) return std::u16string();
    WIN32_FIND_DATAA narrowEntry = {};
    return FirstMatch(::FindFirstFileA(narrowPattern.bytes.c_str(), &narrowEntry), narrowEntry, ::FindNextFileA,
                      attributes);
}

}  // namespace platform
