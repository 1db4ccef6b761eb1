#include <windows.h>

#include "app/main.h"
#include "platform/win32/bound_functions.h"

namespace {

// The current directory is usually the folder being added, where anyone may have put a
// library. SetDllDirectoryW("") takes it out of the search of every library that a system
// component loads for the program; it came with XP SP1, so it is looked up.
void KeepCurrentDirectoryOutOfLibrarySearch() {
    if (const auto setDllDirectory = platform::win32::bound::SetDllDirectoryW()) setDllDirectory(L"");
}

}  // namespace

// No window and no message loop: one pass through Main, whose outcome is the exit code.
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    KeepCurrentDirectoryOutOfLibrarySearch();
    return Main();
}
