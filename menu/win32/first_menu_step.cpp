/*
 * Runs one registration step chosen by name and returns its result as an int. RunStep checks the
 * name, starts the Windows Runtime, opens the package manager and only then looks at the calling
 * account, each stage needing the one before. The three names lead to Register,
 * RegisterForThisAccount and Unregister, which share the opened deployment service and the report.
 */
#include "menu/win32/first_menu_step.h"

#include <roapi.h>

#include <string_view>

#include "menu/win32/accounts_hidden_verbs.h"
#include "menu/win32/family_record.h"
#include "menu/win32/package_manager.h"
#include "menu/win32/process_account.h"
#include "platform/win32/handle.h"
#include "res/version.h"

namespace menu::win32 {
namespace {

// REGDB_E_CLASSNOTREG: Windows has no deployment service (before Windows 10, or under Wine).
constexpr std::uint32_t kNoSuchClass = 0x80040154;

constexpr std::u16string_view kStepRegister = u"" MIREL_STEP_REGISTER;
constexpr std::u16string_view kStepRegisterForUser = u"" MIREL_STEP_REGISTER_FOR_USER;
constexpr std::u16string_view kStepUnregister = u"" MIREL_STEP_UNREGISTER;

}  // namespace

int RunStep(const std::u16string& step, const MenuPackage& package, Report& report) {
    // Kept for the failure path below, where registering answers with a Registration and
    // unregistering with a Removal.
    const bool registering = step == kStepRegister || step == kStepRegisterForUser;
    if (!registering && step != kStepUnregister) return kUnknownStep;
    // The Windows Runtime on this thread for the step (RoUninitialize is CoUninitialize).
    const platform::win32::ComApartment apartment(SUCCEEDED(::RoInitialize(RO_INIT_MULTITHREADED)));
    DeploymentAnswer why;
    // Declared after the apartment and so destroyed before it: the interfaces it holds are
    // released while the runtime is still initialized.
    const std::unique_ptr<PackageDeployment> deployment = OpenPackageManager(why);
    if (!deployment) {
        report.Line(Refusal(u"パッケージ マネージャーの起動", why));
        if (registering) return static_cast<int>(Registration::kRefused);
        // Where there is no deployment service, no package can be registered either.
        return static_cast<int>(why.code == kNoSuchClass ? Removal::kRemoved : Removal::kRefused);
    }
    Caller caller;
    caller.asTheSystem = RunsAsTheSystem();
    // The desktop's account is asked about only when the step does not run as the system.
    caller.desktopIsAnotherAccount = !caller.asTheSystem && DesktopIsAnotherAccount();
    MachineFamilyRecord record;
    if (step == kStepRegister) return static_cast<int>(Register(*deployment, record, package, caller, report));
    if (step == kStepRegisterForUser) return static_cast<int>(RegisterForThisAccount(*deployment, package, caller, report));
    AccountsHiddenVerbs hidden;
    return static_cast<int>(Unregister(*deployment, record, hidden, package, report));
}

}  // namespace menu::win32
