#include "linklib/link_place.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using linklib::LinkFolder;
using linklib::ShellFolder;

struct FolderCase {
    const char* name;
    std::u16string folder;
    std::optional<ShellFolder> root;  // nothing: refused
    std::vector<std::u16string> subfolders;
};

void PrintTo(const FolderCase& c, std::ostream* out) { *out << c.name; }

class ResolveLinkFolderTest : public ::testing::TestWithParam<FolderCase> {};

TEST_P(ResolveLinkFolderTest, ResolvesAgainstTheProgramsMenu) {
    const FolderCase& c = GetParam();
    const std::optional<LinkFolder> resolved = linklib::ResolveLinkFolder(c.folder);
    ASSERT_EQ(resolved.has_value(), c.root.has_value());
    if (!resolved) return;
    EXPECT_EQ(resolved->root, *c.root);
    EXPECT_EQ(resolved->subfolders, c.subfolders);
}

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
        FolderCase{"StreamInAComponent", u"../../Favorites/a:b", std::nullopt, {}}),
    [](const auto& info) { return std::string(info.param.name); });

struct NameCase {
    const char* name;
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
                      NameCase{"Drive", u"C:", false}, NameCase{"Stream", u"a:b", false}),
    [](const auto& info) { return std::string(info.param.name); });

bool SameIgnoringAsciiCase(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto fold = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; };
        if (fold(a[i]) != fold(b[i])) return false;
    }
    return true;
}

struct CopyCase {
    const char* name;
    std::u16string fileName;
    int copy;
};

void PrintTo(const CopyCase& c, std::ostream* out) { *out << c.name; }

class CopyNumberTest : public ::testing::TestWithParam<CopyCase> {};

TEST_P(CopyNumberTest, RecognisesTheLinksOwnCopies) {
    EXPECT_EQ(linklib::CopyNumber(GetParam().fileName, u"Docs", SameIgnoringAsciiCase), GetParam().copy);
}

INSTANTIATE_TEST_SUITE_P(
    Files, CopyNumberTest,
    ::testing::Values(CopyCase{"First", u"Docs.lnk", 1}, CopyCase{"Second", u"Docs (2).lnk", 2},
                      CopyCase{"CaseDiffers", u"docs (12).LNK", 12}, CopyCase{"OneIsNotACopy", u"Docs (1).lnk", 0},
                      CopyCase{"Zero", u"Docs (0).lnk", 0}, CopyCase{"LeadingZero", u"Docs (02).lnk", 0},
                      CopyCase{"Empty", u"Docs ().lnk", 0}, CopyCase{"NotANumber", u"Docs (x).lnk", 0},
                      CopyCase{"TooLarge", u"Docs (100000).lnk", 0}, CopyCase{"TextAfter", u"Docs (2)x.lnk", 0},
                      CopyCase{"NoSpace", u"Docs(2).lnk", 0}, CopyCase{"OtherName", u"Docs2.lnk", 0},
                      CopyCase{"LongerName", u"Docs old.lnk", 0}, CopyCase{"NotALink", u"Docs.txt", 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LinkFileNameTest, NamesCopiesAsWindowsDoes) {
    EXPECT_EQ(linklib::LinkFileName(u"写真", 1), u"写真.lnk");
    EXPECT_EQ(linklib::LinkFileName(u"写真", 2), u"写真 (2).lnk");
    EXPECT_EQ(linklib::LinkFileName(u"写真", 99999), u"写真 (99999).lnk");
}

TEST(LinkFileNameTest, EveryCopyNameIsRecognisedAsThatCopy) {
    for (int copy : {1, 2, 9, 10, 123, linklib::kMaxLinkCopy})
        EXPECT_EQ(linklib::CopyNumber(linklib::LinkFileName(u"Docs", copy), u"Docs", SameIgnoringAsciiCase), copy);
}

}  // namespace
