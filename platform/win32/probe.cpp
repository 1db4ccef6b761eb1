#include <windows.h>

#include "platform/probe.h"
#include "platform/win32/directory_search.h"

namespace platform {

static_assert(kAttributeDirectory == FILE_ATTRIBUTE_DIRECTORY);

namespace {

// Ordinary files always match; directories, hidden and system entries only when asked for.
bool Matches(DWORD entryAttributes, std::uint32_t wanted) {
    const DWORD selective = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    return (entryAttributes & selective & ~wanted) == 0;
}

}  // namespace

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
