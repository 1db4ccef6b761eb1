// The registrar's status step on Windows: what menu::Status asks, read from the machine and the
// account that runs it, without elevation and without changing anything.
#pragma once

#include "menu/first_menu_registration.h"

namespace menu::win32 {

// The step's finding as its exit code (menu::MenuStatus), its lines to report.
int RunStatus(Report& report);

}  // namespace menu::win32
