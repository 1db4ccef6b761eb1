// The system's conversions between UTF-16 and its ANSI code page, bound from kernel32.
#pragma once

#include <cstdint>

namespace platform {

constexpr std::uint32_t kCodePageUtf8 = 65001;

// The ANSI code page that the A functions read: 932 on a Japanese system.
std::uint32_t GetACP();

// As WideCharToMultiByte to the ANSI code page, with no flags: with bytes null, the size that
// the text needs; else the bytes written, 0 on failure. usedDefault null leaves the question
// whether a default character was used unasked (some code pages fail the call when asked).
int WideCharToMultiByte(const char16_t* text, int length, char* bytes, int capacity, bool* usedDefault);

// As MultiByteToWideChar from the ANSI code page: with text null, the units needed; else the
// units written, 0 on failure.
int MultiByteToWideChar(const char* bytes, int length, char16_t* text, int capacity);

}  // namespace platform
