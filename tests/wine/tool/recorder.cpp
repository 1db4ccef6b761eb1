// Stands in for powershell.exe in the tests: appends its arguments (its command line without the
// program's name), in UTF-8, as one line to C:\recorded-commands.txt, and ends with exit code 1
// when they hold the text of C:\refuse-command.txt (UTF-8, one line), else with 0. Besides, it
// does what the registration script does to the classic verb, which the installers read and
// the tests check: a Register step that is not refused gives the verb (-VerbKey, HKLM:\...)
// LegacyDisable, an Unregister step that is not refused takes it away.
#include <windows.h>

#include <string>

#include "platform/win32/handle.h"

namespace {

std::wstring Arguments() {
    const wchar_t* line = ::GetCommandLineW();
    if (*line == L'"') {
        ++line;
        while (*line && *line != L'"') ++line;
        if (*line) ++line;
    } else {
        while (*line && *line != L' ' && *line != L'\t') ++line;
    }
    while (*line == L' ' || *line == L'\t') ++line;
    return line;
}

std::string Utf8(const std::wstring& text) {
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), bytes.data(), size, nullptr, nullptr);
    return bytes;
}

std::string FileText(const wchar_t* path) {
    const platform::win32::FileHandle file(::CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file.valid()) return {};
    char buffer[4096];
    DWORD read = 0;
    const BOOL done = ::ReadFile(file.get(), buffer, sizeof buffer, &read, nullptr);
    std::string text(buffer, done ? read : 0);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

// The value of one of the script's named parameters, as the installers quote it: -Name "value".
std::wstring Parameter(const std::wstring& line, const std::wstring& name) {
    const std::wstring opening = name + L" \"";
    const std::size_t start = line.find(opening);
    if (start == std::wstring::npos) return {};
    const std::size_t from = start + opening.size();
    const std::size_t end = line.find(L'"', from);
    return end == std::wstring::npos ? std::wstring() : line.substr(from, end - from);
}

using platform::win32::RegistryKey;

void PlayTheScript(const std::wstring& line) {
    const std::wstring step = Parameter(line, L"-Step");
    std::wstring verbKey = Parameter(line, L"-VerbKey");
    if (verbKey.rfind(L"HKLM:\\", 0) != 0) return;
    verbKey.erase(0, 6);
    RegistryKey key;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, verbKey.c_str(), 0, KEY_SET_VALUE, key.put()) != ERROR_SUCCESS) return;
    if (step == L"Register") ::RegSetValueExW(key.get(), L"LegacyDisable", 0, REG_SZ, reinterpret_cast<const BYTE*>(L""), sizeof(wchar_t));
    if (step == L"Unregister") ::RegDeleteValueW(key.get(), L"LegacyDisable");
}

}  // namespace

int wmain() {
    const std::string line = Utf8(Arguments());
    const platform::win32::FileHandle log(::CreateFileW(L"C:\\recorded-commands.txt", FILE_APPEND_DATA, FILE_SHARE_READ,
                                                        nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (log.valid()) {
        const std::string record = line + "\n";
        DWORD written = 0;
        ::WriteFile(log.get(), record.data(), static_cast<DWORD>(record.size()), &written, nullptr);
    }
    const std::string refused = FileText(L"C:\\refuse-command.txt");
    if (!refused.empty() && line.find(refused) != std::string::npos) return 1;
    PlayTheScript(Arguments());
    return 0;
}
