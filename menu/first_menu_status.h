// Why the command is, or is not, in Windows 11's first menu for the account that asks: the
// registrar's status step. It asks, in order, what would keep the command out, and stops at the
// first condition that explains it. Each line names a fact and where it came from; the last says
// what to do. Nothing is changed on the machine or for the account.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "menu/first_menu_registration.h"
#include "menu/package_deployment.h"
#include "res/version.h"

namespace menu {

// The first condition that held, as the step's exit code.
enum class MenuStatus {
    kInTheNewMenu = MIREL_STATUS_IN_THE_NEW_MENU,
    kNoFirstMenu = MIREL_STATUS_NO_FIRST_MENU,
    kNoClassicVerb = MIREL_STATUS_NO_CLASSIC_VERB,
    kLeftOut = MIREL_STATUS_LEFT_OUT,
    kNotOnTheMachine = MIREL_STATUS_NOT_ON_THE_MACHINE,
    kStagedOnly = MIREL_STATUS_STAGED_ONLY,
    kNotForThisAccount = MIREL_STATUS_NOT_FOR_THIS_ACCOUNT,
    kNotUsable = MIREL_STATUS_NOT_USABLE,
    kAnotherFamily = MIREL_STATUS_ANOTHER_FAMILY,
    kHandlerMissing = MIREL_STATUS_HANDLER_MISSING,
    kHandlerArchitecture = MIREL_STATUS_HANDLER_ARCHITECTURE,
    kHandlerClass = MIREL_STATUS_HANDLER_CLASS,
    kExplorerOlder = MIREL_STATUS_EXPLORER_OLDER,
    kSearchRefused = MIREL_STATUS_SEARCH_REFUSED,
};

// What Windows says of a package that this account has (Package.Status, Package.InstalledDate).
struct PackageHealth {
    bool usable = true;
    std::u16string problems;     // the status's flags that hold, by their names, as "Tampered, Modified"
    std::uint64_t installedAt = 0;  // 100-nanosecond units since 1601 (a FILETIME); 0 where not known
};

// The handler's file in the package's folder, as the status step finds it.
struct HandlerCheck {
    enum Outcome { kFine, kMissing, kOtherArchitecture, kNoClass };
    Outcome outcome = kFine;
    std::u16string path;          // the file that was looked at
    std::u16string architecture;  // the file's machine, as "x64" or "ARM64"
    std::u16string machine;       // the machine's own
    bool classAsked = false;      // false where this process cannot load a file of the machine's architecture
    std::uint32_t error = 0;      // kMissing, kNoClass: Windows' code for it
};

// Everything the status step asks of the machine, for the account that runs it.
class StatusFacts {
public:
    virtual ~StatusFacts() = default;
    // Windows' build number, and whether Windows is 64-bit.
    virtual std::uint32_t WindowsBuild() = 0;
    virtual bool Windows64() = 0;
    // Whether the classic verb's command is in the machine's classes (and its key's path).
    virtual Presence ClassicVerb(std::u16string& where, std::uint32_t& error) = 0;
    // The families the installations of ours recorded, each with the full name last registered.
    virtual std::vector<RecordedFamily> RecordedFamilies() = 0;
    // The deployment service, or null with its reason.
    virtual PackageDeployment* Deployment(DeploymentAnswer& why) = 0;
    virtual Presence Health(const std::u16string& fullName, PackageHealth& health, DeploymentAnswer& why) = 0;
    virtual HandlerCheck Handler() = 0;
    // Whether the handler has hidden the classic verb for this account (its key's path).
    virtual Presence Hiding(std::u16string& where) = 0;
    // When this account's Explorer started, in FILETIME units; 0 where it could not be told.
    virtual std::uint64_t ExplorerStartedAt() = 0;
    // The registrar's own command line for this account's registration of the package.
    virtual std::u16string RegisterForThisAccountCommand(const RecordedFamily& family) = 0;
};

MenuStatus Status(StatusFacts& facts, Report& report);

}  // namespace menu
