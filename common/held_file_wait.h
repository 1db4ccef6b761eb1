// How long a file that another program holds open is waited for before the system's refusal
// stands: scanners, the indexer and the shell open a file for a moment after it is written or
// while they read its icon, and let go within this. The tries come ever further apart (each pause
// twice the one before, from kFirstPauseMs). One schedule for the link library's renames and the
// installers' removals.
#pragma once

namespace held_file {

constexpr unsigned long kWaitMs = 1000;
constexpr unsigned long kFirstPauseMs = 10;

// The pause to take now, when the next one in the schedule is pause and waited have passed: never
// past the end of the wait (0 once it is over).
constexpr unsigned long PauseNow(unsigned long pause, unsigned long waited) {
    return waited >= kWaitMs ? 0 : (pause < kWaitMs - waited ? pause : kWaitMs - waited);
}

}  // namespace held_file
