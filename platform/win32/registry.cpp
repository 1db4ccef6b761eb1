#include <windows.h>

#include "platform/registry.h"
#include "platform/win32/late_binding.h"

namespace platform {

static_assert(kRegSz == REG_SZ);
static_assert(kKeyQueryValue == KEY_QUERY_VALUE);
static_assert(kErrorNoUnicodeTranslation == ERROR_NO_UNICODE_TRANSLATION);

namespace {

constexpr char kAdvapi[] = "advapi32.dll";

HKEY AsKey(std::uintptr_t value) { return reinterpret_cast<HKEY>(value); }
const wchar_t* Wide(const char16_t* text) { return reinterpret_cast<const wchar_t*>(text); }

template <typename Function>
Function Advapi(const char* function) {
    return win32::Bind<Function>(kAdvapi, win32::LibraryHome::kSystem, function);
}

// Calls one of the two functions that open a key and hands the key out as a handle value.
template <typename Open, typename... Arguments>
std::int32_t Opened(Open open, RegKeyHandle* key, Arguments... arguments) {
    HKEY opened = nullptr;
    const LONG status = open(arguments..., &opened);
    *key = reinterpret_cast<RegKeyHandle>(opened);
    return status;
}

// Calls one of the two query functions with its own counts.
template <typename Query, typename Name>
std::int32_t Queried(Query query, RegKeyHandle key, Name valueName, std::uint32_t* type, void* data,
                     std::uint32_t* count) {
    DWORD foundType = 0;
    DWORD size = *count;
    const LONG status = query(AsKey(key), valueName, nullptr, &foundType, static_cast<BYTE*>(data), &size);
    *type = foundType;
    *count = size;
    return status;
}

}  // namespace

std::int32_t RegCreateKeyW(std::uint32_t root, const char16_t* subKey, RegKeyHandle* key) {
    static const auto create = Advapi<decltype(&::RegCreateKeyW)>("RegCreateKeyW");
    return Opened(create, key, AsKey(root), Wide(subKey));
}

std::int32_t RegCreateKeyA(std::uint32_t root, const char* subKey, RegKeyHandle* key) {
    static const auto create = Advapi<decltype(&::RegCreateKeyA)>("RegCreateKeyA");
    return Opened(create, key, AsKey(root), subKey);
}

std::int32_t RegSetValueExW(RegKeyHandle key, const char16_t* valueName, std::uint32_t reserved, std::uint32_t type,
                            const void* data, std::uint32_t count) {
    static const auto set = Advapi<decltype(&::RegSetValueExW)>("RegSetValueExW");
    return set(AsKey(key), Wide(valueName), reserved, type, static_cast<const BYTE*>(data), count);
}

std::int32_t RegSetValueExA(RegKeyHandle key, const char* valueName, std::uint32_t reserved, std::uint32_t type,
                            const void* data, std::uint32_t count) {
    static const auto set = Advapi<decltype(&::RegSetValueExA)>("RegSetValueExA");
    return set(AsKey(key), valueName, reserved, type, static_cast<const BYTE*>(data), count);
}

std::int32_t RegOpenKeyExW(std::uint32_t root, const char16_t* subKey, std::uint32_t options, std::uint32_t access,
                           RegKeyHandle* key) {
    static const auto open = Advapi<decltype(&::RegOpenKeyExW)>("RegOpenKeyExW");
    return Opened(open, key, AsKey(root), Wide(subKey), static_cast<DWORD>(options), static_cast<REGSAM>(access));
}

std::int32_t RegOpenKeyExA(std::uint32_t root, const char* subKey, std::uint32_t options, std::uint32_t access,
                           RegKeyHandle* key) {
    static const auto open = Advapi<decltype(&::RegOpenKeyExA)>("RegOpenKeyExA");
    return Opened(open, key, AsKey(root), subKey, static_cast<DWORD>(options), static_cast<REGSAM>(access));
}

std::int32_t RegQueryValueExW(RegKeyHandle key, const char16_t* valueName, std::uint32_t* type, void* data,
                              std::uint32_t* count) {
    static const auto query = Advapi<decltype(&::RegQueryValueExW)>("RegQueryValueExW");
    return Queried(query, key, Wide(valueName), type, data, count);
}

std::int32_t RegQueryValueExA(RegKeyHandle key, const char* valueName, std::uint32_t* type, void* data,
                              std::uint32_t* count) {
    static const auto query = Advapi<decltype(&::RegQueryValueExA)>("RegQueryValueExA");
    return Queried(query, key, valueName, type, data, count);
}

void RegCloseKey(RegKeyHandle key) {
    static const auto close = Advapi<decltype(&::RegCloseKey)>("RegCloseKey");
    close(AsKey(key));
}

}  // namespace platform
