/*
 * Forwards registry calls to the functions that win32::bound supplies, converting the portable
 * types to Windows ones on the way. Keys travel as integers and become HKEY again for each call.
 * Opening and querying go through one shared template each, so the wide and narrow forms behave
 * alike. A key opened here stays open until the caller passes it to RegCloseKey.
 */
#include <windows.h>

#include "platform/registry.h"
#include "platform/win32/bound_functions.h"
#include "platform/win32/wide_cast.h"

namespace platform {

// Value types and access rights pass through untranslated, so the portable constants must equal
// the system's.
static_assert(kRegSz == REG_SZ);
static_assert(kKeyQueryValue == KEY_QUERY_VALUE);
static_assert(kErrorNoUnicodeTranslation == ERROR_NO_UNICODE_TRANSLATION);

namespace {

HKEY AsKey(std::uintptr_t value) { return reinterpret_cast<HKEY>(value); }
using win32::AsWide;

// Calls one of the two functions that open a key and hands the key out as a handle value.
template <typename Open, typename... Arguments>
std::int32_t Opened(Open open, RegKeyHandle* key, Arguments... arguments) {
    // Null to begin with, because the caller's key is assigned even when the open fails; the
    // status tells the two apart.
    HKEY opened = nullptr;
    // The result pointer goes last, which suits both the three-parameter RegCreateKey and the
    // five-parameter RegOpenKeyEx.
    const LONG status = open(arguments..., &opened);
    *key = reinterpret_cast<RegKeyHandle>(opened);
    return status;
}

// Calls one of the two query functions with its own counts.
template <typename Query, typename Name>
std::int32_t Queried(Query query, RegKeyHandle key, Name valueName, std::uint32_t* type, void* data,
                     std::uint32_t* count) {
    DWORD foundType = 0;
    // In bytes: the room in data going in, the value's size coming out. A 10-byte value offered 4
    // bytes gives ERROR_MORE_DATA and a count of 10, so a retry must set the count to its real
    // room.
    DWORD size = *count;
    const LONG status = query(AsKey(key), valueName, nullptr, &foundType, static_cast<BYTE*>(data), &size);
    *type = foundType;
    *count = size;
    return status;
}

}  // namespace

// Opens the key when it already exists.
std::int32_t RegCreateKeyW(std::uint32_t root, const char16_t* subKey, RegKeyHandle* key) {
    return Opened(win32::bound::RegCreateKeyW(), key, AsKey(root), AsWide(subKey));
}

std::int32_t RegCreateKeyA(std::uint32_t root, const char* subKey, RegKeyHandle* key) {
    return Opened(win32::bound::RegCreateKeyA(), key, AsKey(root), subKey);
}

std::int32_t RegSetValueExW(RegKeyHandle key, const char16_t* valueName, std::uint32_t reserved, std::uint32_t type,
                            const void* data, std::uint32_t count) {
    // count is in bytes for wide text too: two letters and their NUL make 6.
    return win32::bound::RegSetValueExW()(AsKey(key), AsWide(valueName), reserved, type, static_cast<const BYTE*>(data), count);
}

std::int32_t RegSetValueExA(RegKeyHandle key, const char* valueName, std::uint32_t reserved, std::uint32_t type,
                            const void* data, std::uint32_t count) {
    return win32::bound::RegSetValueExA()(AsKey(key), valueName, reserved, type, static_cast<const BYTE*>(data), count);
}

std::int32_t RegOpenKeyExW(std::uint32_t root, const char16_t* subKey, std::uint32_t options, std::uint32_t access,
                           RegKeyHandle* key) {
    return Opened(win32::bound::RegOpenKeyExW(), key, AsKey(root), AsWide(subKey), static_cast<DWORD>(options), static_cast<REGSAM>(access));
}

std::int32_t RegOpenKeyExA(std::uint32_t root, const char* subKey, std::uint32_t options, std::uint32_t access,
                           RegKeyHandle* key) {
    return Opened(win32::bound::RegOpenKeyExA(), key, AsKey(root), subKey, static_cast<DWORD>(options), static_cast<REGSAM>(access));
}

std::int32_t RegQueryValueExW(RegKeyHandle key, const char16_t* valueName, std::uint32_t* type, void* data,
                              std::uint32_t* count) {
    return Queried(win32::bound::RegQueryValueExW(), key, AsWide(valueName), type, data, count);
}

std::int32_t RegQueryValueExA(RegKeyHandle key, const char* valueName, std::uint32_t* type, void* data,
                              std::uint32_t* count) {
    return Queried(win32::bound::RegQueryValueExA(), key, valueName, type, data, count);
}

void RegCloseKey(RegKeyHandle key) {
    // The close status is dropped, and the key's value must not be used afterwards.
    win32::bound::RegCloseKey()(AsKey(key));
}

}  // namespace platform
