/*
 * Runs the registering and removing of a menu package against an in-memory machine, so every
 * refusal and late answer can be played without touching Windows. A test fills the machine's sets
 * and the record of families, scripts refusals by call name, then calls the menu function under
 * test. It judges the run by the outcome, by the log of calls in their order, by what the sets and
 * the record hold afterwards, and by lines of the report. The refusals have to be scripted before
 * the run. The last suites check pure functions that need no machine: the wording of a refusal,
 * the outcome of a step, and where each account's classes lie.
 */
#include "menu/first_menu_registration.h"
#include "tests/fake/fake_deployment.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using fake::Lines;
using menu::Caller;
using menu::DeploymentAnswer;
using menu::Registration;
using menu::Removal;

// The deployment service as a machine holds it, and the hidden verbs' clean-up beside it.
class Machine final : public fake::Deployment, public menu::HiddenVerbs {
public:
    Machine() : fake::Deployment(kFull) {}

    bool hiddenShown = false;

    // Scripts a refusal under the first word of a logged call: "Stage" refuses the call that is
    // logged as "Stage C:\\...". The default text, both codes and the activity id are the ones the
    // parameterized registration test looks for in the report, so they must change together.
    void Refuse(const std::string& call, std::uint32_t code = 0x80073CF3, std::u16string text = u"[refused] in Windows' words",
                std::uint32_t extendedCode = 0x800B0109) {
        DeploymentAnswer answer;
        answer.code = code;
        answer.extendedCode = extendedCode;
        answer.errorText = std::move(text);
        answer.activityId = u"{8D1C5E43-0000-4000-8000-00000000ABCD}";
        refusals[call] = answer;
    }

    // Stands in for the clean-up of the hidden verbs. It writes to the same log as the deployment
    // calls, so a test can see that it comes after the packages are gone. Only the presence of a
    // refusal counts here; its codes and text are not used.
    bool ShowInEveryAccount(std::u16string& why) override {
        // Logged before the refusal is looked up, so that a refused attempt still shows in the
        // expected calls.
        calls.push_back("ShowInEveryAccount");
        if (refusals.count("ShowInEveryAccount")) {
            why = u"Access is denied.";
            return false;
        }
        hiddenShown = true;
        return true;
    }

    // The full name carries version and publisher id; kPackage below reads it while the globals
    // are being initialised, so it has to stay defined above that.
    static inline const std::u16string kFull = u"Mirel.Menu_1.0.1.0_neutral__abcdefghijklm";
};

// The machine's record of our families.
class Record final : public menu::FamilyRecord {
public:
    // Family name to full name, hence one entry for a family whatever its version.
    std::map<std::u16string, std::u16string> families;
    bool refuseWriting = false;
    // The list is a separate vector, so the caller may call Forget while walking it without
    // upsetting the walk.
    std::vector<menu::RecordedFamily> Families() override {
        std::vector<menu::RecordedFamily> all;
        for (const auto& [family, fullName] : families) all.push_back({family, fullName});
        return all;
    }
    bool Add(const menu::RecordedFamily& family) override {
        if (refuseWriting) return false;
        families[family.family] = family.fullName;
        return true;
    }
    // Forgetting a family that is not recorded does nothing.
    void Forget(const std::u16string& family) override { families.erase(family); }
};

// Package file, its folder, family name and full name. The family name is the full name without
// version and architecture, so two versions from one publisher share it.
const menu::MenuPackage kPackage = {u"C:\\Program Files\\Mirel\\mirel-menu.msix", u"C:\\Program Files\\Mirel",
                                    u"Mirel.Menu_abcdefghijklm", Machine::kFull};
// The log line is the call's name followed by its arguments, so these texts must repeat the paths
// and names of kPackage exactly.
const std::string kStage = "Stage C:\\Program Files\\Mirel\\mirel-menu.msix C:\\Program Files\\Mirel";
const std::string kProvision = "Provision Mirel.Menu_abcdefghijklm";
const std::string kAdd = "Add C:\\Program Files\\Mirel\\mirel-menu.msix C:\\Program Files\\Mirel";
// Removal goes by full name, one version at a time, while provisioning goes by family.
const std::string kRemoveOurs = "Remove Mirel.Menu_1.0.1.0_neutral__abcdefghijklm";

