/*
 * Pins down how the text parts of a shortcut's location are judged, as pure string work with no
 * fake platform behind it. A folder text is resolved to a known shell folder plus subfolders, a
 * link name is accepted or refused, and file names with copy numbers are built and read back. The
 * folder, name and copy tables drive parameterized tests, so a new case is one more row; the
 * remaining tests check building into fixed-size buffers. Building and recognising copies must
 * agree, which one round-trip test holds together.
 */
#include "linklib/link_place.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using linklib::LinkFolder;
using linklib::ShellFolder;

// Lets the depth cases follow linklib::kMaxFolderDepth: kMaxFolderDepth - 1 components of "/d"
// behind Favorites must resolve and kMaxFolderDepth + 1 must be refused, whatever the constant's
// value.
std::u16string Repeat(std::u16string_view part, std::size_t times) {
    std::u16string text;
    for (std::size_t i = 0; i < times; ++i) text += part;
    return text;
}

struct FolderCase {
    const char* name;
    std::u16string folder;
    std::optional<ShellFolder> root;  // nothing: refused
    // Expected components below root, outermost first, after "." and ".." have been worked out.
    // Not compared when root is empty.
    std::vector<std::u16string> subfolders;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name in a
// failure instead of the object's raw bytes.
void PrintTo(const FolderCase& c, std::ostream* out) { *out << c.name; }

class ResolveLinkFolderTest : public ::testing::TestWithParam<FolderCase> {};

TEST_P(ResolveLinkFolderTest, ResolvesAgainstTheProgramsMenu) {
    const FolderCase& c = GetParam();
    const std::optional<LinkFolder> resolved = linklib::ResolveLinkFolder(c.folder);
    // Has to be an ASSERT: past this point both optionals are dereferenced, so a mismatch must end
    // the test. Where both are empty, the refusal was expected and the next line leaves.
    ASSERT_EQ(resolved.has_value(), c.root.has_value());
    if (!resolved) return;
    EXPECT_EQ(resolved->root, *c.root);
    // Only the first depth entries belong to the result, so just those are copied out; comparing
    // the whole container would bring in the entries behind them.
    const std::vector<std::u16string> subfolders(resolved->subfolders.begin(),
                                                 resolved->subfolders.begin() + static_cast<std::ptrdiff_t>(resolved->depth));
    EXPECT_EQ(subfolders, c.subfolders);
}

// Resolution starts in Programs: one ".." gives the Start Menu, two give the profile, from which
// only a known folder leads on. So "../../Favorites/./a/../b" climbs twice, enters Favorites,
// skips ".", enters and leaves a, and ends with the single subfolder b. Where the path ends
// matters too: "../../Favorites/.." is back at the profile, which is no root, and is refused.
INSTANTIATE_TEST_SUITE_P(
    Folders, ResolveLinkFolderTest,
    ::testing::Values(
        FolderCase{"FavoritesWithSlashes", u"../../Favorites", ShellFolder::kFavorites, {}},
        FolderCase{"FavoritesWithBackslashes", u"..\\..\\Favorites", ShellFolder::kFavorites, {}},
        FolderCase{"MixedAndDoubledSeparators", u"..//..\\\\Favorites/", ShellFolder::kFavorites, {}},
        FolderCase{"KnownNamesIgnoreCase", u"../../FAVORITES", ShellFolder::kFavorites, {}},
        FolderCase{"SubfolderOfFavorites", u"../../Favorites/仕事", ShellFolder::kFavorites, {u"仕事"}},
        FolderCase{"DotsInside", u"../../Favorites/./a/../b", ShellFolder::kFavorites, {u"b"}},
        FolderCase{"EmptyIsTheBase", u"", ShellFolder::kPrograms, {}},
        FolderCase{"RelativeStaysInPrograms", u"Tools", ShellFolder::kPrograms, {u"Tools"}},
        FolderCase{"OneUpIsTheStartMenu", u"..", ShellFolder::kStartMenu, {}},
        FolderCase{"BackIntoProgramsAgain", u"../../Start Menu/Programs/x", ShellFolder::kPrograms, {u"x"}},
        FolderCase{"TheProfileRootItself", u"../../Favorites/..", std::nullopt, {}},
        FolderCase{"AboveTheProfile", u"../../..", std::nullopt, {}},
        FolderCase{"FarAboveTheProfile", u"../../../../Windows", std::nullopt, {}},
        FolderCase{"UnknownFolderBesideFavorites", u"../../Other", std::nullopt, {}},
        FolderCase{"DrivePath", u"C:\\Links", std::nullopt, {}},
        FolderCase{"DriveRelative", u"C:Links", std::nullopt, {}},
        FolderCase{"RootedPath", u"\\Links", std::nullopt, {}},
        FolderCase{"UncPath", u"\\\\server\\share", std::nullopt, {}},
        FolderCase{"StreamInAComponent", u"../../Favorites/a:b", std::nullopt, {}},
        FolderCase{"DeviceAsSubfolder", u"../../Favorites/nul", std::nullopt, {}},
        FolderCase{"WildcardInSubfolder", u"../../Favorites/a*b", std::nullopt, {}},
        FolderCase{"DeepestThatFits", u"../../Favorites" + Repeat(u"/d", linklib::kMaxFolderDepth - 1),
                   ShellFolder::kFavorites, std::vector<std::u16string>(linklib::kMaxFolderDepth - 1, u"d")},
        FolderCase{"TooDeep", u"../../Favorites" + Repeat(u"/d", linklib::kMaxFolderDepth + 1), std::nullopt, {}}),
    [](const auto& info) { return std::string(info.param.name); });

struct NameCase {
    const char* name;
    // Without the .lnk extension, which is added when the file name is built.
    std::u16string linkName;
    bool accepted;
};

void PrintTo(const NameCase& c, std::ostream* out) { *out << c.name; }

class LinkNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(LinkNameTest, AcceptsOnlyAPlainFileName) {
    EXPECT_EQ(linklib::IsLinkName(GetParam().linkName), GetParam().accepted);
}

INSTANTIATE_TEST_SUITE_P(
    Names, LinkNameTest,
    ::testing::Values(NameCase{"Plain", u"Docs", true}, NameCase{"JapaneseWithSpace", u"写真 2026", true},
                      // ソ is 0x83 0x5C in code page 932: its trail byte is a backslash.
                      NameCase{"TrailByteLikeBackslash", u"ソフト", true}, NameCase{"WithDots", u"a.b.c", true},
                      NameCase{"Empty", u"", false}, NameCase{"Dot", u".", false}, NameCase{"DotDot", u"..", false},
                      NameCase{"Backslash", u"a\\b", false}, NameCase{"Slash", u"../x", false},
                      NameCase{"Drive", u"C:", false}, NameCase{"Stream", u"a:b", false},
                      // Windows opens the device for it in any folder: "nul.lnk" is NUL. (Every
                      // spelling of every device: tests/unit/file_name_test.cpp.)
                      NameCase{"Device", u"aux.txt", false},
                      NameCase{"Wildcard", u"a?b", false}, NameCase{"DosWildcard", u"a<b", false},
                      NameCase{"Quote", u"a\"b", false}, NameCase{"Pipe", u"a|b", false},
                      NameCase{"ControlCharacter", u"a\tb", false}),
    [](const auto& info) { return std::string(info.param.name); });

struct CopyCase {
    const char* name;
    std::u16string fileName;
    // 1 is the plain name without a number, 2 and up the numbered copies, 0 a file that is not one
    // of the link's.
    int copy;
};

void PrintTo(const CopyCase& c, std::ostream* out) { *out << c.name; }

class CopyNumberTest : public ::testing::TestWithParam<CopyCase> {};

// What follows the name decides; the name itself the file system has matched already.
TEST_P(CopyNumberTest, RecognisesTheLinksOwnCopies) {
    // 4 is the length of "Docs", the link name assumed throughout the table. Only the length is
    // passed, so "docs (12).LNK" counts as copy 12 although its case differs.
    EXPECT_EQ(linklib::CopyNumber(GetParam().fileName, 4), GetParam().copy);
}

// A number counts only in the spelling the builder gives it, so "(1)", "(02)" and "(0)" are all 0.
// Short names test the cut after four characters: "Doc.lnk" leaves "lnk" and ".lnk" leaves
// nothing, and neither may match.
INSTANTIATE_TEST_SUITE_P(
    Files, CopyNumberTest,
    ::testing::Values(CopyCase{"First", u"Docs.lnk", 1}, CopyCase{"Second", u"Docs (2).lnk", 2},
                      CopyCase{"CaseDiffers", u"docs (12).LNK", 12}, CopyCase{"OneIsNotACopy", u"Docs (1).lnk", 0},
                      CopyCase{"Zero", u"Docs (0).lnk", 0}, CopyCase{"LeadingZero", u"Docs (02).lnk", 0},
                      CopyCase{"Empty", u"Docs ().lnk", 0}, CopyCase{"NotANumber", u"Docs (x).lnk", 0},
                      CopyCase{"TooLarge", u"Docs (100000).lnk", 0}, CopyCase{"TextAfter", u"Docs (2)x.lnk", 0},
                      CopyCase{"NoSpace", u"Docs(2).lnk", 0}, CopyCase{"OtherName", u"Docs2.lnk", 0},
                      CopyCase{"LongerName", u"Docs old.lnk", 0}, CopyCase{"NotALink", u"Docs.txt", 0},
                      CopyCase{"ShorterThanTheName", u"Doc.lnk", 0}, CopyCase{"OnlyTheExtension", u".lnk", 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Turns a refused append into a marker text, so a failed comparison shows the reason. The marker
// contains < and >, which no Windows file name can hold, so it cannot be mistaken for a real
// result.
std::u16string FileName(std::u16string_view name, int copy) {
    linklib::FixedText<64> file;
    return linklib::AppendLinkFileName(file, name, copy) ? std::u16string(file.view()) : u"<does not fit>";
}

TEST(LinkFileNameTest, NamesCopiesAsWindowsDoes) {
    EXPECT_EQ(FileName(u"写真", 1), u"写真.lnk");
    EXPECT_EQ(FileName(u"写真", 2), u"写真 (2).lnk");
    EXPECT_EQ(FileName(u"写真", 99999), u"写真 (99999).lnk");
}

TEST(LinkFileNameTest, EveryCopyNameIsRecognisedAsThatCopy) {
    // Covers the unnumbered first copy, the step from one digit to two, and the upper limit. A
    // copy whose built name was not recognised would look like some other file.
    for (int copy : {1, 2, 9, 10, 123, linklib::kMaxLinkCopy})
        EXPECT_EQ(linklib::CopyNumber(FileName(u"Docs", copy), 4), copy);
}

// A name that does not fit is refused whole, never cut to a shorter name that might be another
// link's.
TEST(LinkFileNameTest, ANameThatDoesNotFitSaysSo) {
    // The folder takes 5 of the 16 units. "ab.lnk" adds 6 and makes 11, which fits; "abcd (2).lnk"
    // adds 12 and makes 17, one too many.
    linklib::FixedText<16> file(u"C:\\F\\");
    EXPECT_TRUE(linklib::AppendLinkFileName(file, u"ab", 1));
    // Takes the first name off again so that the second is appended straight to the folder.
    file.Truncate(5);
    EXPECT_FALSE(linklib::AppendLinkFileName(file, u"abcd", 2));
    EXPECT_TRUE(file.overflowed());
    // After a refusal only the folder in front is checked; nothing here promises what follows it
    // in the buffer.
    EXPECT_EQ(file.view().substr(0, 5), u"C:\\F\\");
}

}  // namespace

namespace {

// One folder, however it is spelt: the device and long-path prefixes come off, nothing else does.
TEST(WithoutDevicePrefix, GivesThePathAsTheUserTypesIt) {
    // Each pair is the given path and the expected one. The UNC form, in either case of letters,
    // swaps its prefix for two backslashes, and forward slashes stay as typed. A bare drive after
    // the device prefix is kept, since "C:" alone would mean the current folder of that drive.
    const std::vector<std::pair<std::u16string, std::u16string>> cases = {
        {u"\\\\.\\C:\\t\\My Folder", u"C:\\t\\My Folder"},
        {u"\\\\?\\C:\\t\\My Folder", u"C:\\t\\My Folder"},
        {u"\\\\?\\unc\\server\\share\\写真", u"\\\\server\\share\\写真"},
        {u"//?/D:/写真", u"D:/写真"},
        {u"C:\\t\\My Folder", u"C:\\t\\My Folder"},
        {u"\\\\server\\share\\x", u"\\\\server\\share\\x"},
        // A volume or a device names no folder of a drive: left as it is.
        {u"\\\\?\\Volume{01234567-89ab-cdef-0123-456789abcdef}\\x", u"\\\\?\\Volume{01234567-89ab-cdef-0123-456789abcdef}\\x"},
        {u"\\\\.\\PhysicalDrive0", u"\\\\.\\PhysicalDrive0"},
        {u"\\\\?\\UNC\\", u"\\\\?\\UNC\\"},
        {u"\\\\.\\C:", u"\\\\.\\C:"},
    };
    for (const auto& [given, plain] : cases) {
        // A fresh buffer for each pair, because the call appends to what is already there.
        linklib::FixedText<300> out;
        // True says that the path fitted, not that a prefix came off: the paths left unchanged
        // must give true as well.
        EXPECT_TRUE(linklib::AppendWithoutDevicePrefix(out, given));
        EXPECT_EQ(std::u16string(out.view()), plain);
    }
}

}  // namespace
