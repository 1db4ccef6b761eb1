// Owns one Win32 handle and closes it with the function that belongs to its kind.
#pragma once

#include <windows.h>

namespace platform::win32 {

template <BOOL(WINAPI* Close)(HANDLE)>
class OwnedHandle {
public:
    explicit OwnedHandle(HANDLE handle) : handle_(handle) {}
    ~OwnedHandle() {
        if (valid()) Close(handle_);
    }
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;

    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return handle_; }

private:
    HANDLE handle_;
};

// A search from FindFirstFile, closed with FindClose.
using FindHandle = OwnedHandle<::FindClose>;
// A file from CreateFile, closed with CloseHandle.
using FileHandle = OwnedHandle<::CloseHandle>;

}  // namespace platform::win32
