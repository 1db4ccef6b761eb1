/*
 * Plays Windows from one in-memory Platform object, which tests script through State() beforehand
 * and inspect afterwards. The functions in namespace platform turn their texts into UTF-8, note
 * the call through Record, look for a scripted failure and only then change the maps and sets that
 * stand for registry and files. Plain queries such as HoldsValue, PathExists or CountKeyEntries
 * leave no record. Registry handles are numbers whose paths stay in keyPaths, so a later call
 * finds its value under "path|name". Text conversions run through Converter, and narrow text
 * follows the code page set at that moment. Reset() has to run between tests, or calls and
 * scripted answers carry over.
 */
#include "tests/fake/fake_platform.h"

#include <iconv.h>

#include <algorithm>

#include <cerrno>
#include <cstring>
#include <cstdio>
#include <cstdlib>

#include "platform/argument_text.h"
#include "platform/code_page.h"
#include "platform/file_removal.h"
#include "platform/key_tree.h"
#include "platform/message_box.h"
#include "platform/full_path.h"
#include "platform/probe.h"
#include "platform/registry.h"
#include "platform/shell_link.h"
#include "platform/system_error.h"
#include "platform/wide_functions.h"
#include "platform/windows_directory.h"

namespace fake {

namespace {

// Built on first use, so code running during static initialisation can reach it too. Callers get a
// reference to the one object, never a copy.
Platform& Instance() {
    static Platform platform;
    return platform;
}

// Functions call this before they look at a scripted failure, so a refused call still shows up in
// calls.
void Record(std::string function, std::vector<std::string> arguments) {
    Instance().calls.push_back(Call{std::move(function), std::move(arguments)});
}

// Owns one iconv descriptor.
class Converter {
public:
    // The target comes first, as in iconv_open. A missing charset aborts the whole test run,
    // because no conversion could give a meaningful result after that.
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {
        if (cd_ == reinterpret_cast<iconv_t>(-1)) {
            std::fprintf(stderr, "fake: iconv cannot convert %s to %s\n", from, to);
            std::abort();
        }
    }
    ~Converter() { iconv_close(cd_); }
    // A copy would hold the same descriptor, and the second destructor would close it again.
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts the whole input; each input unit of unitSize bytes that the target cannot hold
    // becomes substitute, and lossless turns false.
    std::string Convert(const std::string& input, std::size_t unitSize, const std::string& substitute, bool* lossless) {
        std::string output;
        // iconv takes a non-const pointer to its input, though it only moves the pointer along and
        // leaves the bytes alone.
        char* in = const_cast<char*>(input.data());
        std::size_t inLeft = input.size();
        char buffer[256];
        // With null buffers iconv only returns to its initial state, so nothing from an earlier
        // conversion affects this one.
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        // Each pass fills the buffer at most once. For example, 300 ASCII characters going to
        // UTF-16LE need 600 bytes and take three passes of 256, 256 and 88 bytes.
        while (inLeft > 0) {
            char* out = buffer;
            std::size_t outLeft = sizeof buffer;
            const std::size_t result = iconv(cd_, &in, &inLeft, &out, &outLeft);
            // This comes before the result is checked, because iconv may have converted part of
            // the input before it reports an error.
            output.append(buffer, static_cast<std::size_t>(out - buffer));
            if (result != static_cast<std::size_t>(-1)) continue;
            // Only the buffer was full. in and inLeft already stand at the first unconverted byte,
            // so the next pass carries on from there.
            if (errno == E2BIG) continue;
            // EILSEQ or EINVAL: a unit with no form in the target, or a truncated sequence.
            if (lossless) *lossless = false;
            // The substitute is appended as it is, so callers must pass it in the target's
            // encoding. With a unitSize of 1, a three-byte UTF-8 character that the target lacks
            // yields three substitutes, as its two remaining bytes then fail one by one.
            output += substitute;
            // A truncated end may be shorter than a unit; without this limit inLeft would wrap
            // around and the loop would read past the input.
            const std::size_t skip = inLeft < unitSize ? inLeft : unitSize;
            in += skip;
            inLeft -= skip;
        }
        return output;
    }

private:
    iconv_t cd_;
};

// Takes the units as they lie in memory, which is UTF-16LE only on a little-endian machine. No NUL
// is added.
std::string Utf16Bytes(std::u16string_view text) {
    return std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(char16_t));
}

// An odd last byte is dropped: 5 bytes give 2 units. The bytes are copied rather than cast, since
// a byte string need not be aligned for char16_t.
std::u16string FromUtf16Bytes(const std::string& bytes) {
    std::u16string text(bytes.size() / sizeof(char16_t), u'\0');
    std::memcpy(text.data(), bytes.data(), text.size() * sizeof(char16_t));
    return text;
}

// Pads to eight digits, so 1 becomes "0x00000001"; with the NUL that takes 11 of the 16 bytes.
std::string Hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

// Works for closed handles as well, since closing removes a handle from openKeys but not from
// keyPaths. A number never given out yields a marker text instead of a failure, so the wrong call
// can still be recorded.
std::string KeyPath(platform::RegKeyHandle key) {
    const auto found = Instance().keyPaths.find(key);
    return found == Instance().keyPaths.end() ? "<unknown key " + std::to_string(key) + ">" : found->second;
}

}  // namespace

