#include "platform/win32/directory_search.h"

#include "platform/text_conversion.h"
#include "platform/wide_functions.h"
#include "platform/win32/narrow_path.h"
#include "platform/win32/wide_cast.h"

namespace platform::win32 {

namespace {

bool IsEnd(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_NO_MORE_FILES; }

}  // namespace

DirectorySearch::DirectorySearch(const char16_t* pattern) {
    pending_ = Find(pattern);
    if (!pending_ && !IsEnd(::GetLastError())) error_ = ::GetLastError();
}

// The one place the search takes the wide or the narrow functions: the first entry (for a
// pattern) or the next, its name kept in the search's own buffer. A narrow name that does not
// read back into UTF-16 is kept as an empty name, which Next skips: no entry of that name could
// be opened.
bool DirectorySearch::Find(const char16_t* pattern) {
    if (UsesWideFunctions()) {
        WIN32_FIND_DATAW entry;
        if (pattern) handle_.reset(::FindFirstFileW(AsWide(pattern), &entry));
        if (!handle_.valid() || (!pattern && !::FindNextFileW(handle_.get(), &entry))) return false;
        std::size_t length = 0;
        for (; length < MAX_PATH - 1 && entry.cFileName[length] != L'\0'; ++length) nameBuffer_[length] = AsUtf16(entry.cFileName)[length];
        name_ = std::u16string_view(nameBuffer_, length);
        attributes_ = entry.dwFileAttributes;
        return true;
    }
    WIN32_FIND_DATAA entry;
    if (pattern) {
        const NarrowPath narrow(pattern);
        if (!narrow.ok()) return false;
        handle_.reset(::FindFirstFileA(narrow.get(), &entry));
    }
    if (!handle_.valid() || (!pattern && !::FindNextFileA(handle_.get(), &entry))) return false;
    const int length = FromAnsiInto(entry.cFileName, nameBuffer_, MAX_PATH);
    name_ = std::u16string_view(nameBuffer_, length > 0 ? static_cast<std::size_t>(length) : 0);
    attributes_ = entry.dwFileAttributes;
    return true;
}

bool DirectorySearch::Next(std::u16string_view* name, DWORD* attributes) {
    while (pending_ || (handle_.valid() && Find(nullptr))) {
        pending_ = false;
        if (name_.empty()) continue;
        *name = name_;
        *attributes = attributes_;
        return true;
    }
    if (handle_.valid() && !IsEnd(::GetLastError())) error_ = ::GetLastError();
    return false;
}

}  // namespace platform::win32
