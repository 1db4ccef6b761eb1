#include "platform/text.h"

#include "platform/code_page.h"

namespace platform {

AnsiText ToAnsi(std::u16string_view text) {
    AnsiText result;
    if (text.empty()) return result;
    const int size = AnsiSize(text);
    if (size > 0) {
        result.bytes.resize(static_cast<std::size_t>(size));
        std::u16string back(text.size(), u'\0');
        result.lossless = FillAnsiWhole(text, result.bytes.data(), size, back.data());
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

}  // namespace platform
