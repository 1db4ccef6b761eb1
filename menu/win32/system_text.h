// Windows' text for an error code, for the first menu's registration's lines.
#pragma once

#include <string>

namespace menu::win32 {

// The system's message (platform::win32::SystemMessageW), empty where it has none: the lines say
// the code beside it in their own words.
std::u16string SystemText(unsigned long code);

}  // namespace menu::win32
