#include "menu/win32/accounts_hidden_verbs.h"

#include <windows.h>

#include <vector>

#include "common/key_walk.h"
#include "menu/first_menu_registration.h"
#include "menu/win32/system_text.h"
#include "res/version.h"

namespace menu::win32 {

namespace {

using key_walk::Walk;

constexpr std::uint32_t kClearing = platform::kTreeSetValue | platform::kTreeEnumerateSubKeys | platform::kTreeDelete;

// The handler's LegacyDisable taken from the verb's key in one account's classes (classes: their
// keys below HKEY_USERS), and the key itself where nothing else is left in it. Only a key that the
// handler made (it holds the handler's mark) is touched: one the account had before, with a
// LegacyDisable of its own, is the account's. Nothing else of the account's classes is touched.
Walk ShowTheVerb(const std::u16string& classes, std::int32_t& error) {
    platform::OpenedTreeKey root, key;
    const Walk found = key_walk::OpenPath(platform::kTreeUsers, classes.c_str(),
                                          platform::kTreeEnumerateSubKeys, root, error);
    // A hive whose Software\Classes is the system's link to a classes hive: that hive is looked at
    // under its own name.
    if (found == Walk::kALink) return Walk::kNothingThere;
    if (found != Walk::kDone) return found;
    const Walk opened = key_walk::OpenPath(root.get(), u"" MIREL_VERB_KEY, kClearing, key, error);
    if (opened != Walk::kDone) return opened;
    bool ours = false;
    static constexpr char16_t kHidingMark[] = u"" MIREL_HIDING_MARK_VALUE;
    error = platform::HoldsValue(key.get(), kHidingMark, &ours);
    if (error != 0) return Walk::kFailed;
    if (!ours) return Walk::kNothingThere;
    const char16_t* const hiding[] = {u"LegacyDisable", kHidingMark};
    return key_walk::RemoveValuesAndEmptyKey(key.get(), hiding, 2, error);
}

}  // namespace

bool AccountsHiddenVerbs::ShowInEveryAccount(std::u16string& why) {
    std::vector<std::u16string> hives;
    wchar_t name[256];
    for (DWORD index = 0;; ++index) {
        DWORD length = 256;
        const LSTATUS listed = ::RegEnumKeyExW(HKEY_USERS, index, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (listed == ERROR_NO_MORE_ITEMS) break;
        if (listed == ERROR_SUCCESS) hives.emplace_back(reinterpret_cast<const char16_t*>(name), length);
    }
    bool all = true;
    for (const std::u16string& classes : AccountsClasses(hives)) {
        std::int32_t error = 0;
        const Walk shown = ShowTheVerb(classes, error);
        if (shown == Walk::kDone || shown == Walk::kNothingThere) continue;
        if (!why.empty()) why += u"; ";
        why += classes.substr(0, classes.find(u'\\')) + u": " +
               (shown == Walk::kALink ? u"キーの代わりにレジストリのリンクがあるので、たどりませんでした。"
                                      : SystemText(static_cast<unsigned long>(error)));
        all = false;
    }
    return all;
}

}  // namespace menu::win32
