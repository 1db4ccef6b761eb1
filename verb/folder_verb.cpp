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

void ShowUntitled(const char16_t* text) { platform::ShowMessageBox(text, platform::kMbOk, std::nullopt); }

// The Windows directory as wide text, or nothing when it could not be read whole: a count of 0
// is a failure, and one of the buffer's size or more (or past what 16 bits hold) did not fit.
std::optional<std::u16string> ReadWindowsDirectory() {
    char buffer[kDirectoryBufferSize] = {};
    const auto count = static_cast<std::int16_t>(platform::GetWindowsDirectoryA(buffer, kDirectoryBufferSize));
    if (count <= 0 || count >= static_cast<std::int16_t>(kDirectoryBufferSize)) return std::nullopt;
    return platform::FromAnsi(std::string_view(buffer, static_cast<std::size_t>(count)));
}

}  // namespace

std::int32_t WriteRegString(std::uint32_t root, std::u16string_view subKey,
                            std::u16string_view valueName, std::u16string_view data) {
    platform::RegKeyHandle handle = 0;
    if (platform::RegCreateKeyA(root, platform::ToAnsi(subKey).bytes, &handle) != 0) {
        ShowUntitled(kOpenFailed);
        return -1;
    }
    std::int32_t status;
    {
        const RegistryKey key(handle);
        const platform::AnsiText name = platform::ToAnsi(valueName);
        const platform::AnsiText bytes = platform::ToAnsi(data);
        // REG_SZ data counts its terminating NUL.
        status = platform::RegSetValueExA(key.handle(), name.bytes, 0, platform::kRegSz, bytes.bytes.c_str(),
                                          static_cast<std::uint32_t>(bytes.bytes.size() + 1));
    }
    return status == 0 ? 0 : -1;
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
