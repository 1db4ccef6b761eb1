// A function looked up by name in a loaded module, typed. Shared by everything that binds
// functions late: the program, its link library and the test tool.
#pragma once

#include <windows.h>

namespace platform::win32 {

// The named function of module as Function, or null when the module has none. The address
// goes through a plain function pointer, so the cast stays well-formed.
template <typename Function>
Function LookUp(HMODULE module, const char* name) {
    if (!module) return nullptr;
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(::GetProcAddress(module, name)));
}

}  // namespace platform::win32
