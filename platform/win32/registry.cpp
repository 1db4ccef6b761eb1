#include <windows.h>

#include "platform/registry.h"
#include "platform/win32/late_binding.h"

namespace platform {

namespace {

constexpr char kAdvapi[] = "advapi32.dll";

HKEY AsKey(std::uintptr_t value) { return reinterpret_cast<HKEY>(value); }

template <typename Function>
Function Advapi(const char* function) {
    return win32::Bind<Function>(kAdvapi, win32::LibraryHome::kSystem, function);
}

}  // namespace

std::int32_t RegCreateKeyA(std::uint32_t root, const std::string& subKey, RegKeyHandle* key) {
    static const auto create = Advapi<decltype(&::RegCreateKeyA)>("RegCreateKeyA");
    HKEY opened = nullptr;
    const LONG status = create(AsKey(root), subKey.c_str(), &opened);
    *key = reinterpret_cast<RegKeyHandle>(opened);
    return status;
}

std::int32_t RegSetValueExA(RegKeyHandle key, const std::string& valueName, std::uint32_t reserved, std::uint32_t type,
                            const char* data, std::uint32_t count) {
    static const auto set = Advapi<decltype(&::RegSetValueExA)>("RegSetValueExA");
    return set(AsKey(key), valueName.c_str(), reserved, type, reinterpret_cast<const BYTE*>(data), count);
}

std::int32_t RegOpenKeyExA(std::uint32_t root, const std::string& subKey, std::uint32_t options, std::uint32_t access,
                           RegKeyHandle* key) {
    static const auto open = Advapi<decltype(&::RegOpenKeyExA)>("RegOpenKeyExA");
    HKEY opened = nullptr;
    const LONG status = open(AsKey(root), subKey.c_str(), options, access, &opened);
    *key = reinterpret_cast<RegKeyHandle>(opened);
    return status;
}

std::int32_t RegQueryValueExA(RegKeyHandle key, const std::string& valueName, std::uint32_t* type, char* data,
                              std::uint32_t* count) {
    static const auto query = Advapi<decltype(&::RegQueryValueExA)>("RegQueryValueExA");
    DWORD foundType = 0;
    DWORD size = *count;
    const LONG status = query(AsKey(key), valueName.c_str(), nullptr, &foundType, reinterpret_cast<BYTE*>(data), &size);
    *type = foundType;
    *count = size;
    return status;
}

void RegCloseKey(RegKeyHandle key) {
    static const auto close = Advapi<decltype(&::RegCloseKey)>("RegCloseKey");
    close(AsKey(key));
}

}  // namespace platform
