// The folder verb that puts the program on every folder's context menu.
#pragma once

#include <cstdint>
#include <string_view>

// Writes one REG_SZ value under root\subKey; returns 0 when written, -1 when not.
std::int32_t WriteRegString(std::uint32_t root, std::u16string_view subKey,
                            std::u16string_view valueName, std::u16string_view data);

// Writes the verb's caption and command; true when both were written.
bool InstallFolderVerb();
