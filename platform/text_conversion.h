// The program's UTF-16 text in the system's ANSI code page and back, into a caller's buffer:
// no allocation, so that the link library, which allocates nothing, can use them too. A
// conversion to the code page counts only when the text comes through whole.
#pragma once

#include <string_view>

namespace platform {

// Into a caller's buffer, NUL-terminated: the count written without the NUL, or -1 when the
// text does not come through whole or does not fit with its NUL. ToAnsiInto takes texts of up
// to kLongestConvertedText units.
constexpr int kLongestConvertedText = 4096;
int ToAnsiInto(std::u16string_view text, char* bytes, int capacity);
int FromAnsiInto(std::string_view bytes, char16_t* text, int capacity);

// Why ToAnsiInto refused a text: true when the text comes through whole but needs more than
// capacity bytes with its NUL (the system's limits on Windows 95, 98 and Me are in bytes), false
// when it does not come through whole.
bool NeedsMoreAnsiRoom(std::u16string_view text, int capacity);

}  // namespace platform
