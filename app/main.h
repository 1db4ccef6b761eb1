// The program's one pass: install the folder verb, then offer a favourite link to the entry.
#pragma once

// How a run ended, as the process's exit code.
enum ExitCode : int {
    kExitNormal = 0,          // verb written; then a link written, no entry, or No
    kExitVerbNotInstalled = 1,
    kExitLinkFailed = 2,      // the link service said it wrote nothing
    kExitBindingFailed = 3,   // a library or function could not be bound (set by the platform layer)
};

ExitCode Main();
