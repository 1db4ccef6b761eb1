#include "verb/folder_verb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <tuple>
#include <string>
#include <vector>

#include "tests/fake/fake_platform.h"

namespace {

using fake::Call;

const std::string kVerbKey = "Directory\\shell\\Tovesk";
const std::string kCommandKey = "Directory\\shell\\Tovesk\\command";
const std::string kCaption = "お気に入りに追加 (&A)";
const std::string kOpenFailed = "レジストリＯＰＥＮ失敗";
const std::string kWriteFailed = "レジストリーの書き込み失敗";
const std::string kRoot = "0x80000000";

Call Create(const std::string& key) { return {"RegCreateKeyA", {kRoot, key}}; }
Call Set(const std::string& key, const std::string& data, std::size_t count) {
    return {"RegSetValueExA", {key, "", "0", "1", data, std::to_string(count)}};
}
Call Close(const std::string& key) { return {"RegCloseKey", {key}}; }
Call ReadWindowsDirectory() { return {"GetWindowsDirectoryA", {"256"}}; }

std::vector<std::string> Boxes() {
    std::vector<std::string> texts;
    for (const Call& call : fake::State().calls)
        if (call.function == "ShowMessageBox") texts.push_back(call.arguments[0]);
    return texts;
}

std::size_t CountCalls(const std::string& function) {
    std::size_t count = 0;
    for (const Call& call : fake::State().calls) count += call.function == function;
    return count;
}

class FolderVerbTest : public ::testing::Test {
protected:
    void SetUp() override { fake::Reset(); }
    void TearDown() override { EXPECT_TRUE(fake::State().openKeys.empty()) << "a key was left open"; }
};

TEST_F(FolderVerbTest, WritesCaptionThenCommandEachUnderItsOwnKey) {
    EXPECT_TRUE(InstallFolderVerb());

    const std::vector<Call> expected = {
        Create(kVerbKey),    Set(kVerbKey, kCaption, 22),
        Close(kVerbKey),     ReadWindowsDirectory(),
        Create(kCommandKey), Set(kCommandKey, "C:\\WINDOWS\\mirel.exe %1", 24),
        Close(kCommandKey),
    };
    EXPECT_EQ(fake::State().calls, expected);
}

TEST_F(FolderVerbTest, CaptionIsWrittenAsCodePage932WithItsTerminator) {
    ASSERT_TRUE(InstallFolderVerb());
    const std::string written = fake::State().values[kVerbKey + "|"];
    EXPECT_EQ(written, fake::ToCp932(kCaption) + '\0');
    EXPECT_EQ(written.size(), 22u);
}

TEST_F(FolderVerbTest, RunningAgainWritesTheSameValuesAgain) {
    ASSERT_TRUE(InstallFolderVerb());
    const auto first = fake::State().values;
    fake::State().calls.clear();
    ASSERT_TRUE(InstallFolderVerb());
    EXPECT_EQ(fake::State().values, first);
    EXPECT_EQ(CountCalls("RegSetValueExA"), 2u);
}

struct CommandLineCase {
    const char* name;
    std::string windowsDirectory;  // UTF-8
    std::string commandLine;       // UTF-8
};

void PrintTo(const CommandLineCase& c, std::ostream* out) { *out << c.name; }

class CommandLineTest : public FolderVerbTest, public ::testing::WithParamInterface<CommandLineCase> {};

TEST_P(CommandLineTest, JoinsDirectoryProgramAndPlaceholderAsTheyCome) {
    fake::State().windowsDirectory = fake::ToCp932(GetParam().windowsDirectory);
    ASSERT_TRUE(InstallFolderVerb());

    const Call& write = fake::State().calls.at(5);
    const std::size_t bytes = fake::ToCp932(GetParam().commandLine).size();
    EXPECT_EQ(write, Set(kCommandKey, GetParam().commandLine, bytes + 1));
}

INSTANTIATE_TEST_SUITE_P(
    Directories, CommandLineTest,
    ::testing::Values(
        CommandLineCase{"Plain", "C:\\WINDOWS", "C:\\WINDOWS\\mirel.exe %1"},
        CommandLineCase{"TrailingBackslashIsKept", "C:\\WINDOWS\\", "C:\\WINDOWS\\\\mirel.exe %1"},
        CommandLineCase{"DoubleByteCharacters", "D:\\ウィンドウズ", "D:\\ウィンドウズ\\mirel.exe %1"},
        // ソ and 表 end in the byte 0x5C, the same byte as a backslash.
        CommandLineCase{"TrailByteLikeBackslash", "C:\\ソフト表", "C:\\ソフト表\\mirel.exe %1"},
        CommandLineCase{"SpacesAreNotQuoted", "C:\\My Windows", "C:\\My Windows\\mirel.exe %1"},
        CommandLineCase{"LongestThatFits", "C:\\" + std::string(252, 'w'), "C:\\" + std::string(252, 'w') + "\\mirel.exe %1"}),
    [](const auto& info) { return std::string(info.param.name); });

struct FailureCase {
    const char* name;
    std::map<std::string, std::int32_t> refusedKeys;
    std::map<std::string, std::int32_t> failedWrites;
    bool overrideCount;
    std::uint32_t windowsDirectoryCount;
    std::vector<std::string> boxes;
    bool readsWindowsDirectory;
    bool touchesCommandKey;
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

class FailureTest : public FolderVerbTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FailureTest, TellsTheUserAndReportsFalse) {
    const FailureCase& c = GetParam();
    fake::State().refusedKeys = c.refusedKeys;
    fake::State().failedWrites = c.failedWrites;
    fake::State().overrideWindowsDirectoryCount = c.overrideCount;
    fake::State().windowsDirectoryCount = c.windowsDirectoryCount;

