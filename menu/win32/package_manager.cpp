/*
 * Carries out package searches and deployments through the Windows Runtime's package manager and
 * turns its HRESULTs into Presence and DeploymentAnswer values. OpenPackageManager builds a
 * PackageManager and hands it out only when every interface it needs was obtained. Searches answer
 * at once, while each change starts an asynchronous operation that Await polls to its end, so that
 * callers see a blocking call. The calling thread must have the Windows Runtime initialized before
 * opening, and for as long as the object lives.
 */
#include "menu/win32/package_manager.h"

#include <roapi.h>

#include <algorithm>
#include <vector>

#include "menu/win32/deployment_abi.h"
#include "platform/win32/handle.h"
#include "menu/win32/system_text.h"
#include "res/version.h"

// How long one deployment call may take before its cancellation is asked for: a call that never
// ends must not hold the machine's installation lock for ever. Cancel only asks; how long the
// operation is then given to reach a final state (cancelled, or completed or failed after all).
#ifndef MIREL_DEPLOYMENT_WAIT_MS
#define MIREL_DEPLOYMENT_WAIT_MS 300000
#endif
#ifndef MIREL_DEPLOYMENT_CANCEL_WAIT_MS
#define MIREL_DEPLOYMENT_CANCEL_WAIT_MS 60000
#endif

