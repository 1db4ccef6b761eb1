// The file functions the link library uses, on wide paths. On the NT family each is the wide
// function, which sees every name and, through the long-path prefix, paths past MAX_PATH; on
// Windows 95, 98 and Me the narrow one, for a path that the code page holds whole and that fits
// MAX_PATH (else ERROR_NO_UNICODE_TRANSLATION or ERROR_FILENAME_EXCED_RANGE).
#pragma once

#include <windows.h>

#include <cstddef>
#include <string_view>

#include "linklib/fixed_text.h"

namespace linklib {

// Long enough for any path the library builds; a longer one is refused, not cut short.
constexpr std::size_t kPathCapacity = 4096;
using Path = FixedText<kPathCapacity>;

// A path as this Windows' file functions and searches take it: on the NT family past MAX_PATH
// with the long-path prefix, elsewhere as it is.
class SystemPath {
public:
    explicit SystemPath(const Path& path);
    SystemPath(const SystemPath&) = delete;
    SystemPath& operator=(const SystemPath&) = delete;
    const char16_t* c_str() const { return text_.c_str(); }

private:
    FixedText<kPathCapacity + 8> text_;
};

// Narrow text in the code page, as wide text; false when it does not fit.
bool Widen(std::string_view bytes, Path& text);

// Each returns what its Win32 namesake returns, with the thread's last error set on failure.
DWORD FileAttributes(const Path& path);
bool MakeDirectory(const Path& path);
// A new file of this call's own, for writing, with ordinary attributes: the link it becomes is
// one the user sees. Fails with ERROR_FILE_EXISTS when taken.
HANDLE CreateNewFile(const Path& path);
// An existing file, for reading, shared with every other reader and writer.
HANDLE OpenForReading(const Path& path);

// A rename or a removal that the system refuses because another program has one of its files
// open is tried again, backing off, for as long as common/held_file_wait.h says; then the system's
// refusal stands.
bool RemoveFile(const Path& path);
// Gives a file another name in one step, failing when that name is taken.
bool RenameToFreeName(const Path& from, const Path& to);
// Gives a file the name of another, which it replaces.
bool RenameOver(const Path& from, const Path& to);
// Whether path is an ordinary file of no bytes at all.
bool IsEmptyFile(const Path& path);

// The full form of a path and, where this Windows can give it, its long form: false when the
// system cannot give it or it does not fit.
bool FullPath(const Path& path, Path& full);
bool LongPath(const Path& path, Path& longForm);
// Whether two paths are the same text but for case, as the file system compares names: unit
// by unit, each upper-cased by the system's own table, never by a language's rules (ß is not
// ss, ﬁ is not fi, a soft hyphen counts, i is not İ). CompareStringOrdinal where the system has
// it (Vista and later); before it, SameTextByUpperCase.
bool SamePathText(const Path& a, const Path& b);
bool SameTextByUpperCase(std::u16string_view a, std::u16string_view b);

}  // namespace linklib
