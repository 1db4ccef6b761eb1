#include <windows.h>

#include "platform/argument_text.h"
#include "platform/win32/wide_cast.h"

namespace platform {

// The wide command line keeps characters that the ANSI code page cannot hold, so the logic
// can tell such a path from one it can pass on.
std::u16string GetArgumentText() {
    const auto* commandLine = win32::AsUtf16(::GetCommandLineW());
    return std::u16string(WithoutSurroundingQuotes(SkipProgramName(commandLine ? commandLine : u"")));
}

}  // namespace platform
