// menutest.exe: plays Explorer's part for the first menu's handler, on x64 and on ARM64 alike, so
// that one table of cases runs on both. Built like the handler, with no C or C++ runtime (there is
// none for ARM64 here), it prints one JSON line (UTF-8) for each thing it did:
//
//   menutest path HANDLER CLSID ACTION [PATH...]   the handler loaded as the COM surrogate loads
//                                                  it: LoadLibrary, then its DllGetClassObject
//   menutest com - CLSID ACTION [PATH...]          the class made through COM, from the
//                                                  InprocServer32 entry the test wrote
//
// ACTION is "methods" (every IExplorerCommand method but Invoke, GetState quick and slow) or
// "invoke" (then Invoke); PATH "null" passes no array at all, and PATH*HEX an item whose ID records
// the attributes HEX in place of the disk's (as a namespace or a copy of an old ID list may hold
// them), made as the shell makes an item of what it does not ask the disk about: the parent's
// ParseDisplayName with file-system bind data. Before the command is made and after it is
// released, the DLL's DllCanUnloadNow is asked.
//
// ACTION+CRAFT hands the handler the selection wrapped in one that answers as a namespace
// extension or another program may, differently when asked again:
//
//   growing            GetCount answers the real count once, then 40 (the items past the real
//                      ones are the last real item again)
//   null-item          GetItemAt answers S_OK with no item for the last index
//   failing-item       GetItemAt fails for the last index
//   null-name          GetDisplayName(SIGDN_FILESYSPATH) answers S_OK with no text
//   long-after-N-U     each item's GetDisplayName(SIGDN_FILESYSPATH) answers its real path N
//                      times, then that path lengthened to U units ("\xxx...")
//
// Started with anything else (as the handler starts <Windows directory>\mirel.exe <folder>), it
// stands in for the program: it writes its whole command line into a file of its own in
// C:\recorded (C:\recorded\<process id>.txt) and ends.
#ifndef UNICODE
#define UNICODE
#endif
#include <windows.h>
#include <shlobj.h>
#include <shobjidl.h>

namespace {

using CanUnloadNow = HRESULT(STDAPICALLTYPE*)();
using GetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);

// An exported function by its name, as the type it has.
template <typename Function>
Function Export(HMODULE module, const char* name) {
    return module ? reinterpret_cast<Function>(reinterpret_cast<void*>(::GetProcAddress(module, name))) : nullptr;
}

// One line of output, built in place: JSON text, at most a few kilobytes.
class Line {
public:
    Line() { Raw("{"); }
    Line& Text(const char* name, const wchar_t* value) {
        Name(name);
        Raw("\"");
        for (const wchar_t* at = value; at && *at; ++at) {
            if (*at == L'"' || *at == L'\\') {
                char escaped[3] = {'\\', static_cast<char>(*at), 0};
                Raw(escaped);
            } else if (*at < 0x20) {
                char escaped[8];
                ::wsprintfA(escaped, "\\u%04x", static_cast<unsigned>(*at));
                Raw(escaped);
            } else {
                char bytes[8];
                // A surrogate pair goes over as one character.
                const int units = (*at >= 0xD800 && *at < 0xDC00 && at[1]) ? 2 : 1;
                const int size = ::WideCharToMultiByte(CP_UTF8, 0, at, units, bytes, sizeof bytes - 1, nullptr, nullptr);
                bytes[size > 0 ? size : 0] = 0;
                Raw(bytes);
                at += units - 1;
            }
        }
        Raw("\"");
        return *this;
    }
    Line& Number(const char* name, long value) {
        char digits[16];
        ::wsprintfA(digits, "%ld", value);
        Name(name);
        Raw(digits);
        return *this;
    }
    Line& Result(const char* name, HRESULT value) {
        char hex[16];
        ::wsprintfA(hex, "\"0x%08lX\"", static_cast<unsigned long>(value));
        Name(name);
        Raw(hex);
        return *this;
    }
    ~Line() {
        Raw("}\n");
        DWORD written = 0;
        ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), text_, static_cast<DWORD>(length_), &written, nullptr);
    }

private:
    void Name(const char* name) {
        if (length_ > 1) Raw(", ");
        Raw("\"");
        Raw(name);
        Raw("\": ");
    }
    void Raw(const char* part) {
        for (; *part && length_ + 1 < sizeof text_; ++part) text_[length_++] = *part;
    }
    char text_[3000];
    unsigned length_ = 0;
};

