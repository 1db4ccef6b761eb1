#include <windows.h>

#include "platform/shell_link.h"
#include "platform/win32/bound_functions.h"
#include "platform/win32/wide_cast.h"

namespace platform {

namespace {

using win32::AsWide;

// Calls one of the library's entries; it leaves the reason for a failure as the thread's last
// error, which is taken at once.
template <typename Create, typename Text>
std::int32_t CreateAndTakeLastError(Create create, const Text* folder, const Text* name, const Text* target, const Text* arguments,
                  std::uint32_t* error) {
    ::SetLastError(ERROR_SUCCESS);
    const LONG written = create(folder, name, target, arguments);
    *error = written != 0 ? ERROR_SUCCESS : ::GetLastError();
    return written;
}

}  // namespace

// The wide entry is optional: a library that has only the narrow one still serves.
bool HasWideLinkEntry() { return win32::bound::fCreateShellLinkW() != nullptr; }

// Called only where HasWideLinkEntry() said it is there.
std::int32_t fCreateShellLinkW(const char16_t* folder, const char16_t* name, const char16_t* target,
                               const char16_t* arguments, std::uint32_t* error) {
    return CreateAndTakeLastError(win32::bound::fCreateShellLinkW(), AsWide(folder), AsWide(name), AsWide(target), AsWide(arguments), error);
}

std::int32_t fCreateShellLink(const char* folder, const char* name, const char* target, const char* arguments,
                              std::uint32_t* error) {
    return CreateAndTakeLastError(win32::bound::fCreateShellLink(), folder, name, target, arguments, error);
}

}  // namespace platform
