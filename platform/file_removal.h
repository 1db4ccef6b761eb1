// Files taken away by the installers, where a program may hold one: removed, renamed aside, or
// marked for the next restart. Plain functions on plain types: the installers' plug-in, built
// without the C or C++ library, calls them.
#pragma once

#include <cstdint>

namespace platform {

constexpr std::int32_t kFileNotFound = 2;  // ERROR_FILE_NOT_FOUND
constexpr std::int32_t kPathNotFound = 3;  // ERROR_PATH_NOT_FOUND
constexpr std::uint32_t kPathCapacity = 260;  // MAX_PATH

// Whether anything is at path.
bool PathExists(const char16_t* path);
// Deletes one file; a Win32 status.
std::int32_t DeleteOneFile(const char16_t* path);
// A name of the file system's choosing in folder, which nothing has (the file the system made
// for it taken away again), into name (kPathCapacity units); a Win32 status.
std::int32_t FreeNameIn(const char16_t* folder, char16_t* name);
// Gives a file the name to, in the same folder; a Win32 status.
std::int32_t RenameOneFile(const char16_t* from, const char16_t* to);
// Marks path (a file or an empty folder) for removal at the next restart, as Windows does it for
// a file in use; a Win32 status.
std::int32_t RemoveAtRestart(const char16_t* path);
// Waits, doing nothing, for milliseconds.
void PauseFor(std::uint32_t milliseconds);

}  // namespace platform
