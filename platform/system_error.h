// The system's own words for an error code, and the codes the program gives itself.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// An entry that went: the path to it names nothing any more.
constexpr std::uint32_t kErrorPathNotFound = 3;
// Text that the ANSI code page cannot hold whole.
constexpr std::uint32_t kErrorNoUnicodeTranslation = 1113;

// The system's message for a Win32 error code, without its line break; "エラー コード 0x0000007B" when the
// system has none.
std::u16string SystemErrorText(std::uint32_t error);

}  // namespace platform
