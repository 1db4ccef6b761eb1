// DeploymentStandIn.dll: stands in for Windows' package deployment service in the tests, since
// Wine has none. Wine's combase activates a class listed under
// HKLM\Software\Microsoft\WindowsRuntime\ActivatableClassId\<name> through the DllPath's
// DllGetActivationFactory; the tests list this DLL there for every class the registration
// activates: PackageManager, StagePackageOptions, AddPackageOptions and Windows.Foundation.Uri.
//
// It serves the interfaces as served_interfaces.h declares them, apart from the program's own
// declarations, and behaves as Microsoft's documentation says the service does (each such rule is
// quoted where it is kept).
//
// It keeps the machine's packages in C:\deployment\state.txt, one fact a line, tab-separated:
//     staged <full name> <external location>     provisioned <family name>
//     registered <full name> <account's security id>
//     status <full name> <flag>...    (the Package.Status flags that hold, as Tampered)
// and appends every call it is asked, with the calling account, to C:\deployment\calls.txt:
//     <call> <argument>... as <account's security id>
// A package file is known by C:\deployment\packages.txt: <path as given> <full name>, a line each.
// C:\deployment\refuse.txt makes calls fail: "<call> 0x<ErrorCode> 0x<ExtendedErrorCode> <ErrorText>"
// refuses it with Windows' two codes and its words (a search fails with the first code),
// "<call> never" starts an operation that never ends (a cancel is recorded and changes nothing),
// "<call> cancels" one that ends as cancelled once asked to, "<call> late" one that makes its
// change and completes once asked to cancel (IAsyncInfo.Cancel only requests cancellation: "the
// operation may still complete"), "<call> status 0x<HRESULT>" one whose status cannot be read;
// "Status 0x<HRESULT>" refuses a package's Package.Status.
// All files are UTF-8.
#ifndef UNICODE
#define UNICODE
#endif
#include <windows.h>
// The interfaces' IIDs, which no import library of mingw-w64 carries, defined here.
#include <initguid.h>
#include <inspectable.h>
#include <activation.h>
#include <sddl.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "served_interfaces.h"

// The IID of one of served_interfaces.h's interfaces, read from its text once.
#define IID_OF(name) ([]() -> const GUID& { static const GUID iid = served::Iid(served::name); return iid; }())

namespace {

// Nothing read from these files is kept between calls, so a refusal written between two calls
// governs the second. A missing file reads as no lines: no packages, no refusals.
const char kState[] = "C:\\deployment\\state.txt";
const char kCalls[] = "C:\\deployment\\calls.txt";
const char kPackages[] = "C:\\deployment\\packages.txt";
const char kRefusals[] = "C:\\deployment\\refuse.txt";
// What every result carries as its ActivityId.
constexpr GUID kActivity = {0x5eed5eed, 0x1234, 0x4abc, {0x8d, 0xef, 0x01, 0x23, 0x45, 0x67, 0x89, 0xab}};
// A private interface by which the stand-in knows its own Uri and options objects.
constexpr GUID kOwnObject = {0x0a11b0b5, 0x7e57, 0x4e57, {0x9a, 0x11, 0x5e, 0xed, 0x5e, 0xed, 0x00, 0x01}};

// Converts in two passes, the first asking for the size. A length of -1 means NUL-terminated text,
// for which Windows counts the NUL too: "ab" gives 3 bytes, and the last is popped to leave 2. A
// conversion that fails, as one of length 0 does, gives an empty string.
std::string Utf8(const wchar_t* text, int length = -1) {
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<size_t>(size > 0 ? size : 0), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, length, bytes.data(), size, nullptr, nullptr);
    if (length < 0 && !bytes.empty()) bytes.pop_back();
    return bytes;
}
std::string Utf8(HSTRING text) {
    UINT32 length = 0;
    const wchar_t* units = ::WindowsGetStringRawBuffer(text, &length);
    return units ? Utf8(units, static_cast<int>(length)) : std::string();
}
// The caller owns the string made and must free it with WindowsDeleteString. Empty text becomes a
// null HSTRING, the Windows Runtime's form of an empty string, so null alone is no sign of
// failure.
HSTRING Runtime(const std::string& text) {
    const int size = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(size), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
    HSTRING made = nullptr;
    ::WindowsCreateString(wide.c_str(), static_cast<UINT32>(wide.size()), &made);
    return made;
}

