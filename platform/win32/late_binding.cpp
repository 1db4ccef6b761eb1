#include "platform/win32/late_binding.h"

#include <cstring>
#include <string>

#include "common/exit_code.h"
#include "platform/message_box.h"
#include "platform/system_error.h"
#include "platform/text.h"
#include "platform/wide_functions.h"
#include "platform/win32/wide_cast.h"
#include "res/version.h"

namespace platform::win32 {

namespace {

// A folder's path and a library's name joined, in the form the loader of this Windows takes:
// UTF-16 on the NT family, the code page elsewhere. Folders are found by the loader's own
// functions; the program's folder by its module's path, cut at the last separator (on wide
// text: in code page 932 the second byte of a double-byte character can be a backslash).
namespace wide {

std::u16string SystemDirectory() {
    wchar_t buffer[MAX_PATH + 1] = {};
    const UINT length = ::GetSystemDirectoryW(buffer, MAX_PATH + 1);
    return length > 0 && length <= MAX_PATH ? std::u16string(AsUtf16(buffer), length) : std::u16string();
}

std::u16string RunningModulePath() {
    wchar_t buffer[32768];
    const DWORD length = ::GetModuleFileNameW(nullptr, buffer, 32768);
    return length > 0 && length < 32768 ? std::u16string(AsUtf16(buffer), length) : std::u16string();
}

HMODULE LoadLibraryAt(const std::u16string& path) {
    return ::LoadLibraryExW(AsWide(path.c_str()), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

}  // namespace wide

namespace narrow {

std::u16string SystemDirectory() {
    char buffer[MAX_PATH + 1] = {};
    const UINT length = ::GetSystemDirectoryA(buffer, sizeof buffer);
    return length > 0 && length < sizeof buffer ? FromAnsi(std::string_view(buffer, length)) : std::u16string();
}

std::u16string RunningModulePath() {
    char buffer[MAX_PATH + 1] = {};
    const DWORD length = ::GetModuleFileNameA(nullptr, buffer, sizeof buffer);
    return length > 0 && length < sizeof buffer ? FromAnsi(std::string_view(buffer, length)) : std::u16string();
}

// A folder the code page cannot name is one to look in by no name at all: its bytes would
// name some other folder.
HMODULE LoadLibraryAt(const std::u16string& path) {
    const AnsiText bytes = ToAnsi(path);
    if (!bytes.lossless) {
        ::SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    return ::LoadLibraryExA(bytes.bytes.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

}  // namespace narrow

struct LoaderCalls {
    std::u16string (*systemDirectory)();
    std::u16string (*runningModulePath)();
    // The full path keeps the loader from searching; the altered search path lets the
    // library's own imports come from its folder rather than ours.
    HMODULE (*loadLibraryAt)(const std::u16string& path);
};

constexpr LoaderCalls kWideCalls = {wide::SystemDirectory, wide::RunningModulePath, wide::LoadLibraryAt};
constexpr LoaderCalls kNarrowCalls = {narrow::SystemDirectory, narrow::RunningModulePath, narrow::LoadLibraryAt};

// The one place the loader's calls are taken wide or narrow.
const LoaderCalls& Calls() { return UsesWideFunctions() ? kWideCalls : kNarrowCalls; }

std::u16string ProgramDirectory() {
    const std::u16string path = Calls().runningModulePath();
    const std::size_t separator = path.find_last_of(u"\\/");
    return separator == std::u16string::npos ? std::u16string() : path.substr(0, separator);
}

bool IsNotFound(DWORD error) {
    return error == ERROR_MOD_NOT_FOUND || error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

HMODULE LoadFrom(const std::u16string& directory, const char* library) {
    if (directory.empty()) {
        ::SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    return Calls().loadLibraryAt(directory + u"\\" + FromAnsi(library));
}

HMODULE LoadLibraryFromHome(const char* library, LibraryHome home) {
    if (home == LibraryHome::kProgramOrSystem) {
        if (HMODULE module = LoadFrom(ProgramDirectory(), library)) return module;
        if (!IsNotFound(::GetLastError())) return nullptr;
    }
    return LoadFrom(Calls().systemDirectory(), library);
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

constexpr char16_t kReinstall[] = u"" MIREL_REINSTALL_ADVICE;

// Who could not be had, in words like the loader's own; the system's text for why follows.
std::u16string Missing(const char* library, const char* function) {
    const std::u16string name = FromAnsi(library);
    if (!function) return name + u" を読み込めませんでした。";
    return name + u" に " + FromAnsi(function) + u" が見つかりませんでした。";
}

}  // namespace

void EndRun(DWORD error, const std::u16string& what) {
    // The box itself is bound late too; if that is what failed, end without it.
    static bool ending = false;
    if (!ending) {
        ending = true;
        const std::u16string why = SystemErrorText(error);
        // A file of ours missing or not ours: putting it back is what helps.
        ShowMessageBox(what.empty() ? why : what + u"\r\n\r\n" + why + u"\r\n\r\n" + kReinstall, kMbOk | kMbIconError,
                       std::nullopt);
    }
    ::ExitProcess(kExitBindingFailed);
}

HMODULE LoadOrEndRun(const char* library, LibraryHome home) {
    HMODULE module = Library(library, home);
    if (!module) {
        const DWORD error = ::GetLastError();
        EndRun(error, Missing(library, nullptr));
    }
    return module;
}

FARPROC BindFunction(const char* library, LibraryHome home, const char* function) {
    FARPROC address = ::GetProcAddress(LoadOrEndRun(library, home), function);
    if (!address) {
        const DWORD error = ::GetLastError();
        EndRun(error, Missing(library, function));
    }
    return address;
}

}  // namespace platform::win32
