// Where the link service puts a link: the folder it resolves and the file name it picks.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "linklib/fixed_text.h"

namespace linklib {

// The highest copy number a link name gets.
constexpr int kMaxLinkCopy = 99999;

// How deep a link folder may go, counted from the profile's root.
constexpr std::size_t kMaxFolderDepth = 32;

// The user's shell folders that a link folder can lead to.
enum class ShellFolder { kFavorites, kStartMenu, kPrograms };

struct LinkFolder {
    ShellFolder root;
    // Below root, to be created as needed: views into the text that was resolved.
    std::array<std::u16string_view, kMaxFolderDepth> subfolders;
    std::size_t depth = 0;
};

// Resolves a relative link folder against the service's base folder, the user's Programs menu.
// The user's shell folders stand where the classic profile keeps them (Favorites beside
// Start Menu, Programs inside it), wherever this Windows really puts them, so "../../Favorites"
// reaches the Favorites folder. Both / and \ separate. Nothing outside those folders, no
// absolute path, and no component that is not a plain name (a stream, a device) is accepted.
std::optional<LinkFolder> ResolveLinkFolder(std::u16string_view folder);

// A link name becomes a file name: it must be one plain name that opens no device.
bool IsLinkName(std::u16string_view name);

// Appends the file for a link's copy: 1 is "<name>.lnk", n is "<name> (n).lnk", as Windows
// names copies. False when it does not fit.
template <std::size_t Capacity>
bool AppendLinkFileName(FixedText<Capacity>& file, std::u16string_view name, int copy);

// Which copy a file name is of a link name nameLength units long, read from what follows
// those units (see AppendLinkFileName), or 0 when it is none. The name itself is not compared:
// the file system, which found the file for that name, knows best which names are the same.
int CopyNumber(std::u16string_view fileName, std::size_t nameLength);

// "(n)" for a copy number, written without leading zeros.
std::u16string_view CopySuffix(int copy, char16_t (&buffer)[16]);

// A path in the form it takes without the Win32 device or long-path prefix (\\?\C:\..., \\.\C:\...,
// \\?\UNC\server\share\...: C:\... and \\server\share\...), as the user types it and the shell
// records it, so that one folder is one target however it was spelt: appended to plain. A path
// with no such prefix, or one naming no drive or share (a volume, a device), is appended as it is.
template <std::size_t Capacity>
bool AppendWithoutDevicePrefix(FixedText<Capacity>& plain, std::u16string_view path);
std::u16string_view DevicePrefixOf(std::u16string_view path);

template <std::size_t Capacity>
bool AppendWithoutDevicePrefix(FixedText<Capacity>& plain, std::u16string_view path) {
    const std::u16string_view prefix = DevicePrefixOf(path);
    // A share's path keeps the two separators that open it.
    if (prefix.size() == 8 && !plain.Append(u"\\\\")) return false;
    return plain.Append(std::u16string_view(path.data() + prefix.size(), path.size() - prefix.size()));
}

template <std::size_t Capacity>
bool AppendLinkFileName(FixedText<Capacity>& file, std::u16string_view name, int copy) {
    char16_t suffix[16];
    if (!file.Append(name)) return false;
    if (copy > 1 && !(file.Append(u" ") && file.Append(CopySuffix(copy, suffix)))) return false;
    return file.Append(u".lnk");
}

}  // namespace linklib
