/*
 * Carries questions and orders to Windows' package manager and turns what comes back into plain
 * text and numbers. Names cross as HSTRINGs; a call that starts an operation passes it to one
 * waiting function, which blocks the thread until the operation ends or the time limit passes,
 * then fills a DeploymentAnswer. A caller holds a RuntimeApartment first, opens the manager next,
 * and lets the manager go before the apartment. Apart from the service, the code clears a registry
 * key in the loaded accounts and reads the process token.
 */
#include "menu/win32/package_manager.h"

#include <roapi.h>
#include <sddl.h>

#include <vector>

#include "menu/win32/deployment_abi.h"
#include "platform/win32/handle.h"
#include "platform/win32/system_message.h"
#include "res/version.h"

// How long one deployment call may take before it is cancelled and counted as refused: a call
// that never ends must not hold the machine's installation lock for ever.
#ifndef MIREL_DEPLOYMENT_WAIT_MS
#define MIREL_DEPLOYMENT_WAIT_MS 300000
#endif

namespace menu::win32 {
namespace {

using platform::win32::ComRef;
namespace abi = menu::win32::abi;

inline void DeleteString(HSTRING text) { ::WindowsDeleteString(text); }
using RuntimeString = platform::Owned<HSTRING, DeleteString>;

const wchar_t* Wide(const std::u16string& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }

// The Windows Runtime reads a null HSTRING as the empty string, and WindowsCreateString makes just
// that of zero units, so a null handle can mean either an empty text or a failure.
RuntimeString MakeString(const std::u16string& text) {
    RuntimeString made;
    if (FAILED(::WindowsCreateString(Wide(text), static_cast<UINT32>(text.size()), made.put()))) return {};
    return made;
}
RuntimeString MakeString(const wchar_t* text) {
    return MakeString(std::u16string(reinterpret_cast<const char16_t*>(text)));
}

// Copies by the stored length, not up to a terminator, so the result stays good after the HSTRING
// is deleted.
std::u16string FromString(HSTRING text) {
    UINT32 length = 0;
    const wchar_t* units = ::WindowsGetStringRawBuffer(text, &length);
    return units ? std::u16string(reinterpret_cast<const char16_t*>(units), length) : std::u16string();
}

DeploymentAnswer Failure(HRESULT code) {
    DeploymentAnswer answer;
    answer.code = static_cast<std::uint32_t>(code);
    answer.errorText = SystemText(static_cast<unsigned long>(code));
    return answer;
}

// A GUID takes 38 characters with its braces and one for the terminator, so 40 are enough.
std::u16string GuidText(const GUID& id) {
    wchar_t text[40] = L"";
    if (::StringFromGUID2(id, text, 40) == 0) return {};
    return std::u16string(reinterpret_cast<const char16_t*>(text));
}

// Windows' own account of a finished operation: its ErrorText, ExtendedErrorCode and ActivityId.
void ReadResult(abi::IDeploymentOperation* operation, DeploymentAnswer& answer) {
    ComRef<abi::IDeploymentResult> result;
    if (FAILED(operation->GetResults(result.put())) || !result.valid()) return;
    HRESULT extended = S_OK;
    // Replaces the code only with a failure, and this can overturn a completed operation: with
    // state kCompleted, error code 0 and extended code 0x80073CF9, the answer's code becomes
    // 0x80073CF9 and Await then leaves done false.
    if (SUCCEEDED(result->get_ExtendedErrorCode(&extended)) && FAILED(extended))
        answer.code = static_cast<std::uint32_t>(extended);
    RuntimeString text;
    if (SUCCEEDED(result->get_ErrorText(text.put())) && text.valid()) answer.errorText = FromString(text.get());
    GUID activity = {};
    // An all-zero id means that Windows recorded no activity, so it is not passed on as text.
    if (SUCCEEDED(result->get_ActivityId(&activity)) && activity != GUID{}) answer.activityId = GuidText(activity);
}

// Waits, within the bound, for the operation a call started (or failed to start), and releases it.
DeploymentAnswer Await(HRESULT started, abi::IDeploymentOperation* raw) {
    // Takes the reference over before anything can return, so each way out releases it.
    const ComRef<abi::IDeploymentOperation> operation(raw);
    // A call that reports success but hands out no operation has nothing to wait for and counts as
    // a failure, E_POINTER; a real start failure keeps its own code.
    if (FAILED(started) || !operation.valid()) return Failure(FAILED(started) ? started : E_POINTER);
    ComRef<abi::IAsyncInfo> info;
    const HRESULT asked = operation->QueryInterface(abi::kIAsyncInfo, info.put_void());
    if (FAILED(asked)) return Failure(asked);
    const ULONGLONG deadline = ::GetTickCount64() + MIREL_DEPLOYMENT_WAIT_MS;
    // Starts as kStarted so that a status query failing at once leaves a defined state: the loop
    // ends and the operation is treated as unfinished, like one that ran past the deadline.
    abi::AsyncState state = abi::kStarted;
    while (SUCCEEDED(info->get_Status(&state)) && state == abi::kStarted && ::GetTickCount64() < deadline) ::Sleep(20);
    DeploymentAnswer answer;
    if (state == abi::kStarted) {
        // Cancel only requests an end and does not wait for it. The unfinished flag therefore
        // keeps this case apart from an operation that Windows itself ended with an error; the
        // code is 0x800705B4.
        info->Cancel();
        info->Close();
        answer.unfinished = true;
        answer.code = static_cast<std::uint32_t>(HRESULT_FROM_WIN32(ERROR_TIMEOUT));
        return answer;
    }
    HRESULT code = S_OK;
    info->get_ErrorCode(&code);
    answer.code = static_cast<std::uint32_t>(code);
    // Must come before Close, after which an operation's results can no longer be asked for.
    ReadResult(operation.get(), answer);
    info->Close();
    answer.done = state == abi::kCompleted && !FAILED(static_cast<HRESULT>(answer.code));
    // A cancelled operation may carry no error code of its own. E_FAIL keeps the rule that an
    // answer which is not done never has code 0, and the next line then has a code to find a text
    // for.
    if (!answer.done && answer.code == 0) answer.code = static_cast<std::uint32_t>(E_FAIL);
    if (!answer.done && answer.errorText.empty()) answer.errorText = SystemText(answer.code);
    return answer;
}

// Makes an object by its class name and asks it for one interface. The iid must be that of
// Interface: put_void drops the type, so the compiler cannot catch a mismatch.
template <typename Interface>
HRESULT Activate(const wchar_t* name, const GUID& iid, ComRef<Interface>& made) {
    const RuntimeString className = MakeString(name);
    if (!className.valid()) return E_OUTOFMEMORY;
    ComRef<IInspectable> instance;
    const HRESULT activated = ::RoActivateInstance(className.get(), instance.put());
    if (FAILED(activated)) return activated;
    return instance->QueryInterface(iid, made.put_void());
}

// Usable only after Open has succeeded: the methods call through the interface references without
// checking them. The methods that return a DeploymentAnswer block until Await has one.
class PackageManager final : public PackageDeployment {
public:
    // All or nothing: one missing interface fails the whole opening, even if the step at hand
    // would not use it. On Windows 10 1809 the first three queries succeed and the one for
    // IPackageManager9 ends it with E_NOINTERFACE.
    HRESULT Open() {
        HRESULT result = Activate(abi::kPackageManagerClass, abi::kIPackageManager, manager_);
        if (FAILED(result)) return result;
        const RuntimeString uriClass = MakeString(abi::kUriClass);
        if (!uriClass.valid()) return E_OUTOFMEMORY;
        result = ::RoGetActivationFactory(uriClass.get(), abi::kIUriFactory, uris_.put_void());
        if (FAILED(result)) return result;
        // The newer methods: Windows 10 1809 (IPackageManager8) and 2004 (IPackageManager9).
        for (const auto& [iid, where] : {std::pair{&abi::kIPackageManager2, manager2_.put_void()},
                                          std::pair{&abi::kIPackageManager6, manager6_.put_void()},
                                          std::pair{&abi::kIPackageManager8, manager8_.put_void()},
                                          std::pair{&abi::kIPackageManager9, manager9_.put_void()}}) {
            result = manager_->QueryInterface(*iid, where);
            if (FAILED(result)) return result;
        }
        return S_OK;
    }