namespace menu::win32 {
namespace {

using platform::win32::ComRef;
namespace abi = menu::win32::abi;

inline void DeleteString(HSTRING text) { ::WindowsDeleteString(text); }
using RuntimeString = platform::Owned<HSTRING, DeleteString>;

const wchar_t* Wide(const std::u16string& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }

// A failed creation and an empty text both end as a null handle, which is how the Windows Runtime
// represents the empty string.
RuntimeString MakeString(const std::u16string& text) {
    RuntimeString made;
    if (FAILED(::WindowsCreateString(Wide(text), static_cast<UINT32>(text.size()), made.put()))) return {};
    return made;
}
RuntimeString MakeString(const wchar_t* text) {
    return MakeString(std::u16string(reinterpret_cast<const char16_t*>(text)));
}

// Copies by the reported length, so zeros inside the text survive. The handle stays the caller's
// to delete.
std::u16string FromString(HSTRING text) {
    UINT32 length = 0;
    const wchar_t* units = ::WindowsGetStringRawBuffer(text, &length);
    return units ? std::u16string(reinterpret_cast<const char16_t*>(units), length) : std::u16string();
}

// The HRESULT's bits are kept unchanged as an unsigned number, which is what lets RunStep compare
// the code with 0x80040154.
DeploymentAnswer Failure(HRESULT code) {
    DeploymentAnswer answer;
    answer.code = static_cast<std::uint32_t>(code);
    answer.errorText = SystemText(static_cast<unsigned long>(code));
    return answer;
}

std::u16string GuidText(const GUID& id) {
    // A GUID in braces takes 38 characters and a terminator, so 40 units are enough.
    wchar_t text[40] = L"";
    if (::StringFromGUID2(id, text, 40) == 0) return {};
    return std::u16string(reinterpret_cast<const char16_t*>(text));
}

// Windows' own account of a finished operation: its ErrorText, ExtendedErrorCode and ActivityId.
void ReadResult(abi::IDeploymentOperation* operation, DeploymentAnswer& answer) {
    // Called once the operation has left kStarted. Each of the three is read on its own, and one
    // that cannot be read leaves its field in answer as it was.
    ComRef<abi::IDeploymentResult> result;
    if (FAILED(operation->GetResults(result.put())) || !result.valid()) return;
    HRESULT extended = S_OK;
    // Only a failing code is stored. Await relies on this: there, any extendedCode other than 0
    // means that the deployment did not succeed.
    if (SUCCEEDED(result->get_ExtendedErrorCode(&extended)) && FAILED(extended))
        answer.extendedCode = static_cast<std::uint32_t>(extended);
    RuntimeString text;
    if (SUCCEEDED(result->get_ErrorText(text.put())) && text.valid()) answer.errorText = FromString(text.get());
    GUID activity = {};
    if (SUCCEEDED(result->get_ActivityId(&activity)) && activity != GUID{}) answer.activityId = GuidText(activity);
}

// Asks the operation where it stands until it leaves kStarted or the tick count passes deadline.
HRESULT WaitWhileStarted(abi::IAsyncInfo* info, ULONGLONG deadline, abi::AsyncState& state) {
    HRESULT status = S_OK;
    // The status is asked for before the clock is looked at, so even a deadline already past gets
    // one reading. Callers must check the returned HRESULT before state, which means nothing after
    // a failed get_Status. The tick count has 64 bits, so adding the wait to it does not wrap
    // round.
    while (SUCCEEDED(status = info->get_Status(&state)) && state == abi::kStarted && ::GetTickCount64() < deadline)
        ::Sleep(20);
    return status;
}

// Waits, within the bound, for the operation a call started (or failed to start), and releases it.
// One that has not ended by then is asked to cancel, and given a while more to reach a final
// state: IAsyncInfo.Cancel only requests it, and the operation may still complete or fail, which
// is then its answer (completed is completed).
DeploymentAnswer Await(HRESULT started, abi::IDeploymentOperation* raw) {
    const ComRef<abi::IDeploymentOperation> operation(raw);
    // The reference is already held here, so it is released on every return and callers must not
    // release it themselves. A call that reports success but gives no operation is answered with
    // E_POINTER.
    if (FAILED(started) || !operation.valid()) return Failure(FAILED(started) ? started : E_POINTER);
    ComRef<abi::IAsyncInfo> info;
    const HRESULT asked = operation->QueryInterface(abi::kIAsyncInfo, info.put_void());
    if (FAILED(asked)) return Failure(asked);
    abi::AsyncState state = abi::kStarted;
    HRESULT status = WaitWhileStarted(info.get(), ::GetTickCount64() + MIREL_DEPLOYMENT_WAIT_MS, state);
    if (FAILED(status)) {
        // The operation cannot say where it stands: whatever it was doing is not left running.
        info->Cancel();
        info->Close();
        return Failure(status);
    }
    // Still kStarted here means that the first wait ran out, by default after 300000 ms. With the
    // 60000 ms granted after Cancel, a call can hold its caller for about six minutes.
    if (state == abi::kStarted) {
        info->Cancel();
        status = WaitWhileStarted(info.get(), ::GetTickCount64() + MIREL_DEPLOYMENT_CANCEL_WAIT_MS, state);
        // An operation that completed or failed during the second wait passes this test and is
        // read below like one that ended in time.
        if (FAILED(status) || state == abi::kStarted || state == abi::kCanceled) {
            info->Close();
            DeploymentAnswer answer;
            answer.unfinished = true;
            // False here tells the caller that no final state was seen, so the operation may still
            // be running.
            answer.cancelled = SUCCEEDED(status) && state == abi::kCanceled;
            // The bound before the cancellation was asked for; the second wait is not counted in
            // it.
            answer.waitedMs = MIREL_DEPLOYMENT_WAIT_MS;
            answer.code = static_cast<std::uint32_t>(HRESULT_FROM_WIN32(ERROR_TIMEOUT));
            return answer;
        }
    }
    HRESULT code = S_OK;
    info->get_ErrorCode(&code);
    DeploymentAnswer answer;
    answer.code = static_cast<std::uint32_t>(code);
    // The result has to be read before Close, after which the operation no longer gives it out.
    ReadResult(operation.get(), answer);
    info->Close();
    // Completion alone is not enough: an operation in kCompleted whose result carries a failing
    // extended code counts as failed.
    answer.done = state == abi::kCompleted && SUCCEEDED(code) && answer.extendedCode == 0;
    if (answer.done) return answer;
    // A failure that gave the operation no code of its own carries the result's, or E_FAIL.
    if (answer.code == 0) {
        // The extended code moves up rather than being copied, so that it is not reported twice.
        // With code 0 and extendedCode 0x80070005, the answer has code 0x80070005 and extendedCode
        // 0. With both 0, code becomes E_FAIL.
        answer.code = answer.extendedCode != 0 ? answer.extendedCode : static_cast<std::uint32_t>(E_FAIL);
        if (answer.code == answer.extendedCode) answer.extendedCode = 0;
    }
    // Windows' own ErrorText is kept where there is one. Otherwise the system's text is looked up,
    // for the extended code first.
    if (answer.errorText.empty()) answer.errorText = SystemText(answer.extendedCode != 0 ? answer.extendedCode : answer.code);
    return answer;
}

// Calls each(IPackageId*) for every package a search found, until it fails; its HRESULT.
template <typename Each>
HRESULT ForEachPackage(abi::IPackageIterable* found, Each each) {
    // A null search result counts as an empty one and gives S_OK. The package and its id are held
    // for one round only, so each must copy what it wants to keep. A failure at any point ends the
    // walk, and packages already visited are not undone.
    ComRef<abi::IPackageIterator> at;
    HRESULT result = found ? found->First(at.put()) : S_OK;
    boolean has = false;
    if (SUCCEEDED(result) && at.valid()) result = at->get_HasCurrent(&has);
    while (SUCCEEDED(result) && has) {
        ComRef<abi::IPackage> package;
        ComRef<abi::IPackageId> id;
        result = at->get_Current(package.put());
        if (SUCCEEDED(result)) result = package->get_Id(id.put());
        if (SUCCEEDED(result)) result = each(id.get());
        if (SUCCEEDED(result)) result = at->MoveNext(&has);
    }
    return result;
}

// Compares code units with case ignored and without regard to the locale. Both lengths are passed,
// so neither text is read up to a terminator.
bool SameName(const std::u16string& one, HSTRING other) {
    UINT32 length = 0;
    const wchar_t* units = ::WindowsGetStringRawBuffer(other, &length);
    return units && ::CompareStringOrdinal(Wide(one), static_cast<int>(one.size()), units, static_cast<int>(length),
                                           TRUE) == CSTR_EQUAL;
}

// Creates an instance of a runtime class and asks it for one interface. The first reference is
// dropped on return, so made alone keeps the object alive. Where Windows does not know the class,
// the activation's code goes back unchanged, and RunStep recognizes it.
template <typename Interface>
HRESULT Activate(const wchar_t* name, const GUID& iid, ComRef<Interface>& made) {
    const RuntimeString className = MakeString(name);
    if (!className.valid()) return E_OUTOFMEMORY;
    ComRef<IInspectable> instance;
    const HRESULT activated = ::RoActivateInstance(className.get(), instance.put());
    if (FAILED(activated)) return activated;
    return instance->QueryInterface(iid, made.put_void());
}

// The status's flags that hold, by their names ("Tampered, Modified"); a flag that cannot be read
// is named as unread.
std::u16string StatusProblems(abi::IPackageStatus* status) {
    using Flag = HRESULT (STDMETHODCALLTYPE abi::IPackageStatus::*)(boolean*);
    // The order here is the order of the names in the text. VerifyIsOK is not among them, being
    // the overall verdict that HealthForThisAccount asks for first.
    static constexpr std::pair<Flag, const char16_t*> kFlags[] = {
        {&abi::IPackageStatus::get_NotAvailable, u"NotAvailable"},
        {&abi::IPackageStatus::get_PackageOffline, u"PackageOffline"},
        {&abi::IPackageStatus::get_DataOffline, u"DataOffline"},
        {&abi::IPackageStatus::get_Disabled, u"Disabled"},
        {&abi::IPackageStatus::get_NeedsRemediation, u"NeedsRemediation"},
        {&abi::IPackageStatus::get_LicenseIssue, u"LicenseIssue"},
        {&abi::IPackageStatus::get_Modified, u"Modified"},
        {&abi::IPackageStatus::get_Tampered, u"Tampered"},
        {&abi::IPackageStatus::get_DependencyIssue, u"DependencyIssue"},
        {&abi::IPackageStatus::get_Servicing, u"Servicing"},
        {&abi::IPackageStatus::get_DeploymentInProgress, u"DeploymentInProgress"},
    };
    std::u16string problems;
    for (const auto& [flag, name] : kFlags) {
        boolean holds = false;
        // A flag is left out only when it was read and found false; one whose getter fails is
        // listed by its name, just like one that holds.
        if (SUCCEEDED((status->*flag)(&holds)) && !holds) continue;
        if (!problems.empty()) problems += u", ";
        problems += name;
    }
    return problems;
}

// Its methods use the interface references without testing them, so Open must have succeeded
// before any other call. OpenPackageManager sees to that.
class PackageManager final : public PackageManagerService {
public:
    HRESULT Open() {
        // The manager comes first because the loop below queries it for its further interfaces.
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
            // One missing interface fails the whole opening, even if the caller would never use
            // it. In return, no later method has to deal with a Windows that lacks its call.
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
    Presence Provisioned(const std::u16string& family, DeploymentAnswer& why) override {
        ComRef<IInspectable> vector;
        ComRef<abi::IPackageIterable> found;
        // A failure here skips the query and the walk, and Found then answers kUnknown.
        HRESULT result = manager9_->FindProvisionedPackages(vector.put());
        // An IVector<Package>, read through the IIterable<Package> that every vector of it is.
        if (SUCCEEDED(result) && vector.valid()) result = vector->QueryInterface(abi::kIPackageIterable, found.put_void());
        bool provisioned = false;
        if (SUCCEEDED(result)) {
            result = ForEachPackage(found.get(), [&](abi::IPackageId* id) {
                RuntimeString name;
                const HRESULT read = id->get_FamilyName(name.put());
                // The walk goes on after a match. If a later package cannot be read, the answer is
                // kUnknown although the family was already seen.
                if (SUCCEEDED(read) && SameName(family, name.get())) provisioned = true;
                return read;
            });
        }
        return Found(result, provisioned, why);
    }
    Presence HealthForThisAccount(const std::u16string& fullName, PackageHealth& health, DeploymentAnswer& why) override {
        const RuntimeString name = MakeString(fullName);
        ComRef<abi::IPackage> found;
        ComRef<abi::IPackage3> package;
        ComRef<abi::IPackageStatus> status;
        HRESULT result = manager_->FindPackageByUserSecurityIdPackageFullName(nullptr, name.get(), found.put());
        // The search succeeds with a null package where the account does not have it, which is an
        // answer and not an error.
        if (SUCCEEDED(result) && !found.valid()) return Presence::kAbsent;
        if (SUCCEEDED(result)) result = found->QueryInterface(abi::kIPackage3, package.put_void());
        if (SUCCEEDED(result)) result = package->get_Status(status.put());
        boolean ok = false;
        // Each step runs only if the one before it succeeded, so result holds the first failure. A
        // status that is missing despite success becomes E_POINTER.
        if (SUCCEEDED(result)) result = status.valid() ? status->VerifyIsOK(&ok) : E_POINTER;
        // Used only for its failing half: it fills why and gives kUnknown, and health is left
        // untouched.
        if (FAILED(result)) return Found(result, false, why);
        // VerifyIsOK alone decides whether the package is usable. The flags only explain a
        // refusal, and problems stays empty if none of them holds.
        health.usable = ok != 0;
        health.problems = health.usable ? std::u16string() : StatusProblems(status.get());
        // When it was installed is a help, not a need: a package that does not say is not refused.
        INT64 installed = 0;
        // A date that cannot be read, or is zero or negative, becomes 0, so 0 means that the time
        // is unknown. The test for a positive value also keeps the cast to unsigned from producing
        // a huge time.
        health.installedAt = SUCCEEDED(package->get_InstalledDate(&installed)) && installed > 0
                                 ? static_cast<std::uint64_t>(installed) : 0;
        return Presence::kPresent;
    }
    bool FamilyMembers(const std::u16string& family, std::vector<std::u16string>& fullNames,
                       DeploymentAnswer& why) override {
        const RuntimeString name = MakeString(family);
        ComRef<abi::IPackageIterable> found;
        HRESULT result = manager_->FindPackagesByPackageFamilyName(name.get(), found.put());
        if (SUCCEEDED(result)) {
            // Names are appended to whatever fullNames already holds. After a failure those read
            // so far stay in it, so the return value decides whether the list is complete. A
            // family with no packages gives true and adds nothing.
            result = ForEachPackage(found.get(), [&](abi::IPackageId* id) {
                RuntimeString fullName;
                const HRESULT read = id->get_FullName(fullName.put());
                if (SUCCEEDED(read)) fullNames.push_back(FromString(fullName.get()));
                return read;
            });
        }
        if (FAILED(result)) why = Failure(result);
        return SUCCEEDED(result);
    }

    DeploymentAnswer Stage(const std::u16string& packageFile, const std::u16string& folder) override {
        // Staging and adding differ only in the options class, its interface and the method
        // called, so all three are passed to the shared helper.
        return WithExternalLocation(abi::kStagePackageOptionsClass, abi::kIStagePackageOptions, packageFile, folder,
                                    &abi::IPackageManager9::StagePackageByUriAsync);
    }
    DeploymentAnswer AddForThisAccount(const std::u16string& packageFile, const std::u16string& folder) override {
        return WithExternalLocation(abi::kAddPackageOptionsClass, abi::kIAddPackageOptions, packageFile, folder,
                                    &abi::IPackageManager9::AddPackageByUriAsync);
    }
    DeploymentAnswer ProvisionForEveryAccount(const std::u16string& family) override {
        const RuntimeString name = MakeString(family);
        // A raw pointer, because Await takes over the reference. It starts as null so that Await
        // finds nothing to release when the call fails without setting it. The deprovisioning and
        // removal below do the same.
        abi::IDeploymentOperation* operation = nullptr;
        const HRESULT started = manager6_->ProvisionPackageForAllUsersAsync(name.get(), &operation);
        return Await(started, operation);
    }
    DeploymentAnswer DeprovisionForEveryAccount(const std::u16string& family) override {
        const RuntimeString name = MakeString(family);
        abi::IDeploymentOperation* operation = nullptr;
        const HRESULT started = manager8_->DeprovisionPackageForAllUsersAsync(name.get(), &operation);
        return Await(started, operation);
    }
    DeploymentAnswer RemoveForEveryAccount(const std::u16string& fullName) override {
        const RuntimeString name = MakeString(fullName);
        abi::IDeploymentOperation* operation = nullptr;
        // Takes the full name of one package, whereas provisioning and deprovisioning work on the
        // family. FamilyMembers gives the full names that belong to a family.
        const HRESULT started = manager2_->RemovePackageWithOptionsAsync(name.get(), abi::kRemoveForAllUsers, &operation);
        return Await(started, operation);
    }

private:
    // Keeps a failed search apart from one that found nothing: only success without a package is
    // kAbsent. The argument why is written on failure alone.
    static Presence Found(HRESULT result, bool found, DeploymentAnswer& why) {
        if (FAILED(result)) {
            why = Failure(result);
            return Presence::kUnknown;
        }
        return found ? Presence::kPresent : Presence::kAbsent;
    }

    HRESULT MakeUri(const std::u16string& path, ComRef<abi::IUri>& uri) {
        const RuntimeString text = MakeString(path);
        return text.valid() ? uris_->CreateUri(text.get(), uri.put()) : E_OUTOFMEMORY;
    }

    using ByUri = HRESULT (STDMETHODCALLTYPE abi::IPackageManager9::*)(abi::IUri*, abi::IPackageOptions*,
                                                                        abi::IDeploymentOperation**);
    DeploymentAnswer WithExternalLocation(const wchar_t* optionsClass, const GUID& optionsInterface,
                                          const std::u16string& packageFile, const std::u16string& folder, ByUri call) {
        ComRef<abi::IUri> package, location;
        // One type serves both options classes because their interfaces begin with the same eight
        // methods. The setter for the external location is the eighth, so the call lands on the
        // right slot for either.
        ComRef<abi::IPackageOptions> options;
        HRESULT result = MakeUri(packageFile, package);
        if (SUCCEEDED(result)) result = MakeUri(folder, location);
        if (SUCCEEDED(result)) result = Activate(optionsClass, optionsInterface, options);
        if (SUCCEEDED(result)) result = options->put_ExternalLocationUri(location.get());
        // Up to here nothing has been deployed, so a failure in the preparation leaves the machine
        // as it was.
        if (FAILED(result)) return Failure(result);
        abi::IDeploymentOperation* operation = nullptr;
        // The member pointer names a virtual method, so the call goes through the slot that
        // IPackageManager9 declares for it. Reordering that interface's methods would change what
        // is called.
        const HRESULT started = (manager9_.get()->*call)(package.get(), options.get(), &operation);
        return Await(started, operation);
    }

    // References to interfaces of one and the same package manager object, apart from uris_, which
    // is the factory that makes the URIs for packages and folders.
    ComRef<abi::IPackageManager> manager_;
    ComRef<abi::IPackageManager2> manager2_;
    ComRef<abi::IPackageManager6> manager6_;
    ComRef<abi::IPackageManager8> manager8_;
    ComRef<abi::IPackageManager9> manager9_;
    ComRef<abi::IUriFactory> uris_;
};

}  // namespace

// Gives null and fills why when opening fails, and the half-opened manager is then destroyed with
// whatever it had obtained. On success why is not touched.
std::unique_ptr<PackageManagerService> OpenPackageManager(DeploymentAnswer& why) {
    auto manager = std::make_unique<PackageManager>();
    const HRESULT opened = manager->Open();
    if (FAILED(opened)) {
        why = Failure(opened);
        return nullptr;
    }
    return manager;
}

}  // namespace menu::win32
