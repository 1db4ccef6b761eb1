// What Windows takes a file name to be, said again in the plainest way for the fuzzers to check
// against: written apart from common/file_name.cpp, so that a fault there is not also in here.
#pragma once

#include <string>
#include <string_view>

namespace oracle {

// The device names, spelt out one by one.
inline bool IsDevice(std::u16string_view name) {
    std::u16string base(name.substr(0, name.find(u'.')));
    while (!base.empty() && base.back() == u' ') base.pop_back();
    for (char16_t& c : base)
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
    static const char16_t* const kDevices[] = {
        u"CON",  u"PRN",  u"AUX",  u"NUL",  u"CONIN$", u"CONOUT$", u"COM0", u"COM1", u"COM2", u"COM3", u"COM4",
        u"COM5", u"COM6", u"COM7", u"COM8", u"COM9",   u"COM¹",    u"COM²", u"COM³", u"LPT0", u"LPT1", u"LPT2",
        u"LPT3", u"LPT4", u"LPT5", u"LPT6", u"LPT7",   u"LPT8",    u"LPT9", u"LPT¹", u"LPT²", u"LPT³"};
    for (const char16_t* device : kDevices)
        if (base == device) return true;
    return false;
}

// One name a file or folder can bear: not empty, "." or "..", no control character, none of
// \ / : * ? " < > |, and no device.
inline bool IsPlainName(std::u16string_view name) {
    if (name.empty() || name == u"." || name == u"..") return false;
    for (char16_t c : name)
        if (c < 0x20 || std::u16string_view(u"\\/:*?\"<>|").find(c) != std::u16string_view::npos) return false;
    return !IsDevice(name);
}

}  // namespace oracle