    Presence OnTheMachine(const std::u16string& fullName, DeploymentAnswer& why) override {
        const RuntimeString name = MakeString(fullName);
        ComRef<abi::IPackage> found;
        const HRESULT result = manager_->FindPackageByPackageFullName(name.get(), found.put());
        return Found(result, found.valid(), why);
    }
    Presence ForThisAccount(const std::u16string& fullName, DeploymentAnswer& why) override {
        const RuntimeString name = MakeString(fullName);
        ComRef<abi::IPackage> found;
        // An empty security id is the calling account.
        const HRESULT result = manager_->FindPackageByUserSecurityIdPackageFullName(nullptr, name.get(), found.put());
        return Found(result, found.valid(), why);
    }
    // Appends to fullNames without clearing it. On failure the names read so far stay in it, so a
    // caller must look at the return value before taking the list as whole.
    bool FamilyMembers(const std::u16string& family, std::vector<std::u16string>& fullNames,
                       DeploymentAnswer& why) override {
        const RuntimeString name = MakeString(family);
        ComRef<abi::IPackageIterable> found;
        ComRef<abi::IPackageIterator> at;
        HRESULT result = manager_->FindPackagesByPackageFamilyName(name.get(), found.put());
        if (SUCCEEDED(result) && found.valid()) result = found->First(at.put());
        boolean has = false;
        if (SUCCEEDED(result) && at.valid()) result = at->get_HasCurrent(&has);
        // The holders live inside the loop so that each round starts with empty ones and releases
        // its package. With two members, MoveNext sets has to true after the first and to false
        // after the second; a failure at any stage skips the rest and ends the loop.
        while (SUCCEEDED(result) && has) {
            ComRef<abi::IPackage> package;
            ComRef<abi::IPackageId> id;
            RuntimeString fullName;
            result = at->get_Current(package.put());
            if (SUCCEEDED(result)) result = package->get_Id(id.put());
            if (SUCCEEDED(result)) result = id->get_FullName(fullName.put());
            if (SUCCEEDED(result)) fullNames.push_back(FromString(fullName.get()));
            if (SUCCEEDED(result)) result = at->MoveNext(&has);
        }
        if (FAILED(result)) why = Failure(result);
        return SUCCEEDED(result);
    }

