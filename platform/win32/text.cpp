#include <windows.h>

#include "platform/text.h"

namespace platform {

// Two passes, size then fill. Loss shows as a used default character, and also as a round trip
// that does not come back whole: a best-fit mapping swaps characters without using the default.
AnsiText ToAnsi(std::u16string_view text) {
    AnsiText result;
    if (text.empty()) return result;
    const auto* wide = reinterpret_cast<const wchar_t*>(text.data());
    const int length = static_cast<int>(text.size());
    const int size = ::WideCharToMultiByte(CP_ACP, 0, wide, length, nullptr, 0, nullptr, nullptr);
    if (size <= 0) {
        result.lossless = false;
        return result;
    }
    result.bytes.resize(static_cast<std::size_t>(size));
    BOOL usedDefault = FALSE;
    ::WideCharToMultiByte(CP_ACP, 0, wide, length, result.bytes.data(), size, nullptr, &usedDefault);
    result.lossless = !usedDefault && FromAnsi(result.bytes) == text;
    return result;
}

std::u16string FromAnsi(std::string_view bytes) {
    if (bytes.empty()) return std::u16string();
    const int length = static_cast<int>(bytes.size());
    const int size = ::MultiByteToWideChar(CP_ACP, 0, bytes.data(), length, nullptr, 0);
    if (size <= 0) return std::u16string();
    std::u16string text(static_cast<std::size_t>(size), u'\0');
    ::MultiByteToWideChar(CP_ACP, 0, bytes.data(), length, reinterpret_cast<wchar_t*>(text.data()), size);
    return text;
}

}  // namespace platform
