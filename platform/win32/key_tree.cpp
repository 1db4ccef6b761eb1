#include <windows.h>

#include "platform/key_tree.h"

namespace platform {

static_assert(kTreeQueryValue == KEY_QUERY_VALUE && kTreeSetValue == KEY_SET_VALUE);
static_assert(kTreeEnumerateSubKeys == KEY_ENUMERATE_SUB_KEYS && kTreeDelete == DELETE);
static_assert(kTreeNotFound == ERROR_FILE_NOT_FOUND);

namespace {

HKEY AsKey(TreeKey key) { return reinterpret_cast<HKEY>(key); }
const wchar_t* AsWide(const char16_t* text) { return reinterpret_cast<const wchar_t*>(text); }

}  // namespace

std::int32_t OpenKeyItself(TreeKey parent, const char16_t* name, std::uint32_t access, TreeKey* key) {
    HKEY opened = nullptr;
    const LSTATUS status =
        ::RegOpenKeyExW(AsKey(parent), AsWide(name), REG_OPTION_OPEN_LINK, access | KEY_QUERY_VALUE, &opened);
    *key = status == ERROR_SUCCESS ? reinterpret_cast<TreeKey>(opened) : 0;
    return status;
}

std::int32_t IsRegistryLink(TreeKey key, bool* link) {
    bool holds = false;
    const std::int32_t status = HoldsValue(key, u"SymbolicLinkValue", &holds);
    *link = holds;
    return status;
}

std::int32_t HoldsValue(TreeKey key, const char16_t* name, bool* holds) {
    DWORD type = REG_NONE;
    const LSTATUS status = ::RegQueryValueExW(AsKey(key), AsWide(name), nullptr, &type, nullptr, nullptr);
    *holds = status == ERROR_SUCCESS || status == ERROR_MORE_DATA;
    return *holds || status == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : status;
}

std::int32_t DeleteKeyValue(TreeKey key, const char16_t* name) { return ::RegDeleteValueW(AsKey(key), AsWide(name)); }

std::int32_t CountKeyEntries(TreeKey key, std::uint32_t* subKeys, std::uint32_t* values) {
    DWORD keys = 0, named = 0;
    const LSTATUS status = ::RegQueryInfoKeyW(AsKey(key), nullptr, nullptr, nullptr, &keys, nullptr, nullptr, &named,
                                              nullptr, nullptr, nullptr, nullptr);
    *subKeys = keys;
    *values = named;
    return status;
}

// An empty name deletes the key that the handle holds.
std::int32_t DeleteOpenedKey(TreeKey key) { return ::RegDeleteKeyW(AsKey(key), L""); }

void CloseTreeKey(TreeKey key) { ::RegCloseKey(AsKey(key)); }

}  // namespace platform