    // Staging puts the package on the machine without registering it for an account.
    DeploymentAnswer Stage(const std::u16string& packageFile, const std::u16string& folder) override {
        return WithExternalLocation(abi::kStagePackageOptionsClass, abi::kIStagePackageOptions, packageFile, folder,
                                    &abi::IPackageManager9::StagePackageByUriAsync);
    }
    DeploymentAnswer AddForThisAccount(const std::u16string& packageFile, const std::u16string& folder) override {
        return WithExternalLocation(abi::kAddPackageOptionsClass, abi::kIAddPackageOptions, packageFile, folder,
                                    &abi::IPackageManager9::AddPackageByUriAsync);
    }
    // Takes the family name, not the full name that removal needs.
    DeploymentAnswer ProvisionForEveryAccount(const std::u16string& family) override {
        const RuntimeString name = MakeString(family);
        abi::IDeploymentOperation* operation = nullptr;
        const HRESULT started = manager6_->ProvisionPackageForAllUsersAsync(name.get(), &operation);
        return Await(started, operation);
    }
    // Stops new accounts from receiving the package; accounts that already have it keep it until
    // it is removed.
    DeploymentAnswer DeprovisionForEveryAccount(const std::u16string& family) override {
        const RuntimeString name = MakeString(family);
        abi::IDeploymentOperation* operation = nullptr;
        const HRESULT started = manager8_->DeprovisionPackageForAllUsersAsync(name.get(), &operation);
        return Await(started, operation);
    }
    DeploymentAnswer RemoveForEveryAccount(const std::u16string& fullName) override {
        const RuntimeString name = MakeString(fullName);
        abi::IDeploymentOperation* operation = nullptr;
        const HRESULT started = manager2_->RemovePackageWithOptionsAsync(name.get(), abi::kRemoveForAllUsers, &operation);
        return Await(started, operation);
    }

private:
    // A package that is not there is a success with a null result, so kAbsent is a firm answer,
    // while kUnknown means that the question itself failed. Only then is why written.
    static Presence Found(HRESULT result, bool found, DeploymentAnswer& why) {
        if (FAILED(result)) {
            why = Failure(result);
            return Presence::kUnknown;
        }
        return found ? Presence::kPresent : Presence::kAbsent;
    }

    // The Uri class takes absolute addresses only; a relative path comes back as a failure.
    HRESULT MakeUri(const std::u16string& path, ComRef<abi::IUri>& uri) {
        const RuntimeString text = MakeString(path);
        return text.valid() ? uris_->CreateUri(text.get(), uri.put()) : E_OUTOFMEMORY;
    }

    using ByUri = HRESULT (STDMETHODCALLTYPE abi::IPackageManager9::*)(abi::IUri*, abi::IPackageOptions*,
                                                                        abi::IDeploymentOperation**);
    // Shared by staging and adding, which differ in their options class and in the method called.
    // The three arguments must belong together: the options object made from optionsClass is the
    // one that call receives, seen here through one common interface.
    DeploymentAnswer WithExternalLocation(const wchar_t* optionsClass, const GUID& optionsInterface,
                                          const std::u16string& packageFile, const std::u16string& folder, ByUri call) {
        ComRef<abi::IUri> package, location;
        ComRef<abi::IPackageOptions> options;
        HRESULT result = MakeUri(packageFile, package);
        if (SUCCEEDED(result)) result = MakeUri(folder, location);
        if (SUCCEEDED(result)) result = Activate(optionsClass, optionsInterface, options);
        // Tells Windows that the program's files stay in this folder, outside the package; it must
        // be set before the call, which reads the options.
        if (SUCCEEDED(result)) result = options->put_ExternalLocationUri(location.get());
        if (FAILED(result)) return Failure(result);
        abi::IDeploymentOperation* operation = nullptr;
        const HRESULT started = (manager9_.get()->*call)(package.get(), options.get(), &operation);
        return Await(started, operation);
    }

