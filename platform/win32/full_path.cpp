// The program's full path, as a text: kept apart from FullPathInto, which the link library
// shares and which must pull no C++ library into it.
#include <cstddef>

#include "platform/full_path.h"
#include "platform/win32/full_path_into.h"

namespace platform {

// Room for the longest path the wide functions take.
constexpr std::size_t kFullPathCapacity = 32768;

std::u16string FullPath(std::u16string_view path) {
    std::u16string full(kFullPathCapacity, u'\0');
    full.resize(win32::FullPathInto(std::u16string(path).c_str(), full.data(), full.size()));
    return full;
}

}  // namespace platform
