// Where the link service puts a link: the folder it resolves and the file name it picks.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace linklib {

// The highest copy number a link name gets.
constexpr int kMaxLinkCopy = 99999;

// The user's shell folders that a link folder can lead to.
enum class ShellFolder { kFavorites, kStartMenu, kPrograms };

struct LinkFolder {
    ShellFolder root;
    std::vector<std::u16string> subfolders;  // below root, to be created as needed
};

// Resolves a relative link folder against the service's base folder, the user's Programs menu.
// The user's shell folders stand where the classic profile keeps them (Favorites beside
// Start Menu, Programs inside it), wherever this Windows really puts them, so "../../Favorites"
// reaches the Favorites folder. Both / and \ separate. Nothing outside those folders, and no
// absolute path, is accepted.
std::optional<LinkFolder> ResolveLinkFolder(std::u16string_view folder);

// A link name becomes a file name: it must not name a folder or choose one.
bool IsLinkName(std::u16string_view name);

// The file for a link's copy: 1 is "<name>.lnk", n is "<name> (n).lnk", as Windows names copies.
std::u16string LinkFileName(std::u16string_view name, int copy);

// Compares two names as the file system does.
using SameName = bool (*)(std::u16string_view, std::u16string_view);

// Which copy of the link name a file name is (see LinkFileName), or 0 when it is none.
int CopyNumber(std::u16string_view fileName, std::u16string_view name, SameName sameName);

}  // namespace linklib
