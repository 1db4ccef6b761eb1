#include <windows.h>

#include "platform/shell_link.h"
#include "platform/win32/late_binding.h"

namespace platform {

namespace {

using CreateShellLinkFunction = LONG(WINAPI*)(LPCSTR folder, LPCSTR name, LPCSTR target, LPCSTR arguments);

}  // namespace

// The link library lies beside the program; it is never looked for in the current directory,
// which is usually the very folder being added and may hold anything. The library leaves the
// reason for a failure as the thread's last error.
std::int32_t fCreateShellLink(const std::string& folder, const std::string& name, const std::string& target,
                              const std::string& arguments, std::uint32_t* error) {
    static const auto create =
        win32::Bind<CreateShellLinkFunction>("Vb5stkit.dll", win32::LibraryHome::kProgramOrSystem, "fCreateShellLink");
    ::SetLastError(ERROR_SUCCESS);
    const LONG written = create(folder.c_str(), name.c_str(), target.c_str(), arguments.c_str());
    *error = written != 0 ? ERROR_SUCCESS : ::GetLastError();
    return written;
}

}  // namespace platform