// Each way a registration can go: the machine before it, what the run is told to refuse, whether
// it runs as the system, and then the calls in their order and the outcome.
struct RegistrationCase {
    // Becomes the end of the gtest test name, so it must be unique in its suite and made of
    // letters, digits and underscores only.
    const char* name;
    // Stands for a whole earlier installation: staged, provisioned and registered for another
    // account.
    bool alreadyStaged;
    bool alreadyThisAccounts;
    // First words of the calls to refuse, as Refuse takes them, whereas the calls field below
    // holds whole log lines.
    std::vector<std::string> refused;
    bool asTheSystem;
    std::vector<std::string> calls;
    Registration outcome;
};

// Plain TESTs further down use the same suite name. That does not clash, because gtest lists the
// parameterized ones under the prefix EveryWay/.
class Registering : public testing::TestWithParam<RegistrationCase> {};

TEST_P(Registering, AddsWhatIsMissingAndTakesBackOnlyWhatThisRunStaged) {
    const RegistrationCase& test = GetParam();
    Machine machine;
    if (test.alreadyStaged) {
        machine.staged.insert(Machine::kFull);
        machine.provisioned.insert(kPackage.family);
        machine.otherAccounts.insert(Machine::kFull);
    }
    if (test.alreadyThisAccounts) machine.thisAccount.insert(Machine::kFull);
    for (const std::string& call : test.refused) machine.Refuse(call);
    Lines report;

    Record record;
    Caller caller;
    caller.asTheSystem = test.asTheSystem;

    EXPECT_EQ(menu::Register(machine, record, kPackage, caller, report), test.outcome);

    // Comparing the whole log also proves what was not called, such as a Remove after a refusal
    // over an earlier installation.
    EXPECT_EQ(machine.calls, test.calls);
    // Nothing that was there before the run is ever taken away.
    if (test.alreadyStaged) {
        EXPECT_TRUE(machine.staged.count(Machine::kFull) && machine.otherAccounts.count(Machine::kFull));
    }
    // Each refusal must reach the report with Windows' own words, both codes and the activity id,
    // even where the run as a whole still counts as a success for every account.
    for (const std::string& refused : test.refused) {
        EXPECT_TRUE(report.Holds(u"[refused] in Windows' words (エラー コード 0x80073CF3, 拡張エラー コード 0x800B0109, "
                                 u"ActivityId {8D1C5E43-0000-4000-8000-00000000ABCD})"))
            << refused;
    }
}

// What a refusal costs depends on how far the run came. Before provisioning is done, a package
// this run staged is removed again and the outcome is kRefused; one that was staged earlier is
// left alone. If that removal is refused too, a second OnTheMachine asks whether the package is
// still there, and since it is, the outcome is kRefusedAndLeft. Once the family is provisioned, a
// refusal for this account undoes nothing and gives kForEveryAccountOnly.
INSTANTIATE_TEST_SUITE_P(
    EveryWay, Registering,
    testing::Values(
        RegistrationCase{"FirstInstall", false, false, {}, false,
                         {"OnTheMachine", kStage, "Provisioned", kProvision, "ForThisAccount", kAdd}, Registration::kRegistered},
        RegistrationCase{"SameVersionAgainChangesNothing", true, true, {}, false,
                         {"OnTheMachine", "Provisioned", "ForThisAccount"}, Registration::kRegistered},
        RegistrationCase{"SameVersionForAnotherAdministrator", true, false, {}, false,
                         {"OnTheMachine", "Provisioned", "ForThisAccount", kAdd}, Registration::kRegistered},
        RegistrationCase{"AsTheSystemNoAccountOfItsOwn", false, false, {}, true,
                         {"OnTheMachine", kStage, "Provisioned", kProvision}, Registration::kForEveryAccountOnly},
        RegistrationCase{"SearchRefused", false, false, {"OnTheMachine"}, false, {"OnTheMachine"}, Registration::kRefused},
        RegistrationCase{"StagingRefused", false, false, {"Stage"}, false, {"OnTheMachine", kStage}, Registration::kRefused},
        RegistrationCase{"ProvisionedSearchRefusedTakesBackTheStaging", false, false, {"Provisioned"}, false,
                         {"OnTheMachine", kStage, "Provisioned", kRemoveOurs}, Registration::kRefused},
        RegistrationCase{"ProvisionedSearchRefusedOverAnEarlierOneRemovesNothing", true, false, {"Provisioned"}, false,
                         {"OnTheMachine", "Provisioned"}, Registration::kRefused},
        RegistrationCase{"ProvisioningRefusedTakesBackTheStaging", false, false, {"Provision"}, false,
                         {"OnTheMachine", kStage, "Provisioned", kProvision, kRemoveOurs}, Registration::kRefused},
        RegistrationCase{"ProvisioningAndItsUndoRefused", false, false, {"Provision", "Remove"}, false,
                         {"OnTheMachine", kStage, "Provisioned", kProvision, kRemoveOurs, "OnTheMachine"},
                         Registration::kRefusedAndLeft},
        RegistrationCase{"ThisAccountsSearchRefusedAddsNothing", true, false, {"ForThisAccount"}, false,
                         {"OnTheMachine", "Provisioned", "ForThisAccount"}, Registration::kForEveryAccountOnly},
        RegistrationCase{"ThisAccountsRegistrationRefused", false, false, {"Add"}, false,
                         {"OnTheMachine", kStage, "Provisioned", kProvision, "ForThisAccount", kAdd},
                         Registration::kForEveryAccountOnly}),
    [](const testing::TestParamInfo<RegistrationCase>& info) { return info.param.name; });

