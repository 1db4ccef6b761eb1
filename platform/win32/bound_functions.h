// Every outside function that is bound late, and every wide import that Windows 95 lacks, in one
// table. The code binds through the accessors made from it (bound::RegCreateKeyW() and so on,
// each bound once, at its first call); scripts/check-binaries.sh reads the same rows (each line
// that holds "MIREL_ROW(") to check that no late-bound function is imported and that every wide
// import has its narrow form imported too.
//
// A row: how, library, home, name, and the narrow form that Windows 95, 98 and Me call instead
// (or None). How is one of
//   Required  the run cannot go on without it: when it or its library cannot be had, the run ends
//             with a box that names it (the program only);
//   IfPresent null when this version of the library lacks it (the library itself is Required);
//   InLoaded  looked up in a library the caller has loaded already; null when it lacks it (for
//             the link library, which never ends its caller's process);
//   Imported  linked at load time: listed only for its narrow form.
#pragma once

#include <windows.h>
#include <shlobj.h>

#include "platform/win32/function_pointer.h"
#include "platform/win32/late_binding.h"

// The link library lies beside the program (ProgramOrSystem); no library is ever looked for in
// the current directory, which is usually the very folder being added and may hold anything.
#define MIREL_BOUND_FUNCTIONS(MIREL_ROW)                                                           \
    MIREL_ROW(Required, "advapi32.dll", System, RegCreateKeyW, RegCreateKeyA)                      \
    MIREL_ROW(Required, "advapi32.dll", System, RegCreateKeyA, None)                               \
    MIREL_ROW(Required, "advapi32.dll", System, RegSetValueExW, RegSetValueExA)                    \
    MIREL_ROW(Required, "advapi32.dll", System, RegSetValueExA, None)                              \
    MIREL_ROW(Required, "advapi32.dll", System, RegOpenKeyExW, RegOpenKeyExA)                      \
    MIREL_ROW(Required, "advapi32.dll", System, RegOpenKeyExA, None)                               \
    MIREL_ROW(Required, "advapi32.dll", System, RegQueryValueExW, RegQueryValueExA)                \
    MIREL_ROW(Required, "advapi32.dll", System, RegQueryValueExA, None)                            \
    MIREL_ROW(Required, "advapi32.dll", System, RegCloseKey, None)                                 \
    MIREL_ROW(Required, "kernel32.dll", System, GetWindowsDirectoryW, GetWindowsDirectoryA)        \
    MIREL_ROW(Required, "kernel32.dll", System, GetWindowsDirectoryA, None)                        \
    MIREL_ROW(Required, "user32.dll", System, MessageBoxW, None)                                   \
    MIREL_ROW(IfPresent, "Vb5stkit.dll", ProgramOrSystem, fCreateShellLinkW, fCreateShellLink)     \
    MIREL_ROW(Required, "Vb5stkit.dll", ProgramOrSystem, fCreateShellLink, None)                   \
    MIREL_ROW(InLoaded, "kernel32.dll", System, GetLongPathNameW, GetLongPathNameA)                \
    MIREL_ROW(InLoaded, "kernel32.dll", System, GetLongPathNameA, None)                            \
    MIREL_ROW(InLoaded, "kernel32.dll", System, CompareStringOrdinal, None)                        \
    MIREL_ROW(InLoaded, "shell32.dll", System, SHGetPathFromIDListW, SHGetPathFromIDListA)         \
    MIREL_ROW(InLoaded, "kernel32.dll", System, SetDllDirectoryW, None)                            \
    MIREL_ROW(Imported, "kernel32.dll", System, FindFirstFileW, FindFirstFileA)                    \
    MIREL_ROW(Imported, "kernel32.dll", System, FindNextFileW, FindNextFileA)                      \
    MIREL_ROW(Imported, "kernel32.dll", System, FormatMessageW, FormatMessageA)                    \
    MIREL_ROW(Imported, "kernel32.dll", System, CreateFileW, CreateFileA)                          \
    MIREL_ROW(Imported, "kernel32.dll", System, CreateDirectoryW, CreateDirectoryA)                \
    MIREL_ROW(Imported, "kernel32.dll", System, DeleteFileW, DeleteFileA)                          \
    MIREL_ROW(Imported, "kernel32.dll", System, GetFileAttributesW, GetFileAttributesA)            \
    MIREL_ROW(Imported, "kernel32.dll", System, GetFullPathNameW, GetFullPathNameA)                \
    MIREL_ROW(Imported, "kernel32.dll", System, MoveFileW, MoveFileA)                              \
    MIREL_ROW(Imported, "kernel32.dll", System, MoveFileExW, MoveFileA)                            \
    MIREL_ROW(Imported, "kernel32.dll", System, GetModuleFileNameW, GetModuleFileNameA)            \
    MIREL_ROW(Imported, "kernel32.dll", System, GetSystemDirectoryW, GetSystemDirectoryA)          \
    MIREL_ROW(Imported, "kernel32.dll", System, LoadLibraryExW, LoadLibraryExA)                    \
    MIREL_ROW(Imported, "kernel32.dll", System, LCMapStringW, LCMapStringA)

