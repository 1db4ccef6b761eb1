/*
 * Looks up Windows' message for an error code and copies it into a string that outlives the
 * system's buffer.
 */
#include "menu/win32/system_text.h"

#include "platform/win32/system_message.h"

namespace menu::win32 {

std::u16string SystemText(unsigned long code) {
    const platform::win32::LocalMemory<wchar_t*> text = platform::win32::SystemMessageW(code);
    return text.valid() ? std::u16string(reinterpret_cast<const char16_t*>(text.get())) : std::u16string();
}

}  // namespace menu::win32