// Empty lines are skipped, so every entry has at least one field and callers may read line[0]. A
// tab at the very end adds no empty field: "provisioned" and a tab give one field, not two, which
// matters to callers that check the number of fields.
std::vector<std::vector<std::string>> Lines(const char* path) {
    std::vector<std::vector<std::string>> lines;
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
        // A carriage return that the stream leaves in place would become part of the last field
        // and spoil comparisons.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        std::vector<std::string> fields;
        std::stringstream stream(line);
        std::string field;
        while (std::getline(stream, field, '\t')) fields.push_back(field);
        lines.push_back(fields);
    }
    return lines;
}
// Replaces the whole file, so lines must be the full state and not an addition to it. A tab or
// line break within a field would not come back from Lines as one field.
void Write(const char* path, const std::vector<std::vector<std::string>>& lines) {
    std::ofstream file(path, std::ios::trunc);
    for (const auto& fields : lines) {
        for (size_t i = 0; i < fields.size(); ++i) file << (i ? "\t" : "") << fields[i];
        file << "\n";
    }
}

// Reads the user from the process token, so a thread's impersonation plays no part. Gives the
// security id as text, the form in which state.txt keeps a registration's account, or "?" when it
// can't be had.
std::string Account() {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return "?";
    BYTE buffer[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
    DWORD size = 0;
    std::string sid = "?";
    wchar_t* text = nullptr;
    if (::GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size) &&
        ::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &text)) {
        sid = Utf8(text);
        ::LocalFree(text);
    }
    ::CloseHandle(token);
    return sid;
}

void Record(std::vector<std::string> call) {
    call.push_back("as");
    call.push_back(Account());
    std::ofstream file(kCalls, std::ios::app);
    for (size_t i = 0; i < call.size(); ++i) file << (i ? "\t" : "") << call[i];
    file << "\n";
}

// The refusal of a call, if the test asked for one: {"never"} or {"0x...", text}.
std::vector<std::string> RefusalOf(const std::string& call) {
    // The first line for the call wins. Fields are split at tabs, so an error text with spaces
    // stays one field. A line with the call's name alone gives an empty list, the same as no
    // refusal.
    for (const auto& line : Lines(kRefusals))
        if (!line.empty() && line[0] == call) return std::vector<std::string>(line.begin() + 1, line.end());
    return {};
}

// Matches the leading fields and ignores what follows: {"staged", name} finds the line whatever
// location it ends with. Reads the file, and so does not see changes that Operate has made in
// memory but not yet written.
bool Has(const std::vector<std::string>& fact) {
    for (const auto& line : Lines(kState))
        if (line.size() >= fact.size() && std::equal(fact.begin(), fact.end(), line.begin())) return true;
    return false;
}

// The family of a full name: its name and its publisher's id, the first and last of its fields.
std::string FamilyOf(const std::string& fullName) {
    const size_t first = fullName.find('_'), last = fullName.rfind('_');
    return first == std::string::npos ? fullName : fullName.substr(0, first) + fullName.substr(last);
}

