#include <windows.h>

#include "platform/system_error.h"
#include "platform/text.h"
#include "platform/win32/handle.h"
#include "platform/win32/system_message.h"
#include "platform/win32/wide_cast.h"

namespace platform {

// Asked in the wide form where the system has it, so that no character of the message is lost;
// Windows 95 has only the narrow one.
std::u16string SystemErrorText(std::uint32_t error) {
    std::u16string message;
    if (const win32::LocalMemory<wchar_t*> wide = win32::SystemMessageW(error); wide.valid()) {
        message = win32::AsUtf16(wide.get());
    } else {
        const DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
        win32::LocalMemory<char*> narrow;
        if (::FormatMessageA(flags, nullptr, error, 0, reinterpret_cast<char*>(narrow.put()), 0, nullptr) > 0 && narrow.valid())
            message = FromAnsi(narrow.get());
        // SystemMessageW gives its text without the line break that ends it; this one as well.
        while (!message.empty() && (message.back() == u'\r' || message.back() == u'\n')) message.pop_back();
    }
    if (!message.empty()) return message;

    wchar_t code[win32::kErrorCodeTextCapacity];
    win32::ErrorCodeText(error, code);
    return win32::AsUtf16(code);
}

}  // namespace platform
