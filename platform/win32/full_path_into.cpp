#include "platform/win32/full_path_into.h"

#include <windows.h>

#include <string_view>

#include "platform/text_conversion.h"
#include "platform/wide_functions.h"
#include "platform/win32/narrow_path.h"
#include "platform/win32/wide_cast.h"

namespace platform::win32 {

namespace {

namespace wide {

std::size_t FullPathInto(const char16_t* path, char16_t* buffer, std::size_t capacity) {
    const auto room = static_cast<DWORD>(capacity);
    const DWORD length = ::GetFullPathNameW(AsWide(path), room, AsWide(buffer), nullptr);
    return length > 0 && length < room ? length : 0;
}

}  // namespace wide

namespace narrow {

std::size_t FullPathInto(const char16_t* path, char16_t* buffer, std::size_t capacity) {
    const NarrowPath bytes(path);
    char full[MAX_PATH];
    if (!bytes.ok()) return 0;
    const DWORD length = ::GetFullPathNameA(bytes.get(), MAX_PATH, full, nullptr);
    if (length == 0 || length >= MAX_PATH) return 0;
    const int units = FromAnsiInto(std::string_view(full, length), buffer, static_cast<int>(capacity));
    return units > 0 ? static_cast<std::size_t>(units) : 0;
}

}  // namespace narrow

}  // namespace

std::size_t FullPathInto(const char16_t* path, char16_t* buffer, std::size_t capacity) {
    return UsesWideFunctions() ? wide::FullPathInto(path, buffer, capacity) : narrow::FullPathInto(path, buffer, capacity);
}

}  // namespace platform::win32
