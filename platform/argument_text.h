// The process's argument text: its command line after the program's own name.
#pragma once

#include <string>
#include <string_view>

namespace platform {

std::u16string GetArgumentText();

// What is left of a whole command line once the program's name (quoted or not) and the
// white space after it are passed over, as Windows hands it to WinMain.
std::u16string_view SkipProgramName(std::u16string_view commandLine);

// The path that an argument text names: the text inside one pair of quotes around all of it (as
// a console user types a path with spaces, or a verb written as "%1" passes it), else the text
// as it is. No Windows path holds a quote, so an unquoted path is never changed.
std::u16string_view WithoutSurroundingQuotes(std::u16string_view argument);

}  // namespace platform
