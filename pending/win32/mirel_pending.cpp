// MirelPending.dll: the installers' way of taking back what an uninstall left waiting for the next
// restart under an installed name (pending/pending_removals.h), so that what they install now
// survives that restart. 32-bit and built without the C or C++ library, like the setup that loads
// it (Windows 2000 and later) and the Windows Installer packages that run it as a custom action.
//
//   TakeBackRemovals(names)          names: full paths separated by "|"; the number of removals
//                                    taken back, or -1 when the list could not be read or written
//   TakeBackRemovalsAction(install)  the same for a deferred custom action, its names in
//                                    CustomActionData; it never fails the installation
#ifndef UNICODE
#define UNICODE
#endif
#include <windows.h>
#include <msiquery.h>

#include "pending/pending_removals.h"
#include "platform/win32/handle.h"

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
    // The names, each on its own: a copy of the text cut at each "|", a folder's last "\" taken off.
    const int units = ::lstrlenW(names);
    const ProcessHeapBlock copy = ZeroedBlock((units + 1) * sizeof(char16_t));
    if (!copy.valid()) return -1;
    char16_t* text = static_cast<char16_t*>(copy.get());
    const char16_t* ours[kMostNames] = {};
    unsigned long count = 0;
    for (int at = 0, start = 0; at <= units; ++at) {
        const wchar_t unit = at < units ? names[at] : L'|';
        text[at] = unit == L'|' ? u'\0' : static_cast<char16_t>(unit);
        if (unit != L'|') continue;
        if (at > start && text[at - 1] == u'\\') text[at - 1] = u'\0';
        if (at > start && count < kMostNames) ours[count++] = text + start;
        start = at + 1;
    }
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

// The DLL's entry point: nothing to set up or take down.
extern "C" BOOL WINAPI MirelPendingEntry(HINSTANCE, DWORD, LPVOID) { return TRUE; }
