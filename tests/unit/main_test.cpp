#include "app/main.h"

#include <gtest/gtest.h>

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
Call Link(const std::string& name, const std::string& target) {
    return {"fCreateShellLink", {"../../Favorites", name, target, ""}};
}
Call FetchArgument() { return {"GetArgumentText", {}}; }
Call LinkFailure(const std::string& why) {
    const std::string lead = "お気に入りにショートカットを作成できませんでした。";
    return {"ShowMessageBox", {why.empty() ? lead : lead + "\r\n\r\n" + why, "16", "<application title>"}};
}

// The calls that follow the verb's installation (the first seven calls of a good run).
std::vector<Call> CallsAfterInstall() {
    const auto& calls = fake::State().calls;
    return calls.size() > 7 ? std::vector<Call>(calls.begin() + 7, calls.end()) : std::vector<Call>{};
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
                {FetchArgument(), Probe(kFolder), Question(), Link("写真 2026", kFolder)}, kExitNormal},
        RunCase{"FileYes", "C:\\data\\メモ.txt", "メモ.txt", {kYes}, 1,
                {FetchArgument(), Probe("C:\\data\\メモ.txt"), Question(), Link("メモ.txt", "C:\\data\\メモ.txt")},
                kExitNormal},
        RunCase{"ShortNameLinksUnderTheEntrysOwnName", "C:\\PROGRA~1", "Program Files", {kYes}, 1,
                {FetchArgument(), Probe("C:\\PROGRA~1"), Question(), Link("Program Files", "C:\\PROGRA~1")}, kExitNormal},
        RunCase{"TextIsNotTrimmed", "C:\\a b ", "a b", {kYes}, 1,
                {FetchArgument(), Probe("C:\\a b "), Question(), Link("a b", "C:\\a b ")}, kExitNormal},
        RunCase{"No", kFolder, "写真 2026", {kNo}, 1, {FetchArgument(), Probe(kFolder), Question()}, kExitNormal},
        RunCase{"AnyOtherButtonIsNo", kFolder, "写真 2026", {2}, 1, {FetchArgument(), Probe(kFolder), Question()},
                kExitNormal},
        RunCase{"LinkServiceWroteNothing", kFolder, "写真 2026", {kYes}, 0,
                {FetchArgument(), Probe(kFolder), Question(), Link("写真 2026", kFolder), LinkFailure("")},
                kExitLinkFailed},
        RunCase{"NothingThere", "C:\\nowhere", "", {kYes}, 1, {FetchArgument(), Probe("C:\\nowhere")}, kExitNormal},
        RunCase{"NoArgument", "", "", {kYes}, 1, {FetchArgument(), Probe("")}, kExitNormal},
        RunCase{"ProbeAnswersDot", "C:\\foo\\.", ".", {kYes}, 1, {FetchArgument(), Probe("C:\\foo\\.")}, kExitNormal},
        RunCase{"ProbeAnswersDotDot", "C:\\foo\\..", "..", {kYes}, 1, {FetchArgument(), Probe("C:\\foo\\..")},
                kExitNormal},
        RunCase{"ProbeAnswersAPath", "C:\\foo", "C:\\foo", {kYes}, 1, {FetchArgument(), Probe("C:\\foo")}, kExitNormal},
        RunCase{"ProbeAnswersNameOutsideCodePage", "C:\\foo", "한", {kYes}, 1, {FetchArgument(), Probe("C:\\foo")},
                kExitNormal},
        // Every character that a file search reads as a pattern, and text outside code page 932,
        // end the run before the probe.
        RunCase{"Star", "C:\\Win*", "Windows", {kYes}, 1, {FetchArgument()}, kExitNormal},
        RunCase{"QuestionMark", "C:\\Window?", "Windows", {kYes}, 1, {FetchArgument()}, kExitNormal},
        RunCase{"DosStar", "C:\\wo<k", "work", {kYes}, 1, {FetchArgument()}, kExitNormal},
        RunCase{"DosQuestionMark", "C:\\wo>k", "work", {kYes}, 1, {FetchArgument()}, kExitNormal},
        RunCase{"DosDot", "C:\\work\"", "work", {kYes}, 1, {FetchArgument()}, kExitNormal},
        RunCase{"Quoted", "\"C:\\a b\"", "a b", {kYes}, 1, {FetchArgument()}, kExitNormal},
        RunCase{"OutsideCodePage", "C:\\한국어", "한국어", {kYes}, 1, {FetchArgument()}, kExitNormal},
        RunCase{"AccentOutsideCodePage", "C:\\Café", "Café", {kYes}, 1, {FetchArgument()}, kExitNormal},
        // The code page turns ¢ into ￠: another path, though no character was reported lost.
        RunCase{"BestFitLookAlike", "C:\\¢", "¢", {kYes}, 1, {FetchArgument()}, kExitNormal}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MainTest, GoodRunInstallsTheVerbFirst) {
    Given(kFolder, "写真 2026", {kYes});
    ASSERT_EQ(Main(), kExitNormal);
    const auto& calls = fake::State().calls;
    ASSERT_GE(calls.size(), 7u);
    EXPECT_EQ(calls[0], (Call{"RegCreateKeyA", {"0x80000000", "Directory\\shell\\Tovesk"}}));
    EXPECT_EQ(calls[6], (Call{"RegCloseKey", {"Directory\\shell\\Tovesk\\command"}}));
}

