#include "platform/win32/directory_search.h"

#include "platform/text_conversion.h"
#include "platform/wide_functions.h"
#include "platform/win32/narrow_path.h"

namespace platform::win32 {

namespace {

bool IsEnd(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_NO_MORE_FILES; }

}  // namespace

HANDLE DirectorySearch::Begin(const char16_t* pattern) {
    if (UsesWideFunctions()) return ::FindFirstFileW(reinterpret_cast<const wchar_t*>(pattern), &wideEntry_);
    const NarrowPath narrow(pattern);
    return narrow.ok() ? ::FindFirstFileA(narrow.get(), &narrowEntry_) : INVALID_HANDLE_VALUE;
}

DirectorySearch::DirectorySearch(const char16_t* pattern) : handle_(Begin(pattern)) {
    pending_ = handle_.valid();
    if (!pending_ && !IsEnd(::GetLastError())) error_ = ::GetLastError();
}

bool DirectorySearch::Advance() {
    if (pending_) {
        pending_ = false;
        return true;
    }
    const BOOL found = UsesWideFunctions() ? ::FindNextFileW(handle_.get(), &wideEntry_)
                                           : ::FindNextFileA(handle_.get(), &narrowEntry_);
    if (!found && !IsEnd(::GetLastError())) error_ = ::GetLastError();
    return found != FALSE;
}

// A narrow name that does not read back is skipped: no entry of that name could be opened.
bool DirectorySearch::Next(std::u16string_view* name, DWORD* attributes) {
    if (!handle_.valid()) return false;
    while (Advance()) {
        if (UsesWideFunctions()) {
            *name = reinterpret_cast<const char16_t*>(wideEntry_.cFileName);
            *attributes = wideEntry_.dwFileAttributes;
            return true;
        }
        const int length = FromAnsiInto(narrowEntry_.cFileName, narrowName_, MAX_PATH);
        if (length <= 0) continue;
        *name = std::u16string_view(narrowName_, static_cast<std::size_t>(length));
        *attributes = narrowEntry_.dwFileAttributes;
        return true;
    }
    return false;
}

}  // namespace platform::win32
