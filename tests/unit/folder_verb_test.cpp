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

// The calls and bytes of the branch the fake plays: W on the NT family, A on Windows 95/98/Me.
bool Wide() { return fake::State().wideFunctions; }
std::string Named(const std::string& function) { return function + (Wide() ? "W" : "A"); }
// What a REG_SZ value of this text holds: UTF-16 or the code page, with the NUL.
std::string Stored(const std::string& text) { return Wide() ? fake::Utf16Value(text) : fake::AnsiValue(text); }

Call Create(const std::string& key) { return {Named("RegCreateKey"), {kRoot, key}}; }
Call Set(const std::string& key, const std::string& data) {
    return {Named("RegSetValueEx"), {key, "", "0", "1", data, std::to_string(Stored(data).size())}};
}
Call Close(const std::string& key) { return {"RegCloseKey", {key}}; }
Call OpenToQuery(const std::string& key) { return {Named("RegOpenKeyEx"), {kRoot, key, "0", "0x00000001"}}; }
// The read after a refusal has room for one unit (or byte) more than the value would hold.
Call Query(const std::string& key, const std::string& data) {
    return {Named("RegQueryValueEx"), {key, "", std::to_string(Stored(data).size() + (Wide() ? 2 : 1))}};
}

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

// The NT family takes the wide functions, Windows 95, 98 and Me the narrow ones: the same calls
// in the same order either way, each in its own width.
enum class Windows { kNt, k9x };

std::string NameOf(Windows windows) { return windows == Windows::kNt ? "Nt" : "Win9x"; }

class BothBranchesTest : public FolderVerbTest, public ::testing::WithParamInterface<Windows> {
protected:
    void SetUp() override {
        FolderVerbTest::SetUp();
        fake::State().wideFunctions = GetParam() == Windows::kNt;
    }
};

// Where a call of this function on this key stands in the run, or -1.
int PlaceOf(const std::string& function, const std::string& key) {
    const auto& calls = fake::State().calls;
    for (std::size_t i = 0; i < calls.size(); ++i)
        if (calls[i].function == function && !calls[i].arguments.empty() &&
            (calls[i].arguments.back() == key || calls[i].arguments.front() == key))
            return static_cast<int>(i);
    return -1;
}

TEST_P(BothBranchesTest, WritesCaptionThenCommandEachUnderItsOwnKey) {
    EXPECT_TRUE(InstallFolderVerb());

    EXPECT_EQ(fake::State().values[kVerbKey + "|"], Stored(kCaption));
    EXPECT_EQ(fake::State().values[kCommandKey + "|"], Stored("C:\\WINDOWS\\mirel.exe %1"));
    EXPECT_EQ(fake::State().values.size(), 2u);
    EXPECT_TRUE(fake::State().openKeys.empty()) << "every key opened is closed";
    // The promise the order keeps: a failed caption leaves the command key untouched.
    EXPECT_LT(PlaceOf(Named("RegSetValueEx"), kVerbKey), PlaceOf(Named("RegCreateKey"), kCommandKey));
}

TEST_P(BothBranchesTest, ARefusedWriteIsReadBackAfterItsOwnKeyIsClosed) {
    fake::State().failedWrites[kVerbKey] = 5;
    fake::State().values[kVerbKey + "|"] = Stored(kCaption);

    EXPECT_EQ(WriteRegString(0x80000000u, u"Directory\\shell\\Tovesk", u"", u"お気に入りに追加 (&A)"), 0);
    // The promise the order keeps: the registry is read only after a refusal, through a key
    // of its own, and the written key is closed first.
    const std::vector<Call> expected = {
        Create(kVerbKey), Set(kVerbKey, kCaption), Close(kVerbKey),
        OpenToQuery(kVerbKey), Query(kVerbKey, kCaption), Close(kVerbKey),
    };
    EXPECT_EQ(fake::State().calls, expected);
}

INSTANTIATE_TEST_SUITE_P(Windows, BothBranchesTest, ::testing::Values(Windows::kNt, Windows::k9x),
                         [](const auto& info) { return NameOf(info.param); });

