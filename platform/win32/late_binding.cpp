#include "platform/win32/late_binding.h"

#include <cstring>
#include <string>

#include "app/main.h"
#include "platform/message_box.h"
#include "platform/text.h"

namespace platform::win32 {

namespace {

std::string SystemDirectory() {
    char buffer[MAX_PATH + 1] = {};
    const UINT length = ::GetSystemDirectoryA(buffer, sizeof buffer);
    return length > 0 && length < sizeof buffer ? std::string(buffer, length) : std::string();
}

// The folder that holds the running program, found on wide text: in code page 932 the second
// byte of a double-byte character can be a backslash.
std::string ProgramDirectory() {
    char buffer[MAX_PATH + 1] = {};
    const DWORD length = ::GetModuleFileNameA(nullptr, buffer, sizeof buffer);
    if (length == 0 || length >= sizeof buffer) return std::string();
    const std::u16string path = FromAnsi(std::string_view(buffer, length));
    const std::size_t separator = path.find_last_of(u"\\/");
    return separator == std::u16string::npos ? std::string() : ToAnsi(path.substr(0, separator)).bytes;
}

bool IsNotFound(DWORD error) {
    return error == ERROR_MOD_NOT_FOUND || error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

HMODULE LoadFrom(const std::string& directory, const char* library) {
    if (directory.empty()) {
        ::SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    const std::string path = directory + "\\" + library;
    // The full path keeps the loader from searching; the altered search path lets the
    // library's own imports come from its folder rather than ours.
    return ::LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

HMODULE LoadLibraryFromHome(const char* library, LibraryHome home) {
    if (home == LibraryHome::kProgramOrSystem) {
        if (HMODULE module = LoadFrom(ProgramDirectory(), library)) return module;
        if (!IsNotFound(::GetLastError())) return nullptr;
    }
    return LoadFrom(SystemDirectory(), library);
}

// Libraries stay loaded until the process ends: the run is short and binds each one once.
struct LoadedLibrary {
    const char* name;
    HMODULE module;
};
LoadedLibrary g_loaded[8];

HMODULE Library(const char* library, LibraryHome home) {
    for (const LoadedLibrary& loaded : g_loaded)
        if (loaded.name && std::strcmp(loaded.name, library) == 0) return loaded.module;
    HMODULE module = LoadLibraryFromHome(library, home);
    if (!module) return nullptr;
    for (LoadedLibrary& slot : g_loaded) {
        if (!slot.name) {
            slot = {library, module};
            break;
        }
    }
    return module;
}

std::string Decimal(DWORD value) {
    std::string digits;
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + value % 10));
        value /= 10;
    } while (value);
    return digits;
}

std::u16string SystemMessage(DWORD error) {
    char* text = nullptr;
    const DWORD length = ::FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
        reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = length > 0 && text ? std::string(text, length) : std::string();
    if (text) ::LocalFree(text);
    while (!message.empty() && (message.back() == '\r' || message.back() == '\n')) message.pop_back();
    if (message.empty()) return FromAnsi("Error " + Decimal(error));
    return FromAnsi(message);
}

}  // namespace

void EndRun(DWORD error) {
    // The box itself is bound late too; if that is what failed, end without it.
    static bool ending = false;
    if (!ending) {
        ending = true;
        ShowMessageBox(SystemMessage(error), kMbOk | kMbIconError, std::nullopt);
    }
    ::ExitProcess(kExitBindingFailed);
}

FARPROC BindFunction(const char* library, LibraryHome home, const char* function) {
    HMODULE module = Library(library, home);
    if (!module) EndRun(::GetLastError());
    FARPROC address = ::GetProcAddress(module, function);
    if (!address) EndRun(::GetLastError());
    return address;
}

}  // namespace platform::win32
