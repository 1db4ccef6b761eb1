#include <windows.h>

#include "platform/wide_functions.h"

namespace platform {

// GetVersion sets its top bit on Windows 95, 98 and Me. A test build made to play those
// systems (MIREL_NARROW_ONLY) takes the narrow branch everywhere, so that it runs under Wine,
// which implements the wide functions too.
bool UsesWideFunctions() {
#ifdef MIREL_NARROW_ONLY
    return false;
#else
    static const bool nt = (::GetVersion() & 0x80000000u) == 0;
    return nt;
#endif
}

}  // namespace platform
