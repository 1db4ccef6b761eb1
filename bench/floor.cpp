// The floor for the install run: the same two registry writes through the same three functions,
// with the same command line, and nothing else. With FLOOR_WITH_QUESTION it then shows the same
// question. Built with code page 932 as its execution character set, so the texts are the
// program's own bytes.
#include <windows.h>

#include <cstring>

namespace {

void Write(const char* subKey, const char* data) {
    HKEY key = nullptr;
    if (::RegCreateKeyA(HKEY_CLASSES_ROOT, subKey, &key) != ERROR_SUCCESS) return;
    ::RegSetValueExA(key, "", 0, REG_SZ, reinterpret_cast<const BYTE*>(data), static_cast<DWORD>(std::strlen(data) + 1));
    ::RegCloseKey(key);
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    Write("Directory\\shell\\Tovesk", "お気に入りに追加 (&A)");
    char command[256 + 16] = {};
    const UINT count = ::GetWindowsDirectoryA(command, 256);
    std::strcpy(command + count, "\\mirel.exe %1");
    Write("Directory\\shell\\Tovesk\\command", command);
#ifdef FLOOR_WITH_QUESTION
    ::MessageBoxA(nullptr, "「エクスプローラお気に入り」に登録しますか？", "エクスプローラお気に入りの追加", MB_YESNO | MB_ICONQUESTION);
#endif
    return 0;
}
