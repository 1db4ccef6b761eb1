#include <windows.h>

#include <vector>

#include "platform/probe.h"
#include "platform/text_conversion.h"
#include "platform/wide_functions.h"
#include "platform/win32/directory_search.h"
#include "platform/win32/narrow_path.h"
#include "platform/win32/wide_cast.h"

namespace platform {

static_assert(kAttributeDirectory == FILE_ATTRIBUTE_DIRECTORY);

namespace {

// Ordinary files always match; directories, hidden and system entries only when asked for.
bool Matches(DWORD entryAttributes, std::uint32_t wanted) {
    const DWORD selective = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    return (entryAttributes & selective & ~wanted) == 0;
}

}  // namespace

// The narrow form, on Windows 95, 98 and Me, takes and gives paths of at most MAX_PATH bytes.
std::u16string FullPath(std::u16string_view path) {
    const std::u16string text(path);
    if (UsesWideFunctions()) {
        const auto* wide = win32::AsWide(text.c_str());
        const DWORD needed = ::GetFullPathNameW(wide, 0, nullptr, nullptr);
        if (needed == 0) return std::u16string();
        std::vector<wchar_t> buffer(needed);
        const DWORD length = ::GetFullPathNameW(wide, needed, buffer.data(), nullptr);
        if (length == 0 || length >= needed) return std::u16string();
        return std::u16string(win32::AsUtf16(buffer.data()), length);
    }
    const win32::NarrowPath narrow(text);
    char buffer[MAX_PATH];
    if (!narrow.ok()) return std::u16string();
    const DWORD length = ::GetFullPathNameA(narrow.get(), MAX_PATH, buffer, nullptr);
    if (length == 0 || length >= MAX_PATH) return std::u16string();
    char16_t wide[MAX_PATH];
    const int units = FromAnsiInto(std::string_view(buffer, length), wide, MAX_PATH);
    return units > 0 ? std::u16string(wide, static_cast<std::size_t>(units)) : std::u16string();
}

// The wide search (on the NT family) sees the entry's own name: the narrow one squeezes it into
// the code page, where a name the code page cannot hold would pass for another.
ProbedEntry ProbePath(std::u16string_view path, std::uint32_t attributes) {
    if (path.empty()) return ProbedEntry();
    const std::u16string pattern(path);
    win32::DirectorySearch search(pattern.c_str());
    std::u16string_view name;
    DWORD found = 0;
    while (search.Next(&name, &found))
        if (Matches(found, attributes)) return ProbedEntry{std::u16string(name), found};
    return ProbedEntry();
}

}  // namespace platform
