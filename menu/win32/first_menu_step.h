// One step of the first menu's registration, by name, as MirelRegister.exe and MirelAction.dll
// are asked for it: one of the three names in res/version.h (MIREL_STEP_…).
#pragma once

#include <string>

#include "menu/first_menu_registration.h"

namespace menu::win32 {

// The step's outcome as its exit code (menu::Registration or menu::Removal); kUnknownStep for a
// name that is none of the three.
constexpr int kUnknownStep = MIREL_REGISTRAR_UNKNOWN_STEP;
int RunStep(const std::u16string& step, const MenuPackage& package, Report& report);

}  // namespace menu::win32