// Prints a call as it might be written in code, for example PauseFor("50"), with every argument in
// quotes.
std::ostream& operator<<(std::ostream& out, const Call& call) {
    out << call.function << "(";
    for (std::size_t i = 0; i < call.arguments.size(); ++i) out << (i ? ", " : "") << '"' << call.arguments[i] << '"';
    return out << ")";
}

Platform& State() { return Instance(); }
// Assigns into the existing object, so a reference from State() stays valid, while references to
// elements inside its containers do not. Handle numbers start again at 0x1000.
void Reset() { Instance() = Platform{}; }

// Uses code page 932 whatever codePage says; ToAnsiBytes is the one that follows the setting.
std::string ToCp932(const std::string& utf8) {
    Converter converter("CP932", "UTF-8");
    return converter.Convert(utf8, 1, "?", nullptr);
}

std::string FromCp932(const std::string& bytes) {
    Converter converter("UTF-8", "CP932");
    return converter.Convert(bytes, 1, "\xEF\xBF\xBD", nullptr);
}

// The substitute is U+FFFD as UTF-16LE bytes, low byte first. FromUtf16Bytes relies on it being
// two bytes long.
std::u16string ToUtf16(const std::string& utf8) {
    Converter converter("UTF-16LE", "UTF-8");
    return FromUtf16Bytes(converter.Convert(utf8, 1, "\xFD\xFF", nullptr));
}

// The unit is 2 bytes here, so a lone surrogate is skipped whole and the following units stay
// aligned.
std::string ToUtf8(const std::u16string& text) {
    Converter converter("UTF-8", "UTF-16LE");
    return converter.Convert(Utf16Bytes(text), 2, "\xEF\xBF\xBD", nullptr);
}

namespace {

// Only 65001 selects UTF-8; every other codePage value behaves as 932.
const char* AnsiCharset() { return Instance().codePage == platform::kCodePageUtf8 ? "UTF-8" : "CP932"; }

}  // namespace

std::string ToAnsiBytes(const std::string& utf8) {
    Converter converter(AnsiCharset(), "UTF-8");
    return converter.Convert(utf8, 1, "?", nullptr);
}

std::string FromAnsiBytes(const std::string& bytes) {
    Converter converter("UTF-8", AnsiCharset());
    return converter.Convert(bytes, 1, "\xEF\xBF\xBD", nullptr);
}

// The NUL is added before the text is turned into bytes, so it takes two of them: "ab" gives 6
// bytes here and 3 from AnsiValue.
std::string Utf16Value(const std::string& utf8) { return Utf16Bytes(ToUtf16(utf8) + u'\0'); }
std::string AnsiValue(const std::string& utf8) { return ToAnsiBytes(utf8) + '\0'; }

}  // namespace fake