// Provisioning belongs to the family, which the older version already provisioned, so the expected
// calls hold no Provision. Add is still needed, because this account has only the older full name.
TEST(Registering, AnUpgradeStagesTheNewVersionAndLeavesTheFamilysProvisioningAsItIs) {
    Machine machine;
    const std::u16string older = u"Mirel.Menu_1.0.0.0_neutral__abcdefghijklm";
    machine.staged.insert(older);
    machine.provisioned.insert(kPackage.family);
    machine.thisAccount.insert(older);
    machine.otherAccounts.insert(older);
    Lines report;
    Record record;
    record.families[kPackage.family] = older;

    EXPECT_EQ(menu::Register(machine, record, kPackage, {}, report), Registration::kRegistered);

    EXPECT_EQ(machine.calls, (std::vector<std::string>{"OnTheMachine", kStage, "Provisioned", "ForThisAccount", kAdd}));
    EXPECT_TRUE(machine.otherAccounts.count(older));  // Windows updates them in place, at their sign-in
    EXPECT_EQ(record.families, (std::map<std::u16string, std::u16string>{{kPackage.family, Machine::kFull}}));
}

// A certificate renewed under another subject: the same package name, another publisher id, so
// another family. The earlier family (recorded by the installation that registered it) goes once
// the new one is in place; a stranger's family of the same name, which no installation of ours
// recorded, stays whole.
const std::u16string kEarlierFull = u"Mirel.Menu_1.0.0.0_neutral__nopqrstuvwxyz";
// Same package name as ours but another publisher id, which makes it a different family.
const std::u16string kEarlierFamily = u"Mirel.Menu_nopqrstuvwxyz";
const std::u16string kStrangersFull = u"Mirel.Menu_3.0.0.0_neutral__strangerzzzzz";
const std::u16string kStrangersFamily = u"Mirel.Menu_strangerzzzzz";

// Both families are staged, provisioned and registered for another account; only the earlier one
// is also registered for this account. The record is left to each test, since it decides which
// family may go.
Machine WithAnEarlierFamilyAndAStrangers() {
    Machine machine;
    for (const auto& [full, family] : {std::pair{kEarlierFull, kEarlierFamily}, std::pair{kStrangersFull, kStrangersFamily}}) {
        machine.staged.insert(full);
        machine.provisioned.insert(family);
        machine.otherAccounts.insert(full);
    }
    machine.thisAccount.insert(kEarlierFull);
    return machine;
}

