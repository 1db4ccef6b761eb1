// The program's UTF-16 text in the system's ANSI code page and back: what the narrow functions
// of Windows 95, 98 and Me read and give. A conversion to the code page counts only when the
// text comes through whole. (The same into a caller's buffer, with no allocation, for the link
// library: platform/text_conversion.h.)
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

// Whether a text reaches the system whole: always where the wide functions serve (the NT
// family), elsewhere only when the code page holds it.
bool ReachesSystemWhole(std::u16string_view text);

}  // namespace platform
