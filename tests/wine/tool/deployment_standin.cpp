// DeploymentStandIn.dll: stands in for Windows' package deployment service in the tests, since
// Wine has none. Wine's combase activates a class listed under
// HKLM\Software\Microsoft\WindowsRuntime\ActivatableClassId\<name> through the DllPath's
// DllGetActivationFactory; the tests list this DLL there for every class the registration
// activates: PackageManager, StagePackageOptions, AddPackageOptions and Windows.Foundation.Uri.
//
// It keeps the machine's packages in C:\deployment\state.txt, one fact a line, tab-separated:
//     staged <full name> <external location>     provisioned <family name>
//     registered <full name> <account's security id>
// and appends every call it is asked, with the calling account, to C:\deployment\calls.txt:
//     <call> <argument>... as <account's security id>
// A package file is known by C:\deployment\packages.txt: <path as given> <full name>, a line each.
// C:\deployment\refuse.txt makes calls fail: "<call> 0x<HRESULT> <ErrorText>" refuses it with
// Windows' result and words, "<call> never" starts an operation that never ends.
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

#include "menu/win32/deployment_abi.h"

namespace {

namespace abi = menu::win32::abi;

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

class Uri final : public Object<abi::IUri> {
public:
    explicit Uri(std::string text) : text(std::move(text)) {}
    // Answers for kOwnObject and the two base interfaces, so that success in TextOf shows the
    // object was made here.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        return Answer(iid, object, {{&kOwnObject, static_cast<abi::IUri*>(this)}});
    }
    const std::string text;
};

// Gives a placeholder for a null or foreign object instead of failing, so the record of calls
// still shows what was passed.
std::string TextOf(IUnknown* uri) {
    if (!uri) return "(none)";
    abi::IUri* own = nullptr;
    if (FAILED(uri->QueryInterface(kOwnObject, reinterpret_cast<void**>(&own)))) return "(not a Uri)";
    const std::string text = static_cast<Uri*>(own)->text;
    own->Release();
    return text;
}

