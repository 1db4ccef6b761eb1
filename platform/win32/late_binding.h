// Outside functions bound by library file name and function name at their first call.
#pragma once

#include <windows.h>

#include <string>

namespace platform::win32 {

// Where a library may come from. Neither ever includes the current directory or PATH.
enum class LibraryHome {
    kSystem,           // the system directory only
    kProgramOrSystem,  // the program's own folder, then the system directory
};

// The named function, loading its library on first use. When either cannot be had, the run
// ends here: the user is told which and why, and the process exits with code 3.
FARPROC BindFunction(const char* library, LibraryHome home, const char* function);

// Ends the run for an error beneath the program's own routines: one box that says what failed
// (when what is not empty) and the system's own text for the error, then exit code 3.
[[noreturn]] void EndRun(DWORD error, const std::u16string& what = std::u16string());

// BindFunction, typed. Goes through a plain function pointer so the cast stays well-formed.
template <typename Function>
Function Bind(const char* library, LibraryHome home, const char* function) {
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(BindFunction(library, home, function)));
}

}  // namespace platform::win32
