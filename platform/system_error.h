// The system's own words for an error code.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// The system's message for a Win32 error code, without its line break; "Error N" when the
// system has none.
std::u16string SystemErrorText(std::uint32_t error);

}  // namespace platform
