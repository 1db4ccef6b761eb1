/*
 * Creates, writes, opens and compares registry string values for text given as UTF-16 views. Each
 * public function forwards to the table of function pointers that Calls() picks, so the answer of
 * UsesWideFunctions() settles the width for all four. The wide functions copy their views to end
 * them in a NUL; the narrow ones convert through ToAnsi and stop before the system call when a
 * text is not lossless.
 */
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
    // Goes in as the buffer's size in bytes and comes back as the value's size. For wide "abc",
    // expected is 4 units with its NUL, so 10 goes in and 8 must come back; "abcd" fits with 10
    // and fails on the count, and anything longer fails the query itself.
    auto count = static_cast<std::uint32_t>(stored.size() * kUnit);
    if (query(&type, stored.data(), &count) != 0) return false;
    // The count also rules out a value stored without its NUL, and the type rules out the same
    // bytes stored as another kind of value.
    return type == kRegSz && count == expected.size() * kUnit && stored.compare(0, expected.size(), expected) == 0;
}

// The four calls on wide text, for the NT family.
namespace wide {

std::int32_t CreateKey(std::uint32_t root, std::u16string_view subKey, RegKeyHandle* key) {
    return RegCreateKeyW(root, std::u16string(subKey).c_str(), key);
}

std::int32_t SetStringValue(RegKeyHandle key, std::u16string_view valueName, std::u16string_view data) {
    // A view need not end in a NUL, and the size below counts one, so the text is copied first:
    // "abc" gives (3 + 1) * 2 = 8 bytes.
    const std::u16string text(data);
    return RegSetValueExW(key, std::u16string(valueName).c_str(), 0, kRegSz, text.c_str(),
                          static_cast<std::uint32_t>((text.size() + 1) * sizeof(char16_t)));
}

std::int32_t OpenKeyToQuery(std::uint32_t root, std::u16string_view subKey, RegKeyHandle* key) {
    return RegOpenKeyExW(root, std::u16string(subKey).c_str(), 0, kKeyQueryValue, key);
}

bool HoldsString(RegKeyHandle key, std::u16string_view valueName, std::u16string_view data) {
    const std::u16string name(valueName);
    return QueriesExactly(std::u16string(data) + u'\0', [&](std::uint32_t* type, char16_t* stored, std::uint32_t* count) {
        return RegQueryValueExW(key, name.c_str(), type, stored, count);
    });
}

}  // namespace wide

// The same on text in the code page, for Windows 95, 98 and Me.
namespace narrow {

std::int32_t CreateKey(std::uint32_t root, std::u16string_view subKey, RegKeyHandle* key) {
    const AnsiText bytes = ToAnsi(subKey);
    return bytes.lossless ? RegCreateKeyA(root, bytes.bytes.c_str(), key) : kUntranslatable;
}

std::int32_t SetStringValue(RegKeyHandle key, std::u16string_view valueName, std::u16string_view data) {
    const AnsiText name = ToAnsi(valueName);
    const AnsiText bytes = ToAnsi(data);
    // Both texts are judged before the call, so a name or data that the code page cannot hold
    // leaves the registry untouched. Empty data is lossless and is written as a single NUL byte.
    if (!name.lossless || !bytes.lossless) return kUntranslatable;
    return RegSetValueExA(key, name.bytes.c_str(), 0, kRegSz, bytes.bytes.c_str(),
                          static_cast<std::uint32_t>(bytes.bytes.size() + 1));
}

std::int32_t OpenKeyToQuery(std::uint32_t root, std::u16string_view subKey, RegKeyHandle* key) {
    const AnsiText bytes = ToAnsi(subKey);
    return bytes.lossless ? RegOpenKeyExA(root, bytes.bytes.c_str(), 0, kKeyQueryValue, key) : kUntranslatable;
}

bool HoldsString(RegKeyHandle key, std::u16string_view valueName, std::u16string_view data) {
    const AnsiText name = ToAnsi(valueName);
    const AnsiText bytes = ToAnsi(data);
    // SetStringValue refuses these same texts, so no stored value can be what it would write.
    if (!name.lossless || !bytes.lossless) return false;
    return QueriesExactly(bytes.bytes + '\0', [&](std::uint32_t* type, char* stored, std::uint32_t* count) {
        return RegQueryValueExA(key, name.bytes.c_str(), type, stored, count);
    });
}

}  // namespace narrow

// The tables below are filled by position, and createKey and openKeyToQuery have the same type:
// swapping them would still compile, so the order must agree here and in both tables.
struct RegistryCalls {
    std::int32_t (*createKey)(std::uint32_t, std::u16string_view, RegKeyHandle*);
    std::int32_t (*setStringValue)(RegKeyHandle, std::u16string_view, std::u16string_view);
    std::int32_t (*openKeyToQuery)(std::uint32_t, std::u16string_view, RegKeyHandle*);
    bool (*holdsString)(RegKeyHandle, std::u16string_view, std::u16string_view);
};

constexpr RegistryCalls kWideCalls = {wide::CreateKey, wide::SetStringValue, wide::OpenKeyToQuery, wide::HoldsString};
constexpr RegistryCalls kNarrowCalls = {narrow::CreateKey, narrow::SetStringValue, narrow::OpenKeyToQuery,
                                        narrow::HoldsString};

// The one place the registry takes the wide or the narrow calls.
const RegistryCalls& Calls() { return UsesWideFunctions() ? kWideCalls : kNarrowCalls; }

}  // namespace

std::int32_t CreateKey(std::uint32_t root, std::u16string_view subKey, RegKeyHandle* key) {
    return Calls().createKey(root, subKey, key);
}

std::int32_t SetStringValue(RegKeyHandle key, std::u16string_view valueName, std::u16string_view data) {
    return Calls().setStringValue(key, valueName, data);
}

std::int32_t OpenKeyToQuery(std::uint32_t root, std::u16string_view subKey, RegKeyHandle* key) {
    return Calls().openKeyToQuery(root, subKey, key);
}

bool HoldsString(RegKeyHandle key, std::u16string_view valueName, std::u16string_view data) {
    return Calls().holdsString(key, valueName, data);
}

}  // namespace platform
