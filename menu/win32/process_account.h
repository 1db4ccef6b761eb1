// Whose account this process runs as, as far as the first menu's registration needs to know.
#pragma once

namespace menu::win32 {

// Whether this process runs as the system (LocalSystem), which has no packages of its own.
bool RunsAsTheSystem();

// Whether the desktop on this console (its shell's process) belongs to another account than this
// process's: false where there is no desktop, or it cannot be asked.
bool DesktopIsAnotherAccount();

}  // namespace menu::win32
