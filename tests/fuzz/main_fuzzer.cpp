// Runs Main against the fake platform on arbitrary argument texts and arbitrary answers from the
// outside, and checks what every run must keep to, whatever it was given.
//
// Input: byte 0 flags, bytes 1-2 a Windows directory count (little-endian), byte 3 the box's
// answer, byte 4 a probe text length in UTF-16 units, that many units of probe text, a byte of
// further flags, then the argument text in UTF-16LE.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>

#include "app/main.h"
#include "common/file_name.h"
#include "platform/text.h"
#include "tests/fake/fake_platform.h"

namespace {

enum Flag : std::uint8_t {
    kRefuseVerbKey = 1 << 0,
    kFailVerbWrite = 1 << 1,
    kRefuseCommandKey = 1 << 2,
    kFailCommandWrite = 1 << 3,
    kOverrideDirectoryCount = 1 << 4,
    kProbeEchoesLastComponent = 1 << 5,
    kLinkFails = 1 << 6,
    kDoubleByteWindowsDirectory = 1 << 7,
};

// The second flags byte: the code page, failing conversions, values already in place under a
// refusal, refused reads, and which error the link library gives.
enum Flag2 : std::uint8_t {
    kUtf8CodePage = 1 << 0,
    kConversionsFail = 1 << 1,
    kCaptionInPlace = 1 << 2,
    kCommandInPlace = 1 << 3,
    kReadsRefused = 1 << 4,
    kLinkErrorShift = 5,
};

const std::string kVerbKey = "Directory\\shell\\Tovesk";
const std::string kCommandKey = kVerbKey + "\\command";
const std::string kOpenFailed = "レジストリＯＰＥＮ失敗";
const std::string kWriteFailed = "レジストリーの書き込み失敗";

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    for (const fake::Call& call : fake::State().calls) {
        std::fprintf(stderr, "  %s(", call.function.c_str());
        for (const std::string& argument : call.arguments) std::fprintf(stderr, " \"%s\"", argument.c_str());
        std::fprintf(stderr, " )\n");
    }
    std::abort();
}

void Check(bool condition, const char* what) {
    if (!condition) Fail(what);
}

std::u16string Utf16(const std::uint8_t* data, std::size_t units) {
    std::u16string text(units, u'\0');
    std::memcpy(text.data(), data, units * 2);
    return text;
}

std::u16string LastComponent(const std::u16string& path) {
    const std::size_t separator = path.find_last_of(u"\\/");
    return separator == std::u16string::npos ? path : path.substr(separator + 1);
}

// One letter a call, so that the order of a run can be matched against the orders allowed.
char Letter(const fake::Call& call) {
    const std::string& f = call.function;
    const std::string last = call.arguments.empty() ? "" : call.arguments.back();
    if (f == "RegCreateKeyA") return last == kVerbKey ? 'C' : last == kCommandKey ? 'c' : '?';
    if (f == "RegSetValueExA") return call.arguments[0] == kVerbKey ? 'S' : call.arguments[0] == kCommandKey ? 's' : '?';
    if (f == "RegCloseKey") return 'X';
    if (f == "RegOpenKeyExA") return 'R';
    if (f == "RegQueryValueExA") return 'V';
    if (f == "GetWindowsDirectoryA") return 'W';
    if (f == "GetArgumentText") return 'A';
    if (f == "ProbePath") return 'P';
    if (f == "fCreateShellLink") return 'L';
    if (f == "ShowMessageBox") {
        const std::string& text = call.arguments[0];
        return text == kOpenFailed ? 'O' : text == kWriteFailed ? 'F' : call.arguments[1] == "36" ? 'Q'
               : call.arguments[1] == "16"                         ? 'E'
                                                                   : '?';
    }
    return '?';
}

// The verb's caption first, the command after it, each key closed after its write. A refused
// open or write is followed by a read of the value (R, then V and X when the key opened); a
// value not in place then speaks (twice for a refused key) and ends the run, as does text that
// does not convert. Then the argument, the probe, the question, the link, and a failure box
// when the link was not written, each only after the one before it.
const std::string kReadBack = "(?:R(?:VX)?)";

struct WriteOrders {
    std::string failed, written;
};

WriteOrders Write(const std::string& create, const std::string& set) {
    return {"(?:OF|F|" + create + kReadBack + "OF|" + create + set + "X" + kReadBack + "F)",
            "(?:" + create + set + "X" + kReadBack + "?|" + create + kReadBack + ")"};
}

