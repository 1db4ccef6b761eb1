// A stand-in for a library that someone planted where the program must not look: it marks
// C:\ the moment it is loaded, and claims to have written every link.
#include <windows.h>

namespace {

void LeaveMark() {
    HANDLE file = ::CreateFileA("C:\\planted-library-was-loaded", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) ::CloseHandle(file);
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) LeaveMark();
    return TRUE;
}

extern "C" __declspec(dllexport) LONG WINAPI fCreateShellLink(LPCSTR, LPCSTR, LPCSTR, LPCSTR) {
    LeaveMark();
    return 1;
}
