// The registry functions the program writes with, and reads with after a refused write, all
// bound from advapi32.dll at their first call.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/system_error.h"

namespace platform {

using RegKeyHandle = std::uintptr_t;

constexpr std::uint32_t kHkeyClassesRoot = 0x80000000u;
constexpr std::uint32_t kRegSz = 1;
constexpr std::uint32_t kKeyQueryValue = 0x0001;

// The Win32 functions as they are: the wide ones for the NT family, the narrow ones, on text
// in the ANSI code page, for Windows 95, 98 and Me. Each returns a Win32 status (0 on success);
// texts are NUL-terminated.
std::int32_t RegCreateKeyW(std::uint32_t root, const char16_t* subKey, RegKeyHandle* key);
std::int32_t RegCreateKeyA(std::uint32_t root, const char* subKey, RegKeyHandle* key);
std::int32_t RegSetValueExW(RegKeyHandle key, const char16_t* valueName, std::uint32_t reserved, std::uint32_t type,
                            const void* data, std::uint32_t count);
std::int32_t RegSetValueExA(RegKeyHandle key, const char* valueName, std::uint32_t reserved, std::uint32_t type,
                            const void* data, std::uint32_t count);
std::int32_t RegOpenKeyExW(std::uint32_t root, const char16_t* subKey, std::uint32_t options, std::uint32_t access,
                           RegKeyHandle* key);
std::int32_t RegOpenKeyExA(std::uint32_t root, const char* subKey, std::uint32_t options, std::uint32_t access,
                           RegKeyHandle* key);
// Reads the named value into data, which holds *count bytes; the value's type in *type and its
// size in *count (also when data was too small).
std::int32_t RegQueryValueExW(RegKeyHandle key, const char16_t* valueName, std::uint32_t* type, void* data,
                              std::uint32_t* count);
std::int32_t RegQueryValueExA(RegKeyHandle key, const char* valueName, std::uint32_t* type, void* data,
                              std::uint32_t* count);
// Closes a key that one of the above opened; its status is of no use to anyone.
void RegCloseKey(RegKeyHandle key);

// The same on the program's own text, each through the wide function where this Windows has
// the wide functions and through the narrow one elsewhere. Text that the code page does not
// hold whole never reaches a narrow function: the call answers kErrorNoUnicodeTranslation.
std::int32_t CreateKey(std::uint32_t root, std::u16string_view subKey, RegKeyHandle* key);
// Writes data as a REG_SZ value, its terminating NUL counted.
std::int32_t SetStringValue(RegKeyHandle key, std::u16string_view valueName, std::u16string_view data);
// Opens an existing key for querying its values alone.
std::int32_t OpenKeyToQuery(std::uint32_t root, std::u16string_view subKey, RegKeyHandle* key);
// Whether the value is REG_SZ and holds exactly what SetStringValue would write for data.
bool HoldsString(RegKeyHandle key, std::u16string_view valueName, std::u16string_view data);

}  // namespace platform
