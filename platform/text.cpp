/*
 * Converts whole strings between UTF-16 and the ANSI code page by asking for the size first and
 * then filling a buffer; a failed FromAnsi gives an empty string, just as empty input does.
 */
#include "platform/text.h"

#include "platform/code_page.h"
#include "platform/text_conversion.h"
#include "platform/wide_functions.h"

namespace platform {

AnsiText ToAnsi(std::u16string_view text) {
    AnsiText result;
    if (text.empty()) return result;
    const int size = WideCharToMultiByte(text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr);
    if (size > 0) {
        // ToAnsiInto needs room for its NUL: a text of 2 bytes gets 3, must report 2, and is cut
        // back to 2. Beyond kLongestConvertedText units it gives -1, so the text counts as lossy.
        result.bytes.resize(static_cast<std::size_t>(size) + 1);
        result.lossless = ToAnsiInto(text, result.bytes.data(), size + 1) == size;
        result.bytes.resize(static_cast<std::size_t>(size));
    } else {
        result.lossless = false;
    }
    if (!result.lossless) result.bytes.clear();
    return result;
}

std::u16string FromAnsi(std::string_view bytes) {
    if (bytes.empty()) return std::u16string();
    const int length = static_cast<int>(bytes.size());
    const int size = MultiByteToWideChar(bytes.data(), length, nullptr, 0);
    if (size <= 0) return std::u16string();
    std::u16string text(static_cast<std::size_t>(size), u'\0');
    if (MultiByteToWideChar(bytes.data(), length, text.data(), size) != size) return std::u16string();
    return text;
}

bool ReachesSystemWhole(std::u16string_view text) { return UsesWideFunctions() || ToAnsi(text).lossless; }

}  // namespace platform
