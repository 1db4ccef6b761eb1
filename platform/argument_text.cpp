#include "platform/argument_text.h"

namespace platform {

namespace {

// Windows' start-up code counts every control character as white space here, not only blanks.
bool IsBlank(char16_t c) { return c <= u' '; }

}  // namespace

// A quoted program name runs to its closing quote; an unquoted one to the first separator.
// Only the separators after it are passed over: the argument text itself is left as it is.
std::u16string_view SkipProgramName(std::u16string_view commandLine) {
    std::size_t at = 0;
    if (!commandLine.empty() && commandLine[0] == u'"') {
        const std::size_t closing = commandLine.find(u'"', 1);
        at = closing == std::u16string_view::npos ? commandLine.size() : closing + 1;
    } else {
        while (at < commandLine.size() && !IsBlank(commandLine[at])) ++at;
    }
    while (at < commandLine.size() && IsBlank(commandLine[at])) ++at;
    return commandLine.substr(at);
}

std::u16string_view WithoutSurroundingQuotes(std::u16string_view argument) {
    if (argument.size() >= 2 && argument.front() == u'"' && argument.back() == u'"') return argument.substr(1, argument.size() - 2);
    return argument;
}

}  // namespace platform
