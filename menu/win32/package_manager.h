// The package deployment service through Windows' own Windows.Management.Deployment.PackageManager:
// for the 64-bit registration program and the x64 package's custom action.
#pragma once

#include <memory>

#include "menu/first_menu_status.h"
#include "menu/package_deployment.h"

namespace menu::win32 {

// The service as Windows gives it: the registration's calls, and what the status step asks more.
class PackageManagerService : public PackageDeployment {
public:
    // What Windows says of the package that the account this runs as has (Package.Status, and
    // Package.InstalledDate where it is told); kUnknown, with the reason, when it could not be read.
    virtual Presence HealthForThisAccount(const std::u16string& fullName, PackageHealth& health, DeploymentAnswer& why) = 0;
};

// The service, or null with its reason (DeploymentAnswer) when Windows has none to give (before
// Windows 10, or no class registered, as under Wine).
std::unique_ptr<PackageManagerService> OpenPackageManager(DeploymentAnswer& why);

}  // namespace menu::win32
