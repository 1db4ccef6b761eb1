// Conversion between the program's UTF-16 text and the system's ANSI code page.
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
// written without the NUL, or -1 when the text does not come through whole or does not fit.
int ToAnsiInto(std::u16string_view text, char* bytes, int capacity);
int FromAnsiInto(std::string_view bytes, char16_t* text, int capacity);

// The core of both: the bytes that the text needs in the code page (0 on failure); and the
// fill of exactly size bytes, true when the text came through whole: the fill succeeded, no
// default character stood in, and the bytes read back as the very text (a best-fit mapping
// swaps a character for a look-alike without using the default). back receives the round
// trip and has room for the text's own length only, so a longer reading fails too.
int AnsiSize(std::u16string_view text);
bool FillAnsiWhole(std::u16string_view text, char* bytes, int size, char16_t* back);

}  // namespace platform
