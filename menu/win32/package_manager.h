// The package deployment service through Windows' own Windows.Management.Deployment.PackageManager:
// for the 64-bit registration program and the x64 package's custom action.
#pragma once

#include <memory>

#include "menu/package_deployment.h"

namespace menu::win32 {

// The service, or null with its reason (DeploymentAnswer) when Windows has none to give (before
// Windows 10, or no class registered, as under Wine).
std::unique_ptr<PackageDeployment> OpenPackageManager(DeploymentAnswer& why);

}  // namespace menu::win32