// The caption's 13 characters: on the NT family 13 UTF-16 units and the NUL, 28 bytes; on a
// Japanese Windows 95 eight double-byte and five single-byte characters and the NUL, 22 bytes.
TEST_F(FolderVerbTest, TheCaptionIsStoredInUtf16OnNtAndInCodePage932On9x) {
    ASSERT_TRUE(InstallFolderVerb());
    EXPECT_EQ(fake::State().values[kVerbKey + "|"], fake::Utf16Value(kCaption));
    EXPECT_EQ(fake::State().calls.at(static_cast<std::size_t>(PlaceOf("RegSetValueExW", kVerbKey))).arguments.back(), "28");

    fake::Reset();
    fake::State().wideFunctions = false;
    ASSERT_TRUE(InstallFolderVerb());
    EXPECT_EQ(fake::State().values[kVerbKey + "|"], fake::ToCp932(kCaption) + '\0');
    EXPECT_EQ(fake::State().calls.at(static_cast<std::size_t>(PlaceOf("RegSetValueExA", kVerbKey))).arguments.back(), "22");
}

TEST_F(FolderVerbTest, RunningAgainWritesTheSameValuesAgain) {
    ASSERT_TRUE(InstallFolderVerb());
    const auto first = fake::State().values;
    fake::State().calls.clear();
    ASSERT_TRUE(InstallFolderVerb());
    EXPECT_EQ(fake::State().values, first);
    EXPECT_EQ(CountCalls("RegSetValueExW"), 2u);
}

struct CommandLineCase {
    const char* name;
    std::string windowsDirectory;  // UTF-8
    std::string commandLine;       // UTF-8
};

void PrintTo(const CommandLineCase& c, std::ostream* out) { *out << c.name; }

class CommandLineTest : public FolderVerbTest,
                        public ::testing::WithParamInterface<std::tuple<Windows, CommandLineCase>> {};

TEST_P(CommandLineTest, JoinsDirectoryProgramAndPlaceholderAsTheyCome) {
    const auto& [windows, c] = GetParam();
    fake::State().wideFunctions = windows == Windows::kNt;
    fake::State().windowsDirectory = c.windowsDirectory;
    ASSERT_TRUE(InstallFolderVerb());

    EXPECT_EQ(fake::State().values[kCommandKey + "|"], Stored(c.commandLine));
}

INSTANTIATE_TEST_SUITE_P(
    Directories, CommandLineTest,
    ::testing::Combine(
        ::testing::Values(Windows::kNt, Windows::k9x),
        ::testing::Values(
            CommandLineCase{"Plain", "C:\\WINDOWS", "C:\\WINDOWS\\mirel.exe %1"},
            CommandLineCase{"TrailingBackslashIsKept", "C:\\WINDOWS\\", "C:\\WINDOWS\\\\mirel.exe %1"},
            CommandLineCase{"DoubleByteCharacters", "D:\\ウィンドウズ", "D:\\ウィンドウズ\\mirel.exe %1"},
            // ソ and 表 end in the byte 0x5C in code page 932, the same byte as a backslash.
            CommandLineCase{"TrailByteLikeBackslash", "C:\\ソフト表", "C:\\ソフト表\\mirel.exe %1"},
            CommandLineCase{"SpacesAreNotQuoted", "C:\\My Windows", "C:\\My Windows\\mirel.exe %1"},
            CommandLineCase{"LongestThatFits", "C:\\" + std::string(252, 'w'),
                            "C:\\" + std::string(252, 'w') + "\\mirel.exe %1"})),
    [](const auto& info) { return NameOf(std::get<0>(info.param)) + std::get<1>(info.param).name; });

// On the NT family the directory reaches the command whole, whatever the code page holds.
TEST_F(FolderVerbTest, ADirectoryOutsideTheCodePageReachesTheCommandWholeOnNt) {
    fake::State().windowsDirectory = "C:\\Wíndows 한국";
    ASSERT_TRUE(InstallFolderVerb());
    EXPECT_EQ(fake::State().values[kCommandKey + "|"], fake::Utf16Value("C:\\Wíndows 한국\\mirel.exe %1"));
}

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

