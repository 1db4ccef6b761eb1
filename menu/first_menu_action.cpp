// MirelAction.dll: the x64 package's custom action for Windows 11's first menu, a DLL that
// Windows Installer loads (deferred, as the system or as the installing user) and that starts
// nothing: it calls the deployment service itself, the same code as the setup's MirelRegister.exe.
//
// The deferred action's data (CustomActionData) is the step and the package, separated by '|',
// which no path or package name can hold:
//     step|menu folder|family name|full name
// Each line it reports goes into the installation's log as it is, brackets in Windows' words and all.
#ifndef UNICODE
#define UNICODE
#endif
#include <windows.h>
#include <msi.h>
#include <msiquery.h>

#include <string>
#include <vector>

#include "menu/win32/first_menu_step.h"
#include "platform/owned.h"
#include "res/version.h"

namespace {

// A record of Windows Installer's, closed with MsiCloseHandle.
using MsiRecord = platform::Owned<MSIHANDLE, ::MsiCloseHandle>;

// Each line the registration reports, as a line of the installation's log. Windows Installer
// formats a message (its template, field 0) and, as Wine shows, what it puts in from the fields:
// a bracket in Windows' own words would be read as a property or a field and dropped. So the line
// is the template itself, every bracket and brace in it escaped ([\[] for [), which formats back
// to the text as it was.
class InstallationLog final : public menu::Report {
public:
    explicit InstallationLog(MSIHANDLE install) : install_(install) {}
    void Line(const std::u16string& text) override {
        const MsiRecord record(::MsiCreateRecord(0));
        if (!record.valid()) return;
        std::wstring line = L"MirelAction: ";
        for (const char16_t unit : text) {
            const wchar_t character = static_cast<wchar_t>(unit);
            if (character == L'[' || character == L']' || character == L'{' || character == L'}') {
                line += L"[\\";
                line += character;
                line += L']';
            } else {
                line += character;
            }
        }
        ::MsiRecordSetStringW(record.get(), 0, line.c_str());
        ::MsiProcessMessage(install_, INSTALLMESSAGE_INFO, record.get());
    }

private:
    MSIHANDLE install_;
};

std::u16string Property(MSIHANDLE install, const wchar_t* name) {
    DWORD size = 0;
    wchar_t empty[1] = L"";
    if (::MsiGetPropertyW(install, name, empty, &size) != ERROR_MORE_DATA) return {};
    std::vector<wchar_t> value(size + 1);
    size = static_cast<DWORD>(value.size());
    if (::MsiGetPropertyW(install, name, value.data(), &size) != ERROR_SUCCESS) return {};
    return std::u16string(reinterpret_cast<const char16_t*>(value.data()), size);
}

std::vector<std::u16string> Split(const std::u16string& text, char16_t separator) {
    std::vector<std::u16string> parts(1);
    for (const char16_t character : text) {
        if (character == separator) parts.emplace_back();
        else parts.back() += character;
    }
    return parts;
}

}  // namespace

// The custom action's entry: success when the step did what it was asked (a refused registration
// fails the action, whose table entry lets the installation go on with the classic verb; a refused
// removal fails the uninstall, which keeps the files the package points at).
extern "C" __declspec(dllexport) UINT __stdcall MIREL_ACTION_ENTRY(MSIHANDLE install) {
    InstallationLog log(install);
    const std::vector<std::u16string> values = Split(Property(install, L"CustomActionData"), u'|');
    if (values.size() != 4) {
        log.Line(u"the action's data does not hold the step and the package");
        return ERROR_INSTALL_FAILURE;
    }
    std::u16string folder = values[1];
    while (folder.size() > 3 && folder.back() == u'\\') folder.pop_back();
    const menu::MenuPackage package = {folder + u"\\" MIREL_MENU_PACKAGE_FILE, folder, values[2], values[3]};
    return menu::StepDone(values[0], menu::win32::RunStep(values[0], package, log)) ? ERROR_SUCCESS : ERROR_INSTALL_FAILURE;
}
