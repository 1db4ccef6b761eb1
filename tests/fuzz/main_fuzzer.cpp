// Runs Main against the fake platform on arbitrary argument texts and arbitrary answers from the
// outside, and checks what every run must keep to, whatever it was given.
//
// Input: byte 0 flags, bytes 1-4 a Windows directory count (32 bits, little-endian), byte 5 the
// box's answer, byte 6 a probe text length in UTF-16 units, that many units of probe text, two
// bytes of further flags, then the argument text in UTF-16LE.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>

#include "app/main.h"
#include "tests/fake/fake_platform.h"
#include "tests/fuzz/oracle.h"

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

// The third flags byte: which Windows, which library, and what becomes of the entry while the
// question is shown.
enum Flag3 : std::uint8_t {
    kWindows9x = 1 << 0,
    kLibraryWithoutWideEntry = 1 << 1,
    kEntryGoneAfterQuestion = 1 << 2,
    kFileInItsPlaceAfterQuestion = 1 << 3,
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

// Text as Windows hands it over: a command line and a file name end at their first NUL.
std::u16string Utf16(const std::uint8_t* data, std::size_t units) {
    std::u16string text(units, u'\0');
    std::memcpy(text.data(), data, units * 2);
    return text.substr(0, text.find(u'\0'));
}

// Whether the fake's code page holds a text whole, by iconv's own round trip.
bool HeldByCodePage(const std::u16string& text) {
    const std::string utf8 = fake::ToUtf8(text);
    return fake::ToUtf16(utf8) == text && fake::FromAnsiBytes(fake::ToAnsiBytes(utf8)) == utf8;
}

bool HasWildcard(const std::u16string& text) { return text.find_first_of(u"*?<>\"") != std::u16string::npos; }

std::u16string LastComponent(const std::u16string& path) {
    const std::size_t separator = path.find_last_of(u"\\/");
    return separator == std::u16string::npos ? path : path.substr(separator + 1);
}

// One letter a call, so that the order of a run can be matched against the orders allowed.
char Letter(const fake::Call& call) {
    const std::string& f = call.function;
    const std::string last = call.arguments.empty() ? "" : call.arguments.back();
    const std::string w = fake::State().wideFunctions ? "W" : "A";
    if (f == "RegCreateKey" + w) return last == kVerbKey ? 'C' : last == kCommandKey ? 'c' : '?';
    if (f == "RegSetValueEx" + w) return call.arguments[0] == kVerbKey ? 'S' : call.arguments[0] == kCommandKey ? 's' : '?';
    if (f == "RegCloseKey") return 'X';
    if (f == "RegOpenKeyEx" + w) return 'R';
    if (f == "RegQueryValueEx" + w) return 'V';
    if (f == "GetWindowsDirectory" + w) return 'W';
    if (f == "GetArgumentText") return 'A';
    if (f == "FullPath") return 'U';
    if (f == "ProbePath") return 'P';
    if (f == "fCreateShellLink" || f == "fCreateShellLinkW") return 'L';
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
// does not convert. Then the argument, its full path, the probe, the question, the probe again, the link, and
// a failure box when the link was not written or the entry changed, each only after the one
// before it.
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
           "(?:A(?:U(?:P(?:Q(?:P(?:E|LE?)?)?)?)?)?)?))";
}
const std::regex kAllowedOrders(AllowedOrders());

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 7) return 0;
    const std::uint8_t flags = data[0];
    const std::uint32_t count = static_cast<std::uint32_t>(data[1]) | static_cast<std::uint32_t>(data[2]) << 8 |
                                static_cast<std::uint32_t>(data[3]) << 16 | static_cast<std::uint32_t>(data[4]) << 24;
    const std::int32_t answer = data[5];
    std::size_t probeUnits = data[6];
    std::size_t at = 7;
    if (at + probeUnits * 2 > size) probeUnits = (size - at) / 2;
    const std::u16string probeText = Utf16(data + at, probeUnits);
    at += probeUnits * 2;
    const std::uint8_t flags2 = at < size ? data[at++] : 0;
    const std::uint8_t flags3 = at < size ? data[at++] : 0;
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
    fake.wideFunctions = (flags3 & kWindows9x) == 0;
    fake.linkLibraryHasWideEntry = (flags3 & kLibraryWithoutWideEntry) == 0;
    if (flags & kDoubleByteWindowsDirectory) fake.windowsDirectory = "D:\\ソフト表\\";
    fake.argumentText = argument;
    fake.probeResult = (flags & kProbeEchoesLastComponent) ? LastComponent(argument) : probeText;
    fake.messageBoxAnswers = {answer};
    if (flags3 & (kEntryGoneAfterQuestion | kFileInItsPlaceAfterQuestion)) {
        fake.probeChangesAfterFirst = true;
        fake.laterProbeResult = (flags3 & kEntryGoneAfterQuestion) ? u"" : fake.probeResult;
        fake.laterProbeAttributes = 0x20;
    }
    fake.linkResult = (flags & kLinkFails) ? 0 : 1;
    fake.linkError = flags2 >> kLinkErrorShift;
    if (flags2 & kUtf8CodePage) fake.codePage = 65001;
    if (flags2 & kConversionsFail) fake.conversionFails = true;
    const auto stored = [&fake](const std::string& text) {
        return fake.wideFunctions ? fake::Utf16Value(text) : fake::AnsiValue(text);
    };
    const std::string caption = stored("お気に入りに追加 (&A)");
    if (flags2 & kCaptionInPlace) fake.values[kVerbKey + "|"] = caption;
    if (flags2 & kCommandInPlace) fake.values[kCommandKey + "|"] = stored(fake.windowsDirectory + "\\mirel.exe %1");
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
        if (call.function.rfind("RegCreateKey", 0) == 0 || call.function.rfind("RegOpenKeyEx", 0) == 0)
            Check(!call.arguments[1].empty(), "a key was opened with empty text");
    // Under a refusal nothing may change; a value that was in place stays as it was.
    if (flags2 & kCaptionInPlace)
        Check(fake.values[kVerbKey + "|"] == caption, "a caption in place was changed");

    const bool installed = order.find('A') != std::string::npos;
    Check(installed == (exitCode != kExitVerbNotInstalled), "the exit code does not say whether the verb was installed");

    const bool narrow = !fake.wideFunctions || !fake.linkLibraryHasWideEntry;
    const std::size_t link = order.find('L');
    if (link == std::string::npos) {
        // Told without a link: the entry changed after Yes, or (on NT with a library that has
        // only the narrow entry) its texts do not fit the code page. Windows 95 ends silently.
        const bool told = order.find('E') != std::string::npos;
        const bool mayBeTold = order.find("QP") != std::string::npos &&
                               (fake.probeChangesAfterFirst ||
                                (fake.wideFunctions && narrow &&
                                 (fake.conversionFails || !(HeldByCodePage(argument) && HeldByCodePage(fake.probeResult)))));
        Check(!told || mayBeTold, "a link failure was shown for no reason");
        Check(told == (exitCode == kExitLinkFailed), "the exit code does not follow the failure box");
        return 0;
    }
    // A link only after a true installation, a text without patterns that reaches the link
    // service whole (on Windows 95, 98 and Me: one the code page holds), a probe that named a
    // plain entry, a Yes, and the same entry after it.
    Check(!HasWildcard(argument), "a link was requested for a pattern");
    Check(!narrow || (!fake.conversionFails && HeldByCodePage(argument) && HeldByCodePage(fake.probeResult)),
          "narrow text that the code page cannot hold reached the link service");
    Check(answer == 6, "a link was requested without a Yes");
    Check(!fake.probeChangesAfterFirst, "a link was requested for an entry that changed after the question");
    const fake::Call& call = fake.calls[link];
    const std::string name = call.arguments[1];
    Check(call.arguments[0] == "../../Favorites", "the link folder is not ../../Favorites");
    Check(oracle::IsPlainName(fake.probeResult), "the link name is not a plain name, or names a device");
    Check(call.function == (narrow ? "fCreateShellLink" : "fCreateShellLinkW"), "the link went through the wrong entry");
    Check(name == fake::ToUtf8(fake.probeResult), "the link is not named after the entry");
    Check(call.arguments[2] == fake::ToUtf8(argument), "the link target is not the whole argument text");
    Check(call.arguments[3].empty(), "the link has arguments");
    Check(exitCode == ((flags & kLinkFails) ? kExitLinkFailed : kExitNormal), "the exit code does not follow the link");
    Check((order.back() == 'E') == ((flags & kLinkFails) != 0), "a failed link was not told, or a written one was");
    return 0;
}
