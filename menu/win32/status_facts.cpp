/*
 * Gathers the facts that menu::Status weighs from the registry, the handler's file headers, the
 * package service and the shell's process, and returns its verdict as an exit code. RunStatus
 * starts the Windows Runtime on the thread, then hands one MachineFacts and the report to Status,
 * which asks its questions through the StatusFacts interface. The package service is opened at the
 * first question that needs it and kept with its reason; the other answers are read anew at each
 * call. The handler is loaded and asked for its class only after its headers and Windows itself
 * both prove to be x64.
 */
#include "menu/win32/status_facts.h"

#include <windows.h>
#include <roapi.h>
#include <unknwn.h>

#include <memory>
#include <string>

#include "menu/first_menu_status.h"
#include "menu/win32/family_record.h"
#include "menu/win32/package_manager.h"
#include "platform/win32/handle.h"
#include "res/version.h"

namespace menu::win32 {
namespace {

using platform::win32::RegistryKey;

const wchar_t kCurrentVersion[] = L"Software\\Microsoft\\Windows NT\\CurrentVersion";
const wchar_t kMachineVerb[] = L"Software\\Classes\\" MIREL_VERB_KEY;

std::u16string Utf16(const wchar_t* text) { return std::u16string(reinterpret_cast<const char16_t*>(text)); }
// The pointer is into text itself, so it must not outlive that string or a change to it.
const wchar_t* Wide(const std::u16string& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }

// A machine's name as the lines say it.
std::u16string MachineName(WORD machine) {
    switch (machine) {
        case IMAGE_FILE_MACHINE_AMD64: return u"x64";
        case IMAGE_FILE_MACHINE_ARM64: return u"ARM64";
        case IMAGE_FILE_MACHINE_I386: return u"x86";
        default: {
            wchar_t text[16];
            ::wsprintfW(text, L"0x%04X", machine);
            return Utf16(text);
        }
    }
}

// The machine Windows itself runs on: x64 or ARM64 (whose x64 emulation runs this program).
WORD NativeMachine() {
    using IsWow64Process2Function = BOOL(WINAPI*)(HANDLE, USHORT*, USHORT*);
    // Looked up at run time because older kernel32.dll versions lack it, and a plain import would
    // keep the program from starting there.
    const auto isWow64Process2 = reinterpret_cast<IsWow64Process2Function>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "IsWow64Process2")));
    USHORT process = 0, native = 0;
    if (isWow64Process2 && isWow64Process2(::GetCurrentProcess(), &process, &native)) return native;
    SYSTEM_INFO system = {};
    ::GetNativeSystemInfo(&system);
    return system.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_ARM64 ? IMAGE_FILE_MACHINE_ARM64 : IMAGE_FILE_MACHINE_AMD64;
}