// The stand-in for mirel.exe: its command line, exactly as it was given, as one line in a file of
// its own. The programs a handler starts run at once, and appends from many writers to one file
// may land on one another under Wine.
int Record() {
    const wchar_t* commandLine = ::GetCommandLineW();
    char bytes[3000];
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, commandLine, -1, bytes, sizeof bytes - 2, nullptr, nullptr);
    if (size <= 0) return 1;
    bytes[size - 1] = '\n';
    ::CreateDirectoryW(L"C:\\recorded", nullptr);
    wchar_t name[40];
    ::wsprintfW(name, L"C:\\recorded\\%lu.txt", ::GetCurrentProcessId());
    const HANDLE file = ::CreateFileW(name, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 1;
    DWORD written = 0;
    ::WriteFile(file, bytes, static_cast<DWORD>(size), &written, nullptr);
    ::CloseHandle(file);
    return 0;
}

// How the crafted selection answers (ACTION+CRAFT).
enum class Craft { None, Growing, NullItem, FailingItem, NullName, LongAfter };
struct Crafting {
    Craft craft = Craft::None;
    int calls = 0;  // long-after: how many real answers before the long ones
    int units = 0;  // long-after: the long path's length
};

// A decimal number at text, and text moved past it.
int Number(const wchar_t*& text) {
    int value = 0;
    for (; *text >= L'0' && *text <= L'9'; ++text) value = value * 10 + (*text - L'0');
    return value;
}

// The part of ACTION after "+", or a plain selection.
Crafting CraftOf(const wchar_t* action) {
    Crafting crafting;
    while (*action && *action != L'+') ++action;
    if (!*action) return crafting;
    const wchar_t* craft = action + 1;
    if (::lstrcmpW(craft, L"growing") == 0) crafting.craft = Craft::Growing;
    if (::lstrcmpW(craft, L"null-item") == 0) crafting.craft = Craft::NullItem;
    if (::lstrcmpW(craft, L"failing-item") == 0) crafting.craft = Craft::FailingItem;
    if (::lstrcmpW(craft, L"null-name") == 0) crafting.craft = Craft::NullName;
    const wchar_t prefix[] = L"long-after-";
    int at = 0;
    while (prefix[at] && craft[at] == prefix[at]) ++at;
    if (!prefix[at]) {
        const wchar_t* numbers = craft + at;
        crafting.craft = Craft::LongAfter;
        crafting.calls = Number(numbers);
        if (*numbers == L'-') ++numbers;
        crafting.units = Number(numbers);
    }
    return crafting;
}

// Whether ACTION (with or without a craft) is this one.
bool IsAction(const wchar_t* action, const wchar_t* name) {
    int at = 0;
    while (name[at] && action[at] == name[at]) ++at;
    return !name[at] && (action[at] == 0 || action[at] == L'+');
}

