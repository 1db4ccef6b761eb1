#include "verb/folder_verb.h"

#include <optional>
#include <string>

#include "platform/message_box.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "platform/wide_functions.h"
#include "platform/windows_directory.h"
#include "res/version.h"

namespace {

constexpr char16_t kVerbKey[] = u"" MIREL_VERB_KEY;
constexpr char16_t kCommandKey[] = u"" MIREL_VERB_KEY "\\command";
constexpr char16_t kDefaultValue[] = u"";
constexpr char16_t kCaption[] = u"" MIREL_VERB_CAPTION;
constexpr char16_t kProgramFile[] = u"\\mirel.exe ";
constexpr char16_t kFolderPlaceholder[] = u"%1";

constexpr char16_t kOpenFailed[] = u"レジストリＯＰＥＮ失敗";
constexpr char16_t kWriteFailed[] = u"レジストリーの書き込み失敗";

constexpr std::uint32_t kDirectoryBufferSize = 256;

// Owns one open registry key and closes it through the platform layer.
class RegistryKey {
public:
    explicit RegistryKey(platform::RegKeyHandle handle) : handle_(handle) {}
    ~RegistryKey() { platform::RegCloseKey(handle_); }
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;

    platform::RegKeyHandle handle() const { return handle_; }

private:
    platform::RegKeyHandle handle_;
};

// The two failure boxes bear no title of their own: Windows shows the application's.
void ShowWithApplicationTitle(const char16_t* text) {
    platform::ShowMessageBox(text, platform::kMbOk, std::nullopt);
}

// The count that GetWindowsDirectory returned, as the 16-bit length it is held as, or nothing
// when the directory was not read whole: 0 is a failure, and a count of the buffer's size or
// more (which is the size the directory needs) did not fit. The count is checked in full before
// it is narrowed, so that no count past 16 bits wraps round into a length that fits.
std::optional<std::int16_t> DirectoryLength(std::uint32_t count) {
    if (count == 0 || count >= kDirectoryBufferSize) return std::nullopt;
    return static_cast<std::int16_t>(count);
}

// The Windows directory as wide text, or nothing when it could not be read whole. The NT
// family gives it in UTF-16; Windows 95, 98 and Me in the code page, which must read it back.
std::optional<std::u16string> ReadWindowsDirectory() {
    if (platform::UsesWideFunctions()) {
        char16_t buffer[kDirectoryBufferSize] = {};
        const auto length = DirectoryLength(platform::GetWindowsDirectoryW(buffer, kDirectoryBufferSize));
        if (!length) return std::nullopt;
        return std::u16string(buffer, static_cast<std::size_t>(*length));
    }
    char buffer[kDirectoryBufferSize] = {};
    const auto length = DirectoryLength(platform::GetWindowsDirectoryA(buffer, kDirectoryBufferSize));
    if (!length) return std::nullopt;
    std::u16string directory = platform::FromAnsi(std::string_view(buffer, static_cast<std::size_t>(*length)));
    if (directory.empty()) return std::nullopt;  // bytes that the code page does not read
    return directory;
}

// After a refused write: whether the value already holds exactly what would have been written.
bool HoldsAlready(std::uint32_t root, std::u16string_view subKey, std::u16string_view valueName,
                  std::u16string_view data) {
    platform::RegKeyHandle handle = 0;
    if (platform::OpenKeyToQuery(root, subKey, &handle) != 0) return false;
    const RegistryKey key(handle);
    return platform::HoldsString(key.handle(), valueName, data);
}

}  // namespace

// Text that cannot reach the registry whole (on Windows 95, 98 and Me, text outside the code
// page) never reaches it at all: a key path that cannot be named (or is empty, which would name
// the root itself) counts as a key that cannot be opened, a value that cannot be written whole
// as a failed write. Where the
// system refuses the open or the write (a standard user under a machine-wide key), a value
// that is already right counts as written; the read happens only then, so a run that may
// write always writes.
std::int32_t WriteRegString(std::uint32_t root, std::u16string_view subKey,
                            std::u16string_view valueName, std::u16string_view data) {
    if (subKey.empty() || !platform::ReachesSystemWhole(subKey)) {
        ShowWithApplicationTitle(kOpenFailed);
        return -1;
    }
    if (!platform::ReachesSystemWhole(valueName) || !platform::ReachesSystemWhole(data)) return -1;
    platform::RegKeyHandle handle = 0;
    if (platform::CreateKey(root, subKey, &handle) != 0) {
        if (HoldsAlready(root, subKey, valueName, data)) return 0;
        ShowWithApplicationTitle(kOpenFailed);
        return -1;
    }
    std::int32_t status;
    {
        const RegistryKey opened(handle);
        status = platform::SetStringValue(opened.handle(), valueName, data);
    }
    if (status == 0 || HoldsAlready(root, subKey, valueName, data)) return 0;
    return -1;
}

// The caption goes first so that a failure there leaves the command untouched; the command line
// is the Windows directory as it comes, then the program's file name and the shell's "%1".
bool InstallFolderVerb() {
    if (WriteRegString(platform::kHkeyClassesRoot, kVerbKey, kDefaultValue, kCaption) != 0) {
        ShowWithApplicationTitle(kWriteFailed);
        return false;
    }
    const std::optional<std::u16string> directory = ReadWindowsDirectory();
    if (!directory) {
        ShowWithApplicationTitle(kWriteFailed);
        return false;
    }
    const std::u16string commandLine = *directory + kProgramFile + kFolderPlaceholder;
    if (WriteRegString(platform::kHkeyClassesRoot, kCommandKey, kDefaultValue, commandLine) != 0) {
        ShowWithApplicationTitle(kWriteFailed);
        return false;
    }
    return true;
}
