/*
 * Exercises the setup's removal rules against the fake platform's registry, files and clock. The
 * first half starts from the verb an earlier setup left, lets each case disturb it, and checks
 * which keys and values survive RemoveTheAccountsVerb and what status it returns. The second half
 * holds a file for a while or for good and follows it through RemoveOrSetAside or MakeRoomFor:
 * deleted, renamed aside, marked for the restart or left. The fake's state is shared by all tests,
 * so each one resets it before arranging anything.
 */
#include "setup/setup_rules.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/fake/fake_platform.h"

namespace {

// The fake files a value under its key, a bar and the value's name. The default value has an empty
// name, so its entry ends in the bar.
const std::string kVerb = "HKCU\\Software\\Classes\\Directory\\shell\\Tovesk";
const std::string kCommand = kVerb + "\\command";

// The account's classes down to the verb's key and its command key, as an earlier setup left
// them: the caption, the command and the handler's LegacyDisable.
void EarlierSetupsVerb() {
    auto& fake = fake::State();
    // Each key on the way is entered by itself, so that a case can put a link in its place and the
    // test can check that it outlives the removal.
    for (const std::string key : {"HKCU\\Software", "HKCU\\Software\\Classes", "HKCU\\Software\\Classes\\Directory",
                                  "HKCU\\Software\\Classes\\Directory\\shell"})
        fake.keyTree.insert(key);
    fake.keyTree.insert(kVerb);
    fake.keyTree.insert(kCommand);
    fake.values[kVerb + "|"] = fake::Utf16Value("お気に入りに追加 (&A)");
    fake.values[kVerb + "|LegacyDisable"] = fake::Utf16Value("");
    fake.values[kCommand + "|"] = fake::Utf16Value("C:\\WINDOWS\\mirel.exe %1");
}

struct VerbCase {
    const char* name;
    // Runs after the earlier setup's verb is in place and changes that state; a lambda without
    // captures converts to this pointer.
    void (*arrange)();
    // 0 also when there was nothing to remove or a link ended the walk; otherwise the error code
    // of the refused step.
    std::int32_t status;
    bool verbKeyStays, commandKeyStays;
    std::set<std::string> valuesLeft;  // of the verb's two keys
};

std::set<std::string> VerbValuesLeft() {
    std::set<std::string> left;
    // The command key's path begins with the verb's, so one prefix test finds the values of both.
    for (const auto& [name, bytes] : fake::State().values)
        if (name.rfind(kVerb, 0) == 0) left.insert(name);
    return left;
}

class AccountsVerb : public testing::TestWithParam<VerbCase> {
protected:
    void SetUp() override {
        fake::Reset();
        EarlierSetupsVerb();
    }
};

TEST_P(AccountsVerb, TakesOurValuesAndEachKeyOnceEmptyAndFollowsNoLink) {
    const VerbCase& test = GetParam();
    test.arrange();
    // Taken after the case's own changes, so a key that the case itself erased is not missed
    // below.
    const std::set<std::string> keysBefore = fake::State().keyTree;

    EXPECT_EQ(setup::RemoveTheAccountsVerb(), test.status);

    EXPECT_EQ(fake::State().keyTree.count(kVerb) != 0, test.verbKeyStays);
    EXPECT_EQ(fake::State().keyTree.count(kCommand) != 0, test.commandKeyStays);
    EXPECT_EQ(VerbValuesLeft(), test.valuesLeft);
    EXPECT_TRUE(fake::State().openKeys.empty()) << "every key opened is closed";
    // Nothing outside the verb's two keys is ever deleted.
    for (const std::string& key : keysBefore) {
        if (key != kVerb && key != kCommand) {
            EXPECT_TRUE(fake::State().keyTree.count(key)) << key;
        }
    }
}

// What is left when the removal stops before it deletes a value.
const std::set<std::string> kAllValues = {kVerb + "|", kVerb + "|LegacyDisable", kCommand + "|"};

// The refusals pin the order of steps. With the command key refused, the verb's values stay too,
// so nothing is deleted before that key has been tried. With the command's value refused, the
// verb's values stay as well, so the command's go first. With the verb key's deletion refused, the
// command key and all values are already gone. A link in the command's place is no error: the
// verb's own values still go, but its key stays because the link is below it.
INSTANTIATE_TEST_SUITE_P(
    Cases, AccountsVerb,
    testing::Values(
        VerbCase{"OursAlone", [] {}, 0, false, false, {}},
        VerbCase{"NoVerbAtAll", [] { fake::State().keyTree.erase(kCommand), fake::State().keyTree.erase(kVerb),
                                     fake::State().values.clear(); }, 0, false, false, {}},
        VerbCase{"AnotherProgramsValueKeepsTheVerbsKey",
                 [] { fake::State().values[kVerb + "|Theirs"] = fake::Utf16Value("x"); }, 0, true, false,
                 {kVerb + "|Theirs"}},
        VerbCase{"AKeyBelowTheCommandKeepsIt", [] { fake::State().keyTree.insert(kCommand + "\\Theirs"); }, 0, true, true,
                 {}},
        // A registry link in any key's place on the way (which the account may make of its own
        // keys) ends the walk there: nothing below it is touched.
        VerbCase{"LinkForTheClasses", [] { fake::State().registryLinks.insert("HKCU\\Software\\Classes"); }, 0, true,
                 true, kAllValues},
        VerbCase{"LinkForShell",
                 [] { fake::State().registryLinks.insert("HKCU\\Software\\Classes\\Directory\\shell"); }, 0, true, true,
                 kAllValues},
        VerbCase{"LinkForTheVerb", [] { fake::State().registryLinks.insert(kVerb); }, 0, true, true, kAllValues},
        VerbCase{"LinkForTheCommand", [] { fake::State().registryLinks.insert(kCommand); }, 0, true, true,
                 {kCommand + "|"}},
        VerbCase{"RefusedVerbKey", [] { fake::State().refusedTreeOpens[kVerb] = 5; }, 5, true, true, kAllValues},
        VerbCase{"RefusedCommandKey", [] { fake::State().refusedTreeOpens[kCommand] = 5; }, 5, true, true, kAllValues},
        VerbCase{"RefusedValueDeletion", [] { fake::State().failedDeletes[kCommand + "|"] = 5; }, 5, true, true,
                 kAllValues},
        VerbCase{"RefusedKeyDeletion", [] { fake::State().failedDeletes[kVerb] = 5; }, 5, true, false, {}}),
    [](const testing::TestParamInfo<VerbCase>& info) { return std::string(info.param.name); });

// A file that is to go: its fate, and what waits for the restart.
struct FileCase {
    const char* name;
    std::uint32_t heldForMs;  // 0: not held; ~0u: held for good
    bool unrenamable;
    // The error that marking for the restart returns; 0 lets it succeed.
    std::int32_t restartMarkFails;
    bool makingRoom;  // MakeRoomFor, not RemoveOrSetAside
    setup::Removal outcome;
    // The names marked for the restart, in order.
    std::vector<std::string> marked;
    std::set<std::string> left;
};

const std::string kFile = "C:\\WINDOWS\\mirel.exe";
// The name the fake gives a file that is renamed out of the way.
const std::string kAside = "C:\\WINDOWS\\mir1.tmp";
constexpr std::uint32_t kForGood = ~0u;

class HeldFile : public testing::TestWithParam<FileCase> {
protected:
    void SetUp() override { fake::Reset(); }
};

TEST_P(HeldFile, IsWaitedOutThenSetAsideAndOnlyThenIsItsInstalledNameMarked) {
    const FileCase& test = GetParam();
    auto& fake = fake::State();
    fake.files.insert(kFile);
    // A free file gets no entry at all.
    if (test.heldForMs != 0) fake.heldUntilMs[kFile] = test.heldForMs;
    if (test.unrenamable) fake.unrenamable.insert(kFile);
    fake.restartMarkFails = test.restartMarkFails;
    // The folder is where the file is set aside, the same one it lies in, as kAside shows.
    const std::u16string file = fake::ToUtf16(kFile), folder = u"C:\\WINDOWS";

    const setup::Removal outcome =
        test.makingRoom ? setup::MakeRoomFor(file.c_str(), folder.c_str()) : setup::RemoveOrSetAside(file.c_str(), folder.c_str());

    EXPECT_EQ(outcome, test.outcome);
    EXPECT_EQ(fake.markedForRestart, test.marked);
    EXPECT_EQ(fake.files, test.left);
    // This is the fake's clock, so a wait of a second costs the test no real time.
    EXPECT_LE(fake.clockMs, 1000u) << "the wait is bounded";
}

// A hold of 300 ms outlasts the pauses of 10, 20, 40 and 80 (150 in all) and is over after the
// next, at 310. One of 990 is still there at 630 and gone at 1000, so a last try must follow the
// last pause. When no mark is taken, the file has already been renamed and stays under its new
// name, reported as kLeft.
INSTANTIATE_TEST_SUITE_P(
    Cases, HeldFile,
    testing::Values(
        FileCase{"Free", 0, false, 0, false, setup::Removal::kGone, {}, {}},
        // A scanner's hold of a few hundred milliseconds is waited out.
        FileCase{"HeldForAMoment", 300, false, 0, false, setup::Removal::kGone, {}, {}},
        FileCase{"HeldTillAlmostTheEnd", 990, false, 0, false, setup::Removal::kGone, {}, {}},
        FileCase{"HeldForGood", kForGood, false, 0, false, setup::Removal::kSetAside, {kAside}, {kAside}},
        FileCase{"HeldAndUnrenamable", kForGood, true, 0, false, setup::Removal::kHeld, {kFile}, {kFile}},
        FileCase{"NoMarkTaken", kForGood, false, 5, false, setup::Removal::kLeft, {}, {kAside}},
        FileCase{"MakingRoomFree", 0, false, 0, true, setup::Removal::kGone, {}, {}},
        FileCase{"MakingRoomHeldForGood", kForGood, false, 0, true, setup::Removal::kSetAside, {kAside}, {kAside}},
        // The name is about to be written again: the installed name is never marked.
        FileCase{"MakingRoomUnrenamable", kForGood, true, 0, true, setup::Removal::kLeft, {}, {kFile}}),
    [](const testing::TestParamInfo<FileCase>& info) { return std::string(info.param.name); });

TEST(HeldFileWait, TriesEverFurtherApartAndEndsAtTheBound) {
    fake::Reset();
    fake::State().files.insert(kFile);
    fake::State().heldUntilMs[kFile] = kForGood;
    const std::u16string file = fake::ToUtf16(kFile);

    setup::RemoveOrSetAside(file.c_str(), u"C:\\WINDOWS");

    std::vector<std::string> pauses;
    for (const fake::Call& call : fake::State().calls)
        if (call.function == "PauseFor") pauses.push_back(call.arguments[0]);
    // Each pause doubles the one before. The first six add up to 630, and the next would be 640,
    // so it is cut to the 370 that remain of the 1000.
    EXPECT_EQ(pauses, (std::vector<std::string>{"10", "20", "40", "80", "160", "320", "370"}));
}

TEST(MissingFile, IsGoneWithoutATry) {
    fake::Reset();
    // The reset left the fake without files, so there is nothing to delete, wait for or mark.
    EXPECT_EQ(setup::RemoveOrSetAside(u"C:\\WINDOWS\\mirel.exe", u"C:\\WINDOWS"), setup::Removal::kGone);
    EXPECT_TRUE(fake::State().calls.empty());
}

}  // namespace