// The second Provisioned comes after Add: the earlier family is touched only once the new one is
// registered, so a failed registration would not leave the machine with neither. Deprovisioning
// precedes the removal, and at the end the record names the new family alone.
TEST(Registering, ARenewedCertificatesFamilyTakesTheEarlierFamilysPlaceAndLeavesAStrangersAlone) {
    Machine machine = WithAnEarlierFamilyAndAStrangers();
    Record record;
    record.families[kEarlierFamily] = kEarlierFull;
    Lines report;

    EXPECT_EQ(menu::Register(machine, record, kPackage, {}, report), Registration::kRegistered);

    EXPECT_EQ(machine.calls, (std::vector<std::string>{"OnTheMachine", kStage, "Provisioned", kProvision, "ForThisAccount", kAdd,
                                                        "Provisioned", "Deprovision Mirel.Menu_nopqrstuvwxyz",
                                                        "FamilyMembers", "Remove Mirel.Menu_1.0.0.0_neutral__nopqrstuvwxyz"}));
    EXPECT_EQ(machine.provisioned, (std::set<std::u16string>{kPackage.family, kStrangersFamily}));
    EXPECT_EQ(machine.otherAccounts, (std::set<std::u16string>{kStrangersFull}));
    EXPECT_EQ(machine.thisAccount, (std::set<std::u16string>{Machine::kFull}));
    EXPECT_EQ(record.families, (std::map<std::u16string, std::u16string>{{kPackage.family, Machine::kFull}}));
}

// The new package is in place, so the outcome stays kRegistered although the old one could not be
// removed. Keeping both families in the record is what lets a later run find the earlier one
// again.
TEST(Registering, AnEarlierFamilyThatCannotBeTakenAwayStaysRecordedForTheNextRun) {
    Machine machine = WithAnEarlierFamilyAndAStrangers();
    machine.Refuse("Remove");
    Record record;
    record.families[kEarlierFamily] = kEarlierFull;
    Lines report;

    EXPECT_EQ(menu::Register(machine, record, kPackage, {}, report), Registration::kRegistered);

    EXPECT_TRUE(record.families.count(kEarlierFamily) && record.families.count(kPackage.family));
    EXPECT_TRUE(report.Holds(u"もう一度削除します"));
}

// Two recorded families, two publisher ids: both must go from every set and from the record,
// though kPackage names only one of them.
TEST(Removing, AnUninstallTakesEveryFamilyOfOursAndLeavesAStrangersAlone) {
    Machine machine = WithAnEarlierFamilyAndAStrangers();
    machine.staged.insert(Machine::kFull);
    machine.provisioned.insert(kPackage.family);
    machine.thisAccount.insert(Machine::kFull);
    Record record;
    record.families = {{kEarlierFamily, kEarlierFull}, {kPackage.family, Machine::kFull}};
    Lines report;

    // The machine is passed twice, once as the deployment service and once as the hidden verbs.
    EXPECT_EQ(menu::Unregister(machine, record, machine, kPackage, report), Removal::kRemoved);

    EXPECT_EQ(machine.provisioned, (std::set<std::u16string>{kStrangersFamily}));
    EXPECT_EQ(machine.staged, (std::set<std::u16string>{kStrangersFull}));
    EXPECT_EQ(machine.otherAccounts, (std::set<std::u16string>{kStrangersFull}));
    EXPECT_TRUE(machine.thisAccount.empty() && record.families.empty());
}

// Add registers the account the run works under, which here is not the one whose desktop is shown.
// The package does land in thisAccount, yet the outcome is kForEveryAccountOnly, because the
// person at the desktop sees the entry only after signing in again.
TEST(Registering, ForAnotherAccountsDesktopTheDesktopGetsItAtItsNextSignIn) {
    Machine machine;
    Record record;
    Caller caller;
    caller.desktopIsAnotherAccount = true;
    Lines report;

    EXPECT_EQ(menu::Register(machine, record, kPackage, caller, report), Registration::kForEveryAccountOnly);

    EXPECT_TRUE(machine.thisAccount.count(Machine::kFull));
    EXPECT_TRUE(report.Holds(u"次にサインインしたときから"));
}

