#include "app/main.h"

#include <string>
#include <string_view>

#include "common/file_name.h"
#include "platform/argument_text.h"
#include "platform/full_path.h"
#include "platform/message_box.h"
#include "platform/probe.h"
#include "platform/shell_link.h"
#include "platform/system_error.h"
#include "platform/text.h"
#include "res/version.h"
#include "verb/folder_verb.h"

namespace {

constexpr char16_t kQuestion[] = u"" MIREL_QUESTION;
constexpr char16_t kQuestionTitle[] = u"" MIREL_QUESTION_TITLE;
constexpr std::uint32_t kQuestionStyle = platform::kMbYesNo | platform::kMbIconQuestion;

constexpr char16_t kLinkFailed[] = u"お気に入りにショートカットを作成できませんでした。";

constexpr char16_t kLinkFolder[] = u"../../Favorites";
constexpr char16_t kLinkArguments[] = u"";

// Directories match as well as ordinary files; hidden and system entries do not.
constexpr std::uint32_t kProbeAttributes = platform::kAttributeDirectory;

// The user answered Yes and nothing was written: say so, and why, in the system's own words.
void ShowLinkFailure(std::uint32_t error) {
    std::u16string text = kLinkFailed;
    if (error != 0) text += u"\r\n\r\n" + platform::SystemErrorText(error);
    platform::ShowMessageBox(text, platform::kMbOk | platform::kMbIconError, std::nullopt);
}

}  // namespace

ExitCode Main() {
    if (InstallFolderVerb() != true) return kExitVerbNotInstalled;

    const std::u16string given = platform::GetArgumentText();
    // A pattern would let the probe report some other entry than the one the text names.
    if (given.empty() || names::HasSearchWildcard(given)) return kExitNormal;
    // Made full before anything uses it: the shell link would resolve a relative path from the
    // desktop, not from the folder the user typed it in, and link another folder than the one
    // asked about.
    const std::u16string argumentText = platform::FullPath(given);
    if (argumentText.empty()) return kExitNormal;
    // Where the link service takes narrow text (Windows 95, 98 and Me), a path that the code
    // page cannot hold would become another path.
    if (!platform::ReachesSystemWhole(argumentText)) return kExitNormal;

    // The probe's answer names an entry only when it is one plain name that reaches the link
    // service whole: "." and ".." are a folder under another name, a separator would choose a
    // folder, a device name is no entry at all, and a name the code page cannot hold would
    // name the link after something else.
    const platform::ProbedEntry entry = platform::ProbePath(argumentText, kProbeAttributes);
    if (!names::IsPlainFileName(entry.name) || !platform::ReachesSystemWhole(entry.name)) return kExitNormal;

    if (platform::ShowMessageBox(kQuestion, kQuestionStyle, std::u16string(kQuestionTitle)) != platform::kIdYes)
        return kExitNormal;

    // The question may have stood for a while: the link is for the entry it was about, so an
    // entry that has gone, or become a file where a folder was, gets no link.
    const platform::ProbedEntry now = platform::ProbePath(argumentText, kProbeAttributes);
    if (now.name != entry.name || (now.attributes & platform::kAttributeDirectory) != (entry.attributes & platform::kAttributeDirectory)) {
        ShowLinkFailure(platform::kErrorPathNotFound);
        return kExitLinkFailed;
    }

    std::uint32_t error = 0;
    if (platform::CreateShellLink(kLinkFolder, entry.name, argumentText, kLinkArguments, &error) != 0)
        return kExitNormal;
    ShowLinkFailure(error);
    return kExitLinkFailed;
}