namespace platform {

std::uint32_t GetACP() { return fake::Instance().codePage; }

// Like Windows, iconv maps some characters to look-alikes (¢ to ￠) without calling them lost.
int WideCharToMultiByte(const char16_t* text, int length, char* bytes, int capacity, bool* usedDefault) {
    auto& fake = fake::Instance();
    // A null bytes pointer asks for the size only, and that call succeeds even under
    // conversionFails. A caller that sizes first and fills second therefore meets the failure at
    // its second call.
    if (bytes && (fake.conversionFails || (usedDefault && fake.codePage == kCodePageUtf8))) return 0;
    fake::Converter converter(fake::AnsiCharset(), "UTF-16LE");
    bool lossless = true;
    // length must be the exact count of units; the -1 that Windows accepts for NUL-terminated text
    // is not handled. U+AC00 under code page 932, for example, becomes a single "?" and clears
    // lossless.
    const std::string converted =
        converter.Convert(fake::Utf16Bytes(std::u16string_view(text, static_cast<std::size_t>(length))), 2, "?", &lossless);
    if (!bytes) return static_cast<int>(converted.size());
    // Too small a buffer gives 0 and leaves both bytes and usedDefault untouched. What is written
    // on success has no NUL added.
    if (converted.size() > static_cast<std::size_t>(capacity)) return 0;
    std::memcpy(bytes, converted.data(), converted.size());
    if (usedDefault) *usedDefault = !lossless;
    return static_cast<int>(converted.size());
}

// Follows the same size-then-fill pattern as WideCharToMultiByte. capacity and the result count
// UTF-16 units, not bytes.
int MultiByteToWideChar(const char* bytes, int length, char16_t* text, int capacity) {
    auto& fake = fake::Instance();
    if (text && fake.conversionFails) return 0;
    fake::Converter converter("UTF-16LE", fake::AnsiCharset());
    const std::u16string converted =
        fake::FromUtf16Bytes(converter.Convert(std::string(bytes, static_cast<std::size_t>(length)), 1, "\xFD\xFF", nullptr));
    if (!text) return static_cast<int>(converted.size());
    if (converted.size() > static_cast<std::size_t>(capacity)) return 0;
    std::memcpy(text, converted.data(), converted.size() * sizeof(char16_t));
    return static_cast<int>(converted.size());
}

namespace {

// The text must be non-null and end in a NUL, for Narrow as well.
std::string Wide(const char16_t* text) { return fake::ToUtf8(text); }
std::string Narrow(const char* text) { return fake::FromAnsiBytes(text); }

// Shared by the create and open calls: more holds the arguments that only RegOpenKeyEx has, and
// refusals is the map that applies to the caller. The root appears only in the record; refusals
// and handles go by the path alone. A path that is not refused opens, whether or not it was ever
// created.
std::int32_t Open(const char* function, std::uint32_t root, const std::string& path, std::vector<std::string> more,
                  const std::map<std::string, std::int32_t>& refusals, RegKeyHandle* key) {
    auto& fake = fake::Instance();
    std::vector<std::string> arguments = {fake::Hex(root), path};
    arguments.insert(arguments.end(), more.begin(), more.end());
    fake::Record(function, arguments);
    const auto refused = refusals.find(path);
    // A refused call gives out no handle and leaves *key as it was.
    if (refused != refusals.end()) return refused->second;
    *key = fake.nextHandle++;
    fake.keyPaths[*key] = path;
    fake.openKeys.insert(*key);
    return 0;
}

// The data is shown decoded and without its terminating NUL; the count tells whether the NUL
// was included.
std::int32_t Set(const char* function, RegKeyHandle key, const std::string& valueName, std::uint32_t reserved,
                 std::uint32_t type, const std::string& bytes, const std::string& shown) {
    auto& fake = fake::Instance();
    const std::string path = fake::KeyPath(key);
    fake::Record(function, {path, valueName, std::to_string(reserved), std::to_string(type), shown, std::to_string(bytes.size())});
    // The check follows the record, so a write through a closed handle is visible in calls and
    // still changes nothing.
    if (!fake.openKeys.count(key)) return 6;  // ERROR_INVALID_HANDLE
    // The failure is scripted for the key, so it hits every value name under it.
    const auto failed = fake.failedWrites.find(path);
    if (failed != fake.failedWrites.end()) return failed->second;
    fake.values[path + "|" + valueName] = bytes;
    fake.valueTypes[path + "|" + valueName] = type;
    return 0;
}

std::int32_t Query(const char* function, RegKeyHandle key, const std::string& valueName, std::uint32_t* type, void* data,
                   std::uint32_t* count) {
    auto& fake = fake::Instance();
    const std::string path = fake::KeyPath(key);
    // Records the room the caller offers, before *count is overwritten with the size of the value.
    fake::Record(function, {path, valueName, std::to_string(*count)});
    if (!fake.openKeys.count(key)) return 6;  // ERROR_INVALID_HANDLE
    const auto found = fake.values.find(path + "|" + valueName);
    if (found == fake.values.end()) return 2;  // ERROR_FILE_NOT_FOUND
    const auto typed = fake.valueTypes.find(found->first);
    *type = typed == fake.valueTypes.end() ? kRegSz : typed->second;
    const std::string& bytes = found->second;
    // count goes both ways. For a value of 6 bytes and room for 4, *count becomes 6, the answer is
    // 234 and data stays untouched, so the caller can retry with enough room.
    const std::uint32_t room = *count;
    *count = static_cast<std::uint32_t>(bytes.size());
    if (bytes.size() > room) return 234;  // ERROR_MORE_DATA
    std::memcpy(data, bytes.data(), bytes.size());
    return 0;
}

// Cuts at the first NUL; text without one is kept whole, since find then answers npos.
std::u16string WideText(const std::string& bytes) {
    const std::u16string text = fake::FromUtf16Bytes(bytes);
    return text.substr(0, text.find(u'\0'));
}

}  // namespace

bool UsesWideFunctions() { return fake::Instance().wideFunctions; }

std::int32_t RegCreateKeyW(std::uint32_t root, const char16_t* subKey, RegKeyHandle* key) {
    return Open("RegCreateKeyW", root, Wide(subKey), {}, fake::Instance().refusedKeys, key);
}

// The narrow name is decoded to the same UTF-8 path that the wide call produces, so one entry in
// refusedKeys serves both.
std::int32_t RegCreateKeyA(std::uint32_t root, const char* subKey, RegKeyHandle* key) {
    return Open("RegCreateKeyA", root, Narrow(subKey), {}, fake::Instance().refusedKeys, key);
}

std::int32_t RegOpenKeyExW(std::uint32_t root, const char16_t* subKey, std::uint32_t options, std::uint32_t access,
                           RegKeyHandle* key) {
    return Open("RegOpenKeyExW", root, Wide(subKey), {std::to_string(options), fake::Hex(access)},
                fake::Instance().refusedReads, key);
}

std::int32_t RegOpenKeyExA(std::uint32_t root, const char* subKey, std::uint32_t options, std::uint32_t access,
                           RegKeyHandle* key) {
    return Open("RegOpenKeyExA", root, Narrow(subKey), {std::to_string(options), fake::Hex(access)},
                fake::Instance().refusedReads, key);
}

std::int32_t RegSetValueExW(RegKeyHandle key, const char16_t* valueName, std::uint32_t reserved, std::uint32_t type,
                            const void* data, std::uint32_t count) {
    // Built with an explicit count, so NULs inside or at the end of the data are stored just as
    // the caller passed them.
    const std::string bytes(static_cast<const char*>(data), count);
    return Set("RegSetValueExW", key, Wide(valueName), reserved, type, bytes, fake::ToUtf8(WideText(bytes)));
}

std::int32_t RegSetValueExA(RegKeyHandle key, const char* valueName, std::uint32_t reserved, std::uint32_t type,
                            const void* data, std::uint32_t count) {
    const std::string bytes(static_cast<const char*>(data), count);
    return Set("RegSetValueExA", key, Narrow(valueName), reserved, type, bytes,
               fake::FromAnsiBytes(bytes.substr(0, bytes.find('\0'))));
}

std::int32_t RegQueryValueExW(RegKeyHandle key, const char16_t* valueName, std::uint32_t* type, void* data,
                              std::uint32_t* count) {
    return Query("RegQueryValueExW", key, Wide(valueName), type, data, count);
}

std::int32_t RegQueryValueExA(RegKeyHandle key, const char* valueName, std::uint32_t* type, void* data,
                              std::uint32_t* count) {
    return Query("RegQueryValueExA", key, Narrow(valueName), type, data, count);
}

void RegCloseKey(RegKeyHandle key) {
    auto& fake = fake::Instance();
    fake::Record("RegCloseKey", {fake::KeyPath(key)});
    // A test can check openKeys for handles left open. Closing a handle twice is recorded twice
    // but does nothing more to the set.
    fake.openKeys.erase(key);
}

namespace {

// GetWindowsDirectory of either width: copies the text when it fits, and answers its length,
// or the size it needs, or the count the test set.
template <typename Unit>
std::uint32_t CopyWindowsDirectory(const char* function, const std::basic_string<Unit>& directory, Unit* buffer,
                                   std::uint32_t size) {
    auto& fake = fake::Instance();
    fake::Record(function, {std::to_string(size)});
    // The strict comparison keeps room for the NUL. "C:\WINDOWS" has 10 units: with size 11 it is
    // copied and the answer is 10, while with size 10 nothing is copied and the answer is 11.
    if (directory.size() < size) std::memcpy(buffer, directory.c_str(), (directory.size() + 1) * sizeof(Unit));
    // Comes after the copy, so a test can pair a filled buffer with a count that contradicts it.
    if (fake.overrideWindowsDirectoryCount) return fake.windowsDirectoryCount;
    return static_cast<std::uint32_t>(directory.size() < size ? directory.size() : directory.size() + 1);
}

}  // namespace

std::uint32_t FillWindowsDirectoryW(char16_t* buffer, std::uint32_t size) {
    return CopyWindowsDirectory("GetWindowsDirectoryW", fake::ToUtf16(fake::Instance().windowsDirectory), buffer, size);
}

std::uint32_t FillWindowsDirectoryA(char* buffer, std::uint32_t size) {
    return CopyWindowsDirectory("GetWindowsDirectoryA", fake::ToAnsiBytes(fake::Instance().windowsDirectory), buffer, size);
}

std::int32_t ShowMessageBox(const std::u16string& text, std::uint32_t style, const std::optional<std::u16string>& title) {
    auto& fake = fake::Instance();
    // A missing title is recorded as a marker, which keeps it apart from an empty one.
    fake::Record("ShowMessageBox", {fake::ToUtf8(text), std::to_string(style), title ? fake::ToUtf8(*title) : "<application title>"});
    if (fake.messageBoxAnswers.empty()) return 1;
    const std::int32_t answer = fake.messageBoxAnswers.front();
    fake.messageBoxAnswers.pop_front();
    return answer;
}

std::u16string GetArgumentText() {
    fake::Record("GetArgumentText", {});
    return fake::Instance().argumentText;
}

std::u16string FullPath(std::u16string_view path) {
    fake::Record("FullPath", {fake::ToUtf8(std::u16string(path))});
    const auto& answers = fake::Instance().fullPaths;
    const auto answer = answers.find(std::u16string(path));
    return answer == answers.end() ? std::u16string(path) : answer->second;
}

ProbedEntry ProbePath(std::u16string_view path, std::uint32_t attributes) {
    auto& fake = fake::Instance();
    // Must be worked out before this call is recorded, or the first probe would count itself and
    // already give the later answer. A test that clears calls also starts this count again.
    const bool later = fake.probeChangesAfterFirst &&
                       std::count_if(fake.calls.begin(), fake.calls.end(), [](const fake::Call& c) { return c.function == "ProbePath"; }) > 0;
    fake::Record("ProbePath", {fake::ToUtf8(std::u16string(path)), std::to_string(attributes)});
    // An empty result stands for no entry, so its attributes are reported as 0 whatever was
    // scripted.
    if (later) return {fake.laterProbeResult, fake.laterProbeResult.empty() ? 0 : fake.laterProbeAttributes};
    return {fake.probeResult, fake.probeResult.empty() ? 0 : fake.probeAttributes};
}

bool HasWideLinkEntry() { return fake::Instance().linkLibraryHasWideEntry; }

namespace {

// Nonzero means success here, unlike in the registry functions. linkError is passed on only when
// linkResult is 0.
std::int32_t Link(const char* function, std::vector<std::string> texts, std::uint32_t* error) {
    fake::Record(function, std::move(texts));
    *error = fake::Instance().linkResult != 0 ? 0 : fake::Instance().linkError;
    return fake::Instance().linkResult;
}

}  // namespace

std::int32_t fCreateShellLinkW(const char16_t* folder, const char16_t* name, const char16_t* target,
                               const char16_t* arguments, std::uint32_t* error) {
    return Link("fCreateShellLinkW", {Wide(folder), Wide(name), Wide(target), Wide(arguments)}, error);
}

std::int32_t fCreateShellLink(const char* folder, const char* name, const char* target, const char* arguments,
                              std::uint32_t* error) {
    return Link("fCreateShellLink", {Narrow(folder), Narrow(name), Narrow(target), Narrow(arguments)}, error);
}

// Predictable in any system language: error 5 gives "system text for 5".
std::u16string SystemErrorText(std::uint32_t error) {
    return fake::ToUtf16("system text for " + std::to_string(error));
}

}  // namespace platform

