// Keys of someone else's registry, walked by what runs with more rights than their owner (the
// setup, its uninstaller, the first menu's registration as the system): each key opened as the
// key itself, never through a registry link in its place, and taken away through its own handle.
// Plain functions on plain types: the installers' plug-in, built without the C or C++ library,
// calls them too.
#pragma once

#include <cstdint>

#include "platform/owned.h"

namespace platform {

using TreeKey = std::uintptr_t;

constexpr TreeKey kTreeCurrentUser = 0x80000001u;
constexpr TreeKey kTreeUsers = 0x80000003u;

constexpr std::uint32_t kTreeQueryValue = 0x0001;
constexpr std::uint32_t kTreeSetValue = 0x0002;
constexpr std::uint32_t kTreeEnumerateSubKeys = 0x0008;
constexpr std::uint32_t kTreeDelete = 0x00010000;

constexpr std::int32_t kTreeNotFound = 2;  // ERROR_FILE_NOT_FOUND

// Opens name (one key, no backslash) below parent as the key itself with access and the right
// to ask its values; a Win32 status.
std::int32_t OpenKeyItself(TreeKey parent, const char16_t* name, std::uint32_t access, TreeKey* key);
// Whether key, opened as itself, is a registry link (it holds SymbolicLinkValue); a Win32 status.
std::int32_t IsRegistryLink(TreeKey key, bool* link);
// Whether key holds a value of that name (of any type); a Win32 status.
std::int32_t HoldsValue(TreeKey key, const char16_t* name, bool* holds);
// Deletes one value; a Win32 status (kTreeNotFound where there was none).
std::int32_t DeleteKeyValue(TreeKey key, const char16_t* name);
// How many keys and values key holds; a Win32 status.
std::int32_t CountKeyEntries(TreeKey key, std::uint32_t* subKeys, std::uint32_t* values);
// Deletes the key that the handle holds (with no path that a link could take over); the handle
// still has to be closed. A Win32 status.
std::int32_t DeleteOpenedKey(TreeKey key);
void CloseTreeKey(TreeKey key);

using OpenedTreeKey = Owned<TreeKey, CloseTreeKey>;

}  // namespace platform
