#include "menu/first_menu_status.h"
#include "tests/fake/fake_deployment.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

using fake::Lines;
using menu::DeploymentAnswer;
using menu::HandlerCheck;
using menu::MenuStatus;
using menu::Presence;
using menu::RecordedFamily;

const RecordedFamily kOurs = {u"MirelTeam.MirelFavorites.Menu_abc", u"MirelTeam.MirelFavorites.Menu_0.0.0.1_x64__abc"};
const RecordedFamily kRenewed = {u"MirelTeam.MirelFavorites.Menu_xyz", u"MirelTeam.MirelFavorites.Menu_0.0.0.2_x64__xyz"};

DeploymentAnswer Denied() {
    DeploymentAnswer answer;
    answer.code = 0x80070005;
    answer.errorText = u"アクセスが拒否されました。";
    return answer;
}

// A machine where everything is in place for the account that asks, told to differ by each case.
// Every call of the deployment service is recorded: the status step asks and changes nothing.
class Machine final : public menu::StatusFacts, public fake::Deployment {
public:
    Machine() : fake::Deployment(kOurs.fullName) {
        staged = {kOurs.fullName};
        provisioned = {kOurs.family};
        thisAccount = {kOurs.fullName};
    }

    std::uint32_t build = 22631;
    bool windows64 = true;
    Presence classicVerb = Presence::kPresent;
    std::vector<RecordedFamily> recorded = {kOurs};
    bool deploymentOpens = true;
    menu::PackageHealth health = {true, u"", 200};
    HandlerCheck handler = {HandlerCheck::kFine, u"C:\\Program Files\\Mirel\\MirelMenu.dll", u"x64", u"x64", true, 0};
    Presence hiding = Presence::kPresent;
    std::uint64_t explorerStartedAt = 300;

    std::uint32_t WindowsBuild() override { return build; }
    bool Windows64() override { return windows64; }
    Presence ClassicVerb(std::u16string& where, std::uint32_t& error) override {
        where = u"HKEY_LOCAL_MACHINE\\Software\\Classes\\" MIREL_VERB_KEY;
        if (classicVerb == Presence::kUnknown) error = 5;
        return classicVerb;
    }
    std::vector<RecordedFamily> RecordedFamilies() override { return recorded; }
    menu::PackageDeployment* Deployment(DeploymentAnswer& why) override {
        if (deploymentOpens) return this;
        why = Denied();
        return nullptr;
    }
    Presence Health(const std::u16string&, menu::PackageHealth& found, DeploymentAnswer& why) override {
        if (Refused("Health", why)) return Presence::kUnknown;
        found = health;
        return Presence::kPresent;
    }
    HandlerCheck Handler() override { return handler; }
    Presence Hiding(std::u16string& where) override {
        where = u"HKEY_CURRENT_USER\\Software\\Classes\\" MIREL_VERB_KEY;
        return hiding;
    }
    std::uint64_t ExplorerStartedAt() override { return explorerStartedAt; }
    std::u16string RegisterForThisAccountCommand(const RecordedFamily& family) override {
        return u"MirelRegister.exe registerforuser ... " + family.fullName;
    }

    // The searches that fail, each with Windows' words for a refusal.
    void Refuse(std::initializer_list<const char*> searches) {
        for (const char* search : searches) refusals[search] = Denied();
    }
    // The calls of the deployment service that would change something.
    std::vector<std::string> Changes() const {
        static const std::set<std::string> kSearches = {"OnTheMachine", "ForThisAccount", "Provisioned", "FamilyMembers",
                                                        "Health"};
        std::vector<std::string> changes;
        for (const std::string& call : calls)
            if (!kSearches.count(call)) changes.push_back(call);
        return changes;
    }
};

struct StatusCase {
    const char* name;
    std::function<void(Machine&)> make;
    MenuStatus status;
    const char16_t* said;  // in one of the lines
    const char16_t* todo;  // in the last line, what to do
};

class StatusCases : public testing::TestWithParam<StatusCase> {};

// Each condition made on a machine where all the others hold, and where every later one fails too:
// the status names the first, and only that one.
void EveryLaterConditionFails(Machine& machine) {
    machine.health = {false, u"Tampered", 200};
    machine.recorded.push_back(kRenewed);
    machine.staged.insert(kRenewed.fullName);
    machine.thisAccount.insert(kRenewed.fullName);
    machine.handler.outcome = HandlerCheck::kMissing;
}

