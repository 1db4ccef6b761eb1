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

// A registry key from RegOpenKeyEx or RegCreateKeyEx, closed with RegCloseKey: for programs that
// import advapi32.dll directly (the program's own keys go through its late-bound registry).
inline void CloseRegistryKey(HKEY key) { ::RegCloseKey(key); }
using RegistryKey = Owned<HKEY, CloseRegistryKey>;

// A block of the process heap (HeapAlloc on GetProcessHeap), freed with HeapFree.
inline void FreeProcessHeapBlock(void* block) { ::HeapFree(::GetProcessHeap(), 0, block); }
using ProcessHeapBlock = Owned<void*, FreeProcessHeapBlock>;

// A library from LoadLibrary, freed with FreeLibrary.
inline void UnloadLibrary(HMODULE library) { ::FreeLibrary(library); }
using Library = Owned<HMODULE, UnloadLibrary>;

// A lock on movable global memory (GlobalLock), given back with GlobalUnlock.
inline void UnlockGlobal(HGLOBAL global) { ::GlobalUnlock(global); }
using GlobalMemoryLock = Owned<HGLOBAL, UnlockGlobal>;

// A scope guard, not a handle: COM (or the Windows Runtime, which is COM) on this thread for the
// guard's life, undone once with CoUninitialize on the way out, where the call the guard was
// given (CoInitialize, RoInitialize) started it.
class ComApartment {
public:
    explicit ComApartment(bool started) : started_(started) {}
    ~ComApartment() {
        if (started_) ::CoUninitialize();
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

private:
    bool started_;
};

}  // namespace platform::win32
