#include <windows.h>

#include "app/main.h"

// No window and no message loop: one pass through Main, whose outcome is the exit code.
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return Main(); }
