// The three registry functions the program writes with, bound from advapi32.dll.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

using RegKeyHandle = std::uintptr_t;

constexpr std::uint32_t kHkeyClassesRoot = 0x80000000u;
constexpr std::uint32_t kRegSz = 1;

// Creates or opens root\subKey; returns a Win32 status (0 on success) and the key in *key.
std::int32_t RegCreateKeyA(std::uint32_t root, const std::string& subKey, RegKeyHandle* key);

// Writes count bytes of data as the named value; returns a Win32 status.
std::int32_t RegSetValueExA(RegKeyHandle key, const std::string& valueName, std::uint32_t reserved,
                            std::uint32_t type, const char* data, std::uint32_t count);

// Closes a key that RegCreateKeyA opened; its status is of no use to anyone.
void RegCloseKey(RegKeyHandle key);

}  // namespace platform
