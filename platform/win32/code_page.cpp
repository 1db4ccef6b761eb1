#include <windows.h>

#include "platform/code_page.h"

namespace platform {

static_assert(kCodePageUtf8 == CP_UTF8);

std::uint32_t GetACP() { return ::GetACP(); }

int WideCharToMultiByte(const char16_t* text, int length, char* bytes, int capacity, bool* usedDefault) {
    BOOL used = FALSE;
    const int written = ::WideCharToMultiByte(CP_ACP, 0, reinterpret_cast<const wchar_t*>(text), length, bytes, capacity,
                                              nullptr, usedDefault ? &used : nullptr);
    if (usedDefault) *usedDefault = used != FALSE;
    return written;
}

int MultiByteToWideChar(const char* bytes, int length, char16_t* text, int capacity) {
    return ::MultiByteToWideChar(CP_ACP, 0, bytes, length, reinterpret_cast<wchar_t*>(text), capacity);
}

}  // namespace platform
