// The registry functions the program writes with, and reads with after a refused write, all
// bound from advapi32.dll.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

using RegKeyHandle = std::uintptr_t;

constexpr std::uint32_t kHkeyClassesRoot = 0x80000000u;
constexpr std::uint32_t kRegSz = 1;
constexpr std::uint32_t kKeyQueryValue = 0x0001;

// The predefined root keys are handles with the top bit set; they are never closed.
constexpr bool IsPredefinedKey(RegKeyHandle key) { return key >= 0x80000000u && key <= 0x800000FFu; }

// Creates or opens root\subKey; returns a Win32 status (0 on success) and the key in *key.
std::int32_t RegCreateKeyA(std::uint32_t root, const std::string& subKey, RegKeyHandle* key);

// Writes count bytes of data as the named value; returns a Win32 status.
std::int32_t RegSetValueExA(RegKeyHandle key, const std::string& valueName, std::uint32_t reserved,
                            std::uint32_t type, const char* data, std::uint32_t count);

// Opens an existing root\subKey with the access asked for; returns a Win32 status and the key.
std::int32_t RegOpenKeyExA(std::uint32_t root, const std::string& subKey, std::uint32_t options,
                           std::uint32_t access, RegKeyHandle* key);

// Reads the named value into data, which holds *count bytes; returns a Win32 status, the
// value's type in *type and its size in *count (also when data was too small).
std::int32_t RegQueryValueExA(RegKeyHandle key, const std::string& valueName, std::uint32_t* type, char* data,
                              std::uint32_t* count);

// Closes a key that RegCreateKeyA or RegOpenKeyExA opened; its status is of no use to anyone.
void RegCloseKey(RegKeyHandle key);

}  // namespace platform
