// What the setup and its uninstaller apply of Windows' rules, for the installers' plug-in
// (MirelSetup.dll): the account's copy of the verb taken away without following a registry link,
// and a file that a program holds waited out or set aside. Plain code through platform/ (the
// key tree and the file removal services), with nothing of the C or C++ library.
#pragma once

#include <cstdint>

namespace setup {

// The verb's keys in the classes of the account that runs the installer, which earlier setups
// wrote: their values (the caption, the command, the handler's LegacyDisable and its mark) taken away and each
// key once nothing else is left in it; nothing is followed through a registry link anywhere below
// the account's hive. 0, or the Win32 status of the step that failed.
std::int32_t RemoveTheAccountsVerb();

// What became of a file that was to go.
enum class Removal : std::int32_t {
    kGone = 0,      // removed now, or it was not there
    kSetAside = 1,  // a program holds it: renamed aside in its folder, that name marked for the restart
    kHeld = 2,      // it could not even be renamed: the installed name itself marked for the restart
    kLeft = 3,      // not even that could be marked: it stays
};

// Takes file (in folder, its folder) away now; a hold (a scanner, an indexer) is waited out first,
// the tries ever further apart (common/held_file_wait.h). For a file that is to go for good.
Removal RemoveOrSetAside(const char16_t* file, const char16_t* folder);

// The same for a file whose name is about to be written again: the installed name itself is never
// marked for the restart, which would take the new file (kGone, kSetAside or kLeft).
Removal MakeRoomFor(const char16_t* file, const char16_t* folder);

}  // namespace setup
