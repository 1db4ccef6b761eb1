#include "linklib/link_place.h"

namespace linklib {

namespace {

constexpr std::u16string_view kLinkExtension = u".lnk";

struct KnownFolder {
    std::vector<std::u16string_view> path;  // from the profile's root
    ShellFolder folder;
};

// Longest paths first, so the deepest known folder wins.
const KnownFolder kKnownFolders[] = {
    {{u"Start Menu", u"Programs"}, ShellFolder::kPrograms},
    {{u"Start Menu"}, ShellFolder::kStartMenu},
    {{u"Favorites"}, ShellFolder::kFavorites},
};

const std::vector<std::u16string_view> kBaseFolder = {u"Start Menu", u"Programs"};

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

char16_t FoldAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }

bool SameAscii(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
    return true;
}

bool IsAbsolute(std::u16string_view folder) {
    return (!folder.empty() && IsSeparator(folder[0])) || folder.find(u':') != std::u16string_view::npos;
}

// Splits on either separator and applies "." and ".." to the components gathered so far;
// false when ".." would climb above the profile's root.
bool Walk(std::u16string_view folder, std::vector<std::u16string>& components) {
    std::size_t start = 0;
    while (start <= folder.size()) {
        std::size_t end = start;
        while (end < folder.size() && !IsSeparator(folder[end])) ++end;
        const std::u16string_view part = folder.substr(start, end - start);
        if (part == u"..") {
            if (components.empty()) return false;
            components.pop_back();
        } else if (!part.empty() && part != u".") {
            components.emplace_back(part);
        }
        start = end + 1;
    }
    return true;
}

bool StartsWith(const std::vector<std::u16string>& components, const std::vector<std::u16string_view>& prefix) {
    if (components.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (!SameAscii(components[i], prefix[i])) return false;
    return true;
}

// "(n)" with n a number from 2 up, written without leading zeros.
int ParseCopySuffix(std::u16string_view suffix) {
    if (suffix.size() < 3 || suffix.front() != u'(' || suffix.back() != u')') return 0;
    const std::u16string_view digits = suffix.substr(1, suffix.size() - 2);
    if (digits.empty() || digits.size() > 5 || digits[0] == u'0') return 0;
    int number = 0;
    for (char16_t c : digits) {
        if (c < u'0' || c > u'9') return 0;
        number = number * 10 + (c - u'0');
    }
    return number >= 2 && number <= kMaxLinkCopy ? number : 0;
}

}  // namespace

std::optional<LinkFolder> ResolveLinkFolder(std::u16string_view folder) {
    if (IsAbsolute(folder)) return std::nullopt;
    std::vector<std::u16string> components(kBaseFolder.begin(), kBaseFolder.end());
    if (!Walk(folder, components)) return std::nullopt;
    for (const KnownFolder& known : kKnownFolders) {
        if (!StartsWith(components, known.path)) continue;
        return LinkFolder{known.folder, std::vector<std::u16string>(components.begin() + static_cast<std::ptrdiff_t>(known.path.size()),
                                                                    components.end())};
    }
    return std::nullopt;
}

bool IsLinkName(std::u16string_view name) {
    return !name.empty() && name != u"." && name != u".." && name.find_first_of(u"\\/:") == std::u16string_view::npos;
}

std::u16string LinkFileName(std::u16string_view name, int copy) {
    std::u16string file(name);
    if (copy > 1) {
        file += u" (";
        for (char c : std::to_string(copy)) file += static_cast<char16_t>(c);
        file += u")";
    }
    return file += kLinkExtension;
}

int CopyNumber(std::u16string_view fileName, std::u16string_view name, SameName sameName) {
    if (fileName.size() < kLinkExtension.size() ||
        !SameAscii(fileName.substr(fileName.size() - kLinkExtension.size()), kLinkExtension))
        return 0;
    const std::u16string_view stem = fileName.substr(0, fileName.size() - kLinkExtension.size());
    if (sameName(stem, name)) return 1;
    const std::size_t open = stem.rfind(u" (");
    if (open == std::u16string_view::npos || !sameName(stem.substr(0, open), name)) return 0;
    return ParseCopySuffix(stem.substr(open + 1));
}

}  // namespace linklib
