#include "app/main.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "tests/fake/fake_platform.h"

namespace {

using fake::Call;

const std::string kQuestion = "「エクスプローラお気に入り」に登録しますか？";
const std::string kQuestionTitle = "エクスプローラお気に入りの追加";
constexpr std::int32_t kYes = 6;
constexpr std::int32_t kNo = 7;

Call Question() { return {"ShowMessageBox", {kQuestion, "36", kQuestionTitle}}; }
Call Probe(const std::string& path) { return {"ProbePath", {path, "16"}}; }
// The link through the library's wide entry, as on the NT family.
Call Link(const std::string& name, const std::string& target) {
    return {"fCreateShellLinkW", {"../../Favorites", name, target, ""}};
}
// Through its narrow entry, as on Windows 95, 98 and Me or with a library that has no other.
Call NarrowLink(const std::string& name, const std::string& target) {
    return {"fCreateShellLink", {"../../Favorites", name, target, ""}};
}
Call FetchArgument() { return {"GetArgumentText", {}}; }
Call LinkFailure(const std::string& why) {
    const std::string lead = "お気に入りにショートカットを作成できませんでした。";
    return {"ShowMessageBox", {why.empty() ? lead : lead + "\r\n\r\n" + why, "16", "<application title>"}};
}

// The calls that follow the verb's installation: from the argument's fetch on, whatever the
// installation took. Their order is the program's promise: the entry probed before the question,
// probed again after Yes, and no link asked for before both. The question for the argument's
// full path changes nothing and is left out here: FullPathTest follows it.
std::vector<Call> CallsAfterInstall() {
    const auto& calls = fake::State().calls;
    std::vector<Call> after;
    bool fetched = false;
    for (const Call& call : calls) {
        fetched = fetched || call.function == "GetArgumentText";
        if (fetched && call.function != "FullPath") after.push_back(call);
    }
    return after;
}

class MainTest : public ::testing::Test {
protected:
    void SetUp() override { fake::Reset(); }