class FailureTest : public FolderVerbTest, public ::testing::WithParamInterface<std::tuple<Windows, FailureCase>> {};

TEST_P(FailureTest, TellsTheUserAndReportsFalse) {
    const auto& [windows, c] = GetParam();
    fake::State().wideFunctions = windows == Windows::kNt;
    fake::State().refusedKeys = c.refusedKeys;
    fake::State().failedWrites = c.failedWrites;
    fake::State().overrideWindowsDirectoryCount = c.overrideCount;
    fake::State().windowsDirectoryCount = c.windowsDirectoryCount;

    EXPECT_FALSE(InstallFolderVerb());

    EXPECT_EQ(Boxes(), c.boxes);
    EXPECT_EQ(CountCalls(Named("GetWindowsDirectory")), c.readsWindowsDirectory ? 1u : 0u);
    bool touched = false;
    for (const Call& call : fake::State().calls) touched |= !call.arguments.empty() && call.arguments.back() == kCommandKey;
    EXPECT_EQ(touched, c.touchesCommandKey);
    // Only keys that were opened are closed, each once.
    EXPECT_EQ(CountCalls("RegCloseKey"), fake::State().keyPaths.size());
    EXPECT_EQ(fake::State().values.count(kCommandKey + "|"), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Roads, FailureTest,
    ::testing::Combine(
        ::testing::Values(Windows::kNt, Windows::k9x),
        ::testing::Values(
            FailureCase{"CaptionKeyRefused", {{kVerbKey, 5}}, {}, false, 0, {kOpenFailed, kWriteFailed}, false, false},
            FailureCase{"CaptionWriteFails", {}, {{kVerbKey, 5}}, false, 0, {kWriteFailed}, false, false},
            FailureCase{"CommandKeyRefused", {{kCommandKey, 5}}, {}, false, 0, {kOpenFailed, kWriteFailed}, true, true},
            FailureCase{"CommandWriteFails", {}, {{kCommandKey, 1}}, false, 0, {kWriteFailed}, true, true},
            FailureCase{"WindowsDirectoryUnreadable", {}, {}, true, 0, {kWriteFailed}, true, false},
            FailureCase{"WindowsDirectoryFillsBuffer", {}, {}, true, 256, {kWriteFailed}, true, false},
            FailureCase{"WindowsDirectoryTooLong", {}, {}, true, 300, {kWriteFailed}, true, false})),
    [](const auto& info) { return NameOf(std::get<0>(info.param)) + std::get<1>(info.param).name; });

TEST_F(FolderVerbTest, RefusedCommandKeyLeavesTheCaptionWritten) {
    fake::State().refusedKeys[kCommandKey] = 5;
    EXPECT_FALSE(InstallFolderVerb());
    EXPECT_EQ(fake::State().values[kVerbKey + "|"], fake::Utf16Value(kCaption));
}

TEST_F(FolderVerbTest, WriteRegStringReportsStatusAsZeroOrMinusOne) {
    EXPECT_EQ(WriteRegString(0x80000000u, u"Some\\Key", u"Name", u"データ"), 0);
    EXPECT_EQ(fake::State().values["Some\\Key|Name"], fake::Utf16Value("データ"));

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
    std::string text;   // empty: exactly what would be written
    bool terminated;    // with its NUL
    std::int32_t readStatus;
    bool holdsAlready;
};

const std::string kCommand = "C:\\WINDOWS\\mirel.exe %1";

const StoredValue kStoredValues[] = {
    {"Equal", true, 1, "", true, 0, true},
    {"Missing", false, 1, "", true, 0, false},
    {"ExpandableString", true, 2, "", true, 0, false},
    {"OtherText", true, 1, "D:\\WINNT\\mirel.exe %1", true, 0, false},
    // As long as the value would be: only its content tells it apart.
    {"SameLengthOtherText", true, 1, "D:\\WINDOWS\\mirel.exe %1", true, 0, false},
    {"WithoutTerminator", true, 1, "", false, 0, false},
    {"LongerWithTheSamePrefix", true, 1, kCommand + " /x", true, 0, false},
    {"ReadRefused", true, 1, "", true, 5, false},
};

void PrintTo(const StoredValue& c, std::ostream* out) { *out << c.name; }

class RefusedWriteTest : public FolderVerbTest,
                         public ::testing::WithParamInterface<std::tuple<Windows, Refusal, StoredValue>> {};

TEST_P(RefusedWriteTest, CountsOnlyAnUnchangedValueAsWritten) {
    const auto& [windows, refusal, stored] = GetParam();
    auto& fake = fake::State();
    fake.wideFunctions = windows == Windows::kNt;
    const std::string valueKey = kCommandKey + "|";
    // The caption is already right, so the run gets as far as the command.
    fake.values[kVerbKey + "|"] = Stored(kCaption);
    if (stored.present) {
        std::string bytes = Stored(stored.text.empty() ? kCommand : stored.text);
        if (!stored.terminated) bytes.resize(bytes.size() - (Wide() ? 2 : 1));
        fake.values[valueKey] = bytes;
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
    // The command's read: its key opened for querying alone, with room for one unit more.
    EXPECT_NE(std::find(fake.calls.begin(), fake.calls.end(), OpenToQuery(kCommandKey)), fake.calls.end());
    if (!stored.readStatus) {
        EXPECT_NE(std::find(fake.calls.begin(), fake.calls.end(), Query(kCommandKey, kCommand)), fake.calls.end());
    }
}

INSTANTIATE_TEST_SUITE_P(Values, RefusedWriteTest,
                         ::testing::Combine(::testing::Values(Windows::kNt, Windows::k9x),
                                            ::testing::Values(Refusal::kOpen, Refusal::kWrite),
                                            ::testing::ValuesIn(kStoredValues)),
                         [](const auto& info) {
                             return NameOf(std::get<0>(info.param)) +
                                    (std::get<1>(info.param) == Refusal::kOpen ? "OpenRefused" : "WriteRefused") +
                                    std::get<2>(info.param).name;
                         });

// Text outside the code page: on the NT family it reaches the registry whole; on Windows 95,
// 98 and Me it never reaches the registry at all, and a key that cannot be named counts as a
// key that cannot be opened. An empty key path, which would name the root itself, is never
// opened on either.
struct TextCase {
    const char* name;
    std::u16string subKey;
    std::u16string data;
    bool writtenOnNt;
    std::vector<std::string> boxesOn9x;
};

void PrintTo(const TextCase& c, std::ostream* out) { *out << c.name; }

class TextOutsideTheCodePageTest : public FolderVerbTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(TextOutsideTheCodePageTest, ReachesTheRegistryWholeOnNtAndNotAtAllOn9x) {
    const TextCase& c = GetParam();
    EXPECT_EQ(WriteRegString(0x80000000u, c.subKey, u"", c.data), c.writtenOnNt ? 0 : -1);
    if (c.writtenOnNt) {
        EXPECT_EQ(fake::State().values[fake::ToUtf8(c.subKey) + "|"], fake::Utf16Value(fake::ToUtf8(c.data)));
    }

    fake::Reset();
    fake::State().wideFunctions = false;
    EXPECT_EQ(WriteRegString(0x80000000u, c.subKey, u"", c.data), -1);
    EXPECT_EQ(Boxes(), c.boxesOn9x);
    EXPECT_EQ(CountCalls("RegCreateKeyA") + CountCalls("RegSetValueExA"), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, TextOutsideTheCodePageTest,
    ::testing::Values(TextCase{"EmptyKey", u"", u"x", false, {kOpenFailed}},
                      TextCase{"KeyInHangul", u"Directory\\shell\\한국어", u"x", true, {kOpenFailed}},
                      TextCase{"KeyWithLookAlike", u"Directory\\¢", u"x", true, {kOpenFailed}},
                      TextCase{"DataWithAccent", u"Directory\\shell\\Tovesk", u"Café", true, {}},
                      TextCase{"DataWithEmoji", u"Directory\\shell\\Tovesk", u"写真 \U0001F4F7", true, {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