TEST_P(StatusCases, NamesTheFirstConditionThatHoldsAndChangesNothing) {
    const StatusCase& test = GetParam();
    Machine machine;
    test.make(machine);
    Lines report;

    EXPECT_EQ(menu::Status(machine, report), test.status);

    EXPECT_TRUE(report.Holds(test.said)) << test.name;
    ASSERT_FALSE(report.lines.empty());
    EXPECT_EQ(report.lines.back().rfind(u"対処: ", 0), 0u) << test.name;
    EXPECT_NE(report.lines.back().find(test.todo), std::u16string::npos) << test.name;
    EXPECT_TRUE(machine.Changes().empty()) << test.name;
}

INSTANTIATE_TEST_SUITE_P(
    EveryCondition, StatusCases,
    testing::Values(
        StatusCase{"Windows10", [](Machine& m) { m.build = 19045; EveryLaterConditionFails(m); m.classicVerb = Presence::kAbsent; },
                   MenuStatus::kNoFirstMenu, u"ビルド 19045", u"新しい右クリック メニューがありません"},
        StatusCase{"TheLastBuildBefore", [](Machine& m) { m.build = MIREL_FIRST_MENU_BUILD - 1; }, MenuStatus::kNoFirstMenu,
                   u"ビルド 21999", u"右クリック メニューの「お気に入りに追加 (A)」"},
        StatusCase{"Windows11Itself", [](Machine& m) { m.build = MIREL_FIRST_MENU_BUILD; m.hiding = Presence::kPresent; },
                   MenuStatus::kInTheNewMenu, u"ビルド 22000", u"すべて整っています"},
        StatusCase{"ThirtyTwoBit", [](Machine& m) { m.windows64 = false; }, MenuStatus::kNoFirstMenu, u"32 ビット",
                   u"64 ビット版の Windows 11"},
        StatusCase{"NoClassicVerb", [](Machine& m) { m.classicVerb = Presence::kAbsent; m.recorded.clear(); },
                   MenuStatus::kNoClassicVerb, u"ありません (HKEY_LOCAL_MACHINE\\Software\\Classes\\" MIREL_VERB_KEY u")",
                   u"もう一度インストール"},
        StatusCase{"ClassicVerbUnreadable", [](Machine& m) { m.classicVerb = Presence::kUnknown; }, MenuStatus::kNoClassicVerb,
                   u"読めません (エラー コード 0x00000005)", u"もう一度インストール"},
        StatusCase{"LeftOut", [](Machine& m) { m.recorded.clear(); m.deploymentOpens = false; }, MenuStatus::kLeftOut,
                   u"登録していません", u"「その他のオプションを確認」"},
        StatusCase{"NoDeploymentService", [](Machine& m) { m.deploymentOpens = false; }, MenuStatus::kSearchRefused,
                   u"アクセスが拒否されました。", u"もう一度実行"},
        StatusCase{"NotOnTheMachine",
                   [](Machine& m) { EveryLaterConditionFails(m); m.staged.clear(); m.thisAccount.clear(); },
                   MenuStatus::kNotOnTheMachine, u"このパソコンにありません", u"もう一度インストール"},
        StatusCase{"SearchRefused", [](Machine& m) { m.Refuse({"ForThisAccount", "Provisioned"}); }, MenuStatus::kSearchRefused,
                   u"(エラー コード 0x80070005)", u"パッケージ マネージャーに問い合わせられませんでした"},
        StatusCase{"StagedOnly", [](Machine& m) { m.provisioned.clear(); m.thisAccount.clear(); }, MenuStatus::kStagedOnly,
                   u"どのアカウントにも登録 (プロビジョニング) されていません", u"登録の途中"},
        StatusCase{"MachineSearchRefused", [](Machine& m) { m.thisAccount.clear(); m.Refuse({"OnTheMachine"}); },
                   MenuStatus::kSearchRefused, u"パッケージの検索", u"もう一度実行"},
        StatusCase{"ProvisionedSearchRefused", [](Machine& m) { m.thisAccount.clear(); m.Refuse({"Provisioned"}); },
                   MenuStatus::kSearchRefused,
                   u"プロビジョニング済みパッケージの検索", u"もう一度実行"},
        StatusCase{"NotYetForThisAccount", [](Machine& m) { EveryLaterConditionFails(m); m.thisAccount.clear(); },
                   MenuStatus::kNotForThisAccount, u"製品のパッケージがありません",
                   u"MirelRegister.exe registerforuser ... MirelTeam.MirelFavorites.Menu_0.0.0.1_x64__abc"},
        StatusCase{"NotUsable", [](Machine& m) { EveryLaterConditionFails(m); }, MenuStatus::kNotUsable,
                   u"パッケージの状態: Tampered (Package.Status)", u"署名の証明書"},
        StatusCase{"HealthUnreadable", [](Machine& m) { m.Refuse({"Health"}); }, MenuStatus::kSearchRefused,
                   u"パッケージの状態の読み取り", u"もう一度実行"},
        StatusCase{"AnotherFamily",
                   [](Machine& m) { m.recorded.push_back(kRenewed); m.thisAccount.insert(kRenewed.fullName); m.handler.outcome = HandlerCheck::kMissing; },
                   MenuStatus::kAnotherFamily, u"MirelTeam.MirelFavorites.Menu_0.0.0.2_x64__xyz", u"古いほうが削除されます"},
        StatusCase{"AnotherFamilyRecordedButGone", [](Machine& m) { m.recorded.insert(m.recorded.begin(), kRenewed); },
                   MenuStatus::kInTheNewMenu, u"MirelTeam.MirelFavorites.Menu_0.0.0.1_x64__abc: このアカウントにあります", u"すべて整っています"},
        StatusCase{"AnotherFamilyOnlyAnotherAccountHas",
                   [](Machine& m) { m.recorded.push_back(kRenewed); m.staged.insert(kRenewed.fullName); },
                   MenuStatus::kInTheNewMenu, u"このアカウントにあります", u"すべて整っています"},
        StatusCase{"OneFamilyRecordedTwice", [](Machine& m) { m.recorded.push_back(kOurs); }, MenuStatus::kInTheNewMenu,
                   u"このアカウントにあります", u"すべて整っています"},
        StatusCase{"HandlerMissing", [](Machine& m) { m.handler.outcome = HandlerCheck::kMissing; m.handler.error = 2; m.hiding = Presence::kAbsent; },
                   MenuStatus::kHandlerMissing, u"ありません (エラー コード 0x00000002)", u"もう一度インストール"},
        StatusCase{"HandlerOfTheOtherArchitecture",
                   [](Machine& m) { m.handler.outcome = HandlerCheck::kOtherArchitecture; m.handler.architecture = u"ARM64"; },
                   MenuStatus::kHandlerArchitecture, u"ARM64 用です。このパソコンは x64 です", u"もう一度インストール"},
        StatusCase{"HandlerWithoutTheClass", [](Machine& m) { m.handler.outcome = HandlerCheck::kNoClass; m.handler.error = 0x80040111; },
                   MenuStatus::kHandlerClass, u"クラス " MIREL_MENU_CLSID u" を作れません (エラー コード 0x80040111", u"もう一度インストール"},
        StatusCase{"ExplorerOlderThanThePackage", [](Machine& m) { m.hiding = Presence::kAbsent; m.explorerStartedAt = 100; },
                   MenuStatus::kExplorerOlder, u"パッケージが入る前から動いています", u"エクスプローラーを再起動する"},
        StatusCase{"ExplorerOlderButTheMenuAskedAlready", [](Machine& m) { m.explorerStartedAt = 100; },
                   MenuStatus::kInTheNewMenu, u"このアカウントでは隠されています", u"すべて整っています"},
        StatusCase{"ExplorerNewer", [](Machine& m) { m.hiding = Presence::kAbsent; }, MenuStatus::kInTheNewMenu,
                   u"パッケージが入ったあとに起動しました", u"一度だけ作られる"},
        StatusCase{"ExplorerStartUnknown", [](Machine& m) { m.hiding = Presence::kAbsent; m.explorerStartedAt = 0; },
                   MenuStatus::kInTheNewMenu, u"比べられませんでした", u"エクスプローラーを再起動してください"},
        StatusCase{"ARM64HandlerNotLoadedHere", [](Machine& m) { m.handler.architecture = m.handler.machine = u"ARM64"; m.handler.classAsked = false; },
                   MenuStatus::kInTheNewMenu, u"ARM64 用、このパソコンと同じです (ファイルのヘッダー)", u"すべて整っています"}),
    [](const testing::TestParamInfo<StatusCase>& info) { return std::string(info.param.name); });

}  // namespace
