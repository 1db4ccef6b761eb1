// The file-system probe: which entry a path names.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

constexpr std::uint32_t kAttributeHidden = 0x02;
constexpr std::uint32_t kAttributeSystem = 0x04;
constexpr std::uint32_t kAttributeDirectory = 0x10;

// Returns the final name of the first entry that path matches, or empty text. Ordinary files
// always count; directories, hidden and system entries only when attributes include them.
std::u16string ProbePath(std::u16string_view path, std::uint32_t attributes);

}  // namespace platform