// A call whose cancellation was only asked for may have completed after all: what it may have left
// is asked of the service, and a package still there keeps its folder (refused, and left).
struct LateCase {
    const char* name;
    std::string late;       // the call that did not end in time
    bool itCompleted;       // whether it did its change after all
    // Further calls that get a plain refusal, on top of the late one.
    std::vector<std::string> refused;
    Registration outcome;
};

class TimedOut : public testing::TestWithParam<LateCase> {};

TEST_P(TimedOut, WhatACancelledCallLeftIsAskedOfTheService) {
    const LateCase& test = GetParam();
    Machine machine;
    DeploymentAnswer late;
    // An unfinished answer says nothing about whether the change was made. The 300000 ms are what
    // the report turns into 5 minutes (300000 / 60000).
    late.unfinished = true;
    late.waitedMs = 300000;
    late.code = 0x800705B4;
    // Set directly, because Refuse cannot mark an answer as unfinished.
    machine.refusals[test.late] = late;
    for (const std::string& call : test.refused) machine.Refuse(call);
    if (test.itCompleted) machine.completesAnyway.insert(test.late);
    Record record;
    Lines report;

    EXPECT_EQ(menu::Register(machine, record, kPackage, {}, report), test.outcome);

    EXPECT_TRUE(report.Holds(u"制限時間 (5 分) 内に完了しなかったため"));
    // A package left behind must be in the record, or a later run would not know the family as
    // ours.
    if (test.outcome == Registration::kRefusedAndLeft) {
        EXPECT_TRUE(record.families.count(kPackage.family));
    }
    // Plain kRefused promises that nothing stayed, neither staged nor provisioned, even when the
    // late call had completed.
    if (test.outcome == Registration::kRefused) {
        EXPECT_TRUE(machine.staged.empty() && machine.provisioned.empty());
    }
}

// In the first case Remove would be refused as well, yet the outcome is kRefused: the staging
// never happened, so nothing is left. With the same refusal but a staging that did complete, the
// package stays and the outcome is kRefusedAndLeft. A late Provision follows a staging that
// succeeded, so there the staging has to be taken back too.
INSTANTIATE_TEST_SUITE_P(
    EveryWay, TimedOut,
    testing::Values(LateCase{"StagingThatNeverStagedLeavesNothing", "Stage", false, {"Remove"}, Registration::kRefused},
                    LateCase{"StagingThatCompletedIsTakenBack", "Stage", true, {}, Registration::kRefused},
                    LateCase{"StagingThatCompletedAndCannotBeTakenBackIsLeft", "Stage", true, {"Remove"},
                             Registration::kRefusedAndLeft},
                    LateCase{"ProvisioningThatCompletedIsTakenBack", "Provision", true, {}, Registration::kRefused},
                    LateCase{"ProvisioningThatCompletedAndCannotBeTakenBackIsLeft", "Provision", true, {"Remove"},
                             Registration::kRefusedAndLeft}),
    [](const testing::TestParamInfo<LateCase>& info) { return info.param.name; });

// The system account has no desktop to register for, so the run ends before the first call to the
// service and points to the next sign-in.
TEST(RegisteringForThisAccount, TheSystemAsksNothingAndSaysWhy) {
    Machine machine;
    Lines report;
    Caller system;
    system.asTheSystem = true;

    EXPECT_EQ(menu::RegisterForThisAccount(machine, kPackage, system, report), Registration::kForEveryAccountOnly);

    EXPECT_TRUE(machine.calls.empty());
    EXPECT_TRUE(report.Holds(u"次のサインイン"));
}

// A staged package is not enough. Whether the family is not provisioned or the search for it is
// refused, the run stops after that one question, adds nothing, and the report names the place in
// the older menu where the command is still found. The last part provisions the family and expects
// the registration to go through.
TEST(RegisteringForThisAccount, OnlyWhereTheFamilyIsProvisioned) {
    for (const bool provisionedSearchRefused : {false, true}) {
        Machine machine;
        machine.staged.insert(Machine::kFull);
        if (provisionedSearchRefused) machine.Refuse("Provisioned");
        Lines report;

        EXPECT_EQ(menu::RegisterForThisAccount(machine, kPackage, {}, report), Registration::kRefused);

        EXPECT_EQ(machine.calls, (std::vector<std::string>{"Provisioned"}));
        EXPECT_TRUE(machine.thisAccount.empty());
        EXPECT_TRUE(report.Holds(u"「その他のオプションを確認」の中の「お気に入りに追加 (A)」"));
    }
    Machine provisioned;
    provisioned.staged.insert(Machine::kFull);
    provisioned.provisioned.insert(kPackage.family);
    Lines report;
    EXPECT_EQ(menu::RegisterForThisAccount(provisioned, kPackage, {}, report), Registration::kRegistered);
    EXPECT_EQ(provisioned.calls, (std::vector<std::string>{"Provisioned", "ForThisAccount", kAdd}));
}

