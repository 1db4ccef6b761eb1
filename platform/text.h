// The program's UTF-16 text in the system's ANSI code page and back: what the narrow functions
// of Windows 95, 98 and Me read and give. A conversion to the code page counts only when the
// text comes through whole.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// A narrow copy of some text. lossless is false when the text did not come through whole (a
// character with no form in the code page, one swapped for a look-alike, or a failed call);
// the bytes are then empty, so that no part of another text can pass for it.
struct AnsiText {
    std::string bytes;
    bool lossless = true;
};

AnsiText ToAnsi(std::u16string_view text);
std::u16string FromAnsi(std::string_view bytes);

// The same into a caller's buffer, NUL-terminated, for code that must not allocate: the count
// written without the NUL, or -1 when the text does not come through whole or does not fit
// with its NUL. ToAnsiInto takes texts of up to kLongestConvertedText units.
constexpr int kLongestConvertedText = 4096;
int ToAnsiInto(std::u16string_view text, char* bytes, int capacity);
int FromAnsiInto(std::string_view bytes, char16_t* text, int capacity);

// Why ToAnsiInto refused a text: true when the text comes through whole but needs more than
// capacity bytes with its NUL (the system's limits on Windows 95, 98 and Me are in bytes), false
// when it does not come through whole.
bool NeedsMoreAnsiRoom(std::u16string_view text, int capacity);

// Whether a text reaches the system whole: always where the wide functions serve (the NT
// family), elsewhere only when the code page holds it.
bool ReachesSystemWhole(std::u16string_view text);

}  // namespace platform
