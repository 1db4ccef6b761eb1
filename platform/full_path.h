// A path made full from the current folder, as the program takes the folder it is given.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// The path made full from the current folder (GetFullPathName), so that a relative path names
// the entry it names for whoever typed it, however the shell would resolve it; a full path
// comes back as it is. Empty when the path cannot be made full (too long for the system).
std::u16string FullPath(std::u16string_view path);

}  // namespace platform
