// Which functions this Windows implements for text: the NT family (NT 4.0, 2000 and every
// Windows since) has the wide (UTF-16) ones, Windows 95, 98 and Me only the narrow ones, which
// read text in the ANSI code page.
#pragma once

namespace platform {

// True on the NT family. Decided once per process; every platform call takes its wide or its
// narrow branch by it, so on NT no text passes through the code page.
bool UsesWideFunctions();

}  // namespace platform
