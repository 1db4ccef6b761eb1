#include "menu/first_menu_registration.h"

#include <algorithm>

namespace menu {

// Takes four bits at a time from the top, so there are eight digits with leading zeros kept: 5
// gives 0x00000005.
std::u16string Hex(std::uint32_t value) {
    const char16_t digits[] = u"0123456789ABCDEF";
    std::u16string text = u"0x";
    for (int shift = 28; shift >= 0; shift -= 4) text += digits[(value >> shift) & 0xF];
    return text;
}

// Digits come out lowest first and go in at the front: 12 gives "2", then "12". The test stands at
// the end of the loop so that 0 gives "0" and not an empty text.
std::u16string Decimal(std::uint32_t value) {
    std::u16string text;
    do {
        text.insert(text.begin(), static_cast<char16_t>(u'0' + value % 10));
        value /= 10;
    } while (value != 0);
    return text;
}

bool StepDone(const std::u16string& step, int outcome) {
    if (outcome == static_cast<int>(Registration::kRegistered)) return true;
    return step == u"" MIREL_STEP_REGISTER && outcome == static_cast<int>(Registration::kForEveryAccountOnly);
}

namespace {

// How long a wait was, in the words a line says it: minutes where it is whole minutes.
std::u16string Duration(std::uint32_t milliseconds) {
    if (milliseconds >= 60000 && milliseconds % 60000 == 0) return Decimal(milliseconds / 60000) + u" 分";
    return Decimal((milliseconds + 999) / 1000) + u" 秒";
}

}  // namespace

bool SameFamily(const std::u16string& one, const std::u16string& other) {
    if (one.size() != other.size()) return false;
    for (size_t i = 0; i < one.size(); ++i) {
        const auto folded = [](char16_t unit) { return unit >= u'a' && unit <= u'z' ? static_cast<char16_t>(unit - 32) : unit; };
        if (folded(one[i]) != folded(other[i])) return false;
    }
    return true;
}

std::u16string Refusal(const std::u16string& what, const DeploymentAnswer& answer) {
    std::u16string line = what + u"に失敗しました: ";
    if (answer.unfinished) {
        line += u"制限時間 (" + Duration(answer.waitedMs) + u") 内に完了しなかったため、取り消しを求めました";
        return line + (answer.cancelled ? u"。" : u"が、取り消されたかどうかはわかりません。");
    }
    line += answer.errorText.empty() ? u"(Windows は理由を示していません)" : answer.errorText;
    line += u" (エラー コード " + Hex(answer.code);
    if (answer.extendedCode != 0) line += u", 拡張エラー コード " + Hex(answer.extendedCode);
    if (!answer.activityId.empty()) line += u", ActivityId " + answer.activityId;
    return line + u")";
}

namespace {

// The package added at once for the account this runs as (the family's provisioning is there).
Registration AddForThisAccount(PackageDeployment& deployment, const MenuPackage& package, const Caller& caller,
                               Report& report) {
    if (caller.asTheSystem) {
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

// The family recorded as ours, with the full name registered now, for whoever takes it away.
void Remember(FamilyRecord& record, const MenuPackage& package, Report& report) {
    if (!record.Add({package.family, package.fullName}))
        report.Line(u"パッケージ ファミリ " + package.family + u" をこのパソコンの記録に書き込めませんでした。");
}

// What a call that did not end in time, or a refusal, may have left of this run: taken back where
// this run staged it, and then the service asked what is there. A call whose cancellation was only
// asked for may have completed after all; the package's folder stays for as long as a package of
// ours points at it.
Registration TakeBackWhatThisRunStaged(PackageDeployment& deployment, FamilyRecord& record, const MenuPackage& package,
                                       bool stagedNow, bool provisioningUnfinished, Report& report) {
    if (!stagedNow) return Registration::kRefused;
    DeploymentAnswer why;
    if (provisioningUnfinished && deployment.Provisioned(package.family, why) != Presence::kAbsent) {
        const DeploymentAnswer deprovisioned = deployment.DeprovisionForEveryAccount(package.family);
        if (!deprovisioned.done) report.Line(Refusal(u"取り消し (プロビジョニングの解除)", deprovisioned));
    }
    const DeploymentAnswer undone = deployment.RemoveForEveryAccount(package.fullName);
    if (undone.done) report.Line(u"ステージングした " + package.fullName + u" を削除しました。");
    else report.Line(Refusal(u"取り消し (" + package.fullName + u" の削除)", undone));
    const bool unsure = !undone.done || undone.unfinished || provisioningUnfinished;
    if (!unsure) return Registration::kRefused;
    const Presence left = deployment.OnTheMachine(package.fullName, why);
    if (left == Presence::kAbsent) return Registration::kRefused;
    if (left == Presence::kUnknown) report.Line(Refusal(u"パッケージの検索", why));
    else report.Line(u"パッケージ " + package.fullName + u" はまだこのパソコンにあります。");
    Remember(record, package, report);
    return Registration::kRefusedAndLeft;
}

// One family taken away: its provisioning where it is provisioned, then every version that any
// account has, and the versions known by their full names where only staged.
Removal RemoveFamily(PackageDeployment& deployment, const std::u16string& family,
                     const std::vector<std::u16string>& knownFullNames, Report& report, unsigned& removedCount) {
    DeploymentAnswer why;
    const Presence provisioned = deployment.Provisioned(family, why);
    if (provisioned == Presence::kUnknown) {
        report.Line(Refusal(u"プロビジョニング済みのパッケージの検索", why));
        return Removal::kRefused;
    }
    const bool deprovisionedNow = provisioned == Presence::kPresent;
    if (deprovisionedNow) {
        const DeploymentAnswer deprovisioned = deployment.DeprovisionForEveryAccount(family);
        if (!deprovisioned.done) {
            report.Line(Refusal(u"プロビジョニングの解除", deprovisioned));
            return Removal::kRefused;
        }
        report.Line(u"プロビジョニングを解除しました (" + family + u")。");
    }
    const Removal notAll = deprovisionedNow ? Removal::kPartlyRemoved : Removal::kRefused;
    std::vector<std::u16string> members;
    if (!deployment.FamilyMembers(family, members, why)) {
        report.Line(Refusal(u"パッケージの検索", why));
        return notAll;
    }
    // A version that is only staged is no account's, and no search by family finds it.
    for (const std::u16string& fullName : knownFullNames) {
        if (fullName.empty() || std::find(members.begin(), members.end(), fullName) != members.end()) continue;
        const Presence staged = deployment.OnTheMachine(fullName, why);
        if (staged == Presence::kUnknown) {
            report.Line(Refusal(u"パッケージの検索", why));
            return notAll;
        }
        if (staged == Presence::kPresent) members.push_back(fullName);
    }
    bool removedAll = true;
    for (const std::u16string& member : members) {
        const DeploymentAnswer removed = deployment.RemoveForEveryAccount(member);
        if (removed.done) {
            report.Line(u"パッケージ " + member + u" をすべてのアカウントから削除しました。");
            ++removedCount;
        } else {
            report.Line(Refusal(u"パッケージ " + member + u" の削除", removed));
            removedAll = false;
        }
    }
    return removedAll ? Removal::kRemoved : notAll;
}

// Every other family of ours that the record names (an earlier version signed under another
// subject), taken away now that this one is in place; each is forgotten once it is gone.
void TakeAwayOtherFamiliesOfOurs(PackageDeployment& deployment, FamilyRecord& record, const MenuPackage& package,
                                 Report& report) {
    for (const RecordedFamily& other : record.Families()) {
        if (SameFamily(other.family, package.family)) continue;
        report.Line(u"以前の証明書で署名したパッケージ ファミリ " + other.family + u" を削除します。");
        unsigned removed = 0;
        if (RemoveFamily(deployment, other.family, {other.fullName}, report, removed) == Removal::kRemoved)
            record.Forget(other.family);
        else
            report.Line(u"パッケージ ファミリ " + other.family + u" は残っています。次のインストールかアンインストールのときに、もう一度削除します。");
    }
}

}  // namespace

Registration RegisterForThisAccount(PackageDeployment& deployment, const MenuPackage& package, const Caller& caller,
                                    Report& report) {
    if (caller.asTheSystem) return AddForThisAccount(deployment, package, caller, report);
    DeploymentAnswer why;
    const Presence provisioned = deployment.Provisioned(package.family, why);
    if (provisioned == Presence::kPresent) return AddForThisAccount(deployment, package, caller, report);
    if (provisioned == Presence::kUnknown) report.Line(Refusal(u"プロビジョニング済みのパッケージの検索", why));
    report.Line(u"すべてのアカウントにプロビジョニングされていないので、このアカウントにも登録しません。「" MIREL_MENU_TITLE
                u"」は「その他のオプションを確認」の中の「お気に入りに追加 (A)」に表示されます。");
    return Registration::kRefused;
}

Registration Register(PackageDeployment& deployment, FamilyRecord& record, const MenuPackage& package,
                      const Caller& caller, Report& report) {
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
            // A refusal staged nothing; a staging that did not end in time may have, after all.
            if (!staged.unfinished) return Registration::kRefused;
            return TakeBackWhatThisRunStaged(deployment, record, package, true, false, report);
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
        return TakeBackWhatThisRunStaged(deployment, record, package, stagedNow, false, report);
    }
    if (provisioned == Presence::kPresent) {
        report.Line(u"すべてのアカウントにプロビジョニング済みです (ほかのアカウントには、このバージョンが次のサインインのときに登録されます)。");
    } else {
        const DeploymentAnswer provisioning = deployment.ProvisionForEveryAccount(package.family);
        if (!provisioning.done) {
            report.Line(Refusal(u"すべてのアカウントへのプロビジョニング", provisioning));
            return TakeBackWhatThisRunStaged(deployment, record, package, stagedNow, provisioning.unfinished, report);
        }
        report.Line(u"すべてのアカウントにプロビジョニングしました (ほかのアカウントには次のサインインのときに登録されます)。");
    }
    Remember(record, package, report);
    const Registration own = AddForThisAccount(deployment, package, caller, report);
    TakeAwayOtherFamiliesOfOurs(deployment, record, package, report);
    if (own != Registration::kRegistered) return Registration::kForEveryAccountOnly;
    if (caller.desktopIsAnotherAccount) {
        report.Line(u"このパソコンのデスクトップは、セットアップを実行したアカウントとは別のアカウントのものです。"
                    u"そのアカウントには、次にサインインしたときから登録されます。");
        return Registration::kForEveryAccountOnly;
    }
    return Registration::kRegistered;
}

Removal Unregister(PackageDeployment& deployment, FamilyRecord& record, HiddenVerbs& hidden, const MenuPackage& package,
                   Report& report) {
    // This package's family first, then every other one of ours that the record names, each with
    // the full names known of it (a version only staged is found by its full name alone).
    struct Family {
        std::u16string name;
        std::vector<std::u16string> fullNames;
    };
    std::vector<Family> families = {{package.family, {package.fullName}}};
    for (const RecordedFamily& recorded : record.Families()) {
        auto same = std::find_if(families.begin(), families.end(),
                                 [&](const Family& family) { return SameFamily(family.name, recorded.family); });
        if (same == families.end()) same = families.insert(families.end(), {recorded.family, {}});
        same->fullNames.push_back(recorded.fullName);
    }
    Removal outcome = Removal::kRemoved;
    unsigned removed = 0;
    for (const Family& family : families) {
        if (family.name.empty()) continue;
        const Removal one = RemoveFamily(deployment, family.name, family.fullNames, report, removed);
        if (one == Removal::kRemoved) {
            record.Forget(family.name);
        } else if (outcome == Removal::kRemoved || one == Removal::kPartlyRemoved) {
            outcome = one;
        }
    }
    if (outcome != Removal::kRemoved) return outcome;
    std::u16string reason;
    if (!hidden.ShowInEveryAccount(reason))
        report.Line(u"「その他のオプションを確認」の中の項目を表示に戻せなかったアカウントがあります: " + reason);
    report.Line(u"パッケージを削除しました (" + Decimal(removed) + u" 個)。");
    return Removal::kRemoved;
}

std::vector<std::u16string> AccountsClasses(const std::vector<std::u16string>& hives) {
    const std::u16string suffix = u"_Classes";
    const auto isClasses = [&suffix](const std::u16string& hive) {
        return hive.size() > suffix.size() && hive.compare(hive.size() - suffix.size(), suffix.size(), suffix) == 0;
    };
    const auto loaded = [&hives](const std::u16string& hive) {
        for (const std::u16string& other : hives)
            if (other == hive) return true;
        return false;
    };
    std::vector<std::u16string> classes;
    for (const std::u16string& hive : hives) {
        std::u16string path = isClasses(hive) ? hive : loaded(hive + suffix) ? std::u16string() : hive + u"\\Software\\Classes";
        if (path.empty()) continue;
        bool seen = false;
        for (const std::u16string& earlier : classes) seen = seen || earlier == path;
        if (!seen) classes.push_back(path);
    }
    return classes;
}

}  // namespace menu
