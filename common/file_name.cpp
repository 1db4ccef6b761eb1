/*
 * Judges by text alone, with no call to the system, whether a string can name one file or folder.
 * The plain-name test checks characters first and device names last, and the device test relies on
 * the ASCII-only comparison.
 */
#include "common/file_name.h"

#include "common/slice.h"

namespace names {

namespace {

constexpr std::u16string_view kRefusedInNames = u"\\/:*?\"<>|";
constexpr std::u16string_view kSearchWildcards = u"*?<>\"";

bool IsDeviceDigit(char16_t c) { return (c >= u'0' && c <= u'9') || c == u'¹' || c == u'²' || c == u'³'; }

// Units outside a to z pass unchanged, so é and É stay different.
char16_t FoldAscii(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c; }

}  // namespace

bool SameIgnoringAsciiCase(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
    return true;
}

// Windows decides on the part before the first dot, with the spaces at its end left out.
bool IsDeviceName(std::u16string_view name) {
    // Without a dot, find returns npos and Slice keeps the whole name; "nul .txt" becomes "nul "
    // here and "nul" after the loop.
    std::u16string_view base = Slice(name, 0, name.find(u'.'));
    while (!base.empty() && base.back() == u' ') base.remove_suffix(1);
    for (std::u16string_view device : {u"CON", u"PRN", u"AUX", u"NUL", u"CONIN$", u"CONOUT$"})
        if (SameIgnoringAsciiCase(base, device)) return true;
    // The size test runs first, so base[3] exists; "COM10" has five units and is no device.
    if (base.size() != 4 || !IsDeviceDigit(base[3])) return false;
    const std::u16string_view stem = Slice(base, 0, 3);
    return SameIgnoringAsciiCase(stem, u"COM") || SameIgnoringAsciiCase(stem, u"LPT");
}

bool IsPlainFileName(std::u16string_view name) {
    if (name.empty() || name == u"." || name == u"..") return false;
    for (char16_t c : name)
        if (c < u' ' || kRefusedInNames.find(c) != std::u16string_view::npos) return false;
    return !IsDeviceName(name);
}

bool HasSearchWildcard(std::u16string_view text) {
    return text.find_first_of(kSearchWildcards) != std::u16string_view::npos;
}

}  // namespace names
