#include <windows.h>

#include "platform/file_removal.h"

namespace platform {

static_assert(kFileNotFound == ERROR_FILE_NOT_FOUND && kPathNotFound == ERROR_PATH_NOT_FOUND);
static_assert(kPathCapacity == MAX_PATH);

namespace {

const wchar_t* AsWide(const char16_t* text) { return reinterpret_cast<const wchar_t*>(text); }

std::int32_t StatusOf(BOOL done) { return done ? ERROR_SUCCESS : static_cast<std::int32_t>(::GetLastError()); }

}  // namespace

bool PathExists(const char16_t* path) { return ::GetFileAttributesW(AsWide(path)) != INVALID_FILE_ATTRIBUTES; }

std::int32_t DeleteOneFile(const char16_t* path) { return StatusOf(::DeleteFileW(AsWide(path))); }

std::int32_t FreeNameIn(const char16_t* folder, char16_t* name) {
    wchar_t* const wide = reinterpret_cast<wchar_t*>(name);
    if (::GetTempFileNameW(AsWide(folder), L"mir", 0, wide) == 0) return static_cast<std::int32_t>(::GetLastError());
    // The system made the file to keep the name: the rename needs the name free.
    return StatusOf(::DeleteFileW(wide));
}

// MOVEFILE_REPLACE_EXISTING is left out: the name was free a moment ago, and must still be.
std::int32_t RenameOneFile(const char16_t* from, const char16_t* to) {
    return StatusOf(::MoveFileExW(AsWide(from), AsWide(to), 0));
}

// Straight with MoveFileEx, as Windows marks a file in use itself: NSIS's own way would raise its
// restart flag and offer a restart for what needs none.
std::int32_t RemoveAtRestart(const char16_t* path) {
    return StatusOf(::MoveFileExW(AsWide(path), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT));
}

void PauseFor(std::uint32_t milliseconds) { ::Sleep(milliseconds); }

}  // namespace platform
