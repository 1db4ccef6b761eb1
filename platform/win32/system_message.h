// The system's own words for an error code, as Windows writes them, for every part that tells a
// user why something failed.
#pragma once

#include <windows.h>

#include "platform/win32/handle.h"

namespace platform::win32 {

// The wide message, without the line break that ends it; none when the system has no text for
// the code. Every text of ours for an error comes from here (or from SystemMessageA on Windows 95,
// which has no wide one).
LocalMemory<wchar_t*> SystemMessageW(DWORD error);
LocalMemory<char*> SystemMessageA(DWORD error);  // platform/win32/system_error.cpp: the program's alone

// Counted by the system, not by a loop that the compiler would make a call of the C library.
inline int Length(const wchar_t* text) { return ::lstrlenW(text); }
inline int Length(const char* text) { return ::lstrlenA(text); }

// A message that ends in a line break would show as an empty line at the end of a box; one that
// is nothing else is none.
template <typename Unit>
LocalMemory<Unit*> WithoutLineBreak(LocalMemory<Unit*> message) {
    if (!message.valid()) return message;
    Unit* text = message.get();
    for (int end = Length(text); end > 0 && (text[end - 1] == '\r' || text[end - 1] == '\n'); --end) text[end - 1] = 0;
    if (text[0] == 0) message.reset();
    return message;
}

// 「エラー コード 0x0000007B」, what every box says for a code the system has no words for.
constexpr int kErrorCodeTextCapacity = 24;
void ErrorCodeText(DWORD error, wchar_t (&text)[kErrorCodeTextCapacity]);

// The message, or 「エラー コード N」 where the system has none, into text (capacity units, cut to
// fit, always ended); its length.
int SystemErrorTextInto(DWORD error, wchar_t* text, int capacity);

}  // namespace platform::win32
