// The hiding of the classic verb in the accounts' registry, taken away: for the 64-bit
// registration program and the x64 package's custom action.
#pragma once

#include <string>

#include "menu/package_deployment.h"

namespace menu::win32 {

// The classic verb's LegacyDisable, which the handler writes into its own account's classes,
// taken away in every account whose registry is loaded (every signed-in account; the handler's key
// is volatile, so an account's goes with its sign-out).
class AccountsHiddenVerbs final : public HiddenVerbs {
public:
    bool ShowInEveryAccount(std::u16string& why) override;
};

}  // namespace menu::win32
