// What Windows takes a single file name to be, shared by the program and its link library.
#pragma once

#include <string_view>

namespace names {

// A DOS device name: CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM0-COM9 and LPT0-LPT9 (also with a
// superscript 1, 2 or 3), in any case, with or without an extension and with trailing spaces
// before it. Windows opens the device for such a name in any folder.
bool IsDeviceName(std::u16string_view name);

// A name that one file or folder can bear: not empty, not "." or "..", none of the characters
// that Windows refuses in a name (controls and \ / : * ? " < > |), and no device name.
bool IsPlainFileName(std::u16string_view name);

// Whether two texts are the same but for the case of ASCII letters, as Windows compares the
// names it knows itself (devices, its own folder names, extensions).
bool SameIgnoringAsciiCase(std::u16string_view a, std::u16string_view b);

// Whether a file search would take part of the text as a pattern: besides * and ?, the search
// reads < > and " as the DOS forms of the star, the question mark and the dot.
bool HasSearchWildcard(std::u16string_view text);

}  // namespace names