namespace platform::win32 {

// Each function's type, from the system's own declaration where this system's headers have one.
namespace signature {
using ::GetLongPathNameA;
using ::GetLongPathNameW;
using ::GetWindowsDirectoryA;
using ::GetWindowsDirectoryW;
using ::MessageBoxW;
using ::RegCloseKey;
using ::RegCreateKeyA;
using ::RegCreateKeyW;
using ::RegOpenKeyExA;
using ::RegOpenKeyExW;
using ::RegQueryValueExA;
using ::RegQueryValueExW;
using ::RegSetValueExA;
using ::RegSetValueExW;
using ::SHGetPathFromIDListW;
// Later systems' own (Vista; XP SP1), whatever the headers were told to declare.
int WINAPI CompareStringOrdinal(LPCWSTR a, int aLength, LPCWSTR b, int bLength, BOOL ignoreCase);
BOOL WINAPI SetDllDirectoryW(LPCWSTR directory);
// The link library's entries, as it exports them.
LONG WINAPI fCreateShellLinkW(LPCWSTR folder, LPCWSTR name, LPCWSTR target, LPCWSTR arguments);
LONG WINAPI fCreateShellLink(LPCSTR folder, LPCSTR name, LPCSTR target, LPCSTR arguments);
}  // namespace signature

namespace bound {

#define MIREL_BIND_Required(library, home, name) Bind<decltype(&signature::name)>(library, LibraryHome::k##home, #name)
#define MIREL_BIND_IfPresent(library, home, name) \
    BindIfPresent<decltype(&signature::name)>(library, LibraryHome::k##home, #name)
#define MIREL_BIND_InLoaded(library, home, name) LookUp<decltype(&signature::name)>(::GetModuleHandleA(library), #name)

// The accessor of a late-bound row, bound at its first call by its row's way.
#define MIREL_ACCESSOR_BOUND(how, library, home, name)                       \
    inline decltype(&signature::name) name() {                               \
        static const auto function = MIREL_BIND_##how(library, home, name);  \
        return function;                                                     \
    }
#define MIREL_ACCESSOR_Required(library, home, name) MIREL_ACCESSOR_BOUND(Required, library, home, name)
#define MIREL_ACCESSOR_IfPresent(library, home, name) MIREL_ACCESSOR_BOUND(IfPresent, library, home, name)
#define MIREL_ACCESSOR_InLoaded(library, home, name) MIREL_ACCESSOR_BOUND(InLoaded, library, home, name)
#define MIREL_ACCESSOR_Imported(library, home, name)
#define MIREL_ACCESSOR(how, library, home, name, narrow) MIREL_ACCESSOR_##how(library, home, name)

MIREL_BOUND_FUNCTIONS(MIREL_ACCESSOR)

#undef MIREL_ACCESSOR
#undef MIREL_ACCESSOR_Imported
#undef MIREL_ACCESSOR_InLoaded
#undef MIREL_ACCESSOR_IfPresent
#undef MIREL_ACCESSOR_Required
#undef MIREL_ACCESSOR_BOUND
#undef MIREL_BIND_InLoaded
#undef MIREL_BIND_IfPresent
#undef MIREL_BIND_Required

}  // namespace bound

}  // namespace platform::win32
