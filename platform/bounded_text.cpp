#include "platform/text.h"

#include "platform/code_page.h"

namespace platform {

namespace {

// The longest text that the bounded conversion takes; its round trip lives on the stack.
constexpr int kBoundedUnits = 4096;

// Windows fails a conversion to these code pages outright when asked whether a default
// character was used, so for them loss is found by the round trip alone.
bool AnswersDefaultCharacterQuestion(std::uint32_t codePage) {
    return !(codePage == 42 || codePage == 65000 || codePage == kCodePageUtf8 || codePage == 52936 ||
             codePage == 54936 || (codePage >= 50220 && codePage <= 50229) || (codePage >= 57002 && codePage <= 57011));
}

}  // namespace

int AnsiSize(std::u16string_view text) {
    return WideCharToMultiByte(text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr);
}

bool FillAnsiWhole(std::u16string_view text, char* bytes, int size, char16_t* back) {
    bool usedDefault = false;
    bool* question = AnswersDefaultCharacterQuestion(GetACP()) ? &usedDefault : nullptr;
    const int length = static_cast<int>(text.size());
    if (WideCharToMultiByte(text.data(), length, bytes, size, question) != size || usedDefault) return false;
    return MultiByteToWideChar(bytes, size, back, length) == length && std::u16string_view(back, text.size()) == text;
}

int ToAnsiInto(std::u16string_view text, char* bytes, int capacity) {
    if (capacity < 1 || text.size() > static_cast<std::size_t>(kBoundedUnits)) return -1;
    bytes[0] = '\0';
    if (text.empty()) return 0;
    const int size = AnsiSize(text);
    char16_t back[kBoundedUnits];
    if (size <= 0 || size >= capacity || !FillAnsiWhole(text, bytes, size, back)) return -1;
    bytes[size] = '\0';
    return size;
}

int FromAnsiInto(std::string_view bytes, char16_t* text, int capacity) {
    if (capacity < 1) return -1;
    text[0] = u'\0';
    if (bytes.empty()) return 0;
    const int length = static_cast<int>(bytes.size());
    const int size = MultiByteToWideChar(bytes.data(), length, nullptr, 0);
    if (size <= 0 || size >= capacity || MultiByteToWideChar(bytes.data(), length, text, size) != size) return -1;
    text[size] = u'\0';
    return size;
}

}  // namespace platform
