#include "platform/registry.h"

#include <string>

#include "platform/text.h"
#include "platform/wide_functions.h"

namespace platform {

namespace {

constexpr auto kUntranslatable = static_cast<std::int32_t>(kErrorNoUnicodeTranslation);

// The text NUL-terminated, as the wide functions take it.
std::u16string Terminated(std::u16string_view text) { return std::u16string(text); }

}  // namespace

std::int32_t CreateKey(std::uint32_t root, std::u16string_view subKey, RegKeyHandle* key) {
    if (UsesWideFunctions()) return RegCreateKeyW(root, Terminated(subKey).c_str(), key);
    const AnsiText narrow = ToAnsi(subKey);
    return narrow.lossless ? RegCreateKeyA(root, narrow.bytes.c_str(), key) : kUntranslatable;
}

std::int32_t SetStringValue(RegKeyHandle key, std::u16string_view valueName, std::u16string_view data) {
    if (UsesWideFunctions()) {
        const std::u16string text = Terminated(data);
        return RegSetValueExW(key, Terminated(valueName).c_str(), 0, kRegSz, text.c_str(),
                              static_cast<std::uint32_t>((text.size() + 1) * sizeof(char16_t)));
    }
    const AnsiText name = ToAnsi(valueName);
    const AnsiText bytes = ToAnsi(data);
    if (!name.lossless || !bytes.lossless) return kUntranslatable;
    return RegSetValueExA(key, name.bytes.c_str(), 0, kRegSz, bytes.bytes.c_str(),
                          static_cast<std::uint32_t>(bytes.bytes.size() + 1));
}

std::int32_t OpenKeyToQuery(std::uint32_t root, std::u16string_view subKey, RegKeyHandle* key) {
    if (UsesWideFunctions()) return RegOpenKeyExW(root, Terminated(subKey).c_str(), 0, kKeyQueryValue, key);
    const AnsiText narrow = ToAnsi(subKey);
    return narrow.lossless ? RegOpenKeyExA(root, narrow.bytes.c_str(), 0, kKeyQueryValue, key)
                           : kUntranslatable;
}

// The value is read into room for one unit (or byte) more than the expected data with its NUL,
// so that a longer value reads as different rather than as a prefix.
bool HoldsString(RegKeyHandle key, std::u16string_view valueName, std::u16string_view data) {
    std::uint32_t type = 0;
    if (UsesWideFunctions()) {
        const std::u16string expected = Terminated(data) + u'\0';
        std::u16string stored(expected.size() + 1, u'\0');
        auto count = static_cast<std::uint32_t>(stored.size() * sizeof(char16_t));
        if (RegQueryValueExW(key, Terminated(valueName).c_str(), &type, stored.data(), &count) != 0) return false;
        return type == kRegSz && count == expected.size() * sizeof(char16_t) &&
               stored.compare(0, expected.size(), expected) == 0;
    }
    const AnsiText name = ToAnsi(valueName);
    const AnsiText bytes = ToAnsi(data);
    if (!name.lossless || !bytes.lossless) return false;
    const std::string expected = bytes.bytes + '\0';
    std::string stored(expected.size() + 1, '\0');
    auto count = static_cast<std::uint32_t>(stored.size());
    if (RegQueryValueExA(key, name.bytes.c_str(), &type, stored.data(), &count) != 0) return false;
    return type == kRegSz && count == expected.size() && stored.compare(0, expected.size(), expected) == 0;
}

}  // namespace platform