template <typename... Interfaces>
class Object : public Interfaces... {
public:
    virtual ~Object() = default;
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        // The count is kept in a local, as the member is gone after the delete. The virtual
        // destructor lets this base delete the derived object.
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE GetIids(ULONG* count, IID** iids) override {
        *count = 0;
        *iids = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetRuntimeClassName(HSTRING* name) override {
        *name = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetTrustLevel(TrustLevel* level) override {
        *level = BaseTrust;
        return S_OK;
    }

protected:
    // Answers for IUnknown, IInspectable and each IID given with its interface.
    HRESULT Answer(REFIID iid, void** object, std::initializer_list<std::pair<const GUID*, void*>> offered) {
        if (!object) return E_POINTER;
        *object = nullptr;
        // COM wants the same IUnknown pointer from an object at each request, so the first
        // interface offered answers for it. The list must not be empty, and its first entry must
        // not vary.
        if (iid == IID_IUnknown || iid == IID_IInspectable) *object = offered.begin()->second;
        // The pointers were cast to their interfaces before they became void*: with several bases
        // the addresses differ, and a cast here could not correct that.
        for (const auto& [offeredIid, pointer] : offered)
            if (iid == *offeredIid) *object = pointer;
        if (!*object) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }

private:
    std::atomic<ULONG> references_{1};
};

class Uri final : public Object<IInspectable> {
public:
    explicit Uri(std::string text) : text(std::move(text)) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        return Answer(iid, object, {{&kOwnObject, static_cast<IInspectable*>(this)}});
    }
    const std::string text;
};

std::string TextOf(IUnknown* uri) {
    if (!uri) return "(none)";
    IInspectable* own = nullptr;
    if (FAILED(uri->QueryInterface(kOwnObject, reinterpret_cast<void**>(&own)))) return "(not a Uri)";
    const std::string text = static_cast<Uri*>(own)->text;
    own->Release();
    return text;
}

// The staging's and the addition's options: only the external location is read.
class Options final : public Object<served::PackageOptions> {
public:
    explicit Options(const GUID& iid) : iid_(iid) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        return Answer(iid, object, {{&iid_, static_cast<served::PackageOptions*>(this)}});
    }
    HRESULT STDMETHODCALLTYPE DependencyPackageUris(served::Any*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE TargetVolume(served::Any*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetTargetVolume(served::Any) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE OptionalPackageFamilyNames(served::Any*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE OptionalPackageUris(served::Any*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE RelatedPackageUris(served::Any*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ExternalLocationUri(IInspectable** value) override {
        *value = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetExternalLocationUri(IInspectable* value) override {
        location = TextOf(value);
        return S_OK;
    }
    std::string location = "(none)";

private:
    const GUID iid_;
};

std::string LocationOf(served::PackageOptions* options) {
    return options ? static_cast<Options*>(options)->location : "(none)";
}

// How a refused call ends: its operation's own code (IAsyncInfo.ErrorCode) and the result's more
// specific ExtendedErrorCode, which are two numbers ("ErrorCode ... ExtendedErrorCode: the extended
// error code that can be used to diagnose the failure").
struct Refusal {
    HRESULT code = S_OK;
    HRESULT extended = S_OK;
    std::string text;
};

class Result final : public Object<served::DeploymentResult> {
public:
    explicit Result(Refusal refusal) : refusal_(std::move(refusal)) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        return Answer(iid, object, {{&IID_OF(kDeploymentResult), static_cast<served::DeploymentResult*>(this)}});
    }
    HRESULT STDMETHODCALLTYPE ErrorText(HSTRING* text) override {
        *text = Runtime(refusal_.text);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ActivityId(GUID* id) override {
        *id = kActivity;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ExtendedErrorCode(HRESULT* code) override {
        *code = refusal_.extended;
        return S_OK;
    }

private:
    const Refusal refusal_;
};

// What a started operation does when it is asked to cancel.
enum class OnCancel { kCancels, kNothing, kCompletes };

// An operation finished at once (done, or refused with its codes and text), one still running
// (which a cancel ends as cancelled, leaves running, or lets complete with its change), or one
// whose status cannot be read.
class Operation final : public Object<served::DeploymentOperation, served::AsyncInfo> {
public:
    Operation(served::Status state, Refusal refusal, HRESULT statusFails = S_OK, OnCancel onCancel = OnCancel::kCancels,
              std::vector<std::vector<std::string>> stateAfter = {})
        : state_(state), refusal_(std::move(refusal)), statusFails_(statusFails), onCancel_(onCancel),
          stateAfter_(std::move(stateAfter)) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        return Answer(iid, object, {{&IID_OF(kDeploymentOperation), static_cast<served::DeploymentOperation*>(this)},
                                    {&IID_OF(kAsyncInfo), static_cast<served::AsyncInfo*>(this)}});
    }
    HRESULT STDMETHODCALLTYPE SetProgress(served::Any) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Progress(served::Any*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetCompleted(served::Any) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Completed(served::Any*) override { return E_NOTIMPL; }
    // The result of a failed operation is there to be read: Microsoft's samples read its ErrorText.
    HRESULT STDMETHODCALLTYPE GetResults(served::DeploymentResult** result) override {
        if (state_ == served::Started || state_ == served::Canceled) return static_cast<HRESULT>(0x8000000E);  // E_ILLEGAL_METHOD_CALL
        *result = new Result(state_ == served::Error ? refusal_ : Refusal{});
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Id(UINT32* id) override {
        *id = 1;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE CurrentStatus(served::Status* status) override {
        if (FAILED(statusFails_)) return statusFails_;
        *status = state_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ErrorCode(HRESULT* code) override {
        *code = state_ == served::Error ? refusal_.code : S_OK;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Cancel() override {
        Record({"Cancel"});
        if (state_ != served::Started || onCancel_ == OnCancel::kNothing) return S_OK;
        if (onCancel_ == OnCancel::kCompletes) {
            Write(kState, stateAfter_);
            state_ = served::Completed;
        } else {
            state_ = served::Canceled;
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Close() override { return S_OK; }

private:
    served::Status state_;
    const Refusal refusal_;
    const HRESULT statusFails_;
    const OnCancel onCancel_;
    const std::vector<std::vector<std::string>> stateAfter_;
};

HRESULT Code(const std::string& text) { return static_cast<HRESULT>(std::stoul(text, nullptr, 16)); }

// A call's operation: the change made and done, unless the test refused the call.
template <typename Change>
HRESULT Operate(const std::vector<std::string>& call, served::DeploymentOperation** operation, Change change) {
    Record(call);
    const std::vector<std::string> refusal = RefusalOf(call[0]);
    if (!refusal.empty() && (refusal[0] == "never" || refusal[0] == "cancels" || refusal[0] == "late")) {
        std::vector<std::vector<std::string>> after = Lines(kState);
        change(after);
        const OnCancel onCancel = refusal[0] == "never" ? OnCancel::kNothing
                                  : refusal[0] == "late" ? OnCancel::kCompletes : OnCancel::kCancels;
        *operation = new Operation(served::Started, {}, S_OK, onCancel, after);
    } else if (refusal.size() >= 2 && refusal[0] == "status") {
        *operation = new Operation(served::Completed, {}, Code(refusal[1]));
    } else if (!refusal.empty()) {
        Refusal refused;
        refused.code = Code(refusal[0]);
        refused.extended = refusal.size() > 1 ? Code(refusal[1]) : refused.code;
        refused.text = refusal.size() > 2 ? refusal[2] : "";
        *operation = new Operation(served::Error, refused);
    } else {
        std::vector<std::vector<std::string>> state = Lines(kState);
        change(state);
        Write(kState, state);
        *operation = new Operation(served::Completed, {});
    }
    return S_OK;
}

// A search refused as the test asked: its HRESULT, or S_OK.
HRESULT SearchRefusal(const std::vector<std::string>& call) {
    Record(call);
    const std::vector<std::string> refusal = RefusalOf(call[0]);
    return refusal.empty() ? S_OK : Code(refusal[0]);
}

std::string FullNameOfFile(const std::string& path) {
    // Compares paths without regard to case, as Windows does with file names, but normalises
    // nothing else. An unlisted file gives an empty name, which staging and adding turn into a
    // file-not-found error.
    for (const auto& line : Lines(kPackages))
        if (line.size() == 2 && ::lstrcmpiA(line[0].c_str(), path.c_str()) == 0) return line[1];
    return "";
}

class PackageId final : public Object<served::PackageId> {
public:
    explicit PackageId(std::string fullName) : fullName_(std::move(fullName)) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        return Answer(iid, object, {{&IID_OF(kPackageId), static_cast<served::PackageId*>(this)}});
    }
    HRESULT STDMETHODCALLTYPE Name(HSTRING* value) override { return Text(fullName_.substr(0, fullName_.find('_')), value); }
    HRESULT STDMETHODCALLTYPE Version(served::Any) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Architecture(served::Any) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ResourceId(HSTRING* value) override { return Text("", value); }
    HRESULT STDMETHODCALLTYPE Publisher(HSTRING* value) override { return Text("", value); }
    HRESULT STDMETHODCALLTYPE PublisherId(HSTRING* value) override { return Text(fullName_.substr(fullName_.rfind('_') + 1), value); }
    HRESULT STDMETHODCALLTYPE FullName(HSTRING* value) override { return Text(fullName_, value); }
    HRESULT STDMETHODCALLTYPE FamilyName(HSTRING* value) override { return Text(FamilyOf(fullName_), value); }

private:
    static HRESULT Text(const std::string& text, HSTRING* value) {
        *value = Runtime(text);
        return S_OK;
    }
    const std::string fullName_;
};

// A package's status: its flags as the state's "status <full name> <flag>..." line names them
// ("PackageStatus.VerifyIsOK: true if the package is usable", that is, no flag holds).
class PackageStatus final : public Object<served::PackageStatus> {
public:
    explicit PackageStatus(std::vector<std::string> flags) : flags_(std::move(flags)) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        return Answer(iid, object, {{&IID_OF(kPackageStatus), static_cast<served::PackageStatus*>(this)}});
    }
    HRESULT STDMETHODCALLTYPE VerifyIsOK(boolean* ok) override { return Flag(ok, "", true); }
    HRESULT STDMETHODCALLTYPE NotAvailable(boolean* value) override { return Flag(value, "NotAvailable"); }
    HRESULT STDMETHODCALLTYPE PackageOffline(boolean* value) override { return Flag(value, "PackageOffline"); }
    HRESULT STDMETHODCALLTYPE DataOffline(boolean* value) override { return Flag(value, "DataOffline"); }
    HRESULT STDMETHODCALLTYPE Disabled(boolean* value) override { return Flag(value, "Disabled"); }
    HRESULT STDMETHODCALLTYPE NeedsRemediation(boolean* value) override { return Flag(value, "NeedsRemediation"); }
    HRESULT STDMETHODCALLTYPE LicenseIssue(boolean* value) override { return Flag(value, "LicenseIssue"); }
    HRESULT STDMETHODCALLTYPE Modified(boolean* value) override { return Flag(value, "Modified"); }
    HRESULT STDMETHODCALLTYPE Tampered(boolean* value) override { return Flag(value, "Tampered"); }
    HRESULT STDMETHODCALLTYPE DependencyIssue(boolean* value) override { return Flag(value, "DependencyIssue"); }
    HRESULT STDMETHODCALLTYPE Servicing(boolean* value) override { return Flag(value, "Servicing"); }
    HRESULT STDMETHODCALLTYPE DeploymentInProgress(boolean* value) override { return Flag(value, "DeploymentInProgress"); }

private:
    HRESULT Flag(boolean* value, const char* name, bool none = false) {
        *value = none ? flags_.empty() : std::find(flags_.begin(), flags_.end(), name) != flags_.end();
        return S_OK;
    }
    const std::vector<std::string> flags_;
};

class Package final : public Object<served::Package, served::Package3> {
public:
    explicit Package(std::string fullName) : fullName_(std::move(fullName)) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        return Answer(iid, object, {{&IID_OF(kPackage), static_cast<served::Package*>(this)},
                                    {&IID_OF(kPackage3), static_cast<served::Package3*>(this)}});
    }
    HRESULT STDMETHODCALLTYPE Id(served::PackageId** id) override {
        *id = new PackageId(fullName_);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Status(served::PackageStatus** status) override {
        const std::vector<std::string> refusal = RefusalOf("Status");
        if (!refusal.empty()) return static_cast<HRESULT>(std::stoul(refusal[0], nullptr, 16));
        std::vector<std::string> flags;
        for (const auto& line : Lines(kState))
            if (line.size() >= 2 && line[0] == "status" && line[1] == fullName_) flags.assign(line.begin() + 2, line.end());
        *status = new PackageStatus(flags);
        return S_OK;
    }
    // The stand-in keeps no time of installation: a package that does not say when.
    HRESULT STDMETHODCALLTYPE InstalledDate(INT64*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetAppListEntriesAsync(served::Any*) override { return E_NOTIMPL; }

private:
    const std::string fullName_;
};

// What a search by family gives (an IIterable<Package>), and what FindProvisionedPackages gives
// (an IVector<Package>, which is an IIterable<Package> too), with the iterator of either.
class Packages final : public Object<served::PackageIterable, served::PackageIterator, served::PackageVector> {
public:
    explicit Packages(std::vector<std::string> fullNames) : fullNames_(std::move(fullNames)) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        return Answer(iid, object, {{&IID_OF(kPackageIterable), static_cast<served::PackageIterable*>(this)},
                                    {&IID_OF(kPackageIterator), static_cast<served::PackageIterator*>(this)},
                                    {&IID_OF(kPackageVector), static_cast<served::PackageVector*>(this)}});
    }
    HRESULT STDMETHODCALLTYPE First(served::PackageIterator** first) override {
        *first = new Packages(fullNames_);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Current(served::Package** current) override { return GetAt(static_cast<UINT32>(at_), current); }
    HRESULT STDMETHODCALLTYPE HasCurrent(boolean* has) override {
        *has = at_ < fullNames_.size();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE MoveNext(boolean* has) override {
        ++at_;
        return HasCurrent(has);
    }
    HRESULT STDMETHODCALLTYPE GetMany(UINT32, served::Package**, UINT32* count) override {
        *count = 0;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetAt(UINT32 index, served::Package** item) override {
        if (index >= fullNames_.size()) return static_cast<HRESULT>(0x8000000B);  // E_BOUNDS
        *item = new Package(fullNames_[index]);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Size(UINT32* size) override {
        *size = static_cast<UINT32>(fullNames_.size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetView(served::Any*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE IndexOf(served::Package*, UINT32*, boolean*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetAt(UINT32, served::Package*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE InsertAt(UINT32, served::Package*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE RemoveAt(UINT32) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Append(served::Package*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE RemoveAtEnd() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Clear() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetMany(UINT32, UINT32, served::Package**, UINT32* count) override {
        *count = 0;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE ReplaceAll(UINT32, served::Package**) override { return E_NOTIMPL; }

private:
    const std::vector<std::string> fullNames_;
    size_t at_ = 0;
};

// Whether a registration of the account is of the family.
bool RegisteredOfFamily(const std::vector<std::string>& line, const std::string& family) {
    return line.size() == 3 && line[0] == "registered" && FamilyOf(line[1]) == family;
}

class PackageManager final : public Object<served::PackageManager1, served::PackageManager2, served::PackageManager6,
                                           served::PackageManager8, served::PackageManager9> {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        return Answer(iid, object, {{&IID_OF(kPackageManager1), static_cast<served::PackageManager1*>(this)},
                                    {&IID_OF(kPackageManager2), static_cast<served::PackageManager2*>(this)},
                                    {&IID_OF(kPackageManager6), static_cast<served::PackageManager6*>(this)},
                                    {&IID_OF(kPackageManager8), static_cast<served::PackageManager8*>(this)},
                                    {&IID_OF(kPackageManager9), static_cast<served::PackageManager9*>(this)}});
    }

    HRESULT STDMETHODCALLTYPE FindPackageByPackageFullName(HSTRING fullName, served::Package** found) override {
        *found = nullptr;
        const std::string name = Utf8(fullName);
        const HRESULT refused = SearchRefusal({"FindPackage", name});
        if (FAILED(refused)) return refused;
        if (Has({"staged", name})) *found = new Package(name);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE FindPackageByUserSecurityIdPackageFullName(HSTRING user, HSTRING fullName,
                                                                         served::Package** found) override {
        *found = nullptr;
        const std::string name = Utf8(fullName);
        // "If userSecurityId is null or empty, the current user is used": shown in the record as "".
        const bool caller = ::WindowsGetStringLen(user) == 0;
        const std::string account = caller ? Account() : Utf8(user);
        const HRESULT refused = SearchRefusal({"FindForUser", name, caller ? "" : account});
        if (FAILED(refused)) return refused;
        if (Has({"registered", name, account})) *found = new Package(name);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE FindPackagesByPackageFamilyName(HSTRING family, served::PackageIterable** found) override {
        *found = nullptr;
        const std::string wanted = Utf8(family);
        const HRESULT refused = SearchRefusal({"FindFamily", wanted});
        if (FAILED(refused)) return refused;
        std::vector<std::string> names;
        for (const auto& line : Lines(kState))
            if (RegisteredOfFamily(line, wanted) && std::find(names.begin(), names.end(), line[1]) == names.end())
                names.push_back(line[1]);
        *found = new Packages(names);
        return S_OK;
    }
    // Provisioned packages: for each provisioned family, its newest staged version ("Windows
    // provisions package families, not specific packages").
    HRESULT STDMETHODCALLTYPE FindProvisionedPackages(served::PackageVector** found) override {
        *found = nullptr;
        const HRESULT refused = SearchRefusal({"FindProvisioned"});
        if (FAILED(refused)) return refused;
        const auto state = Lines(kState);
        std::vector<std::string> names;
        for (const auto& provisioned : state) {
            if (provisioned.size() != 2 || provisioned[0] != "provisioned") continue;
            std::string newest;
            for (const auto& line : state)
                if (line.size() >= 2 && line[0] == "staged" && FamilyOf(line[1]) == provisioned[1] && line[1] > newest)
                    newest = line[1];
            if (!newest.empty()) names.push_back(newest);
        }
        *found = new Packages(names);
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE StagePackageByUriAsync(IInspectable* package, served::PackageOptions* options,
                                                     served::DeploymentOperation** operation) override {
        const std::string file = TextOf(package), location = LocationOf(options), fullName = FullNameOfFile(file);
        if (fullName.empty()) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
        return Operate({"Stage", file, location}, operation, [&](auto& state) {
            state.push_back({"staged", fullName, location});
        });
    }
    HRESULT STDMETHODCALLTYPE AddPackageByUriAsync(IInspectable* package, served::PackageOptions* options,
                                                   served::DeploymentOperation** operation) override {
        const std::string file = TextOf(package), location = LocationOf(options), fullName = FullNameOfFile(file);
        if (fullName.empty()) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
        const std::string account = Account();
        return Operate({"Add", file, location}, operation, [&](auto& state) {
            if (!Has({"staged", fullName})) state.push_back({"staged", fullName, location});
            // A newer version takes the account's earlier one's place.
            std::erase_if(state, [&](const auto& line) { return RegisteredOfFamily(line, FamilyOf(fullName)) && line[2] == account; });
            state.push_back({"registered", fullName, account});
        });
    }
    // "If the package is already provisioned, this performs a 'clean' reprovision. A 'clean'
    // reprovision will remove all previous installs of this package so the package will behave as
    // if this were its first installation." (ProvisionPackageForAllUsersAsync)
    HRESULT STDMETHODCALLTYPE ProvisionPackageForAllUsersAsync(HSTRING family, served::DeploymentOperation** operation) override {
        const std::string name = Utf8(family);
        return Operate({"Provision", name}, operation, [&](auto& state) {
            if (Has({"provisioned", name})) {
                std::erase_if(state, [&](const auto& line) { return RegisteredOfFamily(line, name); });
            } else {
                state.push_back({"provisioned", name});
            }
        });
    }
    HRESULT STDMETHODCALLTYPE DeprovisionPackageForAllUsersAsync(HSTRING family,
                                                                 served::DeploymentOperation** operation) override {
        const std::string name = Utf8(family);
        return Operate({"Deprovision", name}, operation, [&](auto& state) {
            std::erase_if(state, [&](const auto& line) { return line.size() == 2 && line[0] == "provisioned" && line[1] == name; });
        });
    }
    HRESULT STDMETHODCALLTYPE RemovePackageWithOptionsAsync(HSTRING fullName, unsigned options,
                                                            served::DeploymentOperation** operation) override {
        const std::string name = Utf8(fullName);
        char flags[16];
        std::snprintf(flags, sizeof flags, "0x%X", options);
        return Operate({"Remove", name, flags}, operation, [&](auto& state) {
            std::erase_if(state, [&](const auto& line) {
                return line.size() >= 2 && (line[0] == "staged" || line[0] == "registered") && line[1] == name;
            });
        });
    }

    // Never called by the registration: a call that lands here was made from the wrong slot.
    HRESULT STDMETHODCALLTYPE AddPackageAsync(served::Any, served::Any, unsigned, served::Any*) override { return Stray("AddPackageAsync"); }
    HRESULT STDMETHODCALLTYPE UpdatePackageAsync(served::Any, served::Any, unsigned, served::Any*) override { return Stray("UpdatePackageAsync"); }
    HRESULT STDMETHODCALLTYPE RemovePackageAsync(HSTRING, served::Any*) override { return Stray("RemovePackageAsync"); }
    HRESULT STDMETHODCALLTYPE StagePackageAsync(served::Any, served::Any, served::Any*) override { return Stray("StagePackageAsync"); }
    HRESULT STDMETHODCALLTYPE RegisterPackageAsync(served::Any, served::Any, unsigned, served::Any*) override { return Stray("RegisterPackageAsync"); }
    HRESULT STDMETHODCALLTYPE FindPackages(served::Any*) override { return Stray("FindPackages"); }
    HRESULT STDMETHODCALLTYPE FindPackagesByUserSecurityId(HSTRING, served::Any*) override { return Stray("FindPackagesByUserSecurityId"); }
    HRESULT STDMETHODCALLTYPE FindPackagesByNamePublisher(HSTRING, HSTRING, served::Any*) override { return Stray("FindPackagesByNamePublisher"); }
    HRESULT STDMETHODCALLTYPE FindPackagesByUserSecurityIdNamePublisher(HSTRING, HSTRING, HSTRING, served::Any*) override {
        return Stray("FindPackagesByUserSecurityIdNamePublisher");
    }
    HRESULT STDMETHODCALLTYPE FindUsers(HSTRING, served::Any*) override { return Stray("FindUsers"); }
    HRESULT STDMETHODCALLTYPE SetPackageState(HSTRING, int) override { return Stray("SetPackageState"); }
    HRESULT STDMETHODCALLTYPE CleanupPackageForUserAsync(HSTRING, HSTRING, served::Any*) override { return Stray("CleanupPackageForUserAsync"); }
    HRESULT STDMETHODCALLTYPE FindPackagesByUserSecurityIdPackageFamilyName(HSTRING, HSTRING, served::Any*) override {
        return Stray("FindPackagesByUserSecurityIdPackageFamilyName");
    }
    HRESULT STDMETHODCALLTYPE AddPackageByAppInstallerFileAsync(served::Any, int, served::Any, served::Any*) override {
        return Stray("AddPackageByAppInstallerFileAsync");
    }
    HRESULT STDMETHODCALLTYPE RequestAddPackageByAppInstallerFileAsync(served::Any, int, served::Any, served::Any*) override {
        return Stray("RequestAddPackageByAppInstallerFileAsync");
    }
    HRESULT STDMETHODCALLTYPE RegisterPackageByUriAsync(IInspectable*, served::Any, served::DeploymentOperation**) override {
        return Stray("RegisterPackageByUriAsync");
    }

private:
    static HRESULT Stray(const char* method) {
        Record({"Stray", method});
        return E_NOTIMPL;
    }
};

// The factory of one class: instances of it, and for the Uri class its creator from text.
class Factory final : public Object<IActivationFactory, served::UriRuntimeClassFactory> {
public:
    explicit Factory(std::string name) : name_(std::move(name)) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (name_ == "Windows.Foundation.Uri")
            return Answer(iid, object, {{&IID_IActivationFactory, static_cast<IActivationFactory*>(this)},
                                        {&IID_OF(kUriRuntimeClassFactory), static_cast<served::UriRuntimeClassFactory*>(this)}});
        return Answer(iid, object, {{&IID_IActivationFactory, static_cast<IActivationFactory*>(this)}});
    }
    HRESULT STDMETHODCALLTYPE ActivateInstance(IInspectable** instance) override {
        *instance = nullptr;
        if (name_ == "Windows.Management.Deployment.PackageManager")
            *instance = static_cast<served::PackageManager1*>(new PackageManager());
        else if (name_ == "Windows.Management.Deployment.StagePackageOptions")
            *instance = new Options(IID_OF(kStagePackageOptions));
        else if (name_ == "Windows.Management.Deployment.AddPackageOptions")
            *instance = new Options(IID_OF(kAddPackageOptions));
        return *instance ? S_OK : E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CreateUri(HSTRING uri, IInspectable** made) override {
        *made = new Uri(Utf8(uri));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE CreateWithRelativeUri(HSTRING, HSTRING, IInspectable** made) override {
        *made = nullptr;
        return E_NOTIMPL;
    }

private:
    const std::string name_;
};

}  // namespace

// Names must match exactly, case included. The factory keeps the name and decides by it what it
// makes. Its first reference passes to the caller; for an unknown class the pointer is set to
// null.
extern "C" __declspec(dllexport) HRESULT WINAPI DllGetActivationFactory(HSTRING name, IActivationFactory** factory) {
    if (!factory) return E_POINTER;
    const std::string className = Utf8(name);
    for (const char* served : {"Windows.Management.Deployment.PackageManager", "Windows.Management.Deployment.StagePackageOptions",
                               "Windows.Management.Deployment.AddPackageOptions", "Windows.Foundation.Uri"}) {
        if (className == served) {
            *factory = new Factory(className);
            return S_OK;
        }
    }
    *factory = nullptr;
    return CLASS_E_CLASSNOTAVAILABLE;
}

// No count of living objects is kept, so the DLL never agrees to be unloaded; otherwise its code
// could go while objects still point to it.
extern "C" __declspec(dllexport) HRESULT WINAPI DllCanUnloadNow() { return S_FALSE; }
