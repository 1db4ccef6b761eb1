// A recording stand-in for the platform layer: every outside call is written down in order with
// its arguments, and each can be scripted to fail or to answer a given value.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace fake {

// One outside call. Texts are kept as UTF-8 so that tests read naturally; wide texts are
// decoded from UTF-16, narrow ones from the fake's code page, so bytes in any other encoding
// show up as a mismatch.
struct Call {
    std::string function;
    std::vector<std::string> arguments;

    bool operator==(const Call& other) const {
        return function == other.function && arguments == other.arguments;
    }
    bool operator!=(const Call& other) const { return !(*this == other); }
};

std::ostream& operator<<(std::ostream& out, const Call& call);

struct Platform {
    std::vector<Call> calls;

    // The NT family, with the wide functions; false plays Windows 95, 98 and Me.
    bool wideFunctions = true;

    // Registry: keys by their UTF-8 path.
    std::map<std::string, std::int32_t> refusedKeys;   // RegCreateKey answers this status
    std::map<std::string, std::int32_t> failedWrites;  // RegSetValueEx under this key answers this status
    std::set<std::uintptr_t> openKeys;                 // opened and not yet closed
    std::map<std::uintptr_t, std::string> keyPaths;    // every handle ever given out
    std::uintptr_t nextHandle = 0x1000;
    // "key|name" -> raw bytes as written (UTF-16LE by the wide functions, the code page's by
    // the narrow ones), or as there before; see Utf16Value and AnsiValue.
    std::map<std::string, std::string> values;
    std::map<std::string, std::uint32_t> valueTypes;   // "key|name" -> type; REG_SZ when not given
    std::map<std::string, std::int32_t> refusedReads;  // RegOpenKeyEx answers this status

    // GetWindowsDirectory copies windowsDirectory (UTF-8 here, in UTF-16 or the code page
    // there) when it fits; when overrideWindowsDirectoryCount is set it answers that count.
    std::string windowsDirectory = "C:\\WINDOWS";
    bool overrideWindowsDirectoryCount = false;
    std::uint32_t windowsDirectoryCount = 0;

    std::u16string argumentText;
    // What FullPath answers for a path: the path itself unless given here (an empty answer: it
    // could not be made full).
    std::map<std::u16string, std::u16string> fullPaths;
    std::u16string probeResult;
    std::uint32_t probeAttributes = 0x10;  // a directory
    // What the probe answers from its second call on, when set: the entry as it is after the
    // question.
    bool probeChangesAfterFirst = false;
    std::u16string laterProbeResult;
    std::uint32_t laterProbeAttributes = 0x10;
    std::deque<std::int32_t> messageBoxAnswers;  // then IDOK (1) for every further box
    bool linkLibraryHasWideEntry = true;
    std::int32_t linkResult = 1;
    std::uint32_t linkError = 0;  // the library's reason when linkResult is 0

    // The ANSI code page: 932 (Shift-JIS) or 65001 (UTF-8), which, as on Windows, fails a
    // conversion that asks whether a default character was used. conversionFails makes every
    // filling conversion fail, as a call with bad arguments would.
    std::uint32_t codePage = 932;
    bool conversionFails = false;

    // The installers' key tree (platform/key_tree.h): the keys there, by their full path from
    // "HKCU" or "HKU"; their values are in values ("key|name"). A key in registryLinks is a
    // registry link in the key's place.
    std::set<std::string> keyTree;
    std::set<std::string> registryLinks;
    std::map<std::string, std::int32_t> refusedTreeOpens;  // OpenKeyItself of this key answers this status
    std::map<std::string, std::int32_t> failedDeletes;     // "key|name" or "key": its deletion answers this

    // The installers' files (platform/file_removal.h), by their path. A file in heldUntilMs is held
    // open by another program until the fake's clock (moved on only by PauseFor) reaches the
    // time; one in unrenamable cannot even be renamed (opened without sharing its removal).
    std::set<std::string> files;
    std::map<std::string, std::uint32_t> heldUntilMs;
    std::set<std::string> unrenamable;
    std::uint32_t clockMs = 0;
    unsigned freeNamesGiven = 0;
    std::vector<std::string> markedForRestart;
    std::int32_t restartMarkFails = 0;  // RemoveAtRestart answers this status when set
};

// The one fake that the platform functions talk to; Reset() gives every test a fresh one.
Platform& State();
void Reset();

// UTF-8 <-> code page 932 and UTF-16, through the system's iconv.
std::string ToCp932(const std::string& utf8);
std::string FromCp932(const std::string& bytes);
// UTF-8 <-> the fake's ANSI code page.
std::string ToAnsiBytes(const std::string& utf8);
std::string FromAnsiBytes(const std::string& bytes);
std::u16string ToUtf16(const std::string& utf8);
std::string ToUtf8(const std::u16string& text);

// A stored value's bytes as the wide functions write them (UTF-16LE with its NUL), and as the
// narrow ones do (the fake's code page, with its NUL).
std::string Utf16Value(const std::string& utf8);
std::string AnsiValue(const std::string& utf8);

}  // namespace fake
