// A walk down someone else's registry that no registry link can lead astray (platform/key_tree.h),
// and what is taken away at its end: for the installers' plug-in and the first menu's
// registration, which both clean up after the product in an account's classes.
#pragma once

#include <cstdint>

#include "platform/key_tree.h"

namespace key_walk {

// Where a walk ends, or what became of what was to be taken there: done, nothing there, a registry
// link in a key's place (never followed), or a failure (its Win32 status beside it).
enum class Walk { kDone, kNothingThere, kALink, kFailed };

// Opens each key of path (names below at, split at backslashes, none longer than 255 units) in
// turn as the key itself; the last one with access. key holds it when the walk is done.
Walk OpenPath(platform::TreeKey at, const char16_t* path, std::uint32_t access, platform::OpenedTreeKey& key,
              std::int32_t& error);

// The values named in ours (count of them) taken from key, then the key itself once nothing at
// all is left in it (another program's value, or a key below, keeps it).
Walk RemoveValuesAndEmptyKey(platform::TreeKey key, const char16_t* const* ours, unsigned count, std::int32_t& error);

}  // namespace key_walk
