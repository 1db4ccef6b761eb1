// A recording fake of Windows' package deployment service, for the first menu's registration and
// its status step: what a machine holds (staged, provisioned, which account has which package),
// every call in order, and any call refused with Windows' answer. Changes behave as Microsoft
// documents them, the clean reprovision of a provisioned family included.
#pragma once

#include "menu/first_menu_registration.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace fake {

// A package's family from its full name: its name and its publisher's id, the first and last fields.
inline std::u16string FamilyOf(const std::u16string& fullName) {
    return fullName.substr(0, fullName.find(u'_')) + fullName.substr(fullName.rfind(u'_'));
}

inline std::string Narrow(const std::u16string& text) {
    std::string bytes;
    for (const char16_t unit : text) bytes += unit < 0x80 ? static_cast<char>(unit) : '?';
    return bytes;
}

class Deployment : public menu::PackageDeployment {
public:
    explicit Deployment(std::u16string packageFullName) : packageFullName_(std::move(packageFullName)) {}

    std::set<std::u16string> staged;
    std::set<std::u16string> provisioned;
    std::set<std::u16string> thisAccount;   // full names registered for the account that runs
    std::set<std::u16string> otherAccounts; // full names some other account has
    std::vector<std::string> calls;         // each call by its name, a change with its arguments
    std::map<std::string, menu::DeploymentAnswer> refusals;  // by a call's name
    std::set<std::string> completesAnyway;  // refused calls whose change is made all the same

    menu::Presence OnTheMachine(const std::u16string& fullName, menu::DeploymentAnswer& why) override {
        return Search("OnTheMachine", staged, fullName, why);
    }
    menu::Presence ForThisAccount(const std::u16string& fullName, menu::DeploymentAnswer& why) override {
        return Search("ForThisAccount", thisAccount, fullName, why);
    }
    menu::Presence Provisioned(const std::u16string& family, menu::DeploymentAnswer& why) override {
        return Search("Provisioned", provisioned, family, why);
    }
    bool FamilyMembers(const std::u16string& family, std::vector<std::u16string>& names,
                       menu::DeploymentAnswer& why) override {
        if (Refused("FamilyMembers " + Narrow(family), why)) return false;
        std::set<std::u16string> registered(thisAccount);
        registered.insert(otherAccounts.begin(), otherAccounts.end());
        for (const std::u16string& name : registered)
            if (FamilyOf(name) == family) names.push_back(name);
        return true;
    }
    menu::DeploymentAnswer Stage(const std::u16string& file, const std::u16string& folder) override {
        return Change("Stage " + Narrow(file) + " " + Narrow(folder), [&] { staged.insert(packageFullName_); });
    }
    menu::DeploymentAnswer ProvisionForEveryAccount(const std::u16string& family) override {
        // "If the package is already provisioned, this performs a 'clean' reprovision", which removes
        // every account's installation of it.
        return Change("Provision " + Narrow(family), [&] {
            if (provisioned.count(family)) {
                std::erase_if(thisAccount, [&](const auto& name) { return FamilyOf(name) == family; });
                std::erase_if(otherAccounts, [&](const auto& name) { return FamilyOf(name) == family; });
            }
            provisioned.insert(family);
        });
    }
    menu::DeploymentAnswer AddForThisAccount(const std::u16string& file, const std::u16string& folder) override {
        return Change("Add " + Narrow(file) + " " + Narrow(folder), [&] { thisAccount.insert(packageFullName_); });
    }
    menu::DeploymentAnswer DeprovisionForEveryAccount(const std::u16string& family) override {
        return Change("Deprovision " + Narrow(family), [&] { provisioned.erase(family); });
    }
    menu::DeploymentAnswer RemoveForEveryAccount(const std::u16string& fullName) override {
        return Change("Remove " + Narrow(fullName), [&] {
            staged.erase(fullName);
            thisAccount.erase(fullName);
            otherAccounts.erase(fullName);
        });
    }

    // Records the call; true, with the refusal's answer, where the call is told to fail.
    bool Refused(const std::string& call, menu::DeploymentAnswer& why) {
        const std::string name = call.substr(0, call.find(' '));
        calls.push_back(name);
        const auto refusal = refusals.find(name);
        if (refusal == refusals.end()) return false;
        why = refusal->second;
        return true;
    }

private:
    menu::Presence Search(const std::string& call, const std::set<std::u16string>& holding,
                          const std::u16string& name, menu::DeploymentAnswer& why) {
        if (Refused(call, why)) return menu::Presence::kUnknown;
        return holding.count(name) ? menu::Presence::kPresent : menu::Presence::kAbsent;
    }
    template <typename Effect>
    menu::DeploymentAnswer Change(const std::string& call, Effect effect) {
        calls.push_back(call);
        const auto refusal = refusals.find(call.substr(0, call.find(' ')));
        if (refusal == refusals.end() || completesAnyway.count(refusal->first)) effect();
        return refusal != refusals.end() ? refusal->second : menu::DeploymentAnswer::Done();
    }

    std::u16string packageFullName_;  // what Stage and Add put on the machine
};

// The lines a step reports, in order.
class Lines final : public menu::Report {
public:
    std::vector<std::u16string> lines;
    void Line(const std::u16string& text) override { lines.push_back(text); }
    bool Holds(const std::u16string& part) const {
        for (const auto& line : lines)
            if (line.find(part) != std::u16string::npos) return true;
        return false;
    }
};

}  // namespace fake
