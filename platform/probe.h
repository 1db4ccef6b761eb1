// The file-system probe: which entry a path names.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

constexpr std::uint32_t kAttributeDirectory = 0x10;

// What the probe found: the entry's final name (empty when nothing matched) and its attributes.
struct ProbedEntry {
    std::u16string name;
    std::uint32_t attributes = 0;

    bool operator==(const ProbedEntry& other) const = default;
};

// The first entry that path matches. Ordinary files always count; directories, hidden and
// system entries only when attributes include them.
ProbedEntry ProbePath(std::u16string_view path, std::uint32_t attributes);

}  // namespace platform
