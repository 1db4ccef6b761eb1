// The link library's path rules on arbitrary text: a resolved folder only ever goes down from a
// shell folder through plain names, a name that passes never names a folder or a device, and
// copies are told apart.
//
// Input: UTF-16LE text; byte 0 (before it) picks a copy number to try.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "linklib/link_place.h"
#include "tests/fuzz/oracle.h"

namespace {

void Check(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

bool HasSeparatorOrColon(std::u16string_view text) {
    return text.find_first_of(u"\\/:") != std::u16string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const int copy = 1 + data[0] * 389 % linklib::kMaxLinkCopy;
    std::u16string text((size - 1) / 2, u'\0');
    std::memcpy(text.data(), data + 1, text.size() * 2);

    if (const auto folder = linklib::ResolveLinkFolder(text)) {
        Check(text.find(u':') == std::u16string::npos, "a path with a drive or stream was accepted");
        Check(text.empty() || (text[0] != u'\\' && text[0] != u'/'), "a rooted path was accepted");
        Check(folder->depth <= linklib::kMaxFolderDepth, "a folder goes deeper than allowed");
        for (std::size_t i = 0; i < folder->depth; ++i) {
            const std::u16string_view part = folder->subfolders[i];
            Check(!part.empty() && part != u"." && part != u"..", "a subfolder is empty, . or ..");
            Check(!HasSeparatorOrColon(part), "a subfolder holds a separator");
            Check(oracle::IsPlainName(part), "a subfolder is no plain name (a device, a pattern)");
        }
    }

    Check(linklib::IsLinkName(text) == oracle::IsPlainName(text), "a name passes other than as a plain name does");
    if (linklib::IsLinkName(text)) {
        linklib::FixedText<1024> file;
        if (linklib::AppendLinkFileName(file, text, copy)) {
            Check(linklib::CopyNumber(file.view(), text.size()) == copy, "a copy's file name is not read back as that copy");
            Check(oracle::IsPlainName(file.view()), "a copy's file name is no plain name");
        } else {
            Check(text.size() + 16 > 1023, "a short name did not fit");
        }
    }
    const int number = linklib::CopyNumber(text, copy % 8);
    Check(number >= 0 && number <= linklib::kMaxLinkCopy, "a copy number is out of range");
    return 0;
}