struct RemovalCase {
    const char* name;
    std::vector<std::string> refused;
    std::vector<std::string> calls;
    Removal outcome;
};

class Removing : public testing::TestWithParam<RemovalCase> {};

// Two versions of one family are present, the older one still held by another account, so removing
// only the current version would leave that account's copy behind.
TEST_P(Removing, TakesEveryVersionFromEveryAccountOrSaysWhatStays) {
    const RemovalCase& test = GetParam();
    Machine machine;
    const std::u16string older = u"Mirel.Menu_1.0.0.0_neutral__abcdefghijklm";
    machine.staged = {older, Machine::kFull};
    machine.provisioned.insert(kPackage.family);
    machine.otherAccounts.insert(older);  // an account not signed in since the upgrade
    machine.thisAccount.insert(Machine::kFull);
    for (const std::string& call : test.refused) machine.Refuse(call);
    Lines report;

    // Left empty on purpose for the check: the family of kPackage is removed even when no record
    // names it.
    Record record;

    EXPECT_EQ(menu::Unregister(machine, record, machine, kPackage, report), test.outcome);

    EXPECT_EQ(machine.calls, test.calls);
    if (test.outcome == Removal::kRemoved) {
        EXPECT_TRUE(machine.otherAccounts.empty() && machine.thisAccount.empty() && machine.provisioned.empty());
    }
}

const std::string kDeprovision = "Deprovision Mirel.Menu_abcdefghijklm";
const std::string kRemoveOlder = "Remove Mirel.Menu_1.0.0.0_neutral__abcdefghijklm";

// The outcome tells whether anything has changed yet. A refusal up to and including Deprovision
// leaves all as it was and gives kRefused; a later one gives kPartlyRemoved, as the provisioning
// is already gone. A refused Remove does not stop the next version from being tried, but
// ShowInEveryAccount is then not called. If only ShowInEveryAccount is refused, the packages are
// gone and the outcome stays kRemoved.
INSTANTIATE_TEST_SUITE_P(
    EveryWay, Removing,
    testing::Values(
        RemovalCase{"Whole", {}, {"Provisioned", kDeprovision, "FamilyMembers", kRemoveOlder, kRemoveOurs, "ShowInEveryAccount"},
                    Removal::kRemoved},
        RemovalCase{"ProvisionedSearchRefusedRemovesNothing", {"Provisioned"}, {"Provisioned"}, Removal::kRefused},
        RemovalCase{"DeprovisioningRefusedRemovesNothing", {"Deprovision"}, {"Provisioned", kDeprovision}, Removal::kRefused},
        RemovalCase{"SearchRefused", {"FamilyMembers"}, {"Provisioned", kDeprovision, "FamilyMembers"}, Removal::kPartlyRemoved},
        RemovalCase{"ARemovalRefusedStillTriesTheRestAndSaysTheProvisioningWent", {"Remove"},
                    {"Provisioned", kDeprovision, "FamilyMembers", kRemoveOlder, kRemoveOurs}, Removal::kPartlyRemoved},
        RemovalCase{"HidingThatStaysIsToldButRemovesThePackage", {"ShowInEveryAccount"},
                    {"Provisioned", kDeprovision, "FamilyMembers", kRemoveOlder, kRemoveOurs, "ShowInEveryAccount"},
                    Removal::kRemoved}),
    [](const testing::TestParamInfo<RemovalCase>& info) { return info.param.name; });

