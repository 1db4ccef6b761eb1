#include "platform/win32/directory_search.h"

#include "platform/text_conversion.h"
#include "platform/wide_functions.h"
#include "platform/win32/narrow_path.h"
#include "platform/win32/wide_cast.h"

namespace platform::win32 {

namespace {

bool IsEnd(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_NO_MORE_FILES; }

// The first entry (for a pattern) or the next, its name copied into name (MAX_PATH units), its
// length into length. A narrow name that does not read back into UTF-16 is kept as an empty
// name, which Next skips: no entry of that name could be opened.
namespace wide {

bool Find(FindHandle& handle, const char16_t* pattern, char16_t* name, std::size_t& length, DWORD& attributes) {
    WIN32_FIND_DATAW entry;
    if (pattern) handle.reset(::FindFirstFileW(AsWide(pattern), &entry));
    if (!handle.valid() || (!pattern && !::FindNextFileW(handle.get(), &entry))) return false;
    for (length = 0; length < MAX_PATH - 1 && entry.cFileName[length] != L'\0'; ++length) name[length] = AsUtf16(entry.cFileName)[length];
    attributes = entry.dwFileAttributes;
    return true;
}

}  // namespace wide

namespace narrow {

bool Find(FindHandle& handle, const char16_t* pattern, char16_t* name, std::size_t& length, DWORD& attributes) {
    WIN32_FIND_DATAA entry;
    if (pattern) {
        const NarrowPath bytes(pattern);
        if (!bytes.ok()) return false;
        handle.reset(::FindFirstFileA(bytes.get(), &entry));
    }
    if (!handle.valid() || (!pattern && !::FindNextFileA(handle.get(), &entry))) return false;
    const int units = FromAnsiInto(entry.cFileName, name, MAX_PATH);
    length = units > 0 ? static_cast<std::size_t>(units) : 0;
    attributes = entry.dwFileAttributes;
    return true;
}

}  // namespace narrow

}  // namespace

DirectorySearch::DirectorySearch(const char16_t* pattern) {
    pending_ = Find(pattern);
    if (!pending_ && !IsEnd(::GetLastError())) error_ = ::GetLastError();
}

bool DirectorySearch::Find(const char16_t* pattern) {
    std::size_t length = 0;
    const bool found = UsesWideFunctions() ? wide::Find(handle_, pattern, nameBuffer_, length, attributes_)
                                           : narrow::Find(handle_, pattern, nameBuffer_, length, attributes_);
    if (!found) return false;
    name_ = std::u16string_view(nameBuffer_, length);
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
