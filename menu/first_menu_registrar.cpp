// MirelRegister.exe: the setup program's way to Windows 11's first menu, a 64-bit program (the
// deployment service's provisioning refuses 32-bit callers) that lies in the menu folder, which
// only administrators may write, and runs with no window:
//
//   MirelRegister.exe <step> <menu folder> <family name> <full name>
//   MirelRegister.exe status
//
// where the step is one of the three names in res/version.h (MIREL_STEP_…). The status step is
// for the account that asks, run by hand (Win+R) without elevation: why the command is or is not
// in the first menu, changing nothing (menu/first_menu_status.h).
//
// It says what it did, a line at a time, on its standard output (the setup's details), and ends
// with the step's outcome as its exit code (menu/first_menu_registration.h). The status step,
// started with no standard output (from Win+R: the program has no console of its own), says the
// same in a box.
#ifndef UNICODE
#define UNICODE
#endif
#include <windows.h>
#include <shellapi.h>

#include <string>

#include "menu/win32/first_menu_step.h"
#include "menu/win32/status_facts.h"
#include "res/version.h"

namespace {

// Lines to the console as they are, or to a pipe in the system's code page, as the setup reads them.
class StandardOutput final : public menu::Report {
public:
    // Whether the program was given one: the setup's pipe, or a console that started it.
    static bool Present() {
        const HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
        return output != nullptr && output != INVALID_HANDLE_VALUE;
    }
    void Line(const std::u16string& text) override {
        const std::wstring line = std::wstring(reinterpret_cast<const wchar_t*>(text.c_str())) + L"\r\n";
        const HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
        DWORD written = 0;
        if (!Present()) return;
        if (::WriteConsoleW(output, line.c_str(), static_cast<DWORD>(line.size()), &written, nullptr)) return;
        const int size = ::WideCharToMultiByte(CP_ACP, 0, line.c_str(), static_cast<int>(line.size()), nullptr, 0, nullptr, nullptr);
        std::string bytes(static_cast<size_t>(size), '\0');
        ::WideCharToMultiByte(CP_ACP, 0, line.c_str(), static_cast<int>(line.size()), bytes.data(), size, nullptr, nullptr);
        ::WriteFile(output, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    }
};

// The lines kept for one box, shown once they are all there.
class Box final : public menu::Report {
public:
    void Line(const std::u16string& text) override { text_ += (text_.empty() ? u"" : u"\r\n") + text; }
    void Show(bool inTheNewMenu) const {
        ::MessageBoxW(nullptr, reinterpret_cast<const wchar_t*>(text_.c_str()), L"" MIREL_PRODUCT_NAME,
                      MB_OK | MB_SETFOREGROUND | (inTheNewMenu ? MB_ICONINFORMATION : MB_ICONWARNING));
    }

private:
    std::u16string text_;
};

std::u16string Utf16(const wchar_t* text) { return std::u16string(reinterpret_cast<const char16_t*>(text)); }

int Status() {
    if (StandardOutput::Present()) {
        StandardOutput output;
        return menu::win32::RunStatus(output);
    }
    Box box;
    const int outcome = menu::win32::RunStatus(box);
    box.Show(outcome == MIREL_STATUS_IN_THE_NEW_MENU);
    return outcome;
}

}  // namespace

int wmain() {
    int count = 0;
    wchar_t** arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (arguments && count == 2 && ::lstrcmpiW(arguments[1], L"" MIREL_STEP_STATUS) == 0) {
        ::LocalFree(arguments);
        return Status();
    }
    StandardOutput report;
    if (!arguments || count != 5) {
        report.Line(u"使い方: " MIREL_MENU_REGISTRAR " " MIREL_STEP_REGISTER "|" MIREL_STEP_REGISTER_FOR_USER "|" MIREL_STEP_UNREGISTER
                    " <フォルダー> <ファミリ名> <完全な名前>、または " MIREL_STEP_STATUS);
        return menu::win32::kUnknownStep;
    }
    std::u16string folder = Utf16(arguments[2]);
    while (folder.size() > 3 && folder.back() == u'\\') folder.pop_back();
    const menu::MenuPackage package = {folder + u"\\" MIREL_MENU_PACKAGE_FILE, folder, Utf16(arguments[3]),
                                       Utf16(arguments[4])};
    const int outcome = menu::win32::RunStep(Utf16(arguments[1]), package, report);
    ::LocalFree(arguments);
    return outcome;
}
