#include "menu/win32/process_account.h"

#include <windows.h>

#include "platform/win32/handle.h"

namespace menu::win32 {

namespace {

// The account of a process's token, into sid (room for SECURITY_MAX_SID_SIZE bytes).
bool AccountOf(HANDLE process, BYTE* buffer, DWORD size) {
    HANDLE raw = nullptr;
    if (!::OpenProcessToken(process, TOKEN_QUERY, &raw)) return false;
    const platform::win32::KernelHandle token(raw);
    DWORD needed = 0;
    return ::GetTokenInformation(token.get(), TokenUser, buffer, size, &needed) != FALSE;
}

}  // namespace

bool DesktopIsAnotherAccount() {
    // The desktop's shell (Explorer) owns the shell window; where there is none (a service, no one
    // signed in on this console) or it cannot be asked, there is no other account to tell of.
    const HWND shell = ::GetShellWindow();
    DWORD id = 0;
    if (!shell || !::GetWindowThreadProcessId(shell, &id) || id == 0) return false;
    const platform::win32::KernelHandle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id));
    if (!process.valid()) return false;
    BYTE desktop[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE], ours[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
    if (!AccountOf(process.get(), desktop, sizeof desktop) || !AccountOf(::GetCurrentProcess(), ours, sizeof ours))
        return false;
    return !::EqualSid(reinterpret_cast<TOKEN_USER*>(desktop)->User.Sid, reinterpret_cast<TOKEN_USER*>(ours)->User.Sid);
}

bool RunsAsTheSystem() {
    HANDLE raw = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &raw)) return false;
    const platform::win32::KernelHandle token(raw);
    BYTE buffer[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
    DWORD size = 0;
    if (!::GetTokenInformation(token.get(), TokenUser, buffer, sizeof buffer, &size)) return false;
    return ::IsWellKnownSid(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, WinLocalSystemSid);
}

}  // namespace menu::win32