    void Given(const std::string& argumentText, const std::string& probeResult, std::deque<std::int32_t> answers = {}) {
        fake::State().argumentText = fake::ToUtf16(argumentText);
        fake::State().probeResult = fake::ToUtf16(probeResult);
        fake::State().messageBoxAnswers = std::move(answers);
    }
};

struct RunCase {
    const char* name;
    std::string argumentText;
    std::string probeResult;
    std::deque<std::int32_t> answers;
    std::int32_t linkResult;
    std::vector<Call> callsAfterInstall;
    ExitCode exitCode;
};

void PrintTo(const RunCase& c, std::ostream* out) { *out << c.name; }

class RunTest : public MainTest, public ::testing::WithParamInterface<RunCase> {};

TEST_P(RunTest, AsksOnlyForAnEntryAndLinksOnlyOnYes) {
    const RunCase& c = GetParam();
    Given(c.argumentText, c.probeResult, c.answers);
    fake::State().linkResult = c.linkResult;

    EXPECT_EQ(Main(), c.exitCode);
    EXPECT_EQ(CallsAfterInstall(), c.callsAfterInstall);
}

const std::string kFolder = "C:\\My Documents\\写真 2026";

INSTANTIATE_TEST_SUITE_P(
    Entries, RunTest,
    ::testing::Values(
        RunCase{"FolderWithSpacesYes", kFolder, "写真 2026", {kYes}, 1,
                {FetchArgument(), Probe(kFolder), Question(), Probe(kFolder), Link("写真 2026", kFolder)}, kExitNormal},
        RunCase{"FileYes", "C:\\data\\メモ.txt", "メモ.txt", {kYes}, 1,
                {FetchArgument(), Probe("C:\\data\\メモ.txt"), Question(), Probe("C:\\data\\メモ.txt"),
                 Link("メモ.txt", "C:\\data\\メモ.txt")},
                kExitNormal},
        RunCase{"ShortNameLinksUnderTheEntrysOwnName", "C:\\PROGRA~1", "Program Files", {kYes}, 1,
                {FetchArgument(), Probe("C:\\PROGRA~1"), Question(), Probe("C:\\PROGRA~1"), Link("Program Files", "C:\\PROGRA~1")},
                kExitNormal},
        RunCase{"TextIsNotTrimmed", "C:\\a b ", "a b", {kYes}, 1,
                {FetchArgument(), Probe("C:\\a b "), Question(), Probe("C:\\a b "), Link("a b", "C:\\a b ")}, kExitNormal},
        RunCase{"No", kFolder, "写真 2026", {kNo}, 1, {FetchArgument(), Probe(kFolder), Question()}, kExitNormal},
        RunCase{"AnyOtherButtonIsNo", kFolder, "写真 2026", {2}, 1, {FetchArgument(), Probe(kFolder), Question()},
                kExitNormal},
        RunCase{"LinkServiceWroteNothing", kFolder, "写真 2026", {kYes}, 0,
                {FetchArgument(), Probe(kFolder), Question(), Probe(kFolder), Link("写真 2026", kFolder), LinkFailure("")},
                kExitLinkFailed},
        RunCase{"NothingThere", "C:\\nowhere", "", {kYes}, 1, {FetchArgument(), Probe("C:\\nowhere")}, kExitNormal},
        RunCase{"NoArgument", "", "", {kYes}, 1, {FetchArgument()}, kExitNormal},
        RunCase{"ProbeAnswersDot", "C:\\foo\\.", ".", {kYes}, 1, {FetchArgument(), Probe("C:\\foo\\.")}, kExitNormal},
        RunCase{"ProbeAnswersDotDot", "C:\\foo\\..", "..", {kYes}, 1, {FetchArgument(), Probe("C:\\foo\\..")},
                kExitNormal},
        RunCase{"ProbeAnswersAPath", "C:\\foo", "C:\\foo", {kYes}, 1, {FetchArgument(), Probe("C:\\foo")}, kExitNormal},
        // Every character that a file search reads as a pattern ends the run before the probe.
        RunCase{"Star", "C:\\Win*", "Windows", {kYes}, 1, {FetchArgument()}, kExitNormal},
        RunCase{"QuestionMark", "C:\\Window?", "Windows", {kYes}, 1, {FetchArgument()}, kExitNormal},
        RunCase{"DosStar", "C:\\wo<k", "work", {kYes}, 1, {FetchArgument()}, kExitNormal},
        RunCase{"DosQuestionMark", "C:\\wo>k", "work", {kYes}, 1, {FetchArgument()}, kExitNormal},
        RunCase{"DosDot", "C:\\work\"", "work", {kYes}, 1, {FetchArgument()}, kExitNormal},
        // What the platform leaves of a doubled pair of quotes (mirel.exe ""C:\a b""): one pair
        // comes off, the other stays, and a quote is no character of a path.
        RunCase{"QuotesLeftInsideTheArgument", "\"C:\\a b\"", "", {kYes}, 1, {FetchArgument()}, kExitNormal}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MainTest, GoodRunInstallsTheVerbFirst) {
    Given(kFolder, "写真 2026", {kYes});
    ASSERT_EQ(Main(), kExitNormal);
    // Everything before the argument is fetched is the verb's installation: it begins with the
    // verb's key and ends with the command's key closed.
    const auto& calls = fake::State().calls;
    const auto fetched = std::find(calls.begin(), calls.end(), FetchArgument());
    ASSERT_NE(fetched, calls.begin());
    ASSERT_NE(fetched, calls.end());
    EXPECT_EQ(calls.front(), (Call{"RegCreateKeyW", {"0x80000000", "Directory\\shell\\Tovesk"}}));
    EXPECT_EQ(*(fetched - 1), (Call{"RegCloseKey", {"Directory\\shell\\Tovesk\\command"}}));
}

// Names and paths that code page 932 cannot hold: on the NT family they are asked about and
// linked whole, through the library's wide entry; on Windows 95, 98 and Me, where the link
// service takes narrow text, the run ends silently before the question, as it always did.
struct OutsideCase {
    const char* name;
    std::string argumentText;
    std::string probeResult;
    bool probedOn9x;  // the path itself converts; only the entry's name does not
};

void PrintTo(const OutsideCase& c, std::ostream* out) { *out << c.name; }

class OutsideCodePageTest : public MainTest, public ::testing::WithParamInterface<OutsideCase> {};

TEST_P(OutsideCodePageTest, IsLinkedWholeOnNtAndEndsSilentlyOn9x) {
    const OutsideCase& c = GetParam();
    Given(c.argumentText, c.probeResult, {kYes});
    EXPECT_EQ(Main(), kExitNormal);
    EXPECT_EQ(CallsAfterInstall(), (std::vector<Call>{FetchArgument(), Probe(c.argumentText), Question(),
                                                      Probe(c.argumentText), Link(c.probeResult, c.argumentText)}));

    fake::Reset();
    fake::State().wideFunctions = false;
    Given(c.argumentText, c.probeResult, {kYes});
    EXPECT_EQ(Main(), kExitNormal);
    std::vector<Call> expected = {FetchArgument()};
    if (c.probedOn9x) expected.push_back(Probe(c.argumentText));
    EXPECT_EQ(CallsAfterInstall(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Names, OutsideCodePageTest,
    ::testing::Values(OutsideCase{"Hangul", "C:\\한국어", "한국어", false},
                      OutsideCase{"Accent", "C:\\Café", "Café", false},
                      OutsideCase{"CombiningAccent", "C:\\Cafe\u0301", "Cafe\u0301", false},
                      OutsideCase{"WaveDash", "C:\\〜メモ", "〜メモ", false},
                      OutsideCase{"Emoji", "C:\\📷 写真", "📷 写真", false},
                      OutsideCase{"SimplifiedChinese", "C:\\中文简体们", "中文简体们", false},
                      OutsideCase{"JapaneseUnderAccentedFolder", "C:\\x\\café\\写真", "写真", false},
                      // The code page turns ¢ into ￠: another path, though no character was reported lost.
                      OutsideCase{"BestFitLookAlike", "C:\\¢", "¢", false},
                      // A short name converts; the entry's own name does not.
                      OutsideCase{"ShortNameOfHangul", "C:\\7C6B~1", "한", true}),
    [](const auto& info) { return std::string(info.param.name); });

// On Windows 95, 98 and Me the target reaches the narrow entry byte for byte: ソ ends in the
// byte 0x5C, which must not be taken for a separator on the way.
TEST_F(MainTest, On9xTheLinkTakesTheNarrowEntryInTheCodePage) {
    fake::State().wideFunctions = false;
    Given("C:\\ソフト", "ソフト", {kYes});
    ASSERT_EQ(Main(), kExitNormal);
    EXPECT_EQ(CallsAfterInstall().back(), NarrowLink("ソフト", "C:\\ソフト"));
}

// A library from an older setup has only the narrow entry: the link goes through it where the
// code page holds the texts, and otherwise the user is told why no link was written.
TEST_F(MainTest, ALibraryWithoutTheWideEntryGetsNarrowTextOrAReason) {
    fake::State().linkLibraryHasWideEntry = false;
    Given(kFolder, "写真 2026", {kYes});
    ASSERT_EQ(Main(), kExitNormal);
    EXPECT_EQ(CallsAfterInstall().back(), NarrowLink("写真 2026", kFolder));

    fake::Reset();
    fake::State().linkLibraryHasWideEntry = false;
    Given("C:\\한국어", "한국어", {kYes});
    EXPECT_EQ(Main(), kExitLinkFailed);
    EXPECT_EQ(CallsAfterInstall().back(), LinkFailure("system text for 1113"));
    for (const Call& call : fake::State().calls) EXPECT_EQ(call.function.rfind("fCreateShellLink", 0), std::string::npos);
}

// The question may stand for a while: after Yes the entry is probed again, and a link is
// written only for the entry the question was about.
struct AfterQuestionCase {
    const char* name;
    std::string laterName;
    std::uint32_t laterAttributes;
    bool linked;
};

void PrintTo(const AfterQuestionCase& c, std::ostream* out) { *out << c.name; }

class EntryAfterTheQuestionTest : public MainTest, public ::testing::WithParamInterface<AfterQuestionCase> {};

TEST_P(EntryAfterTheQuestionTest, LinksOnlyTheEntryTheQuestionWasAbout) {
    const AfterQuestionCase& c = GetParam();
    Given(kFolder, "写真 2026", {kYes});
    fake::State().probeChangesAfterFirst = true;
    fake::State().laterProbeResult = fake::ToUtf16(c.laterName);
    fake::State().laterProbeAttributes = c.laterAttributes;

    EXPECT_EQ(Main(), c.linked ? kExitNormal : kExitLinkFailed);
    std::vector<Call> expected = {FetchArgument(), Probe(kFolder), Question(), Probe(kFolder)};
    expected.push_back(c.linked ? Link("写真 2026", kFolder) : LinkFailure("system text for 3"));
    EXPECT_EQ(CallsAfterInstall(), expected);
}

INSTANTIATE_TEST_SUITE_P(Changes, EntryAfterTheQuestionTest,
                         ::testing::Values(AfterQuestionCase{"StillThere", "写真 2026", 0x10, true},
                                           AfterQuestionCase{"StillThereNowReadOnly", "写真 2026", 0x11, true},
                                           AfterQuestionCase{"Gone", "", 0, false},
                                           AfterQuestionCase{"FileInItsPlace", "写真 2026", 0x20, false},
                                           AfterQuestionCase{"NowHidden", "", 0, false},
                                           AfterQuestionCase{"OtherNameNow", "写真 2027", 0x10, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MainTest, FailedInstallationEndsBeforeTheArgumentIsFetched) {
    Given(kFolder, "写真 2026", {kYes});
    fake::State().refusedKeys["Directory\\shell\\Tovesk"] = 5;

    EXPECT_EQ(Main(), kExitVerbNotInstalled);
    for (const Call& call : fake::State().calls) {
        EXPECT_NE(call.function, "GetArgumentText");
        EXPECT_NE(call, Question());
    }
}

TEST_F(MainTest, UnreadableWindowsDirectoryEndsBeforeTheQuestion) {
    Given(kFolder, "写真 2026", {kYes});
    fake::State().overrideWindowsDirectoryCount = true;
    fake::State().windowsDirectoryCount = 0;

    EXPECT_EQ(Main(), kExitVerbNotInstalled);
    EXPECT_EQ(fake::State().calls.back(), (Call{"ShowMessageBox", {"レジストリーの書き込み失敗", "0", "<application title>"}}));
}

TEST_F(MainTest, TwoRunsAskTwiceAndRequestTheSameLinkTwice) {
    Given(kFolder, "写真 2026", {kYes, kYes});
    ASSERT_EQ(Main(), kExitNormal);
    ASSERT_EQ(Main(), kExitNormal);

    std::vector<Call> links;
    std::size_t questions = 0;
    for (const Call& call : fake::State().calls) {
        if (call.function == "fCreateShellLinkW") links.push_back(call);
        questions += call == Question();
    }
    EXPECT_EQ(questions, 2u);
    EXPECT_EQ(links, std::vector<Call>(2, Link("写真 2026", kFolder)));
}

// The probe's answer for a device is no entry: Yes would send the link's bytes to the device
// (every spelling of every device: tests/unit/file_name_test.cpp). Likewise a name with a
// character no file name holds, which is what the narrow search leaves of a name the code page
// cannot hold.
class NoEntryNameTest : public MainTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(NoEntryNameTest, EndsSilentlyBeforeTheQuestion) {
    Given("C:\\x\\entry", GetParam(), {kYes});
    EXPECT_EQ(Main(), kExitNormal);
    EXPECT_EQ(CallsAfterInstall(), (std::vector<Call>{FetchArgument(), Probe("C:\\x\\entry")}));
}

INSTANTIATE_TEST_SUITE_P(Names, NoEntryNameTest,
                         ::testing::Values("Nul  .txt", "SE?OR", "a|b", "a\tb"));

TEST_F(MainTest, AFailedLinkShowsWhyInTheSystemsWordsAndEndsWithCode2) {
    Given(kFolder, "写真 2026", {kYes});
    fake::State().linkResult = 0;
    fake::State().linkError = 112;  // ERROR_DISK_FULL

    EXPECT_EQ(Main(), kExitLinkFailed);
    EXPECT_EQ(fake::State().calls.back(), LinkFailure("system text for 112"));
}

// Windows 10 and 11 can run with UTF-8 as the ANSI code page, which only a library without the
// wide entry still meets; Windows then refuses to say whether a default character was used, so
// loss is found by the round trip alone.
TEST_F(MainTest, AUtf8CodePageCarriesTheNarrowLinkInUtf8) {
    fake::State().codePage = 65001;
    fake::State().linkLibraryHasWideEntry = false;
    Given(kFolder, "写真 2026", {kYes});

    ASSERT_EQ(Main(), kExitNormal);
    EXPECT_EQ(fake::State().values["Directory\\shell\\Tovesk|"], fake::Utf16Value("お気に入りに追加 (&A)"));
    EXPECT_EQ(CallsAfterInstall().back(), NarrowLink("写真 2026", kFolder));
}

TEST_F(MainTest, AUtf8CodePageStillRefusesNarrowTextItCannotCarry) {
    fake::State().codePage = 65001;
    fake::State().linkLibraryHasWideEntry = false;
    // A lone surrogate has no form in UTF-8.
    fake::State().argumentText = u"C:\\x\xD800";
    fake::State().probeResult = u"x";
    fake::State().messageBoxAnswers = {kYes};
    EXPECT_EQ(Main(), kExitLinkFailed);
    EXPECT_EQ(CallsAfterInstall().back(), LinkFailure("system text for 1113"));
}

// When the conversions of Windows 95, 98 or Me fail, no text at all is better than the empty
// text they leave: an empty key path would name HKEY_CLASSES_ROOT itself. On the NT family no
// conversion is ever made.
TEST_F(MainTest, FailingConversionsNeverOpenTheRootOrWriteAnything) {
    fake::State().conversionFails = true;
    fake::State().wideFunctions = false;
    Given(kFolder, "写真 2026", {kYes});

    EXPECT_EQ(Main(), kExitVerbNotInstalled);
    for (const Call& call : fake::State().calls) {
        EXPECT_EQ(call.function.rfind("Reg", 0), std::string::npos) << call;
    }
    EXPECT_TRUE(fake::State().values.empty());

    fake::Reset();
    fake::State().conversionFails = true;
    Given(kFolder, "写真 2026", {kYes});
    EXPECT_EQ(Main(), kExitNormal);
    EXPECT_EQ(CallsAfterInstall().back(), Link("写真 2026", kFolder));
}

}  // namespace

namespace {

// A path typed in a console: the link is for the folder the user was asked about, the one the
// relative path names from the current folder, never the shell's guess from the desktop.
TEST_F(MainTest, ARelativePathIsMadeFullBeforeItIsProbedAskedAboutAndLinked) {
    Given("work", "work", {kYes});
    fake::State().fullPaths[u"work"] = u"C:\\work";

    EXPECT_EQ(Main(), kExitNormal);

    const auto& calls = fake::State().calls;
    const auto fetched = std::find(calls.begin(), calls.end(), FetchArgument());
    ASSERT_NE(fetched, calls.end());
    EXPECT_EQ((std::vector<Call>(fetched, calls.end())),
              (std::vector<Call>{FetchArgument(), {"FullPath", {"work"}}, Probe("C:\\work"), Question(), Probe("C:\\work"),
                                 Link("work", "C:\\work")}));
}

TEST_F(MainTest, APathThatCannotBeMadeFullEndsSilently) {
    Given("C:\\far\\away", "away", {kYes});
    fake::State().fullPaths[u"C:\\far\\away"] = u"";

    EXPECT_EQ(Main(), kExitNormal);

    EXPECT_EQ(CallsAfterInstall(), (std::vector<Call>{FetchArgument()}));
}

// On Windows 95, 98 and Me the full path goes to the system as narrow text too: a current folder
// that the code page cannot hold gives no link to something else.
TEST_F(MainTest, AFullPathOutsideTheCodePageEndsSilentlyOn9x) {
    fake::State().wideFunctions = false;
    Given("work", "work", {kYes});
    fake::State().fullPaths[u"work"] = u"C:\\caf\u00e9\\work";

    EXPECT_EQ(Main(), kExitNormal);

    EXPECT_EQ(CallsAfterInstall(), (std::vector<Call>{FetchArgument()}));
}

}  // namespace
