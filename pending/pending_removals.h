// What waits for the next restart (Windows' PendingFileRenameOperations): each operation a pair of
// NUL-ended names, the file and where it goes, which is empty for a removal; the list ends in one
// NUL more. A file that an uninstall could not even rename (a program held it open, sharing
// nothing) is marked there for removal under its installed name; an installation made before that
// restart must take the mark back, or the restart takes its new file.
//
// Plain code on a caller's buffer, with nothing of the C or C++ library: the setup and the
// Windows Installer packages call it from a small 32-bit DLL (MirelSetup.dll).
#pragma once

namespace pending {

// Takes out of operations (length UTF-16 units, every unit of the value, its NULs included) every
// removal of one of the count names in ours (full paths; the "\??\" that the system puts first is
// not counted, nor the case of ASCII letters), and nothing else: renames, and removals of other
// names, stay as they were and in their order. Gives back the new length (units), the list
// still ended as before; removed counts the removals taken out.
unsigned long WithoutRemovalsOf(char16_t* operations, unsigned long length, const char16_t* const* ours,
                                unsigned long count, unsigned long& removed);

// The names an installer passes (full paths separated by "|", units of them), cut in place: each
// "|" becomes a NUL, a folder's last "\" is taken off (the system's list names a folder without
// it), and empty names are skipped. ours gets up to capacity of them; gives back how many.
unsigned long SplitNames(char16_t* names, unsigned long units, const char16_t** ours, unsigned long capacity);

// Whether a list of length units holds no operation at all, not even a part of one: nothing but
// NULs (or nothing). Only such a list may go; a single unit left of someone else's entry stays.
bool HoldsNothing(const char16_t* operations, unsigned long length);

}  // namespace pending
