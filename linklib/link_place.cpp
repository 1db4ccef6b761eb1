/*
 * Turns a relative folder text into a known shell folder with subfolders below it, and reads and
 * writes the copy numbers in link file names, all without touching the disk. Resolving starts from
 * a base path of two components, lets the text climb or descend from there, then matches the
 * result against a table. The components gathered on the way are views, so the folder text must
 * outlive them.
 */
#include "linklib/link_place.h"

#include <charconv>

#include "common/file_name.h"
#include "common/slice.h"

namespace linklib {

namespace {

constexpr std::u16string_view kLinkExtension = u".lnk";
// The longest known path has two components, so a link folder at full depth below it still fits.
constexpr std::size_t kMaxComponents = kMaxFolderDepth + 2;

struct KnownFolder {
    std::array<std::u16string_view, 2> path;  // from the profile's root
    std::size_t length;
    ShellFolder folder;
};

// Longest paths first, so the deepest known folder wins.
constexpr KnownFolder kKnownFolders[] = {
    {{u"Start Menu", u"Programs"}, 2, ShellFolder::kPrograms},
    {{u"Start Menu"}, 1, ShellFolder::kStartMenu},
    {{u"Favorites"}, 1, ShellFolder::kFavorites},
};

constexpr std::u16string_view kBaseFolder[] = {u"Start Menu", u"Programs"};

struct Components {
    std::array<std::u16string_view, kMaxComponents> parts;
    std::size_t count = 0;
};

bool IsPathSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

bool IsAbsolute(std::u16string_view folder) {
    return (!folder.empty() && IsPathSeparator(folder[0])) || folder.find(u':') != std::u16string_view::npos;
}

// Splits on either separator and applies "." and ".." to the components gathered so far;
// false when ".." would climb above the profile's root, a component is no plain name, or the
// path goes deeper than a link folder may.
bool Walk(std::u16string_view folder, Components& components) {
    std::size_t start = 0;
    while (start <= folder.size()) {
        std::size_t end = start;
        while (end < folder.size() && !IsPathSeparator(folder[end])) ++end;
        const std::u16string_view part = Slice(folder, start, end - start);
        if (part == u"..") {
            if (components.count == 0) return false;
            --components.count;
        } else if (!part.empty() && part != u".") {
            // The limit applies at each step, so a path that goes too deep is refused even when a
            // later ".." would bring it back.
            if (!names::IsPlainFileName(part) || components.count == kMaxComponents) return false;
            components.parts[components.count++] = part;
        }
        start = end + 1;
    }
    return true;
}

bool StartsWith(const Components& components, const KnownFolder& known) {
    // Checking the count first keeps out parts that ".." dropped, which still stand in the array.
    if (components.count < known.length) return false;
    for (std::size_t i = 0; i < known.length; ++i)
        if (!names::SameIgnoringAsciiCase(components.parts[i], known.path[i])) return false;
    return true;
}

// "(n)" with n a number from 2 up, written without leading zeros.
int ParseCopySuffix(std::u16string_view suffix) {
    if (suffix.size() < 3 || suffix.front() != u'(' || suffix.back() != u')') return 0;
    const std::u16string_view digits = Slice(suffix, 1, suffix.size() - 2);
    // Five digits at most keep the number well within an int.
    if (digits.empty() || digits.size() > 5 || digits[0] == u'0') return 0;
    int number = 0;
    for (char16_t c : digits) {
        if (c < u'0' || c > u'9') return 0;
        number = number * 10 + (c - u'0');
    }
    // "(1)" gives 0, because copy 1 is the name without a suffix.
    return number >= 2 && number <= kMaxLinkCopy ? number : 0;
}

}  // namespace

std::optional<LinkFolder> ResolveLinkFolder(std::u16string_view folder) {
    if (IsAbsolute(folder)) return std::nullopt;
    Components components;
    for (std::u16string_view part : kBaseFolder) components.parts[components.count++] = part;
    // "../../Favorites" removes Programs and Start Menu, then adds Favorites, which matches the
    // table at depth 0; an empty text leaves the base itself.
    if (!Walk(folder, components)) return std::nullopt;
    for (const KnownFolder& known : kKnownFolders) {
        if (!StartsWith(components, known)) continue;
        // Below a known folder of one component the walk can gather one part more than the limit,
        // so this check guards the writes to subfolders.
        if (components.count - known.length > kMaxFolderDepth) return std::nullopt;
        LinkFolder resolved{known.folder, {}, 0};
        for (std::size_t i = known.length; i < components.count; ++i) resolved.subfolders[resolved.depth++] = components.parts[i];
        return resolved;
    }
    return std::nullopt;
}

bool IsLinkName(std::u16string_view name) { return names::IsPlainFileName(name); }

// The result is a view of the caller's buffer, without a NUL. An int takes at most 11 characters,
// so with both brackets 13 of the 16 units are enough.
std::u16string_view CopySuffix(int copy, char16_t (&buffer)[16]) {
    char digits[12];
    const char* end = std::to_chars(digits, digits + sizeof digits, copy).ptr;
    std::size_t at = 0;
    buffer[at++] = u'(';
    for (const char* digit = digits; digit != end; ++digit) buffer[at++] = static_cast<char16_t>(*digit);
    buffer[at++] = u')';
    return std::u16string_view(buffer, at);
}

// The first nameLength units are not compared, so the caller must already know that they match.
// With nameLength 5, "Games.lnk" gives 1, "Games (3).lnk" gives 3 and "Games3.lnk" gives 0.
int CopyNumber(std::u16string_view fileName, std::size_t nameLength) {
    if (fileName.size() < nameLength + kLinkExtension.size() ||
        !names::SameIgnoringAsciiCase(Slice(fileName, fileName.size() - kLinkExtension.size()), kLinkExtension))
        return 0;
    const std::u16string_view stem = Slice(fileName, 0, fileName.size() - kLinkExtension.size());
    const std::u16string_view rest = Slice(stem, nameLength);
    if (rest.empty()) return 1;
    if (rest.front() != u' ') return 0;
    return ParseCopySuffix(Slice(rest, 1));
}

// "\\?\" or "\\.\" before a drive ("C:\"), or "\\?\UNC\" before a share; nothing else.
std::u16string_view DevicePrefixOf(std::u16string_view path) {
    const auto separator = [](char16_t c) { return c == u'\\' || c == u'/'; };
    if (path.size() < 4 || !separator(path[0]) || !separator(path[1]) || (path[2] != u'?' && path[2] != u'.') ||
        !separator(path[3]))
        return {};
    const std::u16string_view rest = Slice(path, 4);
    const bool drive = rest.size() >= 3 && ((rest[0] >= u'A' && rest[0] <= u'Z') || (rest[0] >= u'a' && rest[0] <= u'z')) &&
                       rest[1] == u':' && separator(rest[2]);
    if (drive) return Slice(path, 0, 4);
    // A server name must begin after "UNC\", so "\\?\UNC\" alone has no prefix. For
    // "\\?\UNC\srv\data" the prefix is 8 units, which leaves "srv\data" without the two separators
    // that open a share path.
    const bool share = rest.size() > 4 && names::SameIgnoringAsciiCase(Slice(rest, 0, 3), u"UNC") && separator(rest[3]) &&
                       !separator(rest[4]);
    return share ? Slice(path, 0, 8) : std::u16string_view();
}

}  // namespace linklib
