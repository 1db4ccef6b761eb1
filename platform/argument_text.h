// The process's argument text: its command line after the program's own name.
#pragma once

#include <string>
#include <string_view>

namespace platform {

std::u16string GetArgumentText();

// What is left of a whole command line once the program's name (quoted or not) and the
// white space after it are passed over, as Windows hands it to WinMain.
std::u16string_view SkipProgramName(std::u16string_view commandLine);

}  // namespace platform
