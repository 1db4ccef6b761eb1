#include "platform/win32/system_message.h"

namespace platform::win32 {

namespace {

constexpr DWORD kFlags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;

}  // namespace

// Plain Win32, with nothing of the C or C++ library: the handler, built with neither, uses it too.
// A message that ends in a line break would show as an empty line at the end of a box.
LocalMemory<wchar_t*> SystemMessageW(DWORD error) {
    LocalMemory<wchar_t*> message;
    if (::FormatMessageW(kFlags, nullptr, error, 0, reinterpret_cast<wchar_t*>(message.put()), 0, nullptr) == 0) message.reset();
    if (!message.valid()) return message;
    wchar_t* text = message.get();
    SIZE_T end = 0;
    while (text[end] != L'\0') ++end;
    for (; end > 0 && (text[end - 1] == L'\r' || text[end - 1] == L'\n'); --end) text[end - 1] = L'\0';
    if (text[0] == L'\0') message.reset();
    return message;
}

void ErrorCodeText(DWORD error, wchar_t (&text)[kErrorCodeTextCapacity]) {
    const wchar_t lead[] = L"エラー コード ";
    int at = 0;
    for (const wchar_t* unit = lead; *unit; ++unit) text[at++] = *unit;
    wchar_t digits[12];
    int count = 0;
    do {
        digits[count++] = static_cast<wchar_t>(L'0' + error % 10);
        error /= 10;
    } while (error != 0);
    while (count > 0) text[at++] = digits[--count];
    text[at] = L'\0';
}

}  // namespace platform::win32
