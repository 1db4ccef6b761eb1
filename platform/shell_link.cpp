#include "platform/shell_link.h"

#include <string>

#include "platform/system_error.h"
#include "platform/text.h"
#include "platform/wide_functions.h"

namespace platform {

std::int32_t CreateShellLink(std::u16string_view folder, std::u16string_view name, std::u16string_view target,
                             std::u16string_view arguments, std::uint32_t* error) {
    if (UsesWideFunctions() && HasWideLinkEntry()) {
        return fCreateShellLinkW(std::u16string(folder).c_str(), std::u16string(name).c_str(),
                                 std::u16string(target).c_str(), std::u16string(arguments).c_str(), error);
    }
    const AnsiText narrow[] = {ToAnsi(folder), ToAnsi(name), ToAnsi(target), ToAnsi(arguments)};
    for (const AnsiText& text : narrow) {
        if (!text.lossless) {
            *error = kErrorNoUnicodeTranslation;
            return 0;
        }
    }
    return fCreateShellLink(narrow[0].bytes.c_str(), narrow[1].bytes.c_str(), narrow[2].bytes.c_str(),
                            narrow[3].bytes.c_str(), error);
}

}  // namespace platform