std::string AllowedOrders() {
    const WriteOrders caption = Write("C", "S"), command = Write("c", "s");
    return caption.failed + "|" + caption.written + "(?:F|W(?:F|" + command.failed + "|" + command.written +
           "(?:A(?:P(?:Q(?:LE?)?)?)?)?))";
}
const std::regex kAllowedOrders(AllowedOrders());

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 5) return 0;
    const std::uint8_t flags = data[0];
    const auto count = static_cast<std::uint16_t>(data[1] | (data[2] << 8));
    const std::int32_t answer = data[3];
    std::size_t probeUnits = data[4];
    std::size_t at = 5;
    if (at + probeUnits * 2 > size) probeUnits = (size - at) / 2;
    const std::u16string probeText = Utf16(data + at, probeUnits);
    at += probeUnits * 2;
    const std::uint8_t flags2 = at < size ? data[at++] : 0;
    const std::u16string argument = Utf16(data + at, (size - at) / 2);

    fake::Reset();
    fake::Platform& fake = fake::State();
    if (flags & kRefuseVerbKey) fake.refusedKeys[kVerbKey] = 5;
    if (flags & kFailVerbWrite) fake.failedWrites[kVerbKey] = 5;
    if (flags & kRefuseCommandKey) fake.refusedKeys[kCommandKey] = 5;
    if (flags & kFailCommandWrite) fake.failedWrites[kCommandKey] = 5;
    if (flags & kOverrideDirectoryCount) {
        fake.overrideWindowsDirectoryCount = true;
        fake.windowsDirectoryCount = count;
    }
    if (flags & kDoubleByteWindowsDirectory) fake.windowsDirectory = fake::ToCp932("D:\\ソフト表\\");
    fake.argumentText = argument;
    fake.probeResult = (flags & kProbeEchoesLastComponent) ? LastComponent(argument) : probeText;
    fake.messageBoxAnswers = {answer};
    fake.linkResult = (flags & kLinkFails) ? 0 : 1;
    fake.linkError = flags2 >> kLinkErrorShift;
    if (flags2 & kUtf8CodePage) fake.codePage = 65001;
    if (flags2 & kConversionsFail) fake.conversionFails = true;
    if (flags2 & kCaptionInPlace) fake.values[kVerbKey + "|"] = platform::ToAnsi(u"お気に入りに追加 (&A)").bytes + '\0';
    if (flags2 & kCommandInPlace) fake.values[kCommandKey + "|"] = fake.windowsDirectory + "\\mirel.exe %1" + '\0';
    if (flags2 & kReadsRefused) fake.refusedReads = {{kVerbKey, 5}, {kCommandKey, 5}};

    const ExitCode exitCode = Main();

    std::string order;
    for (const fake::Call& call : fake.calls) order += Letter(call);
    Check(std::regex_match(order, kAllowedOrders), "the calls came in an order that is not allowed");

    // Every key opened is closed, once; a refused key is never closed.
    Check(fake.openKeys.empty(), "a key was left open");
    std::size_t closes = 0;
    for (const fake::Call& call : fake.calls) closes += call.function == "RegCloseKey";
    Check(closes == fake.keyPaths.size(), "a key was closed other than once");
    // No key is ever opened by empty text, which would name the root itself.
    for (const fake::Call& call : fake.calls)
        if (call.function == "RegCreateKeyA" || call.function == "RegOpenKeyExA")
            Check(!call.arguments[1].empty(), "a key was opened with empty text");
    // Under a refusal nothing may change; a value that was in place stays as it was.
    if (flags2 & kCaptionInPlace)
        Check(fake.values[kVerbKey + "|"] == platform::ToAnsi(u"お気に入りに追加 (&A)").bytes + '\0',
              "a caption in place was changed");

    const bool installed = order.find('A') != std::string::npos;
    Check(installed == (exitCode != kExitVerbNotInstalled), "the exit code does not say whether the verb was installed");

    const std::size_t link = order.find('L');
    if (link == std::string::npos) {
        Check(exitCode == kExitNormal || exitCode == kExitVerbNotInstalled, "no link, yet the exit code says one failed");
        Check(order.find('E') == std::string::npos, "a link failure was shown without a link");
        return 0;
    }
    // A link only after a true installation, a plain text that code page 932 holds, a probe
    // that named an entry, and a Yes.
    Check(!names::HasSearchWildcard(argument), "a link was requested for a pattern");
    Check(platform::ToAnsi(argument).lossless, "a link was requested for text that the code page cannot hold");
    Check(answer == 6, "a link was requested without a Yes");
    const fake::Call& call = fake.calls[link];
    const std::string name = call.arguments[1];
    Check(call.arguments[0] == "../../Favorites", "the link folder is not ../../Favorites");
    Check(names::IsPlainFileName(fake.probeResult), "the link name is not a plain name, or names a device");
    Check(name == fake::ToUtf8(fake.probeResult), "the link is not named after the entry");
    Check(call.arguments[2] == fake::ToUtf8(argument), "the link target is not the whole argument text");
    Check(call.arguments[3].empty(), "the link has arguments");
    Check(exitCode == ((flags & kLinkFails) ? kExitLinkFailed : kExitNormal), "the exit code does not follow the link");
    Check((order.back() == 'E') == ((flags & kLinkFails) != 0), "a failed link was not told, or a written one was");
    return 0;
}
