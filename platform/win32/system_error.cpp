#include <windows.h>

#include "platform/system_error.h"
#include "platform/text.h"
#include "platform/win32/handle.h"
#include "platform/win32/system_message.h"
#include "platform/win32/wide_cast.h"

namespace platform {

namespace win32 {

LocalMemory<char*> SystemMessageA(DWORD error) {
    LocalMemory<char*> message;
    const DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
    if (::FormatMessageA(flags, nullptr, error, 0, reinterpret_cast<char*>(message.put()), 0, nullptr) == 0) message.reset();
    return WithoutLineBreak(static_cast<LocalMemory<char*>&&>(message));
}

}  // namespace win32

// Asked in the wide form where the system has it, so that no character of the message is lost;
// Windows 95 has only the narrow one.
std::u16string SystemErrorText(std::uint32_t error) {
    std::u16string message;
    if (const win32::LocalMemory<wchar_t*> wide = win32::SystemMessageW(error); wide.valid()) {
        message = win32::AsUtf16(wide.get());
    } else if (const win32::LocalMemory<char*> narrow = win32::SystemMessageA(error); narrow.valid()) {
        message = FromAnsi(narrow.get());
    }
    if (!message.empty()) return message;

    wchar_t code[win32::kErrorCodeTextCapacity];
    win32::ErrorCodeText(error, code);
    return win32::AsUtf16(code);
}

}  // namespace platform
