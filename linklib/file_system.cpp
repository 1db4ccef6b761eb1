#include "linklib/file_system.h"

#include "common/slice.h"
#include "platform/text.h"

namespace linklib {

namespace {

// The wide functions take a plain path up to here; CreateDirectory wants room for an 8.3 name.
constexpr std::size_t kPlainPathLimit = MAX_PATH - 12;

bool NoWideForm() { return ::GetLastError() == ERROR_CALL_NOT_IMPLEMENTED; }

// The path in the code page for a narrow call, or false (with the reason as last error).
bool Narrow(std::u16string_view path, char (&bytes)[MAX_PATH]) {
    if (platform::ToAnsiInto(path, bytes, MAX_PATH) >= 0) return true;
    ::SetLastError(path.size() >= MAX_PATH ? ERROR_FILENAME_EXCED_RANGE : ERROR_NO_UNICODE_TRANSLATION);
    return false;
}

bool Ends(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_NO_MORE_FILES; }

}  // namespace

WidePath::WidePath(const Path& path) {
    const std::u16string_view plain = path.view();
    if (plain.size() < kPlainPathLimit) {
        text_.Append(plain);
    } else if (Slice(plain, 0, 2) == u"\\\\") {
        text_.Append(u"\\\\?\\UNC\\") && text_.Append(Slice(plain, 2));
    } else {
        text_.Append(u"\\\\?\\") && text_.Append(plain);
    }
}

DWORD FileAttributes(const Path& path) {
    const WidePath wide(path);
    const DWORD attributes = ::GetFileAttributesW(wide.get());
    if (attributes != INVALID_FILE_ATTRIBUTES || !NoWideForm()) return attributes;
    char narrow[MAX_PATH];
    return Narrow(path.view(), narrow) ? ::GetFileAttributesA(narrow) : INVALID_FILE_ATTRIBUTES;
}

bool MakeDirectory(const Path& path) {
    const WidePath wide(path);
    if (::CreateDirectoryW(wide.get(), nullptr)) return true;
    if (!NoWideForm()) return false;
    char narrow[MAX_PATH];
    return Narrow(path.view(), narrow) && ::CreateDirectoryA(narrow, nullptr);
}

HANDLE CreateNewFile(const Path& path) {
    const WidePath wide(path);
    HANDLE file = ::CreateFileW(wide.get(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE || !NoWideForm()) return file;
    char narrow[MAX_PATH];
    if (!Narrow(path.view(), narrow)) return INVALID_HANDLE_VALUE;
    return ::CreateFileA(narrow, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool RemoveFile(const Path& path) {
    const WidePath wide(path);
    if (::DeleteFileW(wide.get())) return true;
    if (!NoWideForm()) return false;
    char narrow[MAX_PATH];
    return Narrow(path.view(), narrow) && ::DeleteFileA(narrow);
}

HANDLE DirectorySearch::Begin(const Path& pattern, WIN32_FIND_DATAW& wide, WIN32_FIND_DATAA& narrow, bool* isWide) {
    const WidePath widePattern(pattern);
    HANDLE handle = ::FindFirstFileW(widePattern.get(), &wide);
    *isWide = handle != INVALID_HANDLE_VALUE || !NoWideForm();
    if (*isWide) return handle;
    char narrowPattern[MAX_PATH];
    return Narrow(pattern.view(), narrowPattern) ? ::FindFirstFileA(narrowPattern, &narrow) : INVALID_HANDLE_VALUE;
}

DirectorySearch::DirectorySearch(const Path& pattern)
    : handle_(Begin(pattern, wideEntry_, narrowEntry_, &wide_)) {
    pending_ = handle_.valid();
    if (!pending_ && !Ends(::GetLastError())) error_ = ::GetLastError();
}

bool DirectorySearch::Next(BoundedText<MAX_PATH + 1>& name) {
    if (!handle_.valid()) return false;
    if (!pending_) {
        const BOOL found = wide_ ? ::FindNextFileW(handle_.get(), &wideEntry_) : ::FindNextFileA(handle_.get(), &narrowEntry_);
        if (!found) {
            if (!Ends(::GetLastError())) error_ = ::GetLastError();
            return false;
        }
    }
    pending_ = false;
    name.Truncate(0);
    if (wide_) {
        name.Append(reinterpret_cast<const char16_t*>(wideEntry_.cFileName));
    } else {
        Widen(narrowEntry_.cFileName, name);
    }
    return true;
}

}  // namespace linklib
