#include "menu/first_menu_status.h"

#include <algorithm>
#include <string>

namespace menu {
namespace {

const char16_t kInClassicMenu[] = u"「その他のオプションを確認」の「お気に入りに追加 (A)」から使えます。";

// The last line: what to do.
MenuStatus Finding(Report& report, MenuStatus status, const std::u16string& what) {
    report.Line(u"対処: " + what);
    return status;
}

// A search the service refused: itself the finding, in Windows' words.
MenuStatus Refused(Report& report, const std::u16string& what, const DeploymentAnswer& why) {
    report.Line(Refusal(what, why));
    return Finding(report, MenuStatus::kSearchRefused,
                   u"パッケージ マネージャーに問い合わせられませんでした。サービスが動いているか確かめてから、もう一度実行してください。" +
                       std::u16string(kInClassicMenu));
}

// Whether a search's answer is a refusal, which is then the finding.
bool SearchRefused(Presence answer, const std::u16string& search, const DeploymentAnswer& why, Report& report,
                   MenuStatus& status) {
    if (answer != Presence::kUnknown) return false;
    status = Refused(report, search, why);
    return true;
}

// Steps 1 to 3: Windows, the classic verb, and whether this installation took the first menu.
bool FirstMenuPossible(StatusFacts& facts, Report& report, MenuStatus& status) {
    const std::uint32_t build = facts.WindowsBuild();
    const bool windows64 = facts.Windows64();
    report.Line(u"Windows: ビルド " + Decimal(build) + (windows64 ? u"、64 ビット" : u"、32 ビット") + u" (Windows のバージョン情報)");
    if (build < MIREL_FIRST_MENU_BUILD || !windows64) {
        status = Finding(report, MenuStatus::kNoFirstMenu,
                         u"この Windows には新しい右クリック メニューがありません (64 ビット版の Windows 11 だけにあります)。"
                         u"フォルダーを右クリックして、右クリック メニューの「お気に入りに追加 (A)」を使ってください。");
        return false;
    }
    std::u16string where;
    std::uint32_t error = 0;
    const Presence verb = facts.ClassicVerb(where, error);
    if (verb != Presence::kPresent) {
        report.Line(u"右クリック メニューの「お気に入りに追加 (A)」: " +
                    std::u16string(verb == Presence::kAbsent ? u"ありません" : u"読めません (エラー コード " + Hex(error) + u")") +
                    u" (" + where + u")");
        status = Finding(report, MenuStatus::kNoClassicVerb,
                         u"製品のインストールが壊れています。セットアップかパッケージでもう一度インストールしてください。");
        return false;
    }
    report.Line(u"右クリック メニューの「お気に入りに追加 (A)」: あります (" + where + u")");
    return true;
}

// The recorded families for which a search by full name finds a package, each family once (the
// machine's record and the setup's entry may both name one); false when the search was refused.
bool Holding(PackageDeployment& deployment, Presence (PackageDeployment::*search)(const std::u16string&, DeploymentAnswer&),
             const std::u16string& what, const std::vector<RecordedFamily>& families, std::vector<RecordedFamily>& found,
             Report& report, MenuStatus& status) {
    for (const RecordedFamily& family : families) {
        DeploymentAnswer why;
        const Presence there = (deployment.*search)(family.fullName, why);
        if (SearchRefused(there, what, why, report, status)) return false;
        const bool named = std::any_of(found.begin(), found.end(),
                                       [&](const RecordedFamily& seen) { return SameFamily(seen.family, family.family); });
        if (there == Presence::kPresent && !named) found.push_back(family);
    }
    return true;
}

// Step 4: the package, as the deployment service has it: the recorded family this account has
// into found, and a second one it has too, if there is one, into another. Where it has none, why:
// not on the machine, staged but given to no account, or given to every account but this one yet.
bool PackageInPlace(StatusFacts& facts, Report& report, MenuStatus& status, RecordedFamily& found,
                    RecordedFamily& another) {
    const std::vector<RecordedFamily> families = facts.RecordedFamilies();
    if (families.empty()) {
        report.Line(u"新しい右クリック メニューのパッケージ: このパソコンのインストールは登録していません (HKEY_LOCAL_MACHINE\\" MIREL_MENU_FAMILIES_KEY u")");
        status = Finding(report, MenuStatus::kLeftOut,
                         u"このインストールでは、新しい右クリック メニューを入れていません (署名のないビルド、FIRSTMENU=0、またはセットアップの「構成要素の選択」で外したため)。" +
                             std::u16string(kInClassicMenu));
        return false;
    }
    DeploymentAnswer why;
    PackageDeployment* deployment = facts.Deployment(why);
    if (!deployment) {
        status = Refused(report, u"パッケージ マネージャーの起動", why);
        return false;
    }
    // This account's own first: a package it has is on the machine, and that search needs no
    // administrator, where the machine-wide ones may ask for one.
    std::vector<RecordedFamily> mine;
    if (!Holding(*deployment, &PackageDeployment::ForThisAccount, u"このアカウントのパッケージの検索", families, mine,
                 report, status))
        return false;
    if (!mine.empty()) {
        found = mine.front();
        if (mine.size() > 1) another = mine[1];
        report.Line(u"パッケージ " + found.fullName + u": このアカウントにあります (パッケージ マネージャー)");
        return true;
    }
    report.Line(u"このアカウント: 製品のパッケージがありません (パッケージ マネージャー)");
    std::vector<RecordedFamily> present;
    if (!Holding(*deployment, &PackageDeployment::OnTheMachine, u"パッケージの検索", families, present, report, status))
        return false;
    if (present.empty()) {
        report.Line(u"パッケージ " + families.front().fullName + u": このパソコンにありません (パッケージ マネージャー)");
        status = Finding(report, MenuStatus::kNotOnTheMachine,
                         u"パッケージが削除されています。セットアップかパッケージでもう一度インストールしてください。" +
                             std::u16string(kInClassicMenu));
        return false;
    }
    found = present.front();
    report.Line(u"パッケージ " + found.fullName + u": このパソコンにあります (パッケージ マネージャー)");
    const Presence provisioned = deployment->Provisioned(found.family, why);
    if (SearchRefused(provisioned, u"プロビジョニング済みパッケージの検索", why, report, status)) return false;
    if (provisioned == Presence::kAbsent) {
        report.Line(u"ファミリ " + found.family + u": どのアカウントにも登録 (プロビジョニング) されていません (パッケージ マネージャー)");
        status = Finding(report, MenuStatus::kStagedOnly,
                         u"登録の途中で止まっています。セットアップかパッケージでもう一度インストールしてください。" +
                             std::u16string(kInClassicMenu));
        return false;
    }
    report.Line(u"ファミリ " + found.family + u": すべてのアカウントに登録 (プロビジョニング) されています (パッケージ マネージャー)");
    status = Finding(report, MenuStatus::kNotForThisAccount,
                     u"次にサインインしたときに入ります。今すぐこのアカウントに入れるには、次のコマンドを実行してください: " +
                         facts.RegisterForThisAccountCommand(found));
    return false;
}

// Step 4's last question: whether Windows takes the package this account has as usable.
bool PackageUsable(StatusFacts& facts, Report& report, MenuStatus& status, const RecordedFamily& family,
                   PackageHealth& health) {
    DeploymentAnswer why;
    const Presence read = facts.Health(family.fullName, health, why);
    if (SearchRefused(read, u"パッケージの状態の読み取り", why, report, status)) return false;
    if (health.usable) {
        report.Line(u"パッケージの状態: 正常 (Package.Status)");
        return true;
    }
    report.Line(u"パッケージの状態: " + health.problems + u" (Package.Status)");
    status = Finding(report, MenuStatus::kNotUsable,
                     u"Windows がこのパッケージを使えない状態だとしています。セットアップかパッケージでもう一度インストールしてください。"
                     u"署名の証明書が信頼されなくなった場合は、新しいバージョンが必要です。" + std::u16string(kInClassicMenu));
    return false;
}

// Step 4's end: a second family of ours that this account has beside the first (a renewed
// certificate's, whose installation did not take the older away): the command may show twice.
bool OneFamily(Report& report, MenuStatus& status, const RecordedFamily& another) {
    if (another.fullName.empty()) return true;
    report.Line(u"パッケージ " + another.fullName + u": 製品のもう一つのファミリもこのアカウントにあります (パッケージ マネージャー)");
    status = Finding(report, MenuStatus::kAnotherFamily,
                     u"製品のパッケージが二つ登録されています。セットアップかパッケージでもう一度インストールすると、古いほうが削除されます。");
    return false;
}

// Step 5: the handler's file, its architecture and its class.
bool HandlerInPlace(StatusFacts& facts, Report& report, MenuStatus& status) {
    const HandlerCheck handler = facts.Handler();
    const std::u16string reinstall = u"セットアップかパッケージでもう一度インストールしてください。";
    switch (handler.outcome) {
        case HandlerCheck::kMissing:
            report.Line(u"ハンドラー " + handler.path + u": ありません (エラー コード " + Hex(handler.error) + u")");
            status = Finding(report, MenuStatus::kHandlerMissing, reinstall + kInClassicMenu);
            return false;
        case HandlerCheck::kOtherArchitecture:
            report.Line(u"ハンドラー " + handler.path + u": " + handler.architecture + u" 用です。このパソコンは " +
                        handler.machine + u" です (ファイルのヘッダー)");
            status = Finding(report, MenuStatus::kHandlerArchitecture, reinstall + kInClassicMenu);
            return false;
        case HandlerCheck::kNoClass:
            report.Line(u"ハンドラー " + handler.path + u": クラス " MIREL_MENU_CLSID u" を作れません (エラー コード " +
                        Hex(handler.error) + u"、DllGetClassObject)");
            status = Finding(report, MenuStatus::kHandlerClass, reinstall + kInClassicMenu);
            return false;
        case HandlerCheck::kFine:
            break;
    }
    report.Line(u"ハンドラー " + handler.path + u": " + handler.architecture + u" 用、このパソコンと同じです" +
                (handler.classAsked ? u"、クラス " MIREL_MENU_CLSID u" を作れます (DllGetClassObject)" : u" (ファイルのヘッダー)"));
    return true;
}

}  // namespace

MenuStatus Status(StatusFacts& facts, Report& report) {
    MenuStatus status = MenuStatus::kInTheNewMenu;
    RecordedFamily family, another;
    PackageHealth health;
    if (!FirstMenuPossible(facts, report, status) || !PackageInPlace(facts, report, status, family, another) ||
        !PackageUsable(facts, report, status, family, health) || !OneFamily(report, status, another) ||
        !HandlerInPlace(facts, report, status))
        return status;
    // Step 6: the handler hides the classic verb once the new menu has asked it about a folder in
    // this account, so a hiding in place says the menu has loaded the command since the sign-in.
    std::u16string where;
    const bool asked = facts.Hiding(where) == Presence::kPresent;
    report.Line(std::u16string(u"「その他のオプションを確認」の「お気に入りに追加 (A)」: ") +
                (asked ? u"このアカウントでは隠されています。新しい右クリック メニューがこのサインインのあとにコマンドを読み込みました"
                       : u"隠されていません。新しい右クリック メニューはこのサインインのあとまだコマンドを読み込んでいません (読み込むまでは両方に出ます)") +
                u" (" + where + u")");
    // Step 7: Explorer builds the menu's list of packaged commands once, when it starts.
    const std::uint64_t explorer = asked ? 0 : facts.ExplorerStartedAt();
    if (explorer != 0 && health.installedAt != 0) {
        const bool older = explorer < health.installedAt;
        report.Line(std::u16string(u"エクスプローラー: ") +
                    (older ? u"このアカウントにパッケージが入る前から動いています" : u"このアカウントにパッケージが入ったあとに起動しました") +
                    u" (プロセスの開始時刻と Package.InstalledDate)");
        if (older)
            return Finding(report, MenuStatus::kExplorerOlder,
                           u"エクスプローラーを再起動する (またはサインインし直す) と、新しい右クリック メニューに「お気に入りに追加」が表示されます。");
    } else if (!asked) {
        report.Line(u"エクスプローラー: 起動した時刻とパッケージが入った時刻を比べられませんでした");
    }
    return Finding(report, MenuStatus::kInTheNewMenu,
                   asked ? u"すべて整っています。フォルダーを右クリックすると、新しい右クリック メニューに「お気に入りに追加」が表示されます。"
                         : u"すべて整っています。新しい右クリック メニューはエクスプローラーの起動時に一度だけ作られるため、まだ表示されない場合は、エクスプローラーを再起動してください (またはサインインし直してください)。");
}

}  // namespace menu
