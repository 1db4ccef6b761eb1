// The package deployment service through Windows' own Windows.Management.Deployment.PackageManager,
// and the hiding of the classic verb in the accounts' registry: for the 64-bit registration
// program and the x64 package's custom action.
#pragma once

#include <memory>
#include <string>

#include "menu/package_deployment.h"

namespace menu::win32 {

// The service, or null with its reason (DeploymentAnswer) when Windows has none to give (before
// Windows 10, or no class registered, as under Wine).
std::unique_ptr<PackageDeployment> OpenPackageManager(DeploymentAnswer& why);

// The classic verb's LegacyDisable, which the handler writes into its own account's classes,
// taken away in every account whose registry is loaded (every signed-in account; the handler's key
// is volatile, so an account's goes with its sign-out).
class AccountsHiddenVerbs final : public HiddenVerbs {
public:
    bool ShowInEveryAccount(std::u16string& why) override;
};

// Whether this process runs as the system (LocalSystem), which has no packages of its own.
bool RunsAsTheSystem();

// Whether the desktop on this console (its shell's process) belongs to another account than this
// process's: false where there is no desktop, or it cannot be asked.
bool DesktopIsAnotherAccount();

// Windows' text for an error code (empty where it has none).
std::u16string SystemText(unsigned long code);

}  // namespace menu::win32
