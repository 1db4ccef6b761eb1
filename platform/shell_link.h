// The link service of Vb5stkit.dll, bound at its first call.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// Asks the link library for a shell link; all four texts are in the ANSI code page.
// Returns nonzero when the link was written.
std::int32_t fCreateShellLink(const std::string& folder, const std::string& name,
                              const std::string& target, const std::string& arguments);

}  // namespace platform
