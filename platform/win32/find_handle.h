// Owns one file search handle from FindFirstFileA.
#pragma once

#include <windows.h>

namespace platform::win32 {

class FindHandle {
public:
    explicit FindHandle(HANDLE handle) : handle_(handle) {}
    ~FindHandle() {
        if (valid()) ::FindClose(handle_);
    }
    // A copy would close the same search twice.
    FindHandle(const FindHandle&) = delete;
    FindHandle& operator=(const FindHandle&) = delete;

    // FindFirstFile reports failure as INVALID_HANDLE_VALUE, not null, so a null handle would
    // count as valid and be closed.
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return handle_; }

private:
    HANDLE handle_;
};

}  // namespace platform::win32
