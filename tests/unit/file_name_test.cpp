/*
 * Puts each text of a table to IsDeviceName and IsPlainFileName together, and tries
 * HasSearchWildcard on its own. Both answers are spelt out in each row because one does not follow
 * from the other: a\b is neither a device nor a plain name.
 */
#include "common/file_name.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct NameCase {
    const char* name;
    std::u16string text;
    bool device;
    // Never true together with device; both are false for texts that cannot be a name at all, such
    // as the empty one or "..".
    bool plain;
};

void PrintTo(const NameCase& c, std::ostream* out) { *out << c.name; }

class FileNameTest : public ::testing::TestWithParam<NameCase> {};

// Windows opens the device for a device name in any folder, whatever its case, extension or
// trailing spaces: such a name is no entry and no link.
TEST_P(FileNameTest, TellsDevicesAndPlainNames) {
    EXPECT_EQ(names::IsDeviceName(GetParam().text), GetParam().device);
    EXPECT_EQ(names::IsPlainFileName(GetParam().text), GetParam().plain);
}

// What counts is the part before the first dot, less its trailing spaces: "NUL  .txt" comes down
// to NUL and aux.c.d to aux. The match is then with the whole of that part, so COM10 and nully
// stay plain, as does " NUL" with its leading space.
INSTANTIATE_TEST_SUITE_P(
    Names, FileNameTest,
    ::testing::Values(
        NameCase{"Con", u"CON", true, false}, NameCase{"Prn", u"PRN", true, false}, NameCase{"Aux", u"AUX", true, false},
        NameCase{"Nul", u"NUL", true, false}, NameCase{"ConIn", u"CONIN$", true, false},
        NameCase{"ConOutLowerCase", u"conout$", true, false}, NameCase{"LowerCase", u"nul", true, false},
        NameCase{"MixedCase", u"Com3", true, false}, NameCase{"Com0", u"COM0", true, false},
        NameCase{"Com9", u"com9", true, false}, NameCase{"Lpt1", u"LPT1", true, false},
        NameCase{"Lpt9", u"lpt9", true, false}, NameCase{"ComSuperscriptOne", u"COM¹", true, false},
        NameCase{"LptSuperscriptThree", u"LPT³", true, false}, NameCase{"WithExtension", u"nul.txt", true, false},
        NameCase{"WithTwoExtensions", u"aux.c.d", true, false}, NameCase{"TrailingSpaces", u"NUL  .txt", true, false},
        NameCase{"TrailingDot", u"nul.", true, false}, NameCase{"TrailingSpaceNoExtension", u"PRN ", true, false},
        NameCase{"LongerThanADevice", u"COM10", false, true}, NameCase{"DeviceInsideAName", u"nully", false, true},
        NameCase{"PortWithoutDigit", u"COM", false, true}, NameCase{"PortWithLetter", u"LPTX", false, true},
        NameCase{"LeadingSpace", u" NUL", false, true}, NameCase{"FullwidthLetters", u"ＮＵＬ", false, true},
        NameCase{"Plain", u"写真 2026", false, true}, NameCase{"Empty", u"", false, false},
        NameCase{"Dot", u".", false, false}, NameCase{"DotDot", u"..", false, false},
        NameCase{"Separator", u"a\\b", false, false}, NameCase{"Colon", u"a:b", false, false},
        NameCase{"Star", u"a*b", false, false}, NameCase{"Control", u"a\x01b", false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SearchWildcardTest, KnowsTheDosFormsToo) {
    // Windows' file search also takes <, > and the double quote as wildcards, so a text holding
    // one could match an entry with another name.
    for (const char16_t* text : {u"a*", u"a?", u"a<", u"a>", u"a\""}) EXPECT_TRUE(names::HasSearchWildcard(text));
    // A whole path may be given: its colon, separators, dots, spaces and parentheses are no
    // wildcards.
    EXPECT_FALSE(names::HasSearchWildcard(u"C:\\写真 (2)\\a.b"));
}

}  // namespace
