// Modal message boxes, the program's only way of speaking to the user.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

constexpr std::uint32_t kMbOk = 0;
constexpr std::uint32_t kMbYesNo = 4;
constexpr std::uint32_t kMbIconError = 16;
constexpr std::uint32_t kMbIconQuestion = 32;
constexpr std::int32_t kIdYes = 6;

// Shows an application-modal box; without a title it bears the application title.
// Returns the code of the button pressed.
std::int32_t ShowMessageBox(const std::u16string& text, std::uint32_t style,
                            const std::optional<std::u16string>& title);

}  // namespace platform