TEST_F(MainTest, LinkTargetIsTheArgumentInCodePage932) {
    // ソ ends in the byte 0x5C; the target must reach the link service byte for byte.
    const std::string folder = "C:\\ソフト";
    Given(folder, "ソフト", {kYes});
    ASSERT_EQ(Main(), kExitNormal);
    EXPECT_EQ(CallsAfterInstall().back(), Link("ソフト", folder));
}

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
        if (call.function == "fCreateShellLink") links.push_back(call);
        questions += call == Question();
    }
    EXPECT_EQ(questions, 2u);
    EXPECT_EQ(links, std::vector<Call>(2, Link("写真 2026", kFolder)));
}

// The probe's answer for a device is no entry, however it is spelt: Yes would send the link's
// bytes to the device. Likewise a name with a character no file name holds, which is what the
// narrow search leaves of a name the code page cannot hold.
class NoEntryNameTest : public MainTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(NoEntryNameTest, EndsSilentlyBeforeTheQuestion) {
    Given("C:\\x\\entry", GetParam(), {kYes});
    EXPECT_EQ(Main(), kExitNormal);
    EXPECT_EQ(CallsAfterInstall(), (std::vector<Call>{FetchArgument(), Probe("C:\\x\\entry")}));
}

INSTANTIATE_TEST_SUITE_P(Names, NoEntryNameTest,
                         ::testing::Values("NUL", "nul", "nul.txt", "Nul  .txt", "CON", "PRN", "AUX", "aux.c.d", "COM1",
                                           "com9.log", "LPT1", "lpt3", "COM¹", "LPT³", "CONIN$", "conout$", "SE?OR",
                                           "a|b", "a\tb"));

TEST_F(MainTest, AFailedLinkShowsWhyInTheSystemsWordsAndEndsWithCode2) {
    Given(kFolder, "写真 2026", {kYes});
    fake::State().linkResult = 0;
    fake::State().linkError = 112;  // ERROR_DISK_FULL

    EXPECT_EQ(Main(), kExitLinkFailed);
    EXPECT_EQ(fake::State().calls.back(), LinkFailure("system text for 112"));
}

// Windows 10 and 11 can run with UTF-8 as the ANSI code page; Windows then refuses to say
// whether a default character was used, so loss is found by the round trip alone.
TEST_F(MainTest, AUtf8CodePageWritesTheVerbAndTheLinkInUtf8) {
    fake::State().codePage = 65001;
    fake::State().windowsDirectory = "C:\\WINDOWS";
    Given(kFolder, "写真 2026", {kYes});

    ASSERT_EQ(Main(), kExitNormal);
    EXPECT_EQ(fake::State().values["Directory\\shell\\Tovesk|"], std::string("お気に入りに追加 (&A)") + '\0');
    EXPECT_EQ(fake::State().values["Directory\\shell\\Tovesk\\command|"], std::string("C:\\WINDOWS\\mirel.exe %1") + '\0');
    EXPECT_EQ(CallsAfterInstall().back(), Link("写真 2026", kFolder));
}

TEST_F(MainTest, AUtf8CodePageStillRefusesTextItCannotCarry) {
    fake::State().codePage = 65001;
    // A lone surrogate has no form in UTF-8.
    fake::State().argumentText = u"C:\\x\xD800";
    fake::State().probeResult = u"x";
    EXPECT_EQ(Main(), kExitNormal);
    EXPECT_EQ(CallsAfterInstall(), std::vector<Call>{FetchArgument()});
}

// When the conversions themselves fail, no text at all is better than the empty text they
// leave: an empty key path would name HKEY_CLASSES_ROOT itself.
TEST_F(MainTest, FailingConversionsNeverOpenTheRootOrWriteAnything) {
    fake::State().conversionFails = true;
    Given(kFolder, "写真 2026", {kYes});

    EXPECT_EQ(Main(), kExitVerbNotInstalled);
    for (const Call& call : fake::State().calls) {
        EXPECT_NE(call.function, "RegCreateKeyA");
        EXPECT_NE(call.function, "RegSetValueExA");
        EXPECT_NE(call.function, "RegCloseKey");
    }
    EXPECT_TRUE(fake::State().values.empty());
}

}  // namespace
