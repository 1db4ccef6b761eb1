#include "app/main.h"

#include <string>
#include <string_view>

#include "platform/argument_text.h"
#include "platform/message_box.h"
#include "platform/probe.h"
#include "platform/shell_link.h"
#include "platform/text.h"
#include "verb/folder_verb.h"

namespace {

constexpr char16_t kQuestion[] = u"「エクスプローラお気に入り」に登録しますか？";
constexpr char16_t kQuestionTitle[] = u"エクスプローラお気に入りの追加";
constexpr std::uint32_t kQuestionStyle = platform::kMbYesNo | platform::kMbIconQuestion;

constexpr char16_t kLinkFolder[] = u"../../Favorites";
constexpr char16_t kLinkArguments[] = u"";

// Directories match as well as ordinary files; hidden and system entries do not.
constexpr std::uint32_t kProbeAttributes = platform::kAttributeDirectory;

// A wildcard would let the probe report some other entry than the one the text names.
bool HasWildcard(std::u16string_view text) { return text.find_first_of(u"*?") != std::u16string_view::npos; }

// The probe's answer names an entry only when it is a single, real name: "." and ".." are the
// folder itself or its parent under another name, and a separator would choose a folder.
bool IsEntryName(std::u16string_view name) {
    return !name.empty() && name != u"." && name != u".." &&
           name.find_first_of(u"\\/:") == std::u16string_view::npos;
}

}  // namespace

ExitCode Main() {
    if (InstallFolderVerb() != true) return kExitVerbNotInstalled;

    const std::u16string argumentText = platform::GetArgumentText();
    if (HasWildcard(argumentText)) return kExitNormal;
    // The link service takes narrow text: a path it cannot hold would become another path.
    const platform::AnsiText target = platform::ToAnsi(argumentText);
    if (!target.lossless) return kExitNormal;

    const std::u16string entryName = platform::ProbePath(argumentText, kProbeAttributes);
    // The name, too, must reach the link service whole, or the link is named after something else.
    const platform::AnsiText linkName = platform::ToAnsi(entryName);
    if (!IsEntryName(entryName) || !linkName.lossless) return kExitNormal;

    if (platform::ShowMessageBox(kQuestion, kQuestionStyle, std::u16string(kQuestionTitle)) != platform::kIdYes)
        return kExitNormal;

    const std::int32_t written = platform::fCreateShellLink(platform::ToAnsi(kLinkFolder).bytes, linkName.bytes,
                                                            target.bytes, platform::ToAnsi(kLinkArguments).bytes);
    return written != 0 ? kExitNormal : kExitLinkFailed;
}
