/*
 * Converts text between UTF-16 and the system's ANSI code page, handing back the Windows
 * functions' own result: a count, or 0 on failure.
 */
#include <windows.h>

#include "platform/code_page.h"
#include "platform/win32/wide_cast.h"

namespace platform {

static_assert(kCodePageUtf8 == CP_UTF8);

std::uint32_t GetACP() { return ::GetACP(); }

int WideCharToMultiByte(const char16_t* text, int length, char* bytes, int capacity, bool* usedDefault) {
    BOOL used = FALSE;
    // A capacity of 0 writes nothing and returns the size needed.
    const int written = ::WideCharToMultiByte(CP_ACP, 0, win32::AsWide(text), length, bytes, capacity,
                                              nullptr, usedDefault ? &used : nullptr);
    if (usedDefault) *usedDefault = used != FALSE;
    return written;
}

int MultiByteToWideChar(const char* bytes, int length, char16_t* text, int capacity) {
    return ::MultiByteToWideChar(CP_ACP, 0, bytes, length, win32::AsWide(text), capacity);
}

}  // namespace platform
