/*
 * Runs the pending functions on plain UTF-16 buffers, with no registry behind them. SplitNames
 * turns a bar-separated text into an array of names, WithoutRemovalsOf takes the removals of those
 * names out of a list of operations, and HoldsNothing tells whether what remains still holds an
 * entry. Three tables try each function alone, and the last test chains all three in that order.
 * Lengths are passed in UTF-16 units throughout, because the lists hold NULs in their middle.
 */
#include "pending/pending_removals.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A PendingFileRenameOperations value from its pairs: each name and its destination NUL-ended,
// then the NUL that ends the list.
std::u16string List(const std::vector<std::pair<std::u16string, std::u16string>>& pairs) {
    std::u16string text;
    // An empty destination, which stands for a removal, leaves two NULs in a row: the pair {a, ""}
    // becomes a, NUL, NUL. Appending the NULs as single characters keeps them; a string literal
    // would end at the first one.
    for (const auto& [from, to] : pairs) text += from + u'\0' + to + u'\0';
    return text + u'\0';
}

const char16_t* const kOurs[] = {u"C:\\WINDOWS\\mirel.exe", u"C:\\WINDOWS\\Vb5stkit.dll", u"C:\\Program Files\\Mirel"};

struct Case {
    const char* name;
    std::u16string before;
    std::u16string after;
    // How many pairs were taken out, not how many units.
    unsigned long removed;
};

class TakingBack : public testing::TestWithParam<Case> {};

TEST_P(TakingBack, TakesOutOurRemovalsAloneAndKeepsEverythingElseInItsOrder) {
    const Case& test = GetParam();
    std::u16string operations = test.before;
    // No case expects 99, so a call that leaves the count unset fails the comparison.
    unsigned long removed = 99;

    const unsigned long length = pending::WithoutRemovalsOf(operations.data(), static_cast<unsigned long>(operations.size()),
                                                            kOurs, 3, removed);

    // The edit happens in the string's own buffer and the string keeps its old size, so only the
    // first length units are the result; what lies behind them is leftover.
    EXPECT_EQ(operations.substr(0, length), test.after);
    EXPECT_EQ(removed, test.removed);
}

const std::u16string kOther = u"\\??\\C:\\Windows\\Temp\\setup.tmp";

