// MirelAction.dll: the x64 package's custom action that runs the first menu's registration script
// (first-menu.ps1) in 64-bit Windows PowerShell, as the system or as the installing user.
//
// A console program started straight from the package as the system opens a console window on
// the user's desktop, and a repair (which any user may start) would give that window to them. So
// the package runs this DLL instead, which starts PowerShell with no window at all, passes the
// script's parameters as they came (no path is pasted into PowerShell text), writes what the
// script says into the installation's log, and fails when the script fails.
//
// The deferred action's data (CustomActionData) is the script's parameters, separated by '|',
// which no path, key or family name can hold:
//     step|menu folder|package|family name|the classic verb's key
// The script itself lies in the menu folder, which only administrators may write.
#ifndef UNICODE
#define UNICODE
#endif
#include <windows.h>
#include <msi.h>
#include <msiquery.h>

#include <string>
#include <vector>

#include "platform/win32/handle.h"

namespace {

using platform::win32::KernelHandle;
// A record of Windows Installer's, closed with MsiCloseHandle.
using MsiRecord = platform::Owned<MSIHANDLE, ::MsiCloseHandle>;

const wchar_t kScript[] = L"first-menu.ps1";
const wchar_t* const kParameters[] = {L"-Step", L"-Folder", L"-Package", L"-FamilyName", L"-VerbKey"};
constexpr size_t kParameterCount = sizeof kParameters / sizeof kParameters[0];

// One installation record: a line of the log (and of the progress text, where the UI shows one).
void Log(MSIHANDLE install, const std::wstring& text) {
    const MsiRecord record(::MsiCreateRecord(0));
    if (!record.valid()) return;
    ::MsiRecordSetStringW(record.get(), 0, text.c_str());
    ::MsiProcessMessage(install, INSTALLMESSAGE_INFO, record.get());
}

std::wstring Property(MSIHANDLE install, const wchar_t* name) {
    DWORD size = 0;
    wchar_t empty[1] = L"";
    if (::MsiGetPropertyW(install, name, empty, &size) != ERROR_MORE_DATA) return {};
    std::vector<wchar_t> value(size + 1);
    size = static_cast<DWORD>(value.size());
    if (::MsiGetPropertyW(install, name, value.data(), &size) != ERROR_SUCCESS) return {};
    return std::wstring(value.data(), size);
}

std::vector<std::wstring> Split(const std::wstring& text, wchar_t separator) {
    std::vector<std::wstring> parts(1);
    for (const wchar_t character : text) {
        if (character == separator) parts.emplace_back();
        else parts.back() += character;
    }
    return parts;
}

// A folder as Windows Installer formats it ends in a backslash, which would escape the quote
// that closes it on a command line: folders are passed without it.
std::wstring WithoutTrailingSeparator(std::wstring path) {
    while (path.size() > 3 && path.back() == L'\\') path.pop_back();
    return path;
}

// An argument in double quotes, as the C runtime and PowerShell split a command line; none of
// ours holds a quote (no path or key can), so only a closing backslash needs care.
std::wstring Quoted(const std::wstring& argument) { return L"\"" + WithoutTrailingSeparator(argument) + L"\""; }

// One of the system's folders (GetSystemDirectoryW, GetSystemWindowsDirectoryW); empty when it
// does not fit.
std::wstring SystemFolder(UINT(WINAPI* which)(LPWSTR, UINT)) {
    wchar_t path[MAX_PATH];
    const UINT length = which(path, MAX_PATH);
    return length > 0 && length < MAX_PATH ? std::wstring(path, length) : std::wstring();
}

// What PowerShell writes, in the console's code page, as text for the log.
std::wstring FromConsole(const std::string& bytes) {
    if (bytes.empty()) return {};
    const int size = ::MultiByteToWideChar(CP_OEMCP, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::wstring text(static_cast<size_t>(size), L'\0');
    ::MultiByteToWideChar(CP_OEMCP, 0, bytes.data(), static_cast<int>(bytes.size()), text.data(), size);
    return text;
}

// Runs the command line with no window, its output and errors into the log, and gives its exit
// code; false (the system's error in the log) when it could not start.
bool RunHidden(MSIHANDLE install, std::wstring commandLine, const std::wstring& program, DWORD& exitCode) {
    SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!::CreatePipe(&readEnd, &writeEnd, &inherited, 0)) return false;
    const KernelHandle reader(readEnd);
    KernelHandle writer(writeEnd);
    ::SetHandleInformation(reader.get(), HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nullptr;
    startup.hStdOutput = writer.get();
    startup.hStdError = writer.get();
    PROCESS_INFORMATION process = {};
    // It starts in the Windows directory, never in a folder that a user may write.
    const std::wstring workingFolder = SystemFolder(::GetSystemWindowsDirectoryW);
    if (!::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                          workingFolder.empty() ? nullptr : workingFolder.c_str(), &startup, &process)) {
        Log(install, L"MirelAction: powershell.exe could not be started: error " + std::to_wstring(::GetLastError()));
        return false;
    }
    const KernelHandle thread(process.hThread), child(process.hProcess);
    // Our copy of the write end goes, so that reading ends when the script's does.
    writer.reset();

    std::string output;
    char buffer[4096];
    DWORD read = 0;
    while (::ReadFile(reader.get(), buffer, sizeof buffer, &read, nullptr) && read > 0) output.append(buffer, read);
    ::WaitForSingleObject(child.get(), INFINITE);
    if (!::GetExitCodeProcess(child.get(), &exitCode)) exitCode = 1;
    for (const std::wstring& line : Split(FromConsole(output), L'\n')) {
        std::wstring text = line;
        while (!text.empty() && (text.back() == L'\r' || text.back() == L' ')) text.pop_back();
        if (!text.empty()) Log(install, L"first-menu.ps1: " + text);
    }
    return true;
}

}  // namespace

// The custom action's entry: the script with the action's data as its parameters; failure when
// the data is not whole, when PowerShell cannot start or when the script fails.
extern "C" __declspec(dllexport) UINT __stdcall RunFirstMenuScript(MSIHANDLE install) {
    const std::vector<std::wstring> values = Split(Property(install, L"CustomActionData"), L'|');
    if (values.size() != kParameterCount) {
        Log(install, L"MirelAction: the action's data does not hold the script's parameters");
        return ERROR_INSTALL_FAILURE;
    }
    const std::wstring system = SystemFolder(::GetSystemDirectoryW);
    if (system.empty()) return ERROR_INSTALL_FAILURE;
    const std::wstring program = system + L"\\WindowsPowerShell\\v1.0\\powershell.exe";
    std::wstring commandLine = Quoted(program) + L" -NoProfile -NonInteractive -ExecutionPolicy Bypass -File " +
                               Quoted(WithoutTrailingSeparator(values[1]) + L"\\" + kScript);
    for (size_t i = 0; i < kParameterCount; ++i) commandLine += L" " + std::wstring(kParameters[i]) + L" " + Quoted(values[i]);

    DWORD exitCode = 1;
    if (!RunHidden(install, commandLine, program, exitCode)) return ERROR_INSTALL_FAILURE;
    if (exitCode != 0) {
        Log(install, L"MirelAction: first-menu.ps1 -Step " + values[0] + L" ended with exit code " +
                         std::to_wstring(exitCode));
        return ERROR_INSTALL_FAILURE;
    }
    return ERROR_SUCCESS;
}
