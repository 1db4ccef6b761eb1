// Windows 11's first menu: the sparse package registered for every account, and taken away, the
// same for the setup program (through MirelRegister.exe) and the x64 package (MirelAction.dll).
//
// A registration only adds: the version already there is left as it is, a newer one is staged
// beside it, and the family is provisioned only where it is not yet (Windows gives a provisioned
// family's newer staged version to every account at its sign-in; provisioning it again would
// first remove it from every account). Nothing is ever removed first, so no account that had the
// command is ever without it. A refusal leaves what was there.
//
// A package's family is its name and a hash of its publisher, the signing certificate's subject:
// a certificate renewed under another subject makes a new family. Once the new one is in place,
// every other family of ours that the machine's record names is taken away, so that the menu never
// shows the command twice; a family of the same name that no installation of ours recorded is a
// stranger's and stays.
#pragma once

#include <string>
#include <vector>

#include "menu/package_deployment.h"
#include "res/version.h"

namespace menu {

// The package and where it stands: the .msix file, the folder it points at (its external
// location), its family name and its full name.
struct MenuPackage {
    std::u16string file;
    std::u16string folder;
    std::u16string family;
    std::u16string fullName;
};

// Where the registration's account of itself goes, a line at a time (the setup's details, the
// package's log).
class Report {
public:
    virtual ~Report() = default;
    virtual void Line(const std::u16string& text) = 0;
};

// The exit codes of MirelRegister.exe, which the setup program reads (res/version.h says them).
enum class Registration {
    kRegistered = MIREL_REGISTRAR_DONE,
    kRefused = MIREL_REGISTRAR_REFUSED,
    kRefusedAndLeft = MIREL_REGISTRAR_REFUSED_AND_LEFT,
    kForEveryAccountOnly = MIREL_REGISTRAR_FOR_EVERY_ACCOUNT_ONLY,
};

enum class Removal {
    kRemoved = MIREL_REGISTRAR_DONE,
    kRefused = MIREL_REGISTRAR_REFUSED,  // something of the package stays registered: its files must stay too
    // No account gets it any more at its sign-in (deprovisioned), but an account that has it keeps
    // it: its files stay too.
    kPartlyRemoved = MIREL_REGISTRAR_PARTLY_REMOVED,
};

// Who runs a step, as far as the registration needs to know.
struct Caller {
    bool asTheSystem = false;  // LocalSystem, which cannot have packages of its own
    // The desktop signed in on this console belongs to another account (a standard user's desktop,
    // an administrator's password given at the elevation prompt): registered at once for this
    // account, it gets the package only at its next sign-in.
    bool desktopIsAnotherAccount = false;
};

// Whether a step's outcome is what the step was asked for (the x64 package's custom action
// succeeds then): done, or, for a registration for every account, the provisioning that this
// account gets only at its next sign-in.
bool StepDone(const std::u16string& step, int outcome);

// For every account (provisioned: at their next sign-in), and at once for the account this runs
// as unless that is the system, which cannot have packages of its own; then every other family of
// ours taken away. The family is recorded for whoever takes it away later.
Registration Register(PackageDeployment& deployment, FamilyRecord& record, const MenuPackage& package,
                      const Caller& caller, Report& report);

// Only the account this runs as: for the installing user after the system's registration, and
// only where the family is provisioned (a package registered for one account and provisioned for
// none is a state no one asked for, which Sysprep refuses).
Registration RegisterForThisAccount(PackageDeployment& deployment, const MenuPackage& package, const Caller& caller,
                                    Report& report);

// Every family of ours (this package's, and every one the record names) taken away: its
// provisioning (where it is provisioned) and every account's registration, then the classic verb
// shown again wherever the handler hid it. The package's file and folder are not needed for it;
// a full name finds a version that is only staged, which no account has.
Removal Unregister(PackageDeployment& deployment, FamilyRecord& record, HiddenVerbs& hidden, const MenuPackage& package,
                   Report& report);

// Whether two family names name one family, as Windows compares them (case does not count).
bool SameFamily(const std::u16string& one, const std::u16string& other);

// A code as every line says it ("0x80073CF3"), and a number in decimal.
std::u16string Hex(std::uint32_t value);
std::u16string Decimal(std::uint32_t value);

// One line of the report for a refused call: what was asked, then Windows' own words, both its
// codes and the activity id, verbatim.
std::u16string Refusal(const std::u16string& what, const DeploymentAnswer& answer);

// Where each loaded account's own classes are, below HKEY_USERS, from the names of the loaded
// hives: an account's classes are a hive of their own, loaded as <sid>_Classes, which the
// account's Software\Classes only links to (and a walk that follows no link stops there); an
// account without that hive (as under Wine) has them in its Software\Classes. Each once.
std::vector<std::u16string> AccountsClasses(const std::vector<std::u16string>& hives);

}  // namespace menu
