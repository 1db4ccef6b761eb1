// Stands in for powershell.exe in the tests: appends its arguments (its command line without the
// program's name), in UTF-8, as one line to C:\recorded-commands.txt, and ends with exit code 1
// when they hold the text of C:\refuse-command.txt (UTF-8, one line), else with 0.
#include <windows.h>

#include <string>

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
    HANDLE file = ::CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return {};
    char buffer[4096];
    DWORD read = 0;
    const BOOL done = ::ReadFile(file, buffer, sizeof buffer, &read, nullptr);
    ::CloseHandle(file);
    std::string text(buffer, done ? read : 0);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

}  // namespace

int wmain() {
    const std::string line = Utf8(Arguments());
    HANDLE log = ::CreateFileW(L"C:\\recorded-commands.txt", FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (log != INVALID_HANDLE_VALUE) {
        const std::string record = line + "\n";
        DWORD written = 0;
        ::WriteFile(log, record.data(), static_cast<DWORD>(record.size()), &written, nullptr);
        ::CloseHandle(log);
    }
    const std::string refused = FileText(L"C:\\refuse-command.txt");
    return !refused.empty() && line.find(refused) != std::string::npos ? 1 : 0;
}
