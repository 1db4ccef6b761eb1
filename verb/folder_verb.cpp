#include "verb/folder_verb.h"

#include <optional>
#include <string>

#include "platform/message_box.h"
#include "platform/owned.h"
#include "platform/registry.h"
#include "platform/text.h"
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

// One open registry key, closed through the platform layer.
using RegistryKey = platform::Owned<platform::RegKeyHandle, platform::RegCloseKey>;

// The two failure boxes bear no title of their own: Windows shows the application's.
void ShowWithApplicationTitle(const char16_t* text) {
    platform::ShowMessageBox(text, platform::kMbOk, std::nullopt);
}

// After a refused write: whether the value already holds exactly what would have been written.
bool HoldsAlready(std::uint32_t root, std::u16string_view subKey, std::u16string_view valueName,
                  std::u16string_view data) {
    platform::RegKeyHandle handle = 0;
    if (platform::OpenKeyToQuery(root, subKey, &handle) != 0) return false;
    const RegistryKey key(handle);
    return platform::HoldsString(key.get(), valueName, data);
}

}  // namespace

// Text that cannot reach the registry whole (on Windows 95, 98 and Me, text outside the code
// page) never reaches it at all: a key path that cannot be named (or is empty, which would name
// the root itself) counts as a key that cannot be opened, a value that cannot be written whole
// as a failed write. Where the system refuses the open or the write (a standard user under a
// machine-wide key), a value that is already right counts as written; the read happens only
// then, so a run that may write always writes.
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
        status = platform::SetStringValue(opened.get(), valueName, data);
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
    const std::optional<std::u16string> directory = platform::WindowsDirectory();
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
