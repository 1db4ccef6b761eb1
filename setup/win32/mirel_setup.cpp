// MirelSetup.dll: the installers' plug-in, through which the setup and its uninstaller (System::Call)
// and the Windows Installer packages (a deferred custom action) apply Windows' rules in our own
// code, not in theirs. 32-bit and built without the C or C++ library, like the setup that loads it
// (Windows 2000 and later).
//
//   TakeBackRemovals(names)          what an uninstall left waiting for the next restart under an
//                                    installed name (pending/pending_removals.h) taken back, so
//                                    that what is installed now survives that restart; names: full
//                                    paths separated by "|"; the number of removals taken back, or
//                                    -1 when the list could not be read or written
//   TakeBackRemovalsAction(install)  the same for a deferred custom action, its names in
//                                    CustomActionData; it never fails the installation
//   RemoveTheAccountsVerb()          setup::RemoveTheAccountsVerb: 0, or a Win32 status
//   RemoveOrSetAside(file, folder)   setup::RemoveOrSetAside: a setup::Removal
//   MakeRoomFor(file, folder)        setup::MakeRoomFor: a setup::Removal
//   RemoveAtRestart(path)            path (a file, an empty folder) marked for the next restart:
//                                    0, or a Win32 status
//   SystemErrorText(code, text, n)   the system's text for a Win32 error code into text (n units),
//                                    as every box of ours says it; its length
#ifndef UNICODE
#define UNICODE
#endif
#include <windows.h>
#include <msiquery.h>

#include "pending/pending_removals.h"
#include "platform/win32/handle.h"
#include "platform/win32/system_message.h"
#include "platform/file_removal.h"
#include "setup/setup_rules.h"

namespace {

const wchar_t kSessionManager[] = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager";
// Windows reads both at the restart.
const wchar_t* const kLists[] = {L"PendingFileRenameOperations", L"PendingFileRenameOperations2"};
constexpr unsigned long kMostNames = 16;

using platform::win32::ProcessHeapBlock;
using platform::win32::RegistryKey;

// A zeroed block of the process heap, of bytes, with its owner (none where the heap refused).
ProcessHeapBlock ZeroedBlock(SIZE_T bytes) { return ProcessHeapBlock(::HeapAlloc(::GetProcessHeap(), HEAP_ZERO_MEMORY, bytes)); }

// One list's removals of ours taken back; false when it could not be read or written.
bool TakeBackFrom(HKEY key, const wchar_t* list, const char16_t* const* ours, unsigned long count, int& taken) {
    DWORD type = 0, bytes = 0;
    LSTATUS status = ::RegQueryValueExW(key, list, nullptr, &type, nullptr, &bytes);
    if (status == ERROR_FILE_NOT_FOUND) return true;
    if (status != ERROR_SUCCESS || type != REG_MULTI_SZ) return status == ERROR_SUCCESS;
    // Room for the value and a NUL more, should it have been written without its last one.
    const ProcessHeapBlock block = ZeroedBlock(bytes + 2 * sizeof(char16_t));
    if (!block.valid()) return false;
    char16_t* const operations = static_cast<char16_t*>(block.get());
    status = ::RegQueryValueExW(key, list, nullptr, &type, reinterpret_cast<BYTE*>(operations), &bytes);
    if (status != ERROR_SUCCESS) return false;
    unsigned long removed = 0;
    const unsigned long length = pending::WithoutRemovalsOf(operations, bytes / sizeof(char16_t), ours, count, removed);
    if (removed == 0) return true;
    taken += static_cast<int>(removed);
    // A list with nothing left in it goes, as Windows leaves none behind; whatever is left of
    // another entry, down to its last unit, is written back as it was.
    if (pending::HoldsNothing(operations, length)) return ::RegDeleteValueW(key, list) == ERROR_SUCCESS;
    return ::RegSetValueExW(key, list, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(operations),
                            length * sizeof(char16_t)) == ERROR_SUCCESS;
}

}  // namespace

extern "C" int WINAPI TakeBackRemovals(const wchar_t* names) {
    if (!names) return -1;
    const int units = ::lstrlenW(names);
    const ProcessHeapBlock copy = ZeroedBlock((units + 1) * sizeof(char16_t));
    if (!copy.valid()) return -1;
    char16_t* text = static_cast<char16_t*>(copy.get());
    for (int at = 0; at < units; ++at) text[at] = static_cast<char16_t>(names[at]);
    const char16_t* ours[kMostNames] = {};
    const unsigned long count = pending::SplitNames(text, static_cast<unsigned long>(units), ours, kMostNames);
    RegistryKey key;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, key.put()) != ERROR_SUCCESS)
        return -1;
    int taken = 0;
    bool whole = true;
    for (const wchar_t* list : kLists) whole = TakeBackFrom(key.get(), list, ours, count, taken) && whole;
    return whole ? taken : -1;
}

extern "C" UINT WINAPI TakeBackRemovalsAction(MSIHANDLE install) {
    wchar_t names[1024] = L"";
    DWORD size = sizeof names / sizeof names[0];
    if (::MsiGetPropertyW(install, L"CustomActionData", names, &size) == ERROR_SUCCESS) TakeBackRemovals(names);
    return ERROR_SUCCESS;
}

extern "C" int WINAPI RemoveTheAccountsVerb() { return setup::RemoveTheAccountsVerb(); }

namespace {

const char16_t* AsText(const wchar_t* text) { return reinterpret_cast<const char16_t*>(text); }

}  // namespace

extern "C" int WINAPI RemoveOrSetAside(const wchar_t* file, const wchar_t* folder) {
    if (!file || !folder) return static_cast<int>(setup::Removal::kLeft);
    return static_cast<int>(setup::RemoveOrSetAside(AsText(file), AsText(folder)));
}

extern "C" int WINAPI MakeRoomFor(const wchar_t* file, const wchar_t* folder) {
    if (!file || !folder) return static_cast<int>(setup::Removal::kLeft);
    return static_cast<int>(setup::MakeRoomFor(AsText(file), AsText(folder)));
}

extern "C" int WINAPI RemoveAtRestart(const wchar_t* path) { return path ? platform::RemoveAtRestart(AsText(path)) : 87; }

extern "C" int WINAPI SystemErrorText(DWORD code, wchar_t* text, int capacity) {
    if (!text || capacity <= 0) return 0;
    return platform::win32::SystemErrorTextInto(code, text, capacity);
}

// The DLL's entry point: nothing to set up or take down.
extern "C" BOOL WINAPI MirelSetupEntry(HINSTANCE, DWORD, LPVOID) { return TRUE; }
