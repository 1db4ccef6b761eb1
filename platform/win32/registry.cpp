#include <windows.h>

#include "platform/registry.h"
#include "platform/win32/late_binding.h"

namespace platform {

namespace {

constexpr char kAdvapi[] = "advapi32.dll";

HKEY AsKey(std::uintptr_t value) { return reinterpret_cast<HKEY>(value); }

}  // namespace

std::int32_t RegCreateKeyA(std::uint32_t root, const std::string& subKey, RegKeyHandle* key) {
    static const auto create = win32::Bind<decltype(&::RegCreateKeyA)>(kAdvapi, win32::LibraryHome::kSystem, "RegCreateKeyA");
    HKEY opened = nullptr;
    const LONG status = create(AsKey(root), subKey.c_str(), &opened);
    *key = reinterpret_cast<RegKeyHandle>(opened);
    return status;
}

std::int32_t RegSetValueExA(RegKeyHandle key, const std::string& valueName, std::uint32_t reserved, std::uint32_t type,
                            const char* data, std::uint32_t count) {
    static const auto set = win32::Bind<decltype(&::RegSetValueExA)>(kAdvapi, win32::LibraryHome::kSystem, "RegSetValueExA");
    return set(AsKey(key), valueName.c_str(), reserved, type, reinterpret_cast<const BYTE*>(data), count);
}

void RegCloseKey(RegKeyHandle key) {
    static const auto close = win32::Bind<decltype(&::RegCloseKey)>(kAdvapi, win32::LibraryHome::kSystem, "RegCloseKey");
    close(AsKey(key));
}

}  // namespace platform
