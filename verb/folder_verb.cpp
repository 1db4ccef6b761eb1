#include "verb/folder_verb.h"

#include <optional>
#include <string>

#include "platform/message_box.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "platform/windows_directory.h"

namespace {

constexpr char16_t kVerbKey[] = u"Directory\\shell\\Tovesk";
constexpr char16_t kCommandKey[] = u"Directory\\shell\\Tovesk\\command";
constexpr char16_t kDefaultValue[] = u"";
constexpr char16_t kCaption[] = u"お気に入りに追加 (&A)";
constexpr char16_t kProgramFile[] = u"\\mirel.exe ";
constexpr char16_t kFolderPlaceholder[] = u"%1";

constexpr char16_t kOpenFailed[] = u"レジストリＯＰＥＮ失敗";
constexpr char16_t kWriteFailed[] = u"レジストリーの書き込み失敗";

constexpr std::uint32_t kDirectoryBufferSize = 256;

// Owns one open registry key and closes it through the platform layer. A predefined root is
// not ours to close, whatever handed it back.
class RegistryKey {
public:
    explicit RegistryKey(platform::RegKeyHandle handle) : handle_(handle) {}
    ~RegistryKey() {
        if (!platform::IsPredefinedKey(handle_)) platform::RegCloseKey(handle_);
    }
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;

    platform::RegKeyHandle handle() const { return handle_; }

private:
    platform::RegKeyHandle handle_;
};

void ShowUntitled(const char16_t* text) { platform::ShowMessageBox(text, platform::kMbOk, std::nullopt); }

// The Windows directory as wide text, or nothing when it could not be read whole: a count of 0
// is a failure, one of the buffer's size or more (or past what 16 bits hold) did not fit.
std::optional<std::u16string> ReadWindowsDirectory() {
    char buffer[kDirectoryBufferSize] = {};
    const auto count = static_cast<std::int16_t>(platform::GetWindowsDirectoryA(buffer, kDirectoryBufferSize));
    if (count <= 0 || count >= static_cast<std::int16_t>(kDirectoryBufferSize)) return std::nullopt;
    std::u16string directory = platform::FromAnsi(std::string_view(buffer, static_cast<std::size_t>(count)));
    if (directory.empty()) return std::nullopt;  // bytes that the code page does not read
    return directory;
}

// After a refused write: whether the value already holds exactly the bytes that would have
// been written, type REG_SZ and terminating NUL included. The buffer has room for one byte more
// than that, so a longer value reads as different rather than as a prefix.
bool HoldsAlready(std::uint32_t root, const std::string& subKey, const std::string& valueName,
                  const std::string& data) {
    platform::RegKeyHandle handle = 0;
    if (platform::RegOpenKeyExA(root, subKey, 0, platform::kKeyQueryValue, &handle) != 0) return false;
    const RegistryKey key(handle);
    const std::size_t expected = data.size() + 1;
    std::string stored(expected + 1, '\0');
    std::uint32_t type = 0;
    auto count = static_cast<std::uint32_t>(stored.size());
    if (platform::RegQueryValueExA(key.handle(), valueName, &type, stored.data(), &count) != 0) return false;
    return type == platform::kRegSz && count == expected && stored.compare(0, expected, data.c_str(), expected) == 0;
}

}  // namespace

// Text that does not convert whole never reaches the registry: a key path that cannot be
// named (or is empty, which would name the root itself) counts as a key that cannot be
// opened, a value that cannot be written whole as a failed write. Where the system refuses the
// open or the write (a standard user under a machine-wide key), a value that is already right
// counts as written; the read happens only then, so a run that may write always writes.
std::int32_t WriteRegString(std::uint32_t root, std::u16string_view subKey,
                            std::u16string_view valueName, std::u16string_view data) {
    const platform::AnsiText key = platform::ToAnsi(subKey);
    if (!key.lossless || key.bytes.empty()) {
        ShowUntitled(kOpenFailed);
        return -1;
    }
    const platform::AnsiText name = platform::ToAnsi(valueName);
    const platform::AnsiText bytes = platform::ToAnsi(data);
    if (!name.lossless || !bytes.lossless) return -1;

    platform::RegKeyHandle handle = 0;
    if (platform::RegCreateKeyA(root, key.bytes, &handle) != 0) {
        if (HoldsAlready(root, key.bytes, name.bytes, bytes.bytes)) return 0;
        ShowUntitled(kOpenFailed);
        return -1;
    }
    std::int32_t status;
    {
        const RegistryKey opened(handle);
        // REG_SZ data counts its terminating NUL.
        status = platform::RegSetValueExA(opened.handle(), name.bytes, 0, platform::kRegSz, bytes.bytes.c_str(),
                                          static_cast<std::uint32_t>(bytes.bytes.size() + 1));
    }
    if (status == 0 || HoldsAlready(root, key.bytes, name.bytes, bytes.bytes)) return 0;
    return -1;
}

// The caption goes first so that a failure there leaves the command untouched; the command line
// is the Windows directory as it comes, then the program's file name and the shell's "%1".
bool InstallFolderVerb() {
    if (WriteRegString(platform::kHkeyClassesRoot, kVerbKey, kDefaultValue, kCaption) != 0) {
        ShowUntitled(kWriteFailed);
        return false;
    }
    const std::optional<std::u16string> directory = ReadWindowsDirectory();
    if (!directory) {
        ShowUntitled(kWriteFailed);
        return false;
    }
    const std::u16string commandLine = *directory + kProgramFile + kFolderPlaceholder;
    if (WriteRegString(platform::kHkeyClassesRoot, kCommandKey, kDefaultValue, commandLine) != 0) {
        ShowUntitled(kWriteFailed);
        return false;
    }
    return true;
}
