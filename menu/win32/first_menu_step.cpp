#include "menu/win32/first_menu_step.h"

#include "menu/win32/package_manager.h"

namespace menu::win32 {
namespace {

// REGDB_E_CLASSNOTREG: Windows has no deployment service (before Windows 10, or under Wine).
constexpr std::uint32_t kNoSuchClass = 0x80040154;

}  // namespace

int RunStep(const std::u16string& step, const MenuPackage& package, Report& report) {
    const bool registering = step == u"register" || step == u"registerforuser";
    if (!registering && step != u"unregister") return kUnknownStep;
    const RuntimeApartment apartment;
    DeploymentAnswer why;
    const std::unique_ptr<PackageDeployment> deployment = OpenPackageManager(why);
    if (!deployment) {
        report.Line(Refusal(u"パッケージ マネージャーの起動", why));
        if (registering) return static_cast<int>(Registration::kRefused);
        // Where there is no deployment service, no package can be registered either.
        return static_cast<int>(why.code == kNoSuchClass ? Removal::kRemoved : Removal::kRefused);
    }
    const bool asTheSystem = RunsAsTheSystem();
    if (step == u"register") return static_cast<int>(Register(*deployment, package, asTheSystem, report));
    if (step == u"registerforuser") return static_cast<int>(RegisterForThisAccount(*deployment, package, asTheSystem, report));
    AccountsHiddenVerbs hidden;
    return static_cast<int>(Unregister(*deployment, hidden, package, report));
}

}  // namespace menu::win32
