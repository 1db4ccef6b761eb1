#include "platform/registry.h"

#include <string>

#include "platform/text.h"
#include "platform/wide_functions.h"

namespace platform {

namespace {

constexpr auto kUntranslatable = static_cast<std::int32_t>(kErrorNoUnicodeTranslation);

// Whether query (a RegQueryValueEx of either width) finds REG_SZ data that is exactly expected,
// its NUL included. The value is read into room for one unit more, so that a longer value reads
// as different rather than as a prefix.
template <typename Text, typename Query>
bool QueriesExactly(const Text& expected, Query query) {
    constexpr std::size_t kUnit = sizeof(typename Text::value_type);
    Text stored(expected.size() + 1, typename Text::value_type());
    std::uint32_t type = 0;
    auto count = static_cast<std::uint32_t>(stored.size() * kUnit);
    if (query(&type, stored.data(), &count) != 0) return false;
    return type == kRegSz && count == expected.size() * kUnit && stored.compare(0, expected.size(), expected) == 0;
}

}  // namespace

std::int32_t CreateKey(std::uint32_t root, std::u16string_view subKey, RegKeyHandle* key) {
    if (UsesWideFunctions()) return RegCreateKeyW(root, std::u16string(subKey).c_str(), key);
    const AnsiText narrow = ToAnsi(subKey);
    return narrow.lossless ? RegCreateKeyA(root, narrow.bytes.c_str(), key) : kUntranslatable;
}

std::int32_t SetStringValue(RegKeyHandle key, std::u16string_view valueName, std::u16string_view data) {
    if (UsesWideFunctions()) {
        const std::u16string text(data);
        return RegSetValueExW(key, std::u16string(valueName).c_str(), 0, kRegSz, text.c_str(),
                              static_cast<std::uint32_t>((text.size() + 1) * sizeof(char16_t)));
    }
    const AnsiText name = ToAnsi(valueName);
    const AnsiText bytes = ToAnsi(data);
    if (!name.lossless || !bytes.lossless) return kUntranslatable;
    return RegSetValueExA(key, name.bytes.c_str(), 0, kRegSz, bytes.bytes.c_str(),
                          static_cast<std::uint32_t>(bytes.bytes.size() + 1));
}

std::int32_t OpenKeyToQuery(std::uint32_t root, std::u16string_view subKey, RegKeyHandle* key) {
    if (UsesWideFunctions()) return RegOpenKeyExW(root, std::u16string(subKey).c_str(), 0, kKeyQueryValue, key);
    const AnsiText narrow = ToAnsi(subKey);
    return narrow.lossless ? RegOpenKeyExA(root, narrow.bytes.c_str(), 0, kKeyQueryValue, key)
                           : kUntranslatable;
}

bool HoldsString(RegKeyHandle key, std::u16string_view valueName, std::u16string_view data) {
    if (UsesWideFunctions()) {
        const std::u16string name(valueName);
        return QueriesExactly(std::u16string(data) + u'\0', [&](std::uint32_t* type, char16_t* stored, std::uint32_t* count) {
            return RegQueryValueExW(key, name.c_str(), type, stored, count);
        });
    }
    const AnsiText name = ToAnsi(valueName);
    const AnsiText bytes = ToAnsi(data);
    if (!name.lossless || !bytes.lossless) return false;
    return QueriesExactly(bytes.bytes + '\0', [&](std::uint32_t* type, char* stored, std::uint32_t* count) {
        return RegQueryValueExA(key, name.bytes.c_str(), type, stored, count);
    });
}

}  // namespace platform
