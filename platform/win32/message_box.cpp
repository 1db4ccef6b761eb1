#include <windows.h>

#include "platform/message_box.h"
#include "platform/text.h"
#include "platform/win32/late_binding.h"
#include "res/version.h"

namespace platform {

namespace {

constexpr char16_t kApplicationTitle[] = u"" MIREL_PRODUCT_NAME;

}  // namespace

// user32 is bound here, at the first box, so that a run which shows none never loads it.
std::int32_t ShowMessageBox(const std::u16string& text, std::uint32_t style, const std::optional<std::u16string>& title) {
    static const auto show = win32::Bind<decltype(&::MessageBoxA)>("user32.dll", win32::LibraryHome::kSystem, "MessageBoxA");
    const AnsiText narrowText = ToAnsi(text);
    const AnsiText narrowTitle = ToAnsi(title ? *title : std::u16string(kApplicationTitle));
    return show(nullptr, narrowText.bytes.c_str(), narrowTitle.bytes.c_str(), MB_APPLMODAL | style);
}

}  // namespace platform
