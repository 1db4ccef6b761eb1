// The floor for the install run: the same two registry writes through the same three functions,
// with the same command line, and nothing else. With FLOOR_WITH_QUESTION it then shows the same
// question; with FLOOR_WITH_LINK it also writes, on Yes, the same link to the folder named on its
// command line into Favorites, through the same shell link interfaces. Built with code page 932
// as its execution character set, so the texts are the program's own bytes.
#include <windows.h>
#ifdef FLOOR_WITH_LINK
#include <objbase.h>
#include <shlobj.h>
#endif

#include <cstring>

#include "res/version.h"

namespace {

void Write(const char* subKey, const char* data) {
    HKEY key = nullptr;
    if (::RegCreateKeyA(HKEY_CLASSES_ROOT, subKey, &key) != ERROR_SUCCESS) return;
    ::RegSetValueExA(key, "", 0, REG_SZ, reinterpret_cast<const BYTE*>(data), static_cast<DWORD>(std::strlen(data) + 1));
    ::RegCloseKey(key);
}

#ifdef FLOOR_WITH_LINK
// The folder is the command line after the program's own name; the link is <Favorites>\<name>.lnk.
void WriteLink(const char* commandLine) {
    const char* target = std::strchr(commandLine, ' ');
    if (!target) return;
    ++target;
    const char* name = std::strrchr(target, '\\');
    name = name ? name + 1 : target;
    char favorites[MAX_PATH] = {};
    if (!::SHGetSpecialFolderPathA(nullptr, favorites, CSIDL_FAVORITES, TRUE)) return;
    char file[MAX_PATH * 2] = {};
    std::strcpy(file, favorites);
    std::strcat(file, "\\");
    std::strcat(file, name);
    std::strcat(file, ".lnk");
    wchar_t wideFile[MAX_PATH * 2] = {};
    ::MultiByteToWideChar(CP_ACP, 0, file, -1, wideFile, MAX_PATH * 2);

    ::CoInitialize(nullptr);
    IShellLinkA* link = nullptr;
    IPersistFile* persist = nullptr;
    if (SUCCEEDED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                     reinterpret_cast<void**>(&link)))) {
        link->SetPath(target);
        link->SetArguments("");
        if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist)))) {
            persist->Save(wideFile, TRUE);
            persist->Release();
        }
        link->Release();
    }
    ::CoUninitialize();
}
#endif

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    Write(MIREL_VERB_KEY, MIREL_VERB_CAPTION);
    char command[256 + 16] = {};
    const UINT count = ::GetWindowsDirectoryA(command, 256);
    std::strcpy(command + count, "\\mirel.exe %1");
    Write(MIREL_VERB_KEY "\\command", command);
#if defined(FLOOR_WITH_QUESTION) || defined(FLOOR_WITH_LINK)
    const int answer = ::MessageBoxA(nullptr, MIREL_QUESTION, MIREL_QUESTION_TITLE, MB_YESNO | MB_ICONQUESTION);
#endif
#ifdef FLOOR_WITH_LINK
    if (answer == IDYES) WriteLink(::GetCommandLineA());
#endif
    return 0;
}