// The machine a program file is built for, from its headers; 0 where they are not a program's.
WORD FileMachine(const std::u16string& path, DWORD& error) {
    const platform::win32::FileHandle file(::CreateFileW(Wide(path), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
        error = ::GetLastError();
        return 0;
    }
    // Only the first 4096 bytes are looked at: the signature (4) and file header (20) must end
    // within them, so with a full read e_lfanew may be at most 4072.
    BYTE header[4096] = {};
    DWORD read = 0;
    if (!::ReadFile(file.get(), header, sizeof header, &read, nullptr)) {
        error = ::GetLastError();
        return 0;
    }
    // Set ahead of the checks so that each early return below carries it; cleared once the
    // signature is found.
    error = ERROR_BAD_EXE_FORMAT;
    if (read < sizeof(IMAGE_DOS_HEADER)) return 0;
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(header);
    if (dos->e_magic != IMAGE_DOS_SIGNATURE || dos->e_lfanew < 0 ||
        static_cast<DWORD>(dos->e_lfanew) + sizeof(DWORD) + sizeof(IMAGE_FILE_HEADER) > read)
        return 0;
    // Copied out rather than read through a pointer, as e_lfanew need not be aligned.
    DWORD signature = 0;
    ::CopyMemory(&signature, header + dos->e_lfanew, sizeof signature);
    if (signature != IMAGE_NT_SIGNATURE) return 0;
    IMAGE_FILE_HEADER file_header = {};
    ::CopyMemory(&file_header, header + dos->e_lfanew + sizeof signature, sizeof file_header);
    error = 0;
    return file_header.Machine;
}

// Whether the handler, loaded here as Explorer loads it, makes its class; Windows' code if not.
DWORD AsksForTheClass(const std::u16string& path) {
    // Its own folder and the system's for what it imports, never the current directory.
    const platform::win32::Library module(::LoadLibraryExW(Wide(path), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32));
    if (!module.valid()) return HRESULT_FROM_WIN32(::GetLastError());
    using GetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
    const auto getClassObject = reinterpret_cast<GetClassObject>(
        reinterpret_cast<void*>(::GetProcAddress(module.get(), "DllGetClassObject")));
    if (!getClassObject) return HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
    CLSID clsid = {};
    if (FAILED(::CLSIDFromString(L"" MIREL_MENU_CLSID, &clsid))) return static_cast<DWORD>(E_UNEXPECTED);
    IClassFactory* factory = nullptr;
    // Asking for the class factory is enough to show that the class is served; no object of the
    // class is created.
    const HRESULT made = getClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (SUCCEEDED(made) && factory) {
        // Release runs code inside the DLL, so it has to come before module goes out of scope.
        factory->Release();
        return 0;
    }
    // Success with no factory becomes E_POINTER, so 0 is left to mean that a factory was really
    // given.
    return static_cast<DWORD>(FAILED(made) ? made : E_POINTER);
}

// This program's own folder, where the package's folder keeps the handler beside it.
std::u16string OwnFolder() {
    wchar_t path[MAX_PATH] = L"";
    const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    // A path that does not fit gives MAX_PATH, so a cut one is never taken for a folder.
    if (length == 0 || length >= MAX_PATH) return {};
    std::u16string folder = Utf16(path);
    // Cut before the last backslash: C:\A\b.exe gives C:\A, and callers add their own separator.
    return folder.substr(0, folder.rfind(u'\\'));
}

class MachineFacts final : public StatusFacts {
public:
    std::uint32_t WindowsBuild() override {
        // Read as the setup reads it, which is also what Windows itself reports of its build.
        wchar_t number[16] = L"";
        DWORD size = sizeof number - sizeof(wchar_t);
        if (::RegGetValueW(HKEY_LOCAL_MACHINE, kCurrentVersion, L"CurrentBuildNumber", RRF_RT_REG_SZ | RRF_SUBKEY_WOW6464KEY,
                           nullptr, number, &size) != ERROR_SUCCESS)
            return 0;
        std::uint32_t build = 0;
        // Stops at the first unit that is no digit: "22631" grows as 2, 22, 226, 2263, 22631. An
        // empty text gives 0, the same as a failed read.
        for (const wchar_t* at = number; *at >= L'0' && *at <= L'9'; ++at) build = build * 10 + static_cast<std::uint32_t>(*at - L'0');
        return build;
    }
    // A 64-bit program runs only on 64-bit Windows.
    bool Windows64() override { return true; }
    Presence ClassicVerb(std::u16string& where, std::uint32_t& error) override {
        where = u"HKEY_LOCAL_MACHINE\\" + Utf16(kMachineVerb);
        RegistryKey key;
        LSTATUS opened = ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, (std::wstring(kMachineVerb) + L"\\command").c_str(), 0,
                                         KEY_QUERY_VALUE | KEY_WOW64_64KEY, key.put());
        // The command key alone is not enough: its default value must exist too, though its data
        // is not read.
        if (opened == ERROR_SUCCESS) opened = ::RegQueryValueExW(key.get(), nullptr, nullptr, nullptr, nullptr, nullptr);
        if (opened == ERROR_SUCCESS) return Presence::kPresent;
        error = static_cast<std::uint32_t>(opened);
        // Only a key or value that is not there counts as absent; a refusal such as
        // ERROR_ACCESS_DENIED is unknown. error is filled in both cases.
        return opened == ERROR_FILE_NOT_FOUND ? Presence::kAbsent : Presence::kUnknown;
    }
    std::vector<RecordedFamily> RecordedFamilies() override { return MachineFamilyRecord().Families(); }
    // Tries once, even if that fails: later calls give the same null and the same reason. The
    // pointer stays owned by this object, so callers must not delete it or keep it longer.
    PackageDeployment* Deployment(DeploymentAnswer& why) override {
        if (!deployment_ && !opened_) {
            opened_ = true;
            deployment_ = OpenPackageManager(why_);
        }
        why = why_;
        return deployment_.get();
    }
    Presence Health(const std::u16string& fullName, PackageHealth& health, DeploymentAnswer& why) override {
        PackageDeployment* opened = Deployment(why);
        // Goes through deployment_ because its type declares HealthForThisAccount; opened only
        // tells whether there is a service. When there is none, why already holds the reason.
        return opened ? deployment_->HealthForThisAccount(fullName, health, why) : Presence::kUnknown;
    }
    HandlerCheck Handler() override {
        HandlerCheck check;
        check.path = OwnFolder() + u"\\" MIREL_MENU_DLL;
        const WORD native = NativeMachine();
        check.machine = MachineName(native);
        DWORD error = 0;
        const WORD machine = FileMachine(check.path, error);
        if (machine == 0) {
            // Any other failure, such as a file that may not be read or is no program, is reported
            // as a handler without a class, with its code.
            check.outcome = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? HandlerCheck::kMissing
                                                                                            : HandlerCheck::kNoClass;
            check.error = error;
            return check;
        }
        check.architecture = MachineName(machine);
        // Compared with Windows' machine, not this process's: on ARM64 Windows an x64 handler ends
        // here, even though this emulated program is x64 too.
        if (machine != native) {
            check.outcome = HandlerCheck::kOtherArchitecture;
            return check;
        }
        // This program is x64: an ARM64 handler is Explorer's to load, not ours.
        if (machine != IMAGE_FILE_MACHINE_AMD64) return check;
        // Tells an error of 0 after a class was made from an error of 0 because nobody asked.
        check.classAsked = true;
        check.error = AsksForTheClass(check.path);
        if (check.error != 0) check.outcome = HandlerCheck::kNoClass;
        return check;
    }
    // Unlike ClassicVerb, any failure to open or query reads as absent; there is no unknown here.
    Presence Hiding(std::u16string& where) override {
        where = u"HKEY_CURRENT_USER\\" + Utf16(kMachineVerb) + u" の " MIREL_HIDING_MARK_VALUE;
        RegistryKey key;
        if (::RegOpenKeyExW(HKEY_CURRENT_USER, kMachineVerb, 0, KEY_QUERY_VALUE, key.put()) != ERROR_SUCCESS)
            return Presence::kAbsent;
        // The empty L literal makes the macro's text wide. The same macro follows a u literal
        // above, so it must be defined without a prefix.
        return ::RegQueryValueExW(key.get(), L"" MIREL_HIDING_MARK_VALUE, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS
                   ? Presence::kPresent : Presence::kAbsent;
    }
    std::uint64_t ExplorerStartedAt() override {
        const HWND shell = ::GetShellWindow();
        DWORD process = 0;
        if (!shell || !::GetWindowThreadProcessId(shell, &process) || process == 0) return 0;
        const platform::win32::KernelHandle explorer(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process));
        // GetProcessTimes needs all four addresses, though only the creation time is used.
        FILETIME created = {}, exited = {}, kernel = {}, user = {};
        if (!explorer.valid() || !::GetProcessTimes(explorer.get(), &created, &exited, &kernel, &user)) return 0;
        // A FILETIME, in 100-nanosecond steps since 1601 (UTC). The high half is widened before
        // the shift, or its bits would be lost; 0 stands for not known.
        return (static_cast<std::uint64_t>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
    }
    std::u16string RegisterForThisAccountCommand(const RecordedFamily& family) override {
        const std::u16string folder = OwnFolder();
        // The quotes keep a folder with spaces as one argument. OwnFolder's missing last backslash
        // matters here: before the closing quote it would escape it. Package names cannot contain
        // spaces, so they go unquoted.
        return u"\"" + folder + u"\\" MIREL_MENU_REGISTRAR u"\" " MIREL_STEP_REGISTER_FOR_USER u" \"" + folder + u"\" " +
               family.family + u" " + family.fullName;
    }

private:
    // Marks that opening was tried, not that it succeeded.
    bool opened_ = false;
    DeploymentAnswer why_;
    std::unique_ptr<PackageManagerService> deployment_;
};

}  // namespace

int RunStatus(Report& report) {
    // The Windows Runtime on this thread for the searches (RoUninitialize is CoUninitialize).
    const platform::win32::ComApartment apartment(SUCCEEDED(::RoInitialize(RO_INIT_MULTITHREADED)));
    // Declared after apartment so that it is destroyed first, letting go of the package service
    // while the runtime is still up.
    MachineFacts facts;
    return static_cast<int>(Status(facts, report));
}

}  // namespace menu::win32
