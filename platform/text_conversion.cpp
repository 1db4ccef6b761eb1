// Conversions between UTF-16 and the ANSI code page into a caller's buffer: no allocation, so
// that the link library can use them too.
#include "platform/text_conversion.h"

#include "platform/code_page.h"

namespace platform {

namespace {

// Windows fails a conversion to these code pages outright when asked whether a default
// character was used, so for them loss is found by the round trip alone.
bool AnswersDefaultCharacterQuestion(std::uint32_t codePage) {
    return !(codePage == 42 || codePage == 65000 || codePage == kCodePageUtf8 || codePage == 52936 ||
             codePage == 54936 || (codePage >= 50220 && codePage <= 50229) || (codePage >= 57002 && codePage <= 57011));
}

// The bytes that the text needs in the code page, 0 on failure.
int AnsiSize(std::u16string_view text) {
    return WideCharToMultiByte(text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr);
}

// Fills exactly size bytes; true when the text came through whole: the fill succeeded, no
// default character stood in, and the bytes read back as the very text (a best-fit mapping
// swaps a character for a look-alike without using the default). back receives the round trip
// and has room for the text's own length only, so a longer reading fails too.
bool FillAnsiWhole(std::u16string_view text, char* bytes, int size, char16_t* back) {
    bool usedDefault = false;
    bool* question = AnswersDefaultCharacterQuestion(GetACP()) ? &usedDefault : nullptr;
    const int length = static_cast<int>(text.size());
    if (WideCharToMultiByte(text.data(), length, bytes, size, question) != size || usedDefault) return false;
    return MultiByteToWideChar(bytes, size, back, length) == length && std::u16string_view(back, text.size()) == text;
}

}  // namespace

int ToAnsiInto(std::u16string_view text, char* bytes, int capacity) {
    if (capacity < 1) return -1;
    bytes[0] = '\0';
    if (text.size() > static_cast<std::size_t>(kLongestConvertedText)) return -1;
    if (text.empty()) return 0;
    const int size = AnsiSize(text);
    char16_t back[kLongestConvertedText];
    if (size <= 0 || size >= capacity || !FillAnsiWhole(text, bytes, size, back)) {
        bytes[0] = '\0';
        return -1;
    }
    bytes[size] = '\0';
    return size;
}

bool NeedsMoreAnsiRoom(std::u16string_view text, int capacity) {
    if (text.size() > static_cast<std::size_t>(kLongestConvertedText)) return true;
    const int size = AnsiSize(text);
    // No code page takes more than four bytes for one UTF-16 unit.
    char bytes[kLongestConvertedText * 4];
    char16_t back[kLongestConvertedText];
    return size >= capacity && size <= static_cast<int>(sizeof bytes) && FillAnsiWhole(text, bytes, size, back);
}

int FromAnsiInto(std::string_view bytes, char16_t* text, int capacity) {
    if (capacity < 1) return -1;
    text[0] = u'\0';
    if (bytes.empty()) return 0;
    const int length = static_cast<int>(bytes.size());
    const int size = MultiByteToWideChar(bytes.data(), length, nullptr, 0);
    if (size <= 0 || size >= capacity || MultiByteToWideChar(bytes.data(), length, text, size) != size) {
        text[0] = u'\0';
        return -1;
    }
    text[size] = u'\0';
    return size;
}

}  // namespace platform
