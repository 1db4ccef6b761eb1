/*
 * Runs whole command lines through SkipProgramName and then WithoutSurroundingQuotes, and compares
 * what comes out with the argument text expected. The two are checked only as a chain, so a
 * failing row shows the wrong text but not which step made it.
 */
#include "platform/argument_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct SplitCase {
    // Becomes the end of the test's name, so it must be unique in the table and made of letters
    // and digits.
    const char* name;
    std::u16string commandLine;
    std::u16string argumentText;
};

// gtest finds this by argument-dependent lookup and prints the row's name, where it would
// otherwise dump the struct's bytes.
void PrintTo(const SplitCase& c, std::ostream* out) { *out << c.name; }

class SkipProgramNameTest : public ::testing::TestWithParam<SplitCase> {};

// What GetArgumentText makes of a whole command line: the argument text as it is, but for one
// pair of quotes around all of it.
TEST_P(SkipProgramNameTest, LeavesTheArgumentTextAsItIsButForOnePairOfQuotes) {
    EXPECT_EQ(platform::WithoutSurroundingQuotes(platform::SkipProgramName(GetParam().commandLine)), GetParam().argumentText);
}

// In OnlyOnePairComesOff the program name and its blank go first, then the outer quotes, which
// leaves "C:\a b" still in one pair. A lone quote cannot both open and close, so it stays.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, SkipProgramNameTest,
    ::testing::Values(
        SplitCase{"Unquoted", u"C:\\WINDOWS\\mirel.exe C:\\My Documents", u"C:\\My Documents"},
        SplitCase{"QuotedNameWithSpaces", u"\"C:\\Program Files\\mirel.exe\" C:\\a b", u"C:\\a b"},
        SplitCase{"NoArgument", u"mirel.exe", u""},
        SplitCase{"OnlyBlanksAfterName", u"mirel.exe   ", u""},
        SplitCase{"TrailingBlanksKept", u"mirel.exe    C:\\x  ", u"C:\\x  "},
        SplitCase{"QuotedArgument", u"mirel.exe \"C:\\a b\"", u"C:\\a b"},
        SplitCase{"OnlyOnePairComesOff", u"mirel.exe \"\"C:\\a b\"\"", u"\"C:\\a b\""},
        SplitCase{"OpeningQuoteAlone", u"mirel.exe \"C:\\a", u"\"C:\\a"},
        SplitCase{"ClosingQuoteAlone", u"mirel.exe C:\\a\"", u"C:\\a\""},
        SplitCase{"QuotedTextThenMore", u"mirel.exe \"C:\\a\" x", u"\"C:\\a\" x"},
        SplitCase{"LoneQuote", u"mirel.exe \"", u"\""},
        SplitCase{"EmptyQuotes", u"mirel.exe \"\"", u""},
        SplitCase{"TabSeparates", u"mirel.exe\tC:\\x", u"C:\\x"},
        SplitCase{"ArgumentRightAfterClosingQuote", u"\"C:\\a b\\mirel.exe\"C:\\x", u"C:\\x"},
        SplitCase{"UnterminatedQuote", u"\"C:\\a b\\mirel.exe C:\\x", u""},
        SplitCase{"Empty", u"", u""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
