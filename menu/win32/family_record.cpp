/*
 * Keeps package families as registry values below HKEY_LOCAL_MACHINE, where a value's name is the
 * family and its string data the package's full name. Families reads those values and then adds
 * the pair from the setup's entry in the 32-bit view, without merging, so that one family can come
 * back twice. Add and Forget write only to the record's own key in the 64-bit view. Nothing is
 * kept between calls: each call opens its keys afresh, asking for just the access it uses.
 */
#include "menu/win32/family_record.h"

#include <windows.h>

#include "platform/win32/handle.h"
#include "res/version.h"

namespace menu::win32 {
namespace {

using platform::win32::RegistryKey;

const wchar_t* Wide(const std::u16string& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }

// A string value of key (empty where there is none, or it is no string).
std::u16string Text(HKEY key, const wchar_t* name) {
    wchar_t value[512] = L"";
    // One unit is held back because registry strings may be stored without a terminator. The
    // buffer has 1024 bytes and 1022 are offered, so the longest value that fits ends at index 510
    // and the zero below goes to index 511. A longer value fails the query and reads as empty.
    DWORD type = REG_NONE, size = sizeof value - sizeof(wchar_t);
    if (::RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size) != ERROR_SUCCESS ||
        type != REG_SZ)
        return {};
    value[size / sizeof(wchar_t)] = L'\0';
    return std::u16string(reinterpret_cast<const char16_t*>(value));
}

}  // namespace

std::vector<RecordedFamily> MachineFamilyRecord::Families() {
    std::vector<RecordedFamily> families;
    RegistryKey key;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"" MIREL_MENU_FAMILIES_KEY, 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY,
                        key.put()) == ERROR_SUCCESS) {
        for (DWORD index = 0;; ++index) {
            wchar_t name[256];
            // The call overwrites length with the name's length, so it is set again on each round.
            // The 256 units include the terminator.
            DWORD length = 256;
            const LSTATUS listed = ::RegEnumValueW(key.get(), index, name, &length, nullptr, nullptr, nullptr, nullptr);
            if (listed == ERROR_NO_MORE_ITEMS) break;
            if (listed != ERROR_SUCCESS) continue;
            // A value that is no string still gives a family, with an empty full name.
            families.push_back({std::u16string(reinterpret_cast<const char16_t*>(name), length), Text(key.get(), name)});
        }
    }
    // The 32-bit setup writes its entry into the 32-bit view.
    RegistryKey setup;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"" MIREL_SETUP_UNINSTALL_KEY, 0, KEY_QUERY_VALUE | KEY_WOW64_32KEY,
                        setup.put()) == ERROR_SUCCESS) {
        const RecordedFamily recorded = {Text(setup.get(), L"" MIREL_SETUP_FAMILY_VALUE),
                                         Text(setup.get(), L"" MIREL_SETUP_FULL_NAME_VALUE)};
        if (!recorded.family.empty()) families.push_back(recorded);
    }
    return families;
}

bool MachineFamilyRecord::Add(const RecordedFamily& family) {
    RegistryKey key;
    // Creates the key where it is missing and opens it otherwise. A family already recorded has
    // its full name replaced.
    if (::RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"" MIREL_MENU_FAMILIES_KEY, 0, nullptr, REG_OPTION_NON_VOLATILE,
                          KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr, key.put(), nullptr) != ERROR_SUCCESS)
        return false;
    // The size of a REG_SZ is in bytes and includes the terminator: a name of 10 units is written
    // as 22 bytes.
    const DWORD bytes = static_cast<DWORD>((family.fullName.size() + 1) * sizeof(char16_t));
    return ::RegSetValueExW(key.get(), Wide(family.family), 0, REG_SZ,
                            reinterpret_cast<const BYTE*>(family.fullName.c_str()), bytes) == ERROR_SUCCESS;
}

namespace {

// Whether the key at path (HKLM, 64-bit view) holds neither values nor keys.
bool Empty(const wchar_t* path) {
    RegistryKey key;
    // A key that cannot be opened counts as not empty, which makes Forget stop before deleting
    // anything.
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, key.put()) != ERROR_SUCCESS)
        return false;
    DWORD values = 0, subkeys = 0;
    return ::RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr, nullptr,
                              nullptr, nullptr) == ERROR_SUCCESS &&
           values == 0 && subkeys == 0;
}

}  // namespace

void MachineFamilyRecord::Forget(const std::u16string& family) {
    {
        // The inner block closes this handle before the deletions below, because Windows removes a
        // deleted key only when its last handle is closed.
        RegistryKey key;
        if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"" MIREL_MENU_FAMILIES_KEY, 0, KEY_SET_VALUE | KEY_WOW64_64KEY,
                            key.put()) != ERROR_SUCCESS)
            return;
        ::RegDeleteValueW(key.get(), Wide(family));
    }
    // The record's key, and the key above it, each where nothing else is left in it, go with the
    // last family.
    const std::wstring record = L"" MIREL_MENU_FAMILIES_KEY;
    const std::wstring parent = record.substr(0, record.rfind(L'\\'));
    // The record's key goes first, since it is itself a subkey of the parent and would keep that
    // from being empty. A key still in use ends the loop, so the parent is then left alone too.
    for (const std::wstring& path : {record, parent}) {
        if (!Empty(path.c_str())) return;
        ::RegDeleteKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), KEY_WOW64_64KEY, 0);
    }
}

}  // namespace menu::win32