namespace platform {

namespace {

// The two roots are tested first because they have no entry in keyPaths. Tree paths begin with the
// root's name, while Open stores paths without one, so the two families of calls use different
// keys in values.
std::string TreePath(TreeKey key) {
    if (key == kTreeCurrentUser) return "HKCU";
    if (key == kTreeUsers) return "HKU";
    return fake::KeyPath(key);
}

// Whether nothing of the tree is below path: no key, no value.
bool Empty(const std::string& path, std::uint32_t* subKeys, std::uint32_t* values) {
    auto& fake = fake::Instance();
    *subKeys = 0;
    *values = 0;
    // Counts direct children only. For "HKCU\A", the key "HKCU\A\B" counts, while "HKCU\AB" lacks
    // the separator and "HKCU\A\B\C" has one too many. A test must therefore list the keys in
    // between as well.
    for (const std::string& other : fake.keyTree)
        if (other.size() > path.size() + 1 && other.compare(0, path.size() + 1, path + "\\") == 0 &&
            other.find('\\', path.size() + 1) == std::string::npos)
            ++*subKeys;
    for (const auto& [name, bytes] : fake.values)
        if (name.compare(0, path.size() + 1, path + "|") == 0) ++*values;
    return *subKeys == 0 && *values == 0;
}

}  // namespace

std::int32_t OpenKeyItself(TreeKey parent, const char16_t* name, std::uint32_t access, TreeKey* key) {
    auto& fake = fake::Instance();
    const std::string path = TreePath(parent) + "\\" + Wide(name);
    fake::Record("OpenKeyItself", {path, fake::Hex(access)});
    *key = 0;
    // Checked before existence, so a status can be scripted even for a key that is not in keyTree.
    // On either failure *key stays 0.
    if (const auto refused = fake.refusedTreeOpens.find(path); refused != fake.refusedTreeOpens.end()) return refused->second;
    if (!fake.keyTree.count(path)) return kTreeNotFound;
    *key = fake.nextHandle++;
    fake.keyPaths[*key] = path;
    fake.openKeys.insert(*key);
    return 0;
}

std::int32_t IsRegistryLink(TreeKey key, bool* link) {
    *link = fake::Instance().registryLinks.count(TreePath(key)) != 0;
    return 0;
}

std::int32_t HoldsValue(TreeKey key, const char16_t* name, bool* holds) {
    *holds = fake::Instance().values.count(TreePath(key) + "|" + Wide(name)) != 0;
    return 0;
}

std::int32_t DeleteKeyValue(TreeKey key, const char16_t* name) {
    auto& fake = fake::Instance();
    const std::string value = TreePath(key) + "|" + Wide(name);
    fake::Record("DeleteKeyValue", {TreePath(key), Wide(name)});
    // A scripted failure leaves the value in place, so a later look with HoldsValue still finds
    // it.
    if (const auto failed = fake.failedDeletes.find(value); failed != fake.failedDeletes.end()) return failed->second;
    return fake.values.erase(value) ? 0 : kTreeNotFound;
}

std::int32_t CountKeyEntries(TreeKey key, std::uint32_t* subKeys, std::uint32_t* values) {
    Empty(TreePath(key), subKeys, values);
    return 0;
}

std::int32_t DeleteOpenedKey(TreeKey key) {
    auto& fake = fake::Instance();
    const std::string path = TreePath(key);
    fake::Record("DeleteOpenedKey", {path});
    if (const auto failed = fake.failedDeletes.find(path); failed != fake.failedDeletes.end()) return failed->second;
    std::uint32_t subKeys = 0, values = 0;
    // Values count too: a key that still holds one is refused, so a caller has to delete the
    // values and subkeys first.
    if (!Empty(path, &subKeys, &values)) return 5;  // ERROR_ACCESS_DENIED, as for a key with keys below
    // Only the key goes; its handle stays in openKeys until CloseTreeKey.
    fake.keyTree.erase(path);
    return 0;
}

void CloseTreeKey(TreeKey key) {
    auto& fake = fake::Instance();
    fake::Record("CloseTreeKey", {TreePath(key)});
    fake.openKeys.erase(key);
}

// Paths are compared exactly, including case.
bool PathExists(const char16_t* path) { return fake::Instance().files.count(Wide(path)) != 0; }

std::int32_t DeleteOneFile(const char16_t* path) {
    auto& fake = fake::Instance();
    const std::string file = Wide(path);
    fake::Record("DeleteOneFile", {file});
    if (!fake.files.count(file)) return kFileNotFound;
    // A file held until 500 is refused at clock 400 and can be deleted after PauseFor(100), since
    // the time itself no longer counts as held.
    if (const auto held = fake.heldUntilMs.find(file); held != fake.heldUntilMs.end() && fake.clockMs < held->second)
        return 32;  // ERROR_SHARING_VIOLATION
    fake.files.erase(file);
    return 0;
}

// The counter makes each name new until Reset(): the first for "C:\T" is "C:\T\mir1.tmp". No file
// is added to files, and name must have room for the text and its NUL, as no capacity is passed.
std::int32_t FreeNameIn(const char16_t* folder, char16_t* name) {
    auto& fake = fake::Instance();
    const std::u16string free = fake::ToUtf16(Wide(folder) + "\\mir" + std::to_string(++fake.freeNamesGiven) + ".tmp");
    std::copy(free.begin(), free.end(), name);
    name[free.size()] = u'\0';
    return 0;
}

std::int32_t RenameOneFile(const char16_t* from, const char16_t* to) {
    auto& fake = fake::Instance();
    fake::Record("RenameOneFile", {Wide(from), Wide(to)});
    if (!fake.files.count(Wide(from))) return kFileNotFound;
    // Only unrenamable matters here. A file in heldUntilMs can still be renamed, so moving it
    // aside works where deleting fails.
    if (fake.unrenamable.count(Wide(from))) return 32;
    // Erasing first means that renaming a file to its own name keeps it.
    fake.files.erase(Wide(from));
    fake.files.insert(Wide(to));
    return 0;
}

std::int32_t RemoveAtRestart(const char16_t* path) {
    auto& fake = fake::Instance();
    fake::Record("RemoveAtRestart", {Wide(path)});
    if (fake.restartMarkFails != 0) return fake.restartMarkFails;
    // Only the mark is kept; the file itself stays in files, as no restart is played.
    fake.markedForRestart.push_back(Wide(path));
    return 0;
}

void PauseFor(std::uint32_t milliseconds) {
    fake::Record("PauseFor", {std::to_string(milliseconds)});
    // No real time passes. Moving the clock is what lets the times in heldUntilMs run out, so
    // retry loops finish at once.
    fake::Instance().clockMs += milliseconds;
}

}  // namespace platform
