/*
 * Asks the link library for a shell link, passing folder, name, target and arguments in the form
 * that the chosen entry reads. The narrow branch checks its conversions before it calls the
 * library.
 */
#include "platform/shell_link.h"

#include <string>

#include "platform/system_error.h"
#include "platform/text.h"
#include "platform/wide_functions.h"

namespace platform {

namespace {

namespace wide {

std::int32_t CreateShellLink(std::u16string_view folder, std::u16string_view name, std::u16string_view target,
                             std::u16string_view arguments, std::uint32_t* error) {
    // A view need not end in a NUL, so each text is copied; the temporaries live until the call
    // returns.
    return fCreateShellLinkW(std::u16string(folder).c_str(), std::u16string(name).c_str(),
                             std::u16string(target).c_str(), std::u16string(arguments).c_str(), error);
}

}  // namespace wide

namespace narrow {

std::int32_t CreateShellLink(std::u16string_view folder, std::u16string_view name, std::u16string_view target,
                             std::u16string_view arguments, std::uint32_t* error) {
    const AnsiText texts[] = {ToAnsi(folder), ToAnsi(name), ToAnsi(target), ToAnsi(arguments)};
    // A lossy text has empty bytes, so one failure among the four must stop the call, or the link
    // would be written with a blank field.
    for (const AnsiText& text : texts) {
        if (!text.lossless) {
            *error = kErrorNoUnicodeTranslation;
            // Zero is also the library's answer for a link not written, so callers test one
            // result.
            return 0;
        }
    }
    return fCreateShellLink(texts[0].bytes.c_str(), texts[1].bytes.c_str(), texts[2].bytes.c_str(),
                            texts[3].bytes.c_str(), error);
}

}  // namespace narrow

}  // namespace

// Where UsesWideFunctions() is false, && skips HasWideLinkEntry(), so a lossy text is refused
// without loading the library.
std::int32_t CreateShellLink(std::u16string_view folder, std::u16string_view name, std::u16string_view target,
                             std::u16string_view arguments, std::uint32_t* error) {
    // A library of an older setup may have only the narrow entry, which then serves on NT too.
    return UsesWideFunctions() && HasWideLinkEntry() ? wide::CreateShellLink(folder, name, target, arguments, error)
                                                     : narrow::CreateShellLink(folder, name, target, arguments, error);
}

}  // namespace platform
