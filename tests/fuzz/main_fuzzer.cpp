// Runs Main against the fake platform on arbitrary argument texts and arbitrary answers from the
// outside, and checks what every run must keep to, whatever it was given.
//
// Input: byte 0 flags, bytes 1-2 a Windows directory count (little-endian), byte 3 the box's
// answer, byte 4 a probe text length in UTF-16 units, that many units of probe text, then the
// argument text in UTF-16LE.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>

#include "app/main.h"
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
    if (f == "GetWindowsDirectoryA") return 'W';
    if (f == "GetArgumentText") return 'A';
    if (f == "ProbePath") return 'P';
    if (f == "fCreateShellLink") return 'L';
    if (f == "ShowMessageBox") {
        const std::string& text = call.arguments[0];
        return text == kOpenFailed ? 'O' : text == kWriteFailed ? 'F' : call.arguments[1] == "36" ? 'Q' : '?';
    }
    return '?';
}

// The verb's caption first, the command after it, each key closed after its write; a refused key
// speaks twice, any other failure once, and ends the run; then the argument, the probe, the
// question and the link, each only after the one before it.
const std::regex kAllowedOrders("C(OF|SX(F|W(F|c(OF|sX(F|A(P(Q(L)?)?)?)))))");

bool HasWildcard(const std::u16string& text) { return text.find_first_of(u"*?") != std::u16string::npos; }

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

    const ExitCode exitCode = Main();

    std::string order;
    for (const fake::Call& call : fake.calls) order += Letter(call);
    Check(std::regex_match(order, kAllowedOrders), "the calls came in an order that is not allowed");

    // Every key opened is closed, once; a refused key is never closed.
    Check(fake.openKeys.empty(), "a key was left open");
    std::size_t closes = 0;
    for (const fake::Call& call : fake.calls) closes += call.function == "RegCloseKey";
    Check(closes == fake.keyPaths.size(), "a key was closed other than once");

    const bool installed = order.find('A') != std::string::npos;
    Check(installed == (exitCode != kExitVerbNotInstalled), "the exit code does not say whether the verb was installed");

    const std::size_t link = order.find('L');
    if (link == std::string::npos) {
        Check(exitCode == kExitNormal || exitCode == kExitVerbNotInstalled, "no link, yet the exit code says one failed");
        return 0;
    }
    // A link only after a true installation, a plain text that code page 932 holds, a probe
    // that named an entry, and a Yes.
    Check(!HasWildcard(argument), "a link was requested for a wildcard");
    Check(platform::ToAnsi(argument).lossless, "a link was requested for text that code page 932 cannot hold");
    Check(answer == 6, "a link was requested without a Yes");
    const fake::Call& call = fake.calls[link];
    const std::string name = call.arguments[1];
    Check(call.arguments[0] == "../../Favorites", "the link folder is not ../../Favorites");
    Check(!name.empty() && name != "." && name != ".." && name.find_first_of("\\/") == std::string::npos,
          "the link name is not a plain name");
    Check(name == fake::ToUtf8(fake.probeResult), "the link is not named after the entry");
    Check(call.arguments[2] == fake::ToUtf8(argument), "the link target is not the whole argument text");
    Check(call.arguments[3].empty(), "the link has arguments");
    Check(exitCode == ((flags & kLinkFails) ? kExitLinkFailed : kExitNormal), "the exit code does not follow the link");
    return 0;
}
