#include <windows.h>

#include "platform/shell_link.h"
#include "platform/win32/late_binding.h"

namespace platform {

namespace {

using CreateShellLinkWFunction = LONG(WINAPI*)(LPCWSTR folder, LPCWSTR name, LPCWSTR target, LPCWSTR arguments);
using CreateShellLinkFunction = LONG(WINAPI*)(LPCSTR folder, LPCSTR name, LPCSTR target, LPCSTR arguments);

// The link library lies beside the program; it is never looked for in the current directory,
// which is usually the very folder being added and may hold anything.
constexpr char kLibrary[] = "Vb5stkit.dll";
constexpr auto kHome = win32::LibraryHome::kProgramOrSystem;

const wchar_t* Wide(const char16_t* text) { return reinterpret_cast<const wchar_t*>(text); }

// The library leaves the reason for a failure as the thread's last error.
template <typename Create, typename Text>
std::int32_t Call(Create create, const Text* folder, const Text* name, const Text* target, const Text* arguments,
                  std::uint32_t* error) {
    ::SetLastError(ERROR_SUCCESS);
    const LONG written = create(folder, name, target, arguments);
    *error = written != 0 ? ERROR_SUCCESS : ::GetLastError();
    return written;
}

CreateShellLinkWFunction WideEntry() {
    static const auto create = win32::BindIfPresent<CreateShellLinkWFunction>(kLibrary, kHome, "fCreateShellLinkW");
    return create;
}

}  // namespace

bool HasWideLinkEntry() { return WideEntry() != nullptr; }

std::int32_t fCreateShellLinkW(const char16_t* folder, const char16_t* name, const char16_t* target,
                               const char16_t* arguments, std::uint32_t* error) {
    static const auto create = win32::Bind<CreateShellLinkWFunction>(kLibrary, kHome, "fCreateShellLinkW");
    return Call(create, Wide(folder), Wide(name), Wide(target), Wide(arguments), error);
}

std::int32_t fCreateShellLink(const char* folder, const char* name, const char* target, const char* arguments,
                              std::uint32_t* error) {
    static const auto create = win32::Bind<CreateShellLinkFunction>(kLibrary, kHome, "fCreateShellLink");
    return Call(create, folder, name, target, arguments, error);
}

}  // namespace platform
