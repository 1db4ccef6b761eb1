// The link service of Vb5stkit.dll, bound at its first call.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// Asks the link library for a shell link; all four texts are in the ANSI code page.
// Returns nonzero when the link was written; when not, *error is the system's error code for
// why (0 when the library gave none).
std::int32_t fCreateShellLink(const std::string& folder, const std::string& name, const std::string& target,
                              const std::string& arguments, std::uint32_t* error);

}  // namespace platform
