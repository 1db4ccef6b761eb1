// The system's resources that the Windows code holds, each with its owner.
#pragma once

#include <windows.h>
#include <objbase.h>

#include "platform/owned.h"

namespace platform::win32 {

// A search from FindFirstFile, closed with FindClose.
using FindHandle = Owned<HANDLE, ::FindClose, -1>;
// A file from CreateFile, closed with CloseHandle.
using FileHandle = Owned<HANDLE, ::CloseHandle, -1>;
// A process, a thread or a pipe, closed with CloseHandle.
using KernelHandle = Owned<HANDLE, ::CloseHandle>;
// A block of memory the shell or COM allocated (an item list, a text), freed with CoTaskMemFree.
template <typename Pointer>
using TaskMemory = Owned<Pointer, ::CoTaskMemFree>;
// A block that FormatMessage allocated, freed with LocalFree.
template <typename Pointer>
using LocalMemory = Owned<Pointer, ::LocalFree>;

template <typename Interface>
void ReleaseInterface(Interface* pointer) {
    pointer->Release();
}
// One COM interface pointer, released once.
template <typename Interface>
using ComRef = Owned<Interface*, ReleaseInterface<Interface>>;

inline void LeaveApartment(bool) { ::CoUninitialize(); }
// COM on this thread, held when the holder's CoInitialize started it (succeeded), and then
// undone once with CoUninitialize.
using ComApartment = Owned<bool, LeaveApartment>;

}  // namespace platform::win32