TEST(Removing, AFamilyThatWasNeverProvisionedIsNotDeprovisioned) {
    Machine machine;
    machine.thisAccount.insert(Machine::kFull);  // registered for one account only
    // Acts as a tripwire: were Deprovision called after all, its refusal would turn the outcome
    // into something other than kRemoved.
    machine.Refuse("Deprovision");               // whatever Windows would answer for it
    Lines report;
    Record record;

    EXPECT_EQ(menu::Unregister(machine, record, machine, kPackage, report), Removal::kRemoved);

    EXPECT_EQ(machine.calls, (std::vector<std::string>{"Provisioned", "FamilyMembers", kRemoveOurs, "ShowInEveryAccount"}));
    EXPECT_TRUE(machine.thisAccount.empty());
}

// No account has this package and its family is not provisioned, so only the staged set can lead
// to it.
TEST(Removing, AVersionOnlyStagedIsFoundByItsFullNameAndRemoved) {
    Machine machine;
    machine.staged.insert(Machine::kFull);  // staged by a run whose provisioning failed
    Lines report;
    Record record;

    EXPECT_EQ(menu::Unregister(machine, record, machine, kPackage, report), Removal::kRemoved);

    EXPECT_TRUE(machine.staged.empty());
}

// One answer is built up step by step, each step adding to the fields set before. The text from
// Windows holds [ ] and {0}, which must come through unchanged and not be taken for placeholders.
// An extended code of zero and an empty activity id are left out of the brackets.
TEST(Refusal, KeepsWindowsWordsBracketsAndAllBothCodesAndSaysWhenNothingAnswered) {
    DeploymentAnswer answer;
    answer.code = 0x80073CF3;
    answer.errorText = u"[Package] failed: {0} [1]";
    EXPECT_EQ(menu::Refusal(u"X", answer), u"Xに失敗しました: [Package] failed: {0} [1] (エラー コード 0x80073CF3)");
    answer.extendedCode = 0x800B0109;
    answer.activityId = u"{8D1C5E43-0000-4000-8000-00000000ABCD}";
    EXPECT_EQ(menu::Refusal(u"X", answer), u"Xに失敗しました: [Package] failed: {0} [1] (エラー コード 0x80073CF3, "
                                           u"拡張エラー コード 0x800B0109, ActivityId {8D1C5E43-0000-4000-8000-00000000ABCD})");
    // From here on the codes and the text are still set but no longer shown: an unfinished call
    // reports the time limit instead.
    answer.unfinished = true;
    answer.waitedMs = 300000;
    EXPECT_EQ(menu::Refusal(u"X", answer),
              u"Xに失敗しました: 制限時間 (5 分) 内に完了しなかったため、取り消しを求めましたが、取り消されたかどうかはわかりません。");
    // A confirmed cancellation drops the words about not knowing whether it took effect. 3000 ms
    // is less than a minute and is given as 3 seconds.
    answer.cancelled = true;
    answer.waitedMs = 3000;
    EXPECT_EQ(menu::Refusal(u"X", answer), u"Xに失敗しました: 制限時間 (3 秒) 内に完了しなかったため、取り消しを求めました。");
}

}  // namespace

