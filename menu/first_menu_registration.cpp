#include "menu/first_menu_registration.h"

#include <algorithm>

namespace menu {
namespace {

std::u16string Hex(std::uint32_t value) {
    const char16_t digits[] = u"0123456789ABCDEF";
    std::u16string text = u"0x";
    for (int shift = 28; shift >= 0; shift -= 4) text += digits[(value >> shift) & 0xF];
    return text;
}

std::u16string Decimal(std::uint32_t value) {
    std::u16string text;
    do {
        text.insert(text.begin(), static_cast<char16_t>(u'0' + value % 10));
        value /= 10;
    } while (value != 0);
    return text;
}

}  // namespace

bool StepDone(const std::u16string& step, int outcome) {
    if (outcome == static_cast<int>(Registration::kRegistered)) return true;
    return step == u"" MIREL_STEP_REGISTER && outcome == static_cast<int>(Registration::kForEveryAccountOnly);
}

std::u16string Refusal(const std::u16string& what, const DeploymentAnswer& answer) {
    std::u16string line = what + u"に失敗しました: ";
    if (answer.unfinished) return line + u"決められた時間内に終わらなかったので、取り消しました。";
    line += answer.errorText.empty() ? u"(Windows は理由を示していません)" : answer.errorText;
    line += u" (エラー コード " + Hex(answer.code);
    if (answer.extendedCode != 0) line += u", 拡張エラー コード " + Hex(answer.extendedCode);
    if (!answer.activityId.empty()) line += u", ActivityId " + answer.activityId;
    return line + u")";
}

Registration RegisterForThisAccount(PackageDeployment& deployment, const MenuPackage& package, bool asTheSystem,
                                    Report& report) {
    if (asTheSystem) {
        report.Line(u"システム アカウントで実行しているので、各アカウントには次のサインインのときに登録されます。");
        return Registration::kForEveryAccountOnly;
    }
    DeploymentAnswer why;
    const Presence there = deployment.ForThisAccount(package.fullName, why);
    if (there == Presence::kPresent) {
        report.Line(u"このアカウントには " + package.fullName + u" が登録済みです。");
        return Registration::kRegistered;
    }
    if (there == Presence::kUnknown) {
        report.Line(Refusal(u"このアカウントのパッケージの検索", why));
        return Registration::kForEveryAccountOnly;
    }
    const DeploymentAnswer added = deployment.AddForThisAccount(package.file, package.folder);
    if (!added.done) {
        report.Line(Refusal(u"このアカウントへの登録", added));
        report.Line(u"このアカウントには、次のサインインのときに登録されます。");
        return Registration::kForEveryAccountOnly;
    }
    report.Line(u"このアカウントに " + package.fullName + u" を登録しました。");
    return Registration::kRegistered;
}

namespace {

// After a refusal: what this run staged is taken back; a version that was there stays as it was.
Registration TakeBackWhatThisRunStaged(PackageDeployment& deployment, const MenuPackage& package, bool stagedNow,
                                       Report& report) {
    if (!stagedNow) return Registration::kRefused;
    const DeploymentAnswer undone = deployment.RemoveForEveryAccount(package.fullName);
    if (!undone.done) {
        report.Line(Refusal(u"取り消し (" + package.fullName + u" の削除)", undone));
        return Registration::kRefusedAndLeft;
    }
    report.Line(u"ステージングした " + package.fullName + u" を削除しました。");
    return Registration::kRefused;
}

}  // namespace

Registration Register(PackageDeployment& deployment, const MenuPackage& package, bool asTheSystem, Report& report) {
    DeploymentAnswer why;
    const Presence there = deployment.OnTheMachine(package.fullName, why);
    if (there == Presence::kUnknown) {
        report.Line(Refusal(u"パッケージの検索", why));
        return Registration::kRefused;
    }
    const bool stagedNow = there == Presence::kAbsent;
    if (stagedNow) {
        const DeploymentAnswer staged = deployment.Stage(package.file, package.folder);
        if (!staged.done) {
            report.Line(Refusal(u"パッケージ " + package.fullName + u" のステージング", staged));
            return Registration::kRefused;
        }
        report.Line(u"パッケージ " + package.fullName + u" をステージングしました。");
    } else {
        report.Line(u"パッケージ " + package.fullName + u" はステージング済みです。");
    }
    // Windows provisions families, not versions: a family provisioned already gives a newer staged
    // version to every account at its next sign-in, and provisioning it again would first take it
    // from every account.
    const Presence provisioned = deployment.Provisioned(package.family, why);
    if (provisioned == Presence::kUnknown) {
        report.Line(Refusal(u"プロビジョニング済みのパッケージの検索", why));
        return TakeBackWhatThisRunStaged(deployment, package, stagedNow, report);
    }
    if (provisioned == Presence::kPresent) {
        report.Line(u"すべてのアカウントにプロビジョニング済みです (ほかのアカウントには、このバージョンが次のサインインのときに登録されます)。");
    } else {
        const DeploymentAnswer provisioning = deployment.ProvisionForEveryAccount(package.family);
        if (!provisioning.done) {
            report.Line(Refusal(u"すべてのアカウントへのプロビジョニング", provisioning));
            return TakeBackWhatThisRunStaged(deployment, package, stagedNow, report);
        }
        report.Line(u"すべてのアカウントにプロビジョニングしました (ほかのアカウントには次のサインインのときに登録されます)。");
    }
    const Registration own = RegisterForThisAccount(deployment, package, asTheSystem, report);
    return own == Registration::kRegistered ? Registration::kRegistered : Registration::kForEveryAccountOnly;
}

Removal Unregister(PackageDeployment& deployment, HiddenVerbs& hidden, const MenuPackage& package, Report& report) {
    DeploymentAnswer why;
    const Presence provisioned = deployment.Provisioned(package.family, why);
    if (provisioned == Presence::kUnknown) {
        report.Line(Refusal(u"プロビジョニング済みのパッケージの検索", why));
        return Removal::kRefused;
    }
    if (provisioned == Presence::kPresent) {
        const DeploymentAnswer deprovisioned = deployment.DeprovisionForEveryAccount(package.family);
        if (!deprovisioned.done) {
            report.Line(Refusal(u"プロビジョニングの解除", deprovisioned));
            return Removal::kRefused;
        }
        report.Line(u"プロビジョニングを解除しました。");
    }
    std::vector<std::u16string> members;
    if (!deployment.FamilyMembers(package.family, members, why)) {
        report.Line(Refusal(u"パッケージの検索", why));
        return Removal::kRefused;
    }
    // A version that is only staged is no account's, and no search by family finds it.
    if (!package.fullName.empty() && std::find(members.begin(), members.end(), package.fullName) == members.end()) {
        const Presence staged = deployment.OnTheMachine(package.fullName, why);
        if (staged == Presence::kUnknown) {
            report.Line(Refusal(u"パッケージの検索", why));
            return Removal::kRefused;
        }
        if (staged == Presence::kPresent) members.push_back(package.fullName);
    }
    bool removedAll = true;
    for (const std::u16string& member : members) {
        const DeploymentAnswer removed = deployment.RemoveForEveryAccount(member);
        if (removed.done) {
            report.Line(u"パッケージ " + member + u" をすべてのアカウントから削除しました。");
        } else {
            report.Line(Refusal(u"パッケージ " + member + u" の削除", removed));
            removedAll = false;
        }
    }
    if (!removedAll) return Removal::kRefused;
    std::u16string reason;
    if (!hidden.ShowInEveryAccount(reason))
        report.Line(u"「その他のオプションを確認」の中の項目を表示に戻せなかったアカウントがあります: " + reason);
    report.Line(u"パッケージを削除しました (" + Decimal(static_cast<std::uint32_t>(members.size())) + u" 個)。");
    return Removal::kRemoved;
}

}  // namespace menu
