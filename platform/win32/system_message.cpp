#include "platform/win32/system_message.h"

namespace platform::win32 {

namespace {

constexpr DWORD kFlags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;

}  // namespace

// Plain Win32, with nothing of the C or C++ library: the handler and the installers' plug-in,
// built with neither, use it too.
LocalMemory<wchar_t*> SystemMessageW(DWORD error) {
    LocalMemory<wchar_t*> message;
    if (::FormatMessageW(kFlags, nullptr, error, 0, reinterpret_cast<wchar_t*>(message.put()), 0, nullptr) == 0) message.reset();
    return WithoutLineBreak(static_cast<LocalMemory<wchar_t*>&&>(message));
}

void ErrorCodeText(DWORD error, wchar_t (&text)[kErrorCodeTextCapacity]) {
    const wchar_t lead[] = L"エラー コード ";
    int at = 0;
    for (const wchar_t* unit = lead; *unit; ++unit) text[at++] = *unit;
    // One base for every code a text of ours shows, a Win32 code and an HRESULT alike: eight
    // hexadecimal digits, as the first menu's registration writes the deployment service's.
    text[at++] = L'0';
    text[at++] = L'x';
    for (int shift = 28; shift >= 0; shift -= 4) text[at++] = L"0123456789ABCDEF"[(error >> shift) & 0xF];
    text[at] = L'\0';
}

int SystemErrorTextInto(DWORD error, wchar_t* text, int capacity) {
    wchar_t code[kErrorCodeTextCapacity];
    const LocalMemory<wchar_t*> message = SystemMessageW(error);
    const wchar_t* from = message.valid() ? message.get() : (ErrorCodeText(error, code), code);
    int length = 0;
    for (; from[length] != L'\0' && length < capacity - 1; ++length) text[length] = from[length];
    text[length] = L'\0';
    return length;
}

}  // namespace platform::win32