    // These five are views of one and the same manager object, each counted separately.
    ComRef<abi::IPackageManager> manager_;
    ComRef<abi::IPackageManager2> manager2_;
    ComRef<abi::IPackageManager6> manager6_;
    ComRef<abi::IPackageManager8> manager8_;
    ComRef<abi::IPackageManager9> manager9_;
    ComRef<abi::IUriFactory> uris_;
};

}  // namespace

// RoInitialize also succeeds, with S_FALSE, where the thread already has this kind of apartment,
// and that call needs its own RoUninitialize. It fails where the thread has the other kind; that
// apartment belongs to someone else and is left alone.
RuntimeApartment::RuntimeApartment() : started_(SUCCEEDED(::RoInitialize(RO_INIT_MULTITHREADED))) {}
RuntimeApartment::~RuntimeApartment() {
    if (started_) ::RoUninitialize();
}

// Needs a live RuntimeApartment on the calling thread. When opening fails partway, the interfaces
// already obtained are released with the manager.
std::unique_ptr<PackageDeployment> OpenPackageManager(DeploymentAnswer& why) {
    auto manager = std::make_unique<PackageManager>();
    const HRESULT opened = manager->Open();
    if (FAILED(opened)) {
        why = Failure(opened);
        return nullptr;
    }
    return manager;
}

// One account's failure does not stop the others: each is added to why as name and reason, parted
// by semicolons, and the result is false if there was any.
bool AccountsHiddenVerbs::ShowInEveryAccount(std::u16string& why) {
    bool all = true;
    wchar_t account[256];
    for (DWORD index = 0;; ++index) {
        // Set anew each round, because RegEnumKeyExW overwrites it with the length of the name it
        // found. A key name has at most 255 characters, so 256 leaves room for the terminator.
        DWORD length = 256;
        const LSTATUS listed = ::RegEnumKeyExW(HKEY_USERS, index, account, &length, nullptr, nullptr, nullptr, nullptr);
        if (listed == ERROR_NO_MORE_ITEMS) break;
        if (listed != ERROR_SUCCESS) continue;
        // An account's classes are its hive's Software\Classes, loaded on its own as <sid>_Classes.
        std::wstring name(account, length);
        const std::wstring suffix = L"_Classes";
        // A name such as S-1-5-21-1-2-3-1001_Classes is already the classes root, so the verb's
        // key follows directly; for S-1-5-21-1-2-3-1001 the path goes through Software\Classes
        // first.
        const bool classes = name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
        const std::wstring key = name + (classes ? L"\\" : L"\\Software\\Classes\\") + L"" MIREL_VERB_KEY;
        const LSTATUS deleted = ::RegDeleteTreeW(HKEY_USERS, key.c_str());
        // A missing key is the wanted state already. It is also usual here, since an account's
        // Software\Classes links to its _Classes hive and the same key can be reached twice.
        if (deleted != ERROR_SUCCESS && deleted != ERROR_FILE_NOT_FOUND) {
            if (!why.empty()) why += u"; ";
            why += reinterpret_cast<const char16_t*>(name.c_str()) + std::u16string(u": ") + SystemText(deleted);
            all = false;
        }
    }
    return all;
}

// A token that cannot be opened or read gives false, so the process is then handled as an ordinary
// account. An elevated administrator is not the system either.
bool RunsAsTheSystem() {
    HANDLE raw = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &raw)) return false;
    const platform::win32::KernelHandle token(raw);
    // TOKEN_USER holds only a pointer to the SID, which Windows writes behind it in the same
    // buffer; the size allows for the longest SID.
    BYTE buffer[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
    DWORD size = 0;
    if (!::GetTokenInformation(token.get(), TokenUser, buffer, sizeof buffer, &size)) return false;
    return ::IsWellKnownSid(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, WinLocalSystemSid);
}

std::u16string SystemText(unsigned long code) {
    // Holds the system's buffer until the text has been copied out of it.
    const platform::win32::LocalMemory<wchar_t*> text = platform::win32::SystemMessageW(code);
    return text.valid() ? std::u16string(reinterpret_cast<const char16_t*>(text.get())) : std::u16string();
}

}  // namespace menu::win32