    EXPECT_FALSE(InstallFolderVerb());

    EXPECT_EQ(Boxes(), c.boxes);
    EXPECT_EQ(CountCalls("GetWindowsDirectoryA"), c.readsWindowsDirectory ? 1u : 0u);
    bool touched = false;
    for (const Call& call : fake::State().calls) touched |= !call.arguments.empty() && call.arguments.back() == kCommandKey;
    EXPECT_EQ(touched, c.touchesCommandKey);
    // Only keys that were opened are closed, each once.
    EXPECT_EQ(CountCalls("RegCloseKey"), fake::State().keyPaths.size());
    EXPECT_EQ(fake::State().values.count(kCommandKey + "|"), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Roads, FailureTest,
    ::testing::Values(
        FailureCase{"CaptionKeyRefused", {{kVerbKey, 5}}, {}, false, 0, {kOpenFailed, kWriteFailed}, false, false},
        FailureCase{"CaptionWriteFails", {}, {{kVerbKey, 5}}, false, 0, {kWriteFailed}, false, false},
        FailureCase{"CommandKeyRefused", {{kCommandKey, 5}}, {}, false, 0, {kOpenFailed, kWriteFailed}, true, true},
        FailureCase{"CommandWriteFails", {}, {{kCommandKey, 1}}, false, 0, {kWriteFailed}, true, true},
        FailureCase{"WindowsDirectoryUnreadable", {}, {}, true, 0, {kWriteFailed}, true, false},
        FailureCase{"WindowsDirectoryFillsBuffer", {}, {}, true, 256, {kWriteFailed}, true, false},
        FailureCase{"WindowsDirectoryTooLong", {}, {}, true, 300, {kWriteFailed}, true, false},
        FailureCase{"WindowsDirectoryCountPast16Bits", {}, {}, true, 40000, {kWriteFailed}, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FolderVerbTest, RefusedCommandKeyLeavesTheCaptionWritten) {
    fake::State().refusedKeys[kCommandKey] = 5;
    EXPECT_FALSE(InstallFolderVerb());
    EXPECT_EQ(fake::State().values[kVerbKey + "|"], fake::ToCp932(kCaption) + '\0');
}

TEST_F(FolderVerbTest, WriteRegStringReportsStatusAsZeroOrMinusOne) {
    EXPECT_EQ(WriteRegString(0x80000000u, u"Some\\Key", u"Name", u"データ"), 0);
    EXPECT_EQ(fake::State().values["Some\\Key|Name"], fake::ToCp932("データ") + '\0');

    fake::State().failedWrites["Some\\Key"] = 234;
    EXPECT_EQ(WriteRegString(0x80000000u, u"Some\\Key", u"Name", u"x"), -1);
    fake::State().refusedKeys["Other"] = 2;
    EXPECT_EQ(WriteRegString(0x80000000u, u"Other", u"", u"x"), -1);
    // A failed write is silent here; only the refused key spoke.
    EXPECT_EQ(Boxes(), std::vector<std::string>{kOpenFailed});
}

// A standard user under the machine-wide verb: the system refuses the open or the write, and
// only a value that already holds exactly what would be written counts as written.
enum class Refusal { kOpen, kWrite };

struct StoredValue {
    const char* name;
    bool present;
    std::uint32_t type;
    std::string bytes;  // code page 932; empty means the exact bytes that would be written
    std::int32_t readStatus;
    bool holdsAlready;
};

void PrintTo(const StoredValue& c, std::ostream* out) { *out << c.name; }

const std::string kCommand = "C:\\WINDOWS\\mirel.exe %1";

const StoredValue kStoredValues[] = {
    {"Equal", true, 1, "", 0, true},
    {"Missing", false, 1, "", 0, false},
    {"ExpandableString", true, 2, "", 0, false},
    {"OtherBytes", true, 1, "D:\\WINNT\\mirel.exe %1", 0, false},
    {"WithoutTerminator", true, 1, kCommand, 0, false},
    {"LongerWithTheSamePrefix", true, 1, kCommand + " /x", 0, false},
    {"ReadRefused", true, 1, "", 5, false},
};

class RefusedWriteTest : public FolderVerbTest,
                         public ::testing::WithParamInterface<std::tuple<Refusal, StoredValue>> {};

TEST_P(RefusedWriteTest, CountsOnlyAnUnchangedValueAsWritten) {
    const auto& [refusal, stored] = GetParam();
    auto& fake = fake::State();
    const std::string valueKey = kCommandKey + "|";
    // The caption is already right, so the run gets as far as the command.
    fake.values[kVerbKey + "|"] = fake::ToCp932(kCaption) + '\0';
    if (stored.present) {
        fake.values[valueKey] = stored.bytes.empty() ? kCommand + '\0' : stored.bytes;
        fake.valueTypes[valueKey] = stored.type;
    }
    if (stored.readStatus) fake.refusedReads[kCommandKey] = stored.readStatus;
    for (const std::string& key : {kVerbKey, kCommandKey}) {
        if (refusal == Refusal::kOpen) fake.refusedKeys[key] = 5;
        else fake.failedWrites[key] = 5;
    }
    const auto before = fake.values;

    EXPECT_EQ(InstallFolderVerb(), stored.holdsAlready);

    std::vector<std::string> boxes;
    if (!stored.holdsAlready) {
        if (refusal == Refusal::kOpen) boxes.push_back(kOpenFailed);
        boxes.push_back(kWriteFailed);
    }
    EXPECT_EQ(Boxes(), boxes);
    EXPECT_EQ(fake.values, before) << "nothing may be written under a refusal";
    // The command's read: its key opened for querying alone, with room for one byte more.
    const Call read = {"RegOpenKeyExA", {kRoot, kCommandKey, "0", "0x00000001"}};
    EXPECT_NE(std::find(fake.calls.begin(), fake.calls.end(), read), fake.calls.end());
    if (!stored.readStatus) {
        const Call query = {"RegQueryValueExA", {kCommandKey, "", std::to_string(kCommand.size() + 2)}};
        EXPECT_NE(std::find(fake.calls.begin(), fake.calls.end(), query), fake.calls.end());
    }
}

INSTANTIATE_TEST_SUITE_P(Values, RefusedWriteTest,
                         ::testing::Combine(::testing::Values(Refusal::kOpen, Refusal::kWrite),
                                            ::testing::ValuesIn(kStoredValues)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param) == Refusal::kOpen ? "OpenRefused" : "WriteRefused") +
                                    std::get<1>(info.param).name;
                         });

TEST_F(FolderVerbTest, ARefusedWriteIsReadBackAfterItsOwnKeyIsClosed) {
    fake::State().failedWrites[kVerbKey] = 5;
    fake::State().values[kVerbKey + "|"] = fake::ToCp932(kCaption) + '\0';

    EXPECT_EQ(WriteRegString(0x80000000u, u"Directory\\shell\\Tovesk", u"", u"お気に入りに追加 (&A)"), 0);
    const std::vector<Call> expected = {
        Create(kVerbKey),
        Set(kVerbKey, kCaption, 22),
        Close(kVerbKey),
        {"RegOpenKeyExA", {kRoot, kVerbKey, "0", "0x00000001"}},
        {"RegQueryValueExA", {kVerbKey, "", "23"}},
        Close(kVerbKey),
    };
    EXPECT_EQ(fake::State().calls, expected);
}

// Text that does not convert whole never reaches the registry, and an empty key path, which
// would name the root itself, is never opened.
struct LossyCase {
    const char* name;
    std::u16string subKey;
    std::u16string data;
    std::vector<std::string> boxes;
};

void PrintTo(const LossyCase& c, std::ostream* out) { *out << c.name; }

class LossyTextTest : public FolderVerbTest, public ::testing::WithParamInterface<LossyCase> {};

TEST_P(LossyTextTest, NeverReachesTheRegistry) {
    EXPECT_EQ(WriteRegString(0x80000000u, GetParam().subKey, u"", GetParam().data), -1);
    EXPECT_EQ(Boxes(), GetParam().boxes);
    EXPECT_EQ(CountCalls("RegCreateKeyA") + CountCalls("RegOpenKeyExA") + CountCalls("RegSetValueExA"), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, LossyTextTest,
    ::testing::Values(LossyCase{"EmptyKey", u"", u"x", {kOpenFailed}},
                      LossyCase{"KeyOutsideCodePage", u"Directory\\shell\\한국어", u"x", {kOpenFailed}},
                      LossyCase{"KeyWithLookAlike", u"Directory\\¢", u"x", {kOpenFailed}},
                      LossyCase{"DataOutsideCodePage", u"Directory\\shell\\Tovesk", u"Café", {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
