// How long a Windows directory the product takes: one limit for every program that asks for it,
// those that run on the C++ library and the handler that runs on none.
#pragma once

namespace platform {

// Room for any Windows directory a setup program accepts, its NUL included; a longer one is
// refused, not cut.
constexpr unsigned kWindowsDirectoryCapacity = 256;

}  // namespace platform
