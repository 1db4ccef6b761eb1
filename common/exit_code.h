// How a run ends, as the process's exit code: the logic returns it, and the platform layer ends
// a run with it when an error beneath the program stops it.
#pragma once

enum ExitCode : int {
    kExitNormal = 0,          // verb written; then a link written, no entry, or No
    kExitVerbNotInstalled = 1,
    kExitLinkFailed = 2,      // the link service wrote nothing (the user is told why)
    kExitBindingFailed = 3,   // a library or function could not be bound, or memory ran out
};