// The staging's and the addition's options: only the external location is read.
class Options final : public Object<abi::IPackageOptions> {
public:
    explicit Options(const GUID& iid) : iid_(iid) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        return Answer(iid, object, {{&iid_, static_cast<abi::IPackageOptions*>(this)}});
    }
    HRESULT STDMETHODCALLTYPE get_DependencyPackageUris(abi::Untyped*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_TargetVolume(abi::Untyped*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_TargetVolume(abi::Untyped) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_OptionalPackageFamilyNames(abi::Untyped*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_OptionalPackageUris(abi::Untyped*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_RelatedPackageUris(abi::Untyped*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_ExternalLocationUri(abi::IUri** value) override {
        *value = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE put_ExternalLocationUri(abi::IUri* value) override {
        location = TextOf(value);
        return S_OK;
    }
    std::string location = "(none)";

private:
    const GUID iid_;
};

// Casts without asking, unlike TextOf: options must be an object that this DLL's factory made.
// Null reads the same as options without a location.
std::string LocationOf(abi::IPackageOptions* options) {
    return options ? static_cast<Options*>(options)->location : "(none)";
}

class Result final : public Object<abi::IDeploymentResult> {
public:
    Result(HRESULT code, std::string text) : code_(code), text_(std::move(text)) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        return Answer(iid, object, {{&abi::kIDeploymentResult, static_cast<abi::IDeploymentResult*>(this)}});
    }
    HRESULT STDMETHODCALLTYPE get_ErrorText(HSTRING* text) override {
        *text = Runtime(text_);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_ActivityId(GUID* id) override {
        *id = kActivity;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_ExtendedErrorCode(HRESULT* code) override {
        *code = code_;
        return S_OK;
    }

private:
    const HRESULT code_;
    const std::string text_;
};

// An operation finished at once (done, or refused with a code and a text), or one that never ends.
class Operation final : public Object<abi::IDeploymentOperation, abi::IAsyncInfo> {
public:
    Operation(abi::AsyncState state, HRESULT code, std::string text) : state_(state), code_(code), text_(std::move(text)) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        return Answer(iid, object, {{&abi::kIDeploymentOperation, static_cast<abi::IDeploymentOperation*>(this)},
                                    {&abi::kIAsyncInfo, static_cast<abi::IAsyncInfo*>(this)}});
    }
    HRESULT STDMETHODCALLTYPE put_Progress(abi::Untyped) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE get_Progress(abi::Untyped*) override { return E_NOTIMPL; }
    // With no completion handler accepted, a caller has to poll get_Status to learn of the end.
    HRESULT STDMETHODCALLTYPE put_Completed(abi::Untyped) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Completed(abi::Untyped*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetResults(abi::IDeploymentResult** result) override {
        // There is no result before the end or after a cancel. A refused operation does give one,
        // so that the caller can read the code and the ErrorText from it.
        if (state_ == abi::kStarted || state_ == abi::kCanceled) return static_cast<HRESULT>(0x8000000E);  // E_ILLEGAL_METHOD_CALL
        *result = new Result(state_ == abi::kError ? code_ : S_OK, text_);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Id(UINT32* id) override {
        *id = 1;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Status(abi::AsyncState* status) override {
        *status = state_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_ErrorCode(HRESULT* code) override {
        *code = state_ == abi::kError ? code_ : S_OK;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Cancel() override {
        // Only a running operation changes; one completed or refused keeps its state. The call is
        // recorded either way.
        if (state_ == abi::kStarted) state_ = abi::kCanceled;
        Record({"Cancel"});
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Close() override { return S_OK; }

private:
    abi::AsyncState state_;
    const HRESULT code_;
    const std::string text_;
};

// A call's operation: the change made and done, unless the test refused the call.
template <typename Change>
HRESULT Operate(const std::vector<std::string>& call, abi::IDeploymentOperation** operation, Change change) {
    // Recorded before the refusal is looked up, so refused calls appear in calls.txt too.
    Record(call);
    const std::vector<std::string> refusal = RefusalOf(call[0]);
    if (!refusal.empty() && refusal[0] == "never") {
        *operation = new Operation(abi::kStarted, S_OK, "");
    } else if (!refusal.empty()) {
        // Parsed as unsigned, since a failure code such as 0x80070005 exceeds a signed 32-bit
        // number; the cast then gives the negative HRESULT.
        const HRESULT code = static_cast<HRESULT>(std::stoul(refusal[0], nullptr, 16));
        *operation = new Operation(abi::kError, code, refusal.size() > 1 ? refusal[1] : "");
    } else {
        // A refused or never-ending operation does not reach this point and leaves the state
        // untouched. The change works on the copy in memory, and the file keeps the old facts
        // until Write.
        std::vector<std::vector<std::string>> state = Lines(kState);
        change(state);
        Write(kState, state);
        *operation = new Operation(abi::kCompleted, S_OK, "");
    }
    // A refusal is no failure of the call itself: it shows in the operation's status, error code
    // and result.
    return S_OK;
}

// A search refused as the test asked: its HRESULT, or S_OK.
HRESULT SearchRefusal(const std::vector<std::string>& call) {
    // A search answers at once and has no operation, so its refusal must be given as a number; an
    // ErrorText has no way to the caller and is ignored.
    Record(call);
    const std::vector<std::string> refusal = RefusalOf(call[0]);
    return refusal.empty() ? S_OK : static_cast<HRESULT>(std::stoul(refusal[0], nullptr, 16));
}

std::string FullNameOfFile(const std::string& path) {
    // Compares paths without regard to case, as Windows does with file names, but normalises
    // nothing else. An unlisted file gives an empty name, which staging and adding turn into a
    // file-not-found error.
    for (const auto& line : Lines(kPackages))
        if (line.size() == 2 && ::lstrcmpiA(line[0].c_str(), path.c_str()) == 0) return line[1];
    return "";
}

class PackageId final : public Object<abi::IPackageId> {
public:
    explicit PackageId(std::string fullName) : fullName_(std::move(fullName)) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        return Answer(iid, object, {{&abi::kIPackageId, static_cast<abi::IPackageId*>(this)}});
    }
    HRESULT STDMETHODCALLTYPE get_Name(HSTRING* value) override { return Text(fullName_.substr(0, fullName_.find('_')), value); }
    HRESULT STDMETHODCALLTYPE get_Version(abi::Untyped) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Architecture(abi::Untyped) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_ResourceId(HSTRING* value) override { return Text("", value); }
    HRESULT STDMETHODCALLTYPE get_Publisher(HSTRING* value) override { return Text("", value); }
    HRESULT STDMETHODCALLTYPE get_PublisherId(HSTRING* value) override { return Text(fullName_.substr(fullName_.rfind('_') + 1), value); }
    HRESULT STDMETHODCALLTYPE get_FullName(HSTRING* value) override { return Text(fullName_, value); }
    HRESULT STDMETHODCALLTYPE get_FamilyName(HSTRING* value) override { return Text(FamilyOf(fullName_), value); }

private:
    static HRESULT Text(const std::string& text, HSTRING* value) {
        *value = Runtime(text);
        return S_OK;
    }
    const std::string fullName_;
};

class Package final : public Object<abi::IPackage> {
public:
    explicit Package(std::string fullName) : fullName_(std::move(fullName)) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        return Answer(iid, object, {{&abi::kIPackage, static_cast<abi::IPackage*>(this)}});
    }
    HRESULT STDMETHODCALLTYPE get_Id(abi::IPackageId** id) override {
        *id = new PackageId(fullName_);
        return S_OK;
    }

private:
    const std::string fullName_;
};

// One class plays both the collection and its iterator. First makes a separate object that starts
// at the first name, so iterations do not disturb each other.
class Packages final : public Object<abi::IPackageIterable, abi::IPackageIterator> {
public:
    explicit Packages(std::vector<std::string> fullNames) : fullNames_(std::move(fullNames)) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        return Answer(iid, object, {{&abi::kIPackageIterable, static_cast<abi::IPackageIterable*>(this)},
                                    {&abi::kIPackageIterator, static_cast<abi::IPackageIterator*>(this)}});
    }
    HRESULT STDMETHODCALLTYPE First(abi::IPackageIterator** first) override {
        *first = new Packages(fullNames_);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Current(abi::IPackage** current) override {
        if (at_ >= fullNames_.size()) return static_cast<HRESULT>(0x8000000B);  // E_BOUNDS
        *current = new Package(fullNames_[at_]);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_HasCurrent(boolean* has) override {
        *has = at_ < fullNames_.size();
        return S_OK;
    }
    // The iterator starts on the first element, so a loop reads get_Current before its first
    // MoveNext. With two names, MoveNext gives true, then false, and get_Current then returns
    // E_BOUNDS.
    HRESULT STDMETHODCALLTYPE MoveNext(boolean* has) override {
        ++at_;
        return get_HasCurrent(has);
    }
    HRESULT STDMETHODCALLTYPE GetMany(UINT32, abi::IPackage**, UINT32* count) override {
        *count = 0;
        return E_NOTIMPL;
    }

private:
    const std::vector<std::string> fullNames_;
    size_t at_ = 0;
};

// Holds no data of its own: instances work on the files, so what one process stages another finds.
// Searches go through SearchRefusal and return their answer directly; changes go through Operate
// and return an operation.
class PackageManager final : public Object<abi::IPackageManager, abi::IPackageManager2, abi::IPackageManager6,
                                           abi::IPackageManager8, abi::IPackageManager9> {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        return Answer(iid, object, {{&abi::kIPackageManager, static_cast<abi::IPackageManager*>(this)},
                                    {&abi::kIPackageManager2, static_cast<abi::IPackageManager2*>(this)},
                                    {&abi::kIPackageManager6, static_cast<abi::IPackageManager6*>(this)},
                                    {&abi::kIPackageManager8, static_cast<abi::IPackageManager8*>(this)},
                                    {&abi::kIPackageManager9, static_cast<abi::IPackageManager9*>(this)}});
    }

    HRESULT STDMETHODCALLTYPE FindPackageByPackageFullName(HSTRING fullName, abi::IPackage** found) override {
        *found = nullptr;
        const std::string name = Utf8(fullName);
        const HRESULT refused = SearchRefusal({"FindPackage", name});
        if (FAILED(refused)) return refused;
        // Not found is S_OK with a null package, not an error, so callers must check both. Being
        // staged is enough, whether or not an account registered it.
        if (Has({"staged", name})) *found = new Package(name);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE FindPackageByUserSecurityIdPackageFullName(HSTRING user, HSTRING fullName,
                                                                         abi::IPackage** found) override {
        *found = nullptr;
        const std::string name = Utf8(fullName);
        // An empty security id is the calling account, which the record shows as "".
        const bool caller = ::WindowsGetStringLen(user) == 0;
        const std::string account = caller ? Account() : Utf8(user);
        const HRESULT refused = SearchRefusal({"FindForUser", name, caller ? "" : account});
        if (FAILED(refused)) return refused;
        if (Has({"registered", name, account})) *found = new Package(name);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE FindPackagesByPackageFamilyName(HSTRING family, abi::IPackageIterable** found) override {
        *found = nullptr;
        const std::string wanted = Utf8(family);
        const HRESULT refused = SearchRefusal({"FindFamily", wanted});
        if (FAILED(refused)) return refused;
        std::vector<std::string> names;
        // Two accounts with the same package make two registered lines but one package to list,
        // hence the search among the names collected. Packages that are staged but registered by
        // no account are left out.
        for (const auto& line : Lines(kState))
            if (line.size() >= 2 && line[0] == "registered" && FamilyOf(line[1]) == wanted &&
                std::find(names.begin(), names.end(), line[1]) == names.end())
                names.push_back(line[1]);
        *found = new Packages(names);
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE StagePackageByUriAsync(abi::IUri* package, abi::IPackageOptions* options,
                                                     abi::IDeploymentOperation** operation) override {
        const std::string file = TextOf(package), location = LocationOf(options), fullName = FullNameOfFile(file);
        // An unlisted file fails the call itself: no operation is made and nothing is recorded.
        if (fullName.empty()) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
        return Operate({"Stage", file, location}, operation, [&](auto& state) {
            state.push_back({"staged", fullName, location});
        });
    }
    HRESULT STDMETHODCALLTYPE AddPackageByUriAsync(abi::IUri* package, abi::IPackageOptions* options,
                                                   abi::IDeploymentOperation** operation) override {
        const std::string file = TextOf(package), location = LocationOf(options), fullName = FullNameOfFile(file);
        if (fullName.empty()) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
        // Registration belongs to the account of the calling process, while the staged fact names
        // no account and holds for the machine.
        const std::string account = Account();
        return Operate({"Add", file, location}, operation, [&](auto& state) {
            if (!Has({"staged", fullName})) state.push_back({"staged", fullName, location});
            // A newer version takes the account's earlier one's place.
            std::erase_if(state, [&](const auto& line) {
                return line.size() == 3 && line[0] == "registered" && line[2] == account && FamilyOf(line[1]) == FamilyOf(fullName);
            });
            // Has to follow the removal, which would take out the new line too.
            state.push_back({"registered", fullName, account});
        });
    }
    HRESULT STDMETHODCALLTYPE ProvisionPackageForAllUsersAsync(HSTRING family, abi::IDeploymentOperation** operation) override {
        const std::string name = Utf8(family);
        return Operate({"Provision", name}, operation, [&](auto& state) {
            if (!Has({"provisioned", name})) state.push_back({"provisioned", name});
        });
    }
    HRESULT STDMETHODCALLTYPE DeprovisionPackageForAllUsersAsync(HSTRING family,
                                                                 abi::IDeploymentOperation** operation) override {
        const std::string name = Utf8(family);
        return Operate({"Deprovision", name}, operation, [&](auto& state) {
            // Takes away the provisioning alone; staged and registered packages stay. When nothing
            // matches, the operation completes all the same.
            std::erase_if(state, [&](const auto& line) { return line.size() == 2 && line[0] == "provisioned" && line[1] == name; });
        });
    }
    HRESULT STDMETHODCALLTYPE RemovePackageWithOptionsAsync(HSTRING fullName, unsigned options,
                                                            abi::IDeploymentOperation** operation) override {
        const std::string name = Utf8(fullName);
        // Room for 0x, eight digits and the NUL, 11 characters at most. The options are recorded
        // for a test to check and have no effect on what is removed.
        char flags[16];
        std::snprintf(flags, sizeof flags, "0x%X", options);
        return Operate({"Remove", name, flags}, operation, [&](auto& state) {
            std::erase_if(state, [&](const auto& line) {
                // Removes the package for the machine and for all accounts. A provisioned line
                // names a family, not a full name, and stays.
                return line.size() >= 2 && (line[0] == "staged" || line[0] == "registered") && line[1] == name;
            });
        });
    }

    // Never called by the registration.
    HRESULT STDMETHODCALLTYPE AddPackageAsync(abi::Untyped, abi::Untyped, unsigned, abi::Untyped*) override { return E_NOTIMPL; }
    // Their order here is free, as the interfaces' own declarations fix each method's place in the
    // vtable. A call to one of these fails without a trace in calls.txt.
    HRESULT STDMETHODCALLTYPE UpdatePackageAsync(abi::Untyped, abi::Untyped, unsigned, abi::Untyped*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE RemovePackageAsync(HSTRING, abi::Untyped*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE StagePackageAsync(abi::Untyped, abi::Untyped, abi::Untyped*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE RegisterPackageAsync(abi::Untyped, abi::Untyped, unsigned, abi::Untyped*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE FindPackages(abi::Untyped*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE FindPackagesByUserSecurityId(HSTRING, abi::Untyped*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE FindPackagesByNamePublisher(HSTRING, HSTRING, abi::Untyped*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE FindPackagesByUserSecurityIdNamePublisher(HSTRING, HSTRING, HSTRING, abi::Untyped*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE FindUsers(HSTRING, abi::Untyped*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetPackageState(HSTRING, int) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CleanupPackageForUserAsync(HSTRING, HSTRING, abi::Untyped*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE FindPackagesByUserSecurityIdPackageFamilyName(HSTRING, HSTRING, abi::Untyped*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE FindProvisionedPackages(abi::Untyped*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE RegisterPackageByUriAsync(abi::IUri*, abi::Untyped, abi::IDeploymentOperation**) override {
        return E_NOTIMPL;
    }
};

// The factory of one class: instances of it, and for the Uri class its creator from text.
class Factory final : public Object<IActivationFactory, abi::IUriFactory> {
public:
    explicit Factory(std::string name) : name_(std::move(name)) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        // The object has the Uri factory interface under any name, but admits to it for this class
        // alone; under the others a request for it ends in E_NOINTERFACE.
        if (name_ == "Windows.Foundation.Uri")
            return Answer(iid, object, {{&IID_IActivationFactory, static_cast<IActivationFactory*>(this)},
                                        {&abi::kIUriFactory, static_cast<abi::IUriFactory*>(this)}});
        return Answer(iid, object, {{&IID_IActivationFactory, static_cast<IActivationFactory*>(this)}});
    }
    HRESULT STDMETHODCALLTYPE ActivateInstance(IInspectable** instance) override {
        *instance = nullptr;
        // PackageManager has several interfaces to convert from, so the cast picks one. A Uri
        // can't be made without its text, so that class falls through to E_NOTIMPL and has to go
        // through CreateUri.
        if (name_ == "Windows.Management.Deployment.PackageManager")
            *instance = static_cast<abi::IPackageManager*>(new PackageManager());
        else if (name_ == "Windows.Management.Deployment.StagePackageOptions")
            *instance = new Options(abi::kIStagePackageOptions);
        else if (name_ == "Windows.Management.Deployment.AddPackageOptions")
            *instance = new Options(abi::kIAddPackageOptions);
        return *instance ? S_OK : E_NOTIMPL;
    }
    // The text is kept as given, without parsing, so what is later looked up in packages.txt is
    // what the program passed.
    HRESULT STDMETHODCALLTYPE CreateUri(HSTRING uri, abi::IUri** made) override {
        *made = new Uri(Utf8(uri));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE CreateWithRelativeUri(HSTRING, HSTRING, abi::IUri** made) override {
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
