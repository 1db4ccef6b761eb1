#include <windows.h>

#include "platform/message_box.h"
#include "platform/win32/bound_functions.h"
#include "platform/win32/wide_cast.h"
#include "res/version.h"

namespace platform {

static_assert(kMbOk == MB_OK && kMbYesNo == MB_YESNO && kMbIconError == MB_ICONERROR &&
              kMbIconQuestion == MB_ICONQUESTION && kIdYes == IDYES);

namespace {

constexpr char16_t kApplicationTitle[] = u"" MIREL_PRODUCT_NAME;

const wchar_t* Wide(const std::u16string& text) { return win32::AsWide(text.c_str()); }

}  // namespace

// The wide box, which Windows 95 has too, shows every text as it is: no code page stands
// between the program and the user. user32 is bound here, at the first box, so that a run
// which shows none never loads it.
std::int32_t ShowMessageBox(const std::u16string& text, std::uint32_t style, const std::optional<std::u16string>& title) {
    const std::u16string shownTitle = title ? *title : std::u16string(kApplicationTitle);
    return win32::bound::MessageBoxW()(nullptr, Wide(text), Wide(shownTitle), MB_APPLMODAL | style);
}

}  // namespace platform