namespace {

// The x64 package's custom action succeeds when its step did what it was asked, as the package's
// table of actions expects: a registration for every account counts, a registration refused or
// left half-way does not, a registration for this account alone must have registered it.
struct StepCase {
    const char* name;
    std::u16string step;
    // One of the MIREL_REGISTRAR_ values; what it means for success depends on the step it came
    // from.
    int outcome;
    bool done;
};

class StepOutcomes : public testing::TestWithParam<StepCase> {};

TEST_P(StepOutcomes, SucceedOnlyWhereTheStepDidWhatItWasAskedFor) {
    EXPECT_EQ(menu::StepDone(GetParam().step, GetParam().outcome), GetParam().done);
}

// The same outcome can count differently: MIREL_REGISTRAR_FOR_EVERY_ACCOUNT_ONLY is success for
// the general step and failure for the step that registers one user. The empty u"" joined to each
// step macro makes the whole literal UTF-16, as the step field needs. An unknown step is never
// done.
INSTANTIATE_TEST_SUITE_P(
    EveryStep, StepOutcomes,
    testing::Values(
        StepCase{"RegisterDone", u"" MIREL_STEP_REGISTER, MIREL_REGISTRAR_DONE, true},
        StepCase{"RegisterForEveryAccount", u"" MIREL_STEP_REGISTER, MIREL_REGISTRAR_FOR_EVERY_ACCOUNT_ONLY, true},
        StepCase{"RegisterRefused", u"" MIREL_STEP_REGISTER, MIREL_REGISTRAR_REFUSED, false},
        StepCase{"RegisterRefusedAndLeft", u"" MIREL_STEP_REGISTER, MIREL_REGISTRAR_REFUSED_AND_LEFT, false},
        StepCase{"ForUserDone", u"" MIREL_STEP_REGISTER_FOR_USER, MIREL_REGISTRAR_DONE, true},
        StepCase{"ForUserNotYet", u"" MIREL_STEP_REGISTER_FOR_USER, MIREL_REGISTRAR_FOR_EVERY_ACCOUNT_ONLY, false},
        StepCase{"UnregisterDone", u"" MIREL_STEP_UNREGISTER, MIREL_REGISTRAR_DONE, true},
        StepCase{"UnregisterRefused", u"" MIREL_STEP_UNREGISTER, MIREL_REGISTRAR_REFUSED, false},
        StepCase{"UnregisterPartly", u"" MIREL_STEP_UNREGISTER, MIREL_REGISTRAR_PARTLY_REMOVED, false},
        StepCase{"UnknownStep", u"nothing", MIREL_REGISTRAR_UNKNOWN_STEP, false}),
    [](const testing::TestParamInfo<StepCase>& info) { return info.param.name; });

// Where the clean-up looks for each account's classes: in the <sid>_Classes hive where Windows
// loads one (the account's Software\Classes is then only a link to it, which the walk refuses to
// follow), else in the account's Software\Classes.
struct ClassesCase {
    const char* name;
    // Names of the loaded hives, in the order they are listed; the expected paths keep that order.
    std::vector<std::u16string> hives;
    std::vector<std::u16string> classes;
};

class AccountsClassesCases : public testing::TestWithParam<ClassesCase> {};

TEST_P(AccountsClassesCases, LooksInTheClassesHiveWhereOneIsLoaded) {
    EXPECT_EQ(menu::AccountsClasses(GetParam().hives), GetParam().classes);
}

// An account's own hive is skipped when its _Classes twin is in the list, whichever of the two
// comes first: S-1-5-21-1-1001 with S-1-5-21-1-1001_Classes gives only the latter, so the same
// classes are not visited twice. An account without a twin gets \\Software\\Classes added to its
// name, spelt as listed. A bare "_Classes" has no account in front of the suffix and is treated as
// an ordinary hive.
INSTANTIATE_TEST_SUITE_P(
    Hives, AccountsClassesCases,
    testing::Values(
        ClassesCase{"Windows", {u".DEFAULT", u"S-1-5-21-1-1001", u"S-1-5-21-1-1001_Classes", u"S-1-5-18"},
                    {u".DEFAULT\\Software\\Classes", u"S-1-5-21-1-1001_Classes", u"S-1-5-18\\Software\\Classes"}},
        ClassesCase{"ClassesHiveListedFirst", {u"S-1-5-21-1-1001_Classes", u"S-1-5-21-1-1001"}, {u"S-1-5-21-1-1001_Classes"}},
        ClassesCase{"Wine", {u".Default", u"S-1-5-21-0-0-0-1000"}, {u".Default\\Software\\Classes", u"S-1-5-21-0-0-0-1000\\Software\\Classes"}},
        ClassesCase{"TwoAccountsOneWithItsHive", {u"S-1-5-21-1-1001", u"S-1-5-21-1-1001_Classes", u"S-1-5-21-1-1002"},
                    {u"S-1-5-21-1-1001_Classes", u"S-1-5-21-1-1002\\Software\\Classes"}},
        ClassesCase{"NothingLoaded", {}, {}},
        // A name that only ends like one is a hive of its own name.
        ClassesCase{"JustTheSuffix", {u"_Classes"}, {u"_Classes\\Software\\Classes"}}),
    [](const testing::TestParamInfo<ClassesCase>& info) { return info.param.name; });

}  // namespace