// One item of the crafted selection: the real item, but for the path it answers, counted over
// every time the handler asks for the item at its index. The objects live
// as long as the program (no runtime here to make them), so their counts mean nothing.
class CraftedItem final : public IShellItem {
public:
    constexpr CraftedItem() = default;
    void Wrap(IShellItem* inner, const Crafting* crafting) {
        if (inner_) inner_->Release();
        inner_ = inner;
        crafting_ = crafting;
    }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        if (iid == __uuidof(IUnknown) || iid == __uuidof(IShellItem)) {
            *object = static_cast<IShellItem*>(this);
            return S_OK;
        }
        return inner_->QueryInterface(iid, object);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE BindToHandler(IBindCtx* context, REFGUID handler, REFIID iid, void** object) override {
        return inner_->BindToHandler(context, handler, iid, object);
    }
    HRESULT STDMETHODCALLTYPE GetParent(IShellItem** parent) override { return inner_->GetParent(parent); }
    HRESULT STDMETHODCALLTYPE GetDisplayName(SIGDN form, LPWSTR* name) override {
        if (form != SIGDN_FILESYSPATH || crafting_->craft == Craft::None) return inner_->GetDisplayName(form, name);
        if (crafting_->craft == Craft::NullName) {
            *name = nullptr;
            return S_OK;
        }
        const HRESULT answered = inner_->GetDisplayName(form, name);
        if (FAILED(answered) || crafting_->craft != Craft::LongAfter || asked_++ < crafting_->calls) return answered;
        // The real path, then "\xxx..." to the crafted length.
        const int real = ::lstrlenW(*name);
        auto* longer = static_cast<wchar_t*>(::CoTaskMemAlloc((crafting_->units + real + 2) * sizeof(wchar_t)));
        if (!longer) return E_OUTOFMEMORY;
        int at = 0;
        for (; at < real; ++at) longer[at] = (*name)[at];
        if (at < crafting_->units) longer[at++] = L'\\';
        for (; at < crafting_->units; ++at) longer[at] = L'x';
        longer[at] = 0;
        ::CoTaskMemFree(*name);
        *name = longer;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetAttributes(SFGAOF mask, SFGAOF* attributes) override {
        return inner_->GetAttributes(mask, attributes);
    }
    HRESULT STDMETHODCALLTYPE Compare(IShellItem* other, SICHINTF hint, int* order) override {
        return inner_->Compare(other, hint, order);
    }

private:
    IShellItem* inner_ = nullptr;
    const Crafting* crafting_ = nullptr;
    int asked_ = 0;
};

constexpr DWORD kGrownCount = 40;
constinit CraftedItem g_craftedItems[kGrownCount];

// The crafted selection around the real one.
class CraftedArray final : public IShellItemArray {
public:
    constexpr CraftedArray() = default;
    void Wrap(IShellItemArray* inner, const Crafting* crafting) {
        inner_ = inner;
        crafting_ = crafting;
    }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        if (iid == __uuidof(IUnknown) || iid == __uuidof(IShellItemArray)) {
            *object = static_cast<IShellItemArray*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE BindToHandler(IBindCtx* context, REFGUID handler, REFIID iid, void** object) override {
        return inner_->BindToHandler(context, handler, iid, object);
    }
    HRESULT STDMETHODCALLTYPE GetPropertyStore(GETPROPERTYSTOREFLAGS flags, REFIID iid, void** store) override {
        return inner_->GetPropertyStore(flags, iid, store);
    }
    HRESULT STDMETHODCALLTYPE GetPropertyDescriptionList(REFPROPERTYKEY key, REFIID iid, void** list) override {
        return inner_->GetPropertyDescriptionList(key, iid, list);
    }
    HRESULT STDMETHODCALLTYPE GetAttributes(SIATTRIBFLAGS flags, SFGAOF mask, SFGAOF* attributes) override {
        return inner_->GetAttributes(flags, mask, attributes);
    }
    HRESULT STDMETHODCALLTYPE GetCount(DWORD* count) override {
        const HRESULT answered = inner_->GetCount(count);
        if (SUCCEEDED(answered) && crafting_->craft == Craft::Growing && countsAsked_++ > 0) *count = kGrownCount;
        return answered;
    }
    HRESULT STDMETHODCALLTYPE GetItemAt(DWORD index, IShellItem** item) override {
        if (!item) return E_POINTER;
        *item = nullptr;
        DWORD real = 0;
        if (FAILED(inner_->GetCount(&real)) || real == 0 || index >= kGrownCount) return E_INVALIDARG;
        const bool last = index == real - 1;
        if (crafting_->craft == Craft::NullItem && last) return S_OK;
        if (crafting_->craft == Craft::FailingItem && last) return E_FAIL;
        if (index >= real) {
            if (crafting_->craft != Craft::Growing) return E_INVALIDARG;
        }
        IShellItem* inner = nullptr;
        const HRESULT got = inner_->GetItemAt(index < real ? index : real - 1, &inner);
        if (FAILED(got)) return got;
        g_craftedItems[index].Wrap(inner, crafting_);
        *item = &g_craftedItems[index];
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE EnumItems(IEnumShellItems** items) override { return inner_->EnumItems(items); }

private:
    IShellItemArray* inner_ = nullptr;
    const Crafting* crafting_ = nullptr;
    int countsAsked_ = 0;
};

constinit CraftedArray g_craftedArray;

// The find data that the shell records in the ID it parses, for the bind context's
// STR_FILE_SYS_BIND_DATA: what is handed here, in place of what the disk would answer.
class RecordedFindData final : public IFileSystemBindData {
public:
    explicit RecordedFindData(DWORD attributes) { data_.dwFileAttributes = attributes; }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (iid == __uuidof(IUnknown) || iid == __uuidof(IFileSystemBindData)) {
            *object = static_cast<IFileSystemBindData*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // Lives on Selection's stack, past every use the bind context makes of it.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE SetFindData(const WIN32_FIND_DATAW* data) override {
        data_ = *data;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetFindData(WIN32_FIND_DATAW* data) override {
        *data = data_;
        return S_OK;
    }

private:
    WIN32_FIND_DATAW data_ = {};
};

// A hexadecimal number at text; false where text is none.
bool Hexadecimal(const wchar_t* text, DWORD& value) {
    value = 0;
    if (!*text) return false;
    for (; *text; ++text) {
        const wchar_t digit = *text;
        const int part = digit >= L'0' && digit <= L'9' ? digit - L'0'
                         : digit >= L'a' && digit <= L'f' ? digit - L'a' + 10
                         : digit >= L'A' && digit <= L'F' ? digit - L'A' + 10 : -1;
        if (part < 0) return false;
        value = value * 16 + static_cast<DWORD>(part);
    }
    return true;
}

// The ID list of PATH*HEX: the parent folder's own, and the last name parsed in it with the
// attributes HEX recorded; none where either part fails.
PIDLIST_ABSOLUTE RecordedItem(wchar_t* path, wchar_t* star) {
    DWORD attributes = 0;
    if (!Hexadecimal(star + 1, attributes)) return nullptr;
    *star = L'\0';
    wchar_t* last = star;
    while (last > path && *last != L'\\') --last;
    if (last == path) return nullptr;
    *last = L'\0';
    PIDLIST_ABSOLUTE parentList = ::ILCreateFromPathW(path);
    *last = L'\\';
    *star = L'*';
    if (!parentList) return nullptr;
    PIDLIST_ABSOLUTE list = nullptr;
    IShellFolder* desktop = nullptr;
    IShellFolder* parent = nullptr;
    IBindCtx* context = nullptr;
    RecordedFindData recorded(attributes);
    if (SUCCEEDED(::SHGetDesktopFolder(&desktop)) &&
        SUCCEEDED(desktop->BindToObject(parentList, nullptr, __uuidof(IShellFolder), reinterpret_cast<void**>(&parent))) &&
        SUCCEEDED(::CreateBindCtx(0, &context)) &&
        SUCCEEDED(context->RegisterObjectParam(const_cast<LPOLESTR>(STR_FILE_SYS_BIND_DATA), &recorded))) {
        *star = L'\0';
        PIDLIST_RELATIVE child = nullptr;
        if (SUCCEEDED(parent->ParseDisplayName(nullptr, context, last + 1, nullptr, &child, nullptr)) && child) {
            list = reinterpret_cast<PIDLIST_ABSOLUTE>(::ILCombine(parentList, child));
            ::ILFree(child);
        }
        *star = L'*';
    }
    if (context) context->Release();
    if (parent) parent->Release();
    if (desktop) desktop->Release();
    ::ILFree(parentList);
    return list;
}

// The ID list of one PATH: the disk's, or the one PATH*HEX records.
PIDLIST_ABSOLUTE ItemList(wchar_t* path) {
    for (wchar_t* at = path; *at; ++at)
        if (*at == L'*') return RecordedItem(path, at);
    return ::ILCreateFromPathW(path);
}

// The selection as the shell hands it: an array of the paths' items, or none ("null", or a path
// that names no item).
IShellItemArray* Selection(wchar_t** paths, int count) {
    if (count == 1 && ::lstrcmpW(paths[0], L"null") == 0) return nullptr;
    PIDLIST_ABSOLUTE lists[32] = {};
    if (count > 32) return nullptr;
    bool whole = true;
    for (int i = 0; i < count; ++i) {
        lists[i] = ItemList(paths[i]);
        if (!lists[i]) whole = false;
    }
    IShellItemArray* items = nullptr;
    HRESULT made = E_FAIL;
    if (whole) made = ::SHCreateShellItemArrayFromIDLists(static_cast<UINT>(count), const_cast<PCIDLIST_ABSOLUTE*>(
                                                                reinterpret_cast<PIDLIST_ABSOLUTE*>(lists)), &items);
    for (int i = 0; i < count; ++i)
        if (lists[i]) ::ILFree(lists[i]);
    if (FAILED(made)) {
        Line().Result("array_error", whole ? made : E_INVALIDARG);
        return nullptr;
    }
    return items;
}

void AskEveryMethod(IExplorerCommand* command, IShellItemArray* items) {
    LPWSTR title = nullptr, icon = nullptr, tip = nullptr;
    const HRESULT titled = command->GetTitle(items, &title);
    const HRESULT iconed = command->GetIcon(items, &icon);
    const HRESULT tipped = command->GetToolTip(items, &tip);
    GUID canonical = {};
    wchar_t canonicalText[40] = L"";
    const HRESULT named = command->GetCanonicalName(&canonical);
    ::StringFromGUID2(canonical, canonicalText, 40);
    EXPCMDFLAGS flags = 0;
    const HRESULT flagged = command->GetFlags(&flags);
    IEnumExplorerCommand* subcommands = nullptr;
    const HRESULT enumerated = command->EnumSubCommands(&subcommands);
    if (subcommands) subcommands->Release();
    EXPCMDSTATE quick = ECS_DISABLED, slow = ECS_DISABLED;
    const HRESULT quickly = command->GetState(items, FALSE, &quick);
    const HRESULT slowly = command->GetState(items, TRUE, &slow);
    Line()
        .Result("title_result", titled).Text("title", title)
        .Result("icon_result", iconed).Text("icon", icon)
        .Result("tip_result", tipped)
        .Result("canonical_result", named).Text("canonical", canonicalText)
        .Result("flags_result", flagged).Number("flags", static_cast<long>(flags))
        .Result("subcommands_result", enumerated)
        .Result("quick_result", quickly).Number("quick", static_cast<long>(quick))
        .Result("slow_result", slowly).Number("slow", static_cast<long>(slow));
    ::CoTaskMemFree(title);
    ::CoTaskMemFree(icon);
    ::CoTaskMemFree(tip);
}

int Run(wchar_t** arguments, int count) {
    const bool throughCom = ::lstrcmpW(arguments[1], L"com") == 0;
    CLSID clsid = {};
    if (FAILED(::CLSIDFromString(arguments[3], &clsid))) {
        Line().Text("error", L"CLSID");
        return 2;
    }
    const wchar_t* action = arguments[4];
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    HMODULE handler = throughCom ? nullptr : ::LoadLibraryW(arguments[2]);
    if (!throughCom && !handler) {
        Line().Number("load_error", static_cast<long>(::GetLastError()));
        return 1;
    }
    IExplorerCommand* command = nullptr;
    HRESULT made = E_FAIL;
    if (throughCom) {
        made = ::CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IExplorerCommand),
                                  reinterpret_cast<void**>(&command));
        handler = ::GetModuleHandleW(L"MirelMenu.dll");
    } else {
        const auto classObject = Export<GetClassObject>(handler, "DllGetClassObject");
        const auto canUnload = Export<CanUnloadNow>(handler, "DllCanUnloadNow");
        Line().Result("unload_before", canUnload ? canUnload() : E_NOTIMPL);
        IClassFactory* factory = nullptr;
        made = classObject ? classObject(clsid, __uuidof(IClassFactory), reinterpret_cast<void**>(&factory)) : E_NOTIMPL;
        if (SUCCEEDED(made)) {
            made = factory->CreateInstance(nullptr, __uuidof(IExplorerCommand), reinterpret_cast<void**>(&command));
            factory->Release();
        }
    }
    Line().Result("created", made);
    if (FAILED(made)) return 1;
    const auto canUnload = Export<CanUnloadNow>(handler, "DllCanUnloadNow");
    Line().Result("unload_while_held", canUnload ? canUnload() : E_NOTIMPL);
    IShellItemArray* items = Selection(arguments + 5, count - 5);
    const Crafting crafting = CraftOf(action);
    IShellItemArray* handed = items;
    if (items && crafting.craft != Craft::None) {
        g_craftedArray.Wrap(items, &crafting);
        handed = &g_craftedArray;
    }
    if (IsAction(action, L"invoke")) {
        Line().Result("invoked", command->Invoke(handed, nullptr));
    } else {
        AskEveryMethod(command, handed);
    }
    if (items) items->Release();
    command->Release();
    Line().Result("unload_after", canUnload ? canUnload() : E_NOTIMPL);
    return 0;
}

}  // namespace

extern "C" void MenuTestEntry() {
    int count = 0;
    wchar_t** arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    int code = 2;
    if (arguments && count >= 5 && (::lstrcmpW(arguments[1], L"path") == 0 || ::lstrcmpW(arguments[1], L"com") == 0))
        code = Run(arguments, count);
    else
        code = Record();
    ::ExitProcess(static_cast<UINT>(code));
}
