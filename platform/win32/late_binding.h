// Outside functions bound by library file name and function name at their first call.
#pragma once

#include <windows.h>

#include <string>

#include "platform/win32/function_pointer.h"

namespace platform::win32 {

// Where a library may come from. Neither ever includes the current directory or PATH.
enum class LibraryHome {
    kSystem,           // the system directory only
    kProgramOrSystem,  // the program's own folder, then the system directory
};

// The library, loaded on first use. When it cannot be had, the run ends here: the user is told
// which and why, and the process exits with code 3.
HMODULE LoadOrEndRun(const char* library, LibraryHome home);

// Ends the run for an error beneath the program's own routines: one box that says what failed
// (when what is not empty) and the system's own text for the error, then exit code 3.
[[noreturn]] void EndRun(DWORD error, const std::u16string& what = std::u16string());

// A function the program cannot do without: when it or its library cannot be had, the run ends.
FARPROC BindFunction(const char* library, LibraryHome home, const char* function);

template <typename Function>
Function Bind(const char* library, LibraryHome home, const char* function) {
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(BindFunction(library, home, function)));
}

// A function that not every version of its library has: null when this one lacks it. The
// library itself must be had, as for Bind.
template <typename Function>
Function BindIfPresent(const char* library, LibraryHome home, const char* function) {
    return LookUp<Function>(LoadOrEndRun(library, home), function);
}

}  // namespace platform::win32
