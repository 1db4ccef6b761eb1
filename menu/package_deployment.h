// The package deployment service of Windows 10 and 11, as the first menu's registration uses it:
// what is on the machine, and the five changes it makes. The 64-bit programs reach it through
// menu/win32/package_manager.cpp; the host tests through a recording fake.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace menu {

// What Windows said of one call: done, or its reason in its own words. A failed operation has
// two codes: its own (the operation's ErrorCode, as 0x80073CF3) and the result's more specific
// one (ExtendedErrorCode, as 0x800B0109 for an untrusted chain); both are kept.
struct DeploymentAnswer {
    bool done = false;
    std::uint32_t code = 0;        // the HRESULT of the call, or the operation's ErrorCode
    std::uint32_t extendedCode = 0;  // the deployment result's ExtendedErrorCode; 0 where it gave none
    std::u16string errorText;      // the deployment result's ErrorText
    std::u16string activityId;     // the result's ActivityId, "{...}", for the system's event log
    bool unfinished = false;       // no final state within the bound: its cancellation was asked for
    bool cancelled = false;        // unfinished, and the operation then ended as cancelled
    std::uint32_t waitedMs = 0;    // unfinished: how long it was waited for before the cancel

    static DeploymentAnswer Done() {
        DeploymentAnswer answer;
        answer.done = true;
        return answer;
    }
};

// Whether a package is there; Unknown when the search itself failed (the answer says why).
enum class Presence { kAbsent, kPresent, kUnknown };

class PackageDeployment {
public:
    virtual ~PackageDeployment() = default;

    // Staged or registered, for any account.
    virtual Presence OnTheMachine(const std::u16string& fullName, DeploymentAnswer& why) = 0;
    // Registered for the account this runs as.
    virtual Presence ForThisAccount(const std::u16string& fullName, DeploymentAnswer& why) = 0;
    // Whether the family is provisioned (given to every account at its sign-in).
    virtual Presence Provisioned(const std::u16string& family, DeploymentAnswer& why) = 0;
    // The full names of every package of the family that any account has; false when the search failed.
    virtual bool FamilyMembers(const std::u16string& family, std::vector<std::u16string>& fullNames,
                               DeploymentAnswer& why) = 0;

    // The package file staged with the folder as its external location.
    virtual DeploymentAnswer Stage(const std::u16string& packageFile, const std::u16string& folder) = 0;
    // What is staged of the family given to every account at its next sign-in. Asked of a family
    // that is provisioned already, Windows makes a "clean" reprovision, which removes every
    // account's installation of it: it is asked only of a family that is not provisioned.
    virtual DeploymentAnswer ProvisionForEveryAccount(const std::u16string& family) = 0;
    // The package registered at once for the account this runs as.
    virtual DeploymentAnswer AddForThisAccount(const std::u16string& packageFile, const std::u16string& folder) = 0;
    virtual DeploymentAnswer DeprovisionForEveryAccount(const std::u16string& family) = 0;
    virtual DeploymentAnswer RemoveForEveryAccount(const std::u16string& fullName) = 0;
};

// The families of the package that installations of ours registered on this machine, and the
// full name each last registered: kept by the machine, so that the product knows its own families
// whatever certificate signed them (a publisher renamed, a renewed certificate of another
// subject), and tells them from a stranger's package that takes the same name.
struct RecordedFamily {
    std::u16string family;
    std::u16string fullName;
};

class FamilyRecord {
public:
    virtual ~FamilyRecord() = default;
    virtual std::vector<RecordedFamily> Families() = 0;
    // False when it could not be written.
    virtual bool Add(const RecordedFamily& family) = 0;
    virtual void Forget(const std::u16string& family) = 0;
};

// Where the handler hid the classic verb for its own account (while that account has the packaged
// command), taken away again for every account that is signed in.
class HiddenVerbs {
public:
    virtual ~HiddenVerbs() = default;
    // False, with the system's reason, when an account's hiding could not be taken away.
    virtual bool ShowInEveryAccount(std::u16string& why) = 0;
};

}  // namespace menu
