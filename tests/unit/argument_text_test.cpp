#include "platform/argument_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct SplitCase {
    const char* name;
    std::u16string commandLine;
    std::u16string argumentText;
};

void PrintTo(const SplitCase& c, std::ostream* out) { *out << c.name; }

class SkipProgramNameTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SkipProgramNameTest, LeavesTheArgumentTextAsItIs) {
    EXPECT_EQ(platform::SkipProgramName(GetParam().commandLine), GetParam().argumentText);
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, SkipProgramNameTest,
    ::testing::Values(
        SplitCase{"Unquoted", u"C:\\WINDOWS\\mirel.exe C:\\My Documents", u"C:\\My Documents"},
        SplitCase{"QuotedNameWithSpaces", u"\"C:\\Program Files\\mirel.exe\" C:\\a b", u"C:\\a b"},
        SplitCase{"NoArgument", u"mirel.exe", u""},
        SplitCase{"OnlyBlanksAfterName", u"mirel.exe   ", u""},
        SplitCase{"TrailingBlanksKept", u"mirel.exe    C:\\x  ", u"C:\\x  "},
        SplitCase{"QuotesInArgumentKept", u"mirel.exe \"C:\\quoted\"", u"\"C:\\quoted\""},
        SplitCase{"TabSeparates", u"mirel.exe\tC:\\x", u"C:\\x"},
        SplitCase{"ArgumentRightAfterClosingQuote", u"\"C:\\a b\\mirel.exe\"C:\\x", u"C:\\x"},
        SplitCase{"UnterminatedQuote", u"\"C:\\a b\\mirel.exe C:\\x", u""},
        SplitCase{"Empty", u"", u""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
