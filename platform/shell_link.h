// The link service of Vb5stkit.dll, bound at its first call.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform {

// The library's two entries as they are: each returns nonzero when the link was written and
// otherwise leaves the reason as the thread's last error, here in *error (0 when the library
// gave none). fCreateShellLinkW takes UTF-16 text; fCreateShellLink text in the ANSI code page.
// All texts are NUL-terminated.
std::int32_t fCreateShellLinkW(const char16_t* folder, const char16_t* name, const char16_t* target,
                               const char16_t* arguments, std::uint32_t* error);
std::int32_t fCreateShellLink(const char* folder, const char* name, const char* target, const char* arguments,
                              std::uint32_t* error);

// Whether the library has the wide entry (a library of an older setup may not). Loads the
// library; when that cannot be done, the run ends there.
bool HasWideLinkEntry();

// Asks for a link with the program's own text: through the wide entry where this Windows has
// the wide functions and the library has that entry, else through the narrow one; text that
// the code page does not hold whole is refused with kErrorNoUnicodeTranslation (1113).
std::int32_t CreateShellLink(std::u16string_view folder, std::u16string_view name, std::u16string_view target,
                             std::u16string_view arguments, std::uint32_t* error);

}  // namespace platform
