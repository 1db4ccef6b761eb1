#include "menu/win32/accounts_hidden_verbs.h"

#include <windows.h>

#include <algorithm>
#include <vector>

#include "menu/win32/system_text.h"
#include "platform/win32/handle.h"
#include "res/version.h"

namespace menu::win32 {

namespace {

using platform::win32::RegistryKey;

// Where a walk to a key ends, or what became of the hiding there: done (the key opened, the
// hiding taken), nothing there, a registry link in the key's place, or a failure.
enum class Walk { kDone, kNothingThere, kALink, kFailed };

// Opens one key below parent as the key itself, never as a registry link in its place: an account
// may make any key of its own hive a link, and what runs as the system must not be led by it to
// a key elsewhere (a machine key deleted in the account's name).
Walk OpenNotFollowing(HKEY parent, const wchar_t* name, REGSAM access, RegistryKey& key, LSTATUS& error) {
    error = ::RegOpenKeyExW(parent, name, REG_OPTION_OPEN_LINK, access | KEY_QUERY_VALUE, key.put());
    if (error == ERROR_FILE_NOT_FOUND) return Walk::kNothingThere;
    if (error != ERROR_SUCCESS) return Walk::kFailed;
    DWORD type = REG_NONE;
    error = ::RegQueryValueExW(key.get(), L"SymbolicLinkValue", nullptr, &type, nullptr, nullptr);
    if (error == ERROR_FILE_NOT_FOUND) return Walk::kDone;
    key.reset();
    return error == ERROR_SUCCESS || error == ERROR_MORE_DATA ? Walk::kALink : Walk::kFailed;
}

// Opens each key of path (keys below at, split at backslashes) in turn, as OpenNotFollowing does;
// the last one with access.
Walk OpenPath(HKEY at, const std::wstring& path, REGSAM access, RegistryKey& key, LSTATUS& error) {
    for (size_t start = 0; start <= path.size();) {
        const size_t end = std::min(path.find(L'\\', start), path.size());
        RegistryKey next;
        const Walk opened = OpenNotFollowing(at, path.substr(start, end - start).c_str(),
                                              end == path.size() ? access : KEY_ENUMERATE_SUB_KEYS, next, error);
        if (opened != Walk::kDone) return opened;
        key = std::move(next);
        at = key.get();
        start = end + 1;
    }
    return Walk::kDone;
}

// The handler's LegacyDisable taken from the verb's key in one account's classes (classes: their
// keys below HKEY_USERS), and the key itself where nothing else is left in it; nothing else of
// the account's classes is touched.
Walk ShowTheVerb(const std::wstring& classes, LSTATUS& error) {
    RegistryKey root, key;
    const Walk found = OpenPath(HKEY_USERS, classes, KEY_ENUMERATE_SUB_KEYS, root, error);
    // A hive whose Software\Classes is the system's link to a classes hive: that hive is looked at
    // under its own name.
    if (found == Walk::kALink) return Walk::kNothingThere;
    if (found != Walk::kDone) return found;
    const Walk opened = OpenPath(root.get(), L"" MIREL_VERB_KEY, KEY_SET_VALUE | DELETE, key, error);
    if (opened != Walk::kDone) return opened;
    error = ::RegDeleteValueW(key.get(), L"LegacyDisable");
    if (error != ERROR_SUCCESS && error != ERROR_FILE_NOT_FOUND) return Walk::kFailed;
    DWORD subkeys = 0, values = 0;
    error = ::RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr,
                               nullptr, nullptr, nullptr);
    if (error != ERROR_SUCCESS) return Walk::kFailed;
    // The key itself, through the handle that was opened as the key: an empty name names no path
    // that a link could take over.
    if (subkeys == 0 && values == 0) error = ::RegDeleteKeyW(key.get(), L"");
    return error == ERROR_SUCCESS ? Walk::kDone : Walk::kFailed;
}

bool EndsWith(const std::wstring& text, const std::wstring& end) {
    return text.size() > end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

bool AccountsHiddenVerbs::ShowInEveryAccount(std::u16string& why) {
    // An account's classes are a hive of their own, loaded as <sid>_Classes, which its
    // Software\Classes only links to: where that hive is loaded, it is the one looked at.
    const std::wstring classesSuffix = L"_Classes";
    std::vector<std::wstring> hives;
    wchar_t name[256];
    for (DWORD index = 0;; ++index) {
        DWORD length = 256;
        const LSTATUS listed = ::RegEnumKeyExW(HKEY_USERS, index, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (listed == ERROR_NO_MORE_ITEMS) break;
        if (listed == ERROR_SUCCESS) hives.emplace_back(name, length);
    }
    bool all = true;
    for (const std::wstring& hive : hives) {
        const bool classes = EndsWith(hive, classesSuffix);
        if (!classes && std::find(hives.begin(), hives.end(), hive + classesSuffix) != hives.end()) continue;
        LSTATUS error = ERROR_SUCCESS;
        const Walk shown = ShowTheVerb(classes ? hive : hive + L"\\Software\\Classes", error);
        if (shown == Walk::kDone || shown == Walk::kNothingThere) continue;
        if (!why.empty()) why += u"; ";
        why += reinterpret_cast<const char16_t*>(hive.c_str()) + std::u16string(u": ") +
               (shown == Walk::kALink ? u"キーの代わりにレジストリのリンクがあるので、たどりませんでした。" : SystemText(error));
        all = false;
    }
    return all;
}

}  // namespace menu::win32
