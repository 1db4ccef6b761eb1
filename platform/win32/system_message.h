// The system's own words for an error code, as Windows writes them, for every part that tells a
// user why something failed.
#pragma once

#include <windows.h>

#include "platform/win32/handle.h"

namespace platform::win32 {

// The wide message, without the line break that ends it; none when the system has no text for
// the code.
LocalMemory<wchar_t*> SystemMessageW(DWORD error);

// 「エラー コード N」, what every box says for a code the system has no words for.
constexpr int kErrorCodeTextCapacity = 24;
void ErrorCodeText(DWORD error, wchar_t (&text)[kErrorCodeTextCapacity]);

}  // namespace platform::win32