// In the second case five pairs go in, two of them removals of ours, and three come out with the
// rename still between its neighbours. The value cut short has no NUL after its name, so it forms
// no whole pair and stays. In the last case the X after our pair has no NUL of its own and must
// still survive.
INSTANTIATE_TEST_SUITE_P(
    EveryWay, TakingBack,
    testing::Values(
        Case{"OursAloneLeavesAnEmptyList", List({{u"\\??\\C:\\WINDOWS\\mirel.exe", u""}}), std::u16string(1, u'\0'), 1},
        Case{"OthersStayInTheirOrder",
             List({{kOther, u""}, {u"\\??\\C:\\WINDOWS\\Vb5stkit.dll", u""}, {u"\\??\\C:\\a", u"!\\??\\C:\\b"},
                   {u"\\??\\C:\\Program Files\\Mirel", u""}, {kOther + u"2", u""}}),
             List({{kOther, u""}, {u"\\??\\C:\\a", u"!\\??\\C:\\b"}, {kOther + u"2", u""}}), 2},
        Case{"CaseOfAsciiLettersAndThePrefixDoNotCount", List({{u"c:\\windows\\MIREL.EXE", u""}}), std::u16string(1, u'\0'), 1},
        Case{"ARenameOfOursStays", List({{u"\\??\\C:\\WINDOWS\\mirel.exe", u"\\??\\C:\\WINDOWS\\mirel.old"}}),
             List({{u"\\??\\C:\\WINDOWS\\mirel.exe", u"\\??\\C:\\WINDOWS\\mirel.old"}}), 0},
        Case{"ARenameOntoOursStays", List({{kOther, u"!\\??\\C:\\WINDOWS\\mirel.exe"}}),
             List({{kOther, u"!\\??\\C:\\WINDOWS\\mirel.exe"}}), 0},
        Case{"ANameThatOnlyBeginsAsOursStays", List({{u"\\??\\C:\\WINDOWS\\mirel.exe.mirel-old", u""}}),
             List({{u"\\??\\C:\\WINDOWS\\mirel.exe.mirel-old", u""}}), 0},
        Case{"AValueCutShortStaysAsItIs", u"\\??\\C:\\WINDOWS\\mirel.exe", u"\\??\\C:\\WINDOWS\\mirel.exe", 0},
        Case{"AnEmptyValueStays", std::u16string(1, u'\0'), std::u16string(1, u'\0'), 0},
        Case{"OneUnitOfAnotherEntryAfterOursStays", std::u16string(u"\\??\\C:\\WINDOWS\\mirel.exe") + u'\0' + u'\0' + u"X",
             u"X", 1}),
    [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

struct Left {
    const char* name;
    std::u16string operations;
    // True when the value may be deleted as a whole.
    bool nothing;
};

class WhatIsLeft : public testing::TestWithParam<Left> {};

// What a list comes to once ours are out decides whether the value goes: only when no unit of any
// entry is left.
TEST_P(WhatIsLeft, GoesOnlyWhenNoUnitOfAnyEntryIsLeft) {
    const Left& test = GetParam();
    EXPECT_EQ(pending::HoldsNothing(test.operations.data(), static_cast<unsigned long>(test.operations.size())),
              test.nothing);
}

// Three NULs count as nothing, but a NUL followed by X does not: the answer has to come from every
// unit up to the given length, not from the first NUL.
INSTANTIATE_TEST_SUITE_P(
    EveryWay, WhatIsLeft,
    testing::Values(Left{"Nothing", u"", true}, Left{"TheListsLastNul", std::u16string(1, u'\0'), true},
                    Left{"NulsAlone", std::u16string(3, u'\0'), true}, Left{"OneUnitOfAnotherEntry", u"X", false},
                    Left{"OneUnitAfterANul", std::u16string(1, u'\0') + u"X", false},
                    Left{"AnotherEntryWhole", List({{u"\\??\\C:\\a", u""}}), false}),
    [](const testing::TestParamInfo<Left>& info) { return info.param.name; });

// The names as the installers pass them: the setup and the 32-bit package name the menu folder
// without its last backslash, the x64 package (a folder property) with it; the system's list names
// the folder without one, so both must match it.
struct NamesCase {
    const char* name;
    std::u16string names;
    // The names expected, in their order in the text.
    std::vector<std::u16string> split;
};

class Names : public testing::TestWithParam<NamesCase> {};

TEST_P(Names, AreCutAtEachBarWithAFoldersLastBackslashTakenOff) {
    // A copy of its own, since the parameter is const and the cutting needs a buffer it can write
    // to.
    std::u16string names = GetParam().names;
    const char16_t* ours[4] = {};
    const unsigned long count = pending::SplitNames(names.data(), static_cast<unsigned long>(names.size()), ours, 4);
    // Each u16string is read up to a NUL, so every bar, and a folder's last backslash, must have
    // become one by now. The range ends at count because the slots after it are still null.
    std::vector<std::u16string> split(ours, ours + count);
    EXPECT_EQ(split, GetParam().split);
}

// Bars at either end or side by side give no name: |C:\a||C:\b| comes to two. With five names and
// room for four, the fifth is dropped and the count is 4, never more than the array holds.
INSTANTIATE_TEST_SUITE_P(
    AsPassed, Names,
    testing::Values(
        NamesCase{"FilesAndAFolder", u"C:\\WINDOWS\\mirel.exe|C:\\Program Files\\Mirel",
                  {u"C:\\WINDOWS\\mirel.exe", u"C:\\Program Files\\Mirel"}},
        NamesCase{"FolderWithItsBackslash", u"C:\\WINDOWS\\mirel.exe|C:\\Program Files\\Mirel\\",
                  {u"C:\\WINDOWS\\mirel.exe", u"C:\\Program Files\\Mirel"}},
        NamesCase{"EmptyNamesSkipped", u"|C:\\a||C:\\b|", {u"C:\\a", u"C:\\b"}},
        NamesCase{"Nothing", u"", {}},
        NamesCase{"MoreThanRoom", u"a|b|c|d|e", {u"a", u"b", u"c", u"d"}}),
    [](const testing::TestParamInfo<NamesCase>& info) { return info.param.name; });

// The folder named with its backslash has its removal taken back like the one without.
TEST(TakingBackAFolder, NamedWithItsBackslashTakesBackTheSystemsRemovalOfIt) {
    std::u16string names = u"C:\\Program Files\\Mirel\\";
    const char16_t* ours[1] = {};
    // Asserted rather than expected: with no name found, ours[0] would still be null when it is
    // handed on below.
    ASSERT_EQ(pending::SplitNames(names.data(), static_cast<unsigned long>(names.size()), ours, 1), 1u);
    std::u16string operations = List({{u"\\??\\C:\\Program Files\\Mirel", u""}});
    unsigned long removed = 0;
    const unsigned long length =
        pending::WithoutRemovalsOf(operations.data(), static_cast<unsigned long>(operations.size()), ours, 1, removed);
    EXPECT_EQ(removed, 1u);
    // Asks about the new length, not the string's size, as the old entry's units may still lie
    // behind it. The list's last NUL is all that counts here.
    EXPECT_TRUE(pending::HoldsNothing(operations.data(), length));
}

}  // namespace
