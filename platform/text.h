// Conversion between the program's UTF-16 text and the system's ANSI code page.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// A narrow copy of some text; lossless is false when a character had no form in the code page.
struct AnsiText {
    std::string bytes;
    bool lossless = true;
};

AnsiText ToAnsi(std::u16string_view text);
std::u16string FromAnsi(std::string_view bytes);

}  // namespace platform
