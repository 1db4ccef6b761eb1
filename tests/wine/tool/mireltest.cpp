// Plays Explorer's part for the end-to-end tests, which Wine's own shell does not: runs the
// folder verb from the registry, watches the boxes that the program shows and answers them.
// Speaks JSON lines in UTF-8 on standard output.
//
//   mireltest verb FOLDER [ANSWER...]   run the verb on FOLDER; ANSWER is yes, no or ok, one a box,
//                                       user: leave that box for a person to answer, or ask: read
//                                       the answer for it from standard input, once it is shown
//   mireltest run COMMAND_LINE DIR [ANSWER...]  the same for a command line given whole, started
//                                       in DIR
//   mireltest wizard COMMAND_LINE DIR   start a program with pages (a setup, an uninstaller, a
//                                       package's dialogs) and walk them: each time its window
//                                       has settled (an enabled button to press, its texts
//                                       still), describe it (every control, its text and place,
//                                       a button's text width, a tree's items), then read from
//                                       standard input what to press: a control id, click:TEXT
//                                       for a button by its text, or close
//   mireltest query KEY [VALUE]         a value (the default one without VALUE) of KEY, its bytes
//                                       as stored (UTF-16 for a string); KEY starts with HKCU\ or
//                                       HKLM\, else it is under HKEY_CLASSES_ROOT
//   mireltest queries KEY VALUE ...     the same for each pair, in one run; VALUE - is the default
//   mireltest linkkey KEY TARGET        KEY made a registry link to TARGET (a native key name,
//                                       \Registry\Machine\...), as an account may in its hive
//   mireltest unlinkkey KEY             the link KEY itself deleted
//   mireltest time COMMAND_LINE DIR [box|yes]  milliseconds from start to exit, or to the first
//                                       box (which is then answered No); with yes, the first box
//                                       is answered Yes at once and the time runs to the exit
//   mireltest hide PATH                 mark PATH hidden
//   mireltest short PATH                the short (8.3) form of PATH
//   mireltest lock KEY MODE             give KEY (as for query) a protected DACL: readonly lets
//                                       everyone read and no one write, as a standard user
//                                       meets a machine-wide key; sealed makes SYSTEM its owner
//                                       with an empty DACL, so that no one can open it
//   mireltest link FOLDER NAME TARGET ARGUMENTS  call the link library in the Windows directory
//                                       directly through its wide entry
//   mireltest linka FOLDER NAME TARGET ARGUMENTS  the same through its narrow entry, the texts
//                                       in the ANSI code page
//   mireltest target LINK               the target that a shell link file records, read
//                                       through IShellLinkW: the path of its item list (which
//                                       keeps every name), and the path it records beside it
//   mireltest syserror CODE             the system's own text for an error code
//   mireltest acp -                     the ANSI code page
//   mireltest desktop -                 the names of the desktop folder's items
//   mireltest listing FOLDER            every entry of FOLDER with its attributes, one a line
//   mireltest holdfile PATH MS          open PATH for reading, sharing only reading (as a virus
//                                       scanner or the shell reading an icon does), say so, and
//                                       close it MS milliseconds later, or at once when standard
//                                       input closes
//   mireltest holdfileshared PATH MS    the same, sharing deletion too (as the shell opens files)
//   mireltest holdfileexclusive PATH MS the same, sharing nothing (as a backup may)
//   mireltest menu CLSID state|quick|quick-then-gone|invoke [PATH...]  create the folder command of
//                                       the first context menu (COM class CLSID) and ask it, for a
//                                       selection of PATHs (none: an empty selection; "null": no
//                                       array), its state (quick: as while the menu is drawn),
//                                       title, icon and flags (quick-then-gone: the first PATH's
//                                       folder removed, then its state quickly and slowly); with
//                                       invoke, call Invoke and
//                                       answer Yes to the question of each program it starts
//   mireltest loaddll PATH MS          load the library PATH as a COM surrogate holds a handler
//                                       (its image mapped), for MS milliseconds, or until
//                                       standard input closes
//   mireltest samename A B [A B ...]    whether the link library takes paths A and B for one,
//                                       by the system's ordinal comparison and by the upper-case
//                                       table that stands in for it before Vista; a line a pair
#ifndef UNICODE
#define UNICODE
#endif
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
#include <commctrl.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <objbase.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "linklib/file_system.h"
#include "platform/win32/function_pointer.h"
#include "platform/win32/handle.h"
#include "platform/win32/system_message.h"
#include "platform/win32/wide_cast.h"
#include "res/version.h"

namespace {

// The tool runs only under Wine, which is of the NT family: every function it calls is there,
// so it imports them all directly and binds at run time only the link library under test. Every
// resource it holds has an owner of the house's kinds.
using platform::Owned;
using platform::win32::AsUtf16;
using platform::win32::ComApartment;
using platform::win32::ComRef;
using platform::win32::FileHandle;
using platform::win32::FindHandle;
using platform::win32::KernelHandle;
using platform::win32::Library;
using platform::win32::LocalMemory;
using platform::win32::RegistryKey;
using platform::win32::TaskMemory;
using ItemIdList = Owned<PIDLIST_ABSOLUTE, ::ILFree>;

// A program this tool started: its process and its thread, each closed once.
struct Started {
    KernelHandle process;
    KernelHandle thread;
    DWORD id = 0;
    HANDLE handle() const { return process.get(); }
};

constexpr int kIconControlId = 1088;  // the icon of a message box
constexpr DWORD kBoxTimeoutMs = 20000;
constexpr DWORD kExitTimeoutMs = 20000;

void Write(const std::string& text) {
    DWORD written = 0;
    ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

std::string Utf8(const std::wstring& text) {
    if (text.empty()) return std::string();
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
    return out;
}

std::string Json(const std::wstring& text) {
    std::string out = "\"";
    for (unsigned char c : Utf8(text)) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

std::wstring WindowText(HWND window) {
    wchar_t text[1024] = {};
    ::GetWindowTextW(window, text, 1024);
    return text;
}

std::wstring ClassName(HWND window) {
    wchar_t name[256] = {};
    ::GetClassNameW(window, name, 256);
    return name;
}

// A box of processId's; with others, a box of any other process but those and this one.
struct BoxSearch {
    DWORD processId;
    HWND found;
    const std::vector<DWORD>* others = nullptr;
    DWORD owner = 0;
};

bool IsSought(const BoxSearch& search, DWORD owner) {
    if (!search.others) return owner == search.processId;
    if (owner == ::GetCurrentProcessId()) return false;
    for (DWORD pid : *search.others)
        if (pid == owner) return false;
    return true;
}

BOOL CALLBACK FindBoxOf(HWND window, LPARAM parameter) {
    auto* search = reinterpret_cast<BoxSearch*>(parameter);
    DWORD owner = 0;
    ::GetWindowThreadProcessId(window, &owner);
    // A dialog box, or a dialog of a Windows Installer package as Wine's msiexec draws it.
    const std::wstring className = ClassName(window);
    if (IsSought(*search, owner) && ::IsWindowVisible(window) && (className == L"#32770" || className == L"MsiDialogCloseClass")) {
        search->found = window;
        search->owner = owner;
        return FALSE;
    }
    return TRUE;
}

HWND VisibleBox(DWORD processId) {
    BoxSearch search = {processId, nullptr};
    ::EnumWindows(FindBoxOf, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

struct Control {
    HWND window;
    int id;
    std::wstring className;
    std::wstring text;
};

BOOL CALLBACK CollectChild(HWND window, LPARAM parameter) {
    reinterpret_cast<std::vector<Control>*>(parameter)->push_back(
        {window, ::GetDlgCtrlID(window), ClassName(window), WindowText(window)});
    return TRUE;
}

std::vector<Control> Controls(HWND box) {
    std::vector<Control> controls;
    ::EnumChildWindows(box, CollectChild, reinterpret_cast<LPARAM>(&controls));
    return controls;
}

// Which standard icon the box shows, told by drawing each one on the box's own background and
// comparing it with what the screen shows in the icon's place.
std::wstring IconKind(HWND box) {
    HWND icon = ::GetDlgItem(box, kIconControlId);
    if (!icon || !::IsWindowVisible(icon) || !::SendMessageW(icon, STM_GETICON, 0, 0)) return L"none";
    RECT rect;
    ::GetWindowRect(icon, &rect);
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    HDC screen = ::GetDC(nullptr);
    std::vector<COLORREF> shown;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) shown.push_back(::GetPixel(screen, rect.left + x, rect.top + y));
    const COLORREF background = shown.empty() ? RGB(192, 192, 192) : shown[0];

    const struct {
        LPCWSTR id;
        const wchar_t* name;
    } candidates[] = {{IDI_QUESTION, L"question"}, {IDI_HAND, L"error"}, {IDI_EXCLAMATION, L"warning"},
                      {IDI_ASTERISK, L"information"}};
    std::wstring best = L"unknown";
    long bestMatches = -1;
    HDC memory = ::CreateCompatibleDC(screen);
    HBITMAP bitmap = ::CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ old = ::SelectObject(memory, bitmap);
    for (const auto& candidate : candidates) {
        HBRUSH brush = ::CreateSolidBrush(background);
        RECT all = {0, 0, width, height};
        ::FillRect(memory, &all, brush);
        ::DeleteObject(brush);
        ::DrawIconEx(memory, 0, 0, ::LoadIconW(nullptr, candidate.id), width, height, 0, nullptr, DI_NORMAL);
        long matches = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) matches += ::GetPixel(memory, x, y) == shown[static_cast<std::size_t>(y * width + x)];
        if (matches > bestMatches) {
            bestMatches = matches;
            best = candidate.name;
        }
    }
    ::SelectObject(memory, old);
    ::DeleteObject(bitmap);
    ::DeleteDC(memory);
    ::ReleaseDC(nullptr, screen);
    return best;
}

void Describe(HWND box, const char* kind) {
    std::string buttons, buttonIds, texts;
    for (const Control& control : Controls(box)) {
        if (control.className == L"Button") {
            buttons += (buttons.empty() ? "" : ",") + Json(control.text);
            buttonIds += (buttonIds.empty() ? "" : ",") + std::to_string(control.id);
        } else if (control.className == L"Static" && !control.text.empty()) {
            texts += (texts.empty() ? "" : ",") + Json(control.text);
        }
    }
    RECT rect;
    ::GetWindowRect(box, &rect);
    const std::string where = "[" + std::to_string(rect.left) + "," + std::to_string(rect.top) + "," +
                              std::to_string(rect.right - rect.left) + "," + std::to_string(rect.bottom - rect.top) + "]";
    Write(std::string("{\"") + kind + "\": {\"rect\": " + where + ", \"title\": " + Json(WindowText(box)) + ", \"texts\": [" + texts +
          "], \"buttons\": [" + buttons + "], \"button_ids\": [" + buttonIds + "], \"icon\": " + Json(IconKind(box)) +
          "}}\n");
}

HWND WaitForBox(HANDLE process, DWORD processId, DWORD timeout) {
    const DWORD start = ::GetTickCount();
    while (::GetTickCount() - start < timeout) {
        if (HWND box = VisibleBox(processId)) {
            ::Sleep(500);  // let it paint before its icon is read off the screen
            return box;
        }
        if (::WaitForSingleObject(process, 50) == WAIT_OBJECT_0) return nullptr;
    }
    return nullptr;
}

void Press(HWND box, int id) {
    ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(box, id)));
}

// One line from standard input: what the person at the terminal answered.
std::wstring ReadAnswer() {
    std::string line;
    char c = 0;
    DWORD read = 0;
    while (::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), &c, 1, &read, nullptr) && read == 1 && c != '\n') line += c;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    // In UTF-8, as every line this tool writes.
    std::wstring text(line.size(), L'\0');
    text.resize(static_cast<std::size_t>(
        ::MultiByteToWideChar(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), text.data(), static_cast<int>(text.size()))));
    return text;
}

int AnswerId(const std::wstring& answer) {
    if (answer == L"yes") return IDYES;
    if (answer == L"no") return IDNO;
    if (answer == L"ok") return IDOK;
    return IDCANCEL;
}

// Starts a command line in directory (the current one when empty) and says which process it is;
// false, said too, when it cannot be started.
bool StartProgram(std::wstring commandLine, const std::wstring& directory, Started* started) {
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                          directory.empty() ? nullptr : directory.c_str(), &startup, &process)) {
        Write("{\"error\": \"CreateProcess failed " + std::to_string(::GetLastError()) + "\"}\n");
        return false;
    }
    started->process.reset(process.hProcess);
    started->thread.reset(process.hThread);
    started->id = process.dwProcessId;
    Write("{\"pid\": " + std::to_string(started->id) + "}\n");
    return true;
}

// Says how the program ended.
int ReportExit(const Started& process) {
    DWORD exitCode = 0;
    ::GetExitCodeProcess(process.handle(), &exitCode);
    Write("{\"exit\": " + std::to_string(exitCode) + "}\n");
    return 0;
}

int RunAndAnswer(const std::wstring& commandLine, const std::wstring& directory, const std::vector<std::wstring>& answers) {
    Started process;
    Write("{\"command\": " + Json(commandLine) + "}\n");
    if (!StartProgram(commandLine, directory, &process)) return 1;
    for (const std::wstring& answer : answers) {
        HWND box = WaitForBox(process.handle(), process.id, kBoxTimeoutMs);
        if (!box) {
            Write("{\"missing_box\": " + Json(answer) + "}\n");
            break;
        }
        Describe(box, "box");
        if (answer != L"user") Press(box, AnswerId(answer == L"ask" ? ReadAnswer() : answer));
        // Wait for this box to go before looking for the next one.
        while (::IsWindow(box) && ::WaitForSingleObject(process.handle(), 50) == WAIT_TIMEOUT) {}
    }
    // Anything shown after the scripted answers is reported and dismissed, so no run hangs.
    const DWORD start = ::GetTickCount();
    const bool waitForPerson = !answers.empty() && answers.back() == L"user";
    while (::WaitForSingleObject(process.handle(), 50) == WAIT_TIMEOUT) {
        if (HWND box = VisibleBox(process.id)) {
            ::Sleep(500);
            Describe(box, waitForPerson ? "box" : "unexpected_box");
            if (!waitForPerson) ::PostMessageW(box, WM_CLOSE, 0, 0);
            while (::IsWindow(box) && ::WaitForSingleObject(process.handle(), 50) == WAIT_TIMEOUT) {}
            continue;
        }
        if (!waitForPerson && ::GetTickCount() - start > kExitTimeoutMs) {
            Write("{\"error\": \"timeout\"}\n");
            ::TerminateProcess(process.handle(), 99);
        }
    }
    return ReportExit(process);
}

// The rectangle of a window, relative to the top window's client area when top is given.
std::string RectJson(HWND window, HWND top) {
    RECT rect;
    ::GetWindowRect(window, &rect);
    if (top) ::MapWindowPoints(nullptr, top, reinterpret_cast<POINT*>(&rect), 2);
    return "[" + std::to_string(rect.left) + "," + std::to_string(rect.top) + "," + std::to_string(rect.right - rect.left) + "," +
           std::to_string(rect.bottom - rect.top) + "]";
}

// Memory in another process, for the messages of common controls that take pointers.
class RemoteMemory {
public:
    explicit RemoteMemory(HWND window) {
        DWORD owner = 0;
        ::GetWindowThreadProcessId(window, &owner);
        process_.reset(::OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, owner));
        if (process_.valid())
            base_ = static_cast<char*>(::VirtualAllocEx(process_.get(), nullptr, kSize, MEM_COMMIT, PAGE_READWRITE));
    }
    // The memory goes before the handle to its process does.
    ~RemoteMemory() {
        if (base_) ::VirtualFreeEx(process_.get(), base_, 0, MEM_RELEASE);
    }
    RemoteMemory(const RemoteMemory&) = delete;
    RemoteMemory& operator=(const RemoteMemory&) = delete;

    bool ok() const { return base_ != nullptr; }
    char* at(SIZE_T offset) const { return base_ + offset; }
    void Put(SIZE_T offset, const void* data, SIZE_T size) const { ::WriteProcessMemory(process_.get(), base_ + offset, data, size, nullptr); }
    void Get(SIZE_T offset, void* data, SIZE_T size) const { ::ReadProcessMemory(process_.get(), base_ + offset, data, size, nullptr); }

    static constexpr SIZE_T kSize = 8192;

private:
    KernelHandle process_;
    char* base_ = nullptr;
};

// How wide a button would be to show its whole text, as the button itself works it out
// (-1 where it cannot say).
int IdealWidth(HWND button) {
    const RemoteMemory memory(button);
    if (!memory.ok()) return -1;
    SIZE size = {};
    memory.Put(0, &size, sizeof size);
    if (!::SendMessageW(button, BCM_GETIDEALSIZE, 0, reinterpret_cast<LPARAM>(memory.at(0)))) return -1;
    memory.Get(0, &size, sizeof size);
    return size.cx;
}

// A list view's lines (the details of a setup's progress page).
std::string ListItems(HWND list) {
    const RemoteMemory memory(list);
    std::string items;
    const int count = static_cast<int>(::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count && memory.ok(); ++i) {
        LVITEMW asked = {};
        asked.iSubItem = 0;
        asked.pszText = reinterpret_cast<wchar_t*>(memory.at(512));
        asked.cchTextMax = 2048;
        memory.Put(0, &asked, sizeof asked);
        ::SendMessageW(list, LVM_GETITEMTEXTW, i, reinterpret_cast<LPARAM>(memory.at(0)));
        wchar_t text[2048] = {};
        memory.Get(512, text, sizeof text - sizeof(wchar_t));
        items += std::string(items.empty() ? "" : ",") + Json(text);
    }
    return "[" + items + "]";
}

// A tree view's items in another process: each item's text and where its text ends, read through
// memory of that process (the tree's messages take pointers).
std::string TreeItems(HWND tree) {
    const RemoteMemory memory(tree);
    std::string items;
    RECT client;
    ::GetClientRect(tree, &client);
    for (HTREEITEM item = reinterpret_cast<HTREEITEM>(::SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0)); item && memory.ok();
         item = reinterpret_cast<HTREEITEM>(::SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXTVISIBLE, reinterpret_cast<LPARAM>(item)))) {
        TVITEMW asked = {};
        asked.mask = TVIF_TEXT | TVIF_HANDLE;
        asked.hItem = item;
        asked.pszText = reinterpret_cast<wchar_t*>(memory.at(512));
        asked.cchTextMax = 1024;
        memory.Put(0, &asked, sizeof asked);
        ::SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(memory.at(0)));
        wchar_t text[1024] = {};
        memory.Get(512, text, sizeof text - sizeof(wchar_t));
        RECT rect = {};
        std::memcpy(&rect, &item, sizeof item);  // the message takes the item where its answer goes
        memory.Put(256, &rect, sizeof rect);
        ::SendMessageW(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(memory.at(256)));
        memory.Get(256, &rect, sizeof rect);
        items += std::string(items.empty() ? "" : ",") + "{\"text\": " + Json(text) + ", \"right\": " + std::to_string(rect.right) +
                 ", \"width\": " + std::to_string(client.right) + "}";
    }
    return "[" + items + "]";
}

BOOL CALLBACK CollectVisibleChild(HWND window, LPARAM parameter) {
    if (::IsWindowVisible(window)) reinterpret_cast<std::vector<HWND>*>(parameter)->push_back(window);
    return TRUE;
}

// Every visible control of a window with pages, as JSON; ready when a button may be pressed.
std::string DescribePage(HWND top, bool* ready) {
    std::vector<HWND> children;
    ::EnumChildWindows(top, CollectVisibleChild, reinterpret_cast<LPARAM>(&children));
    std::string controls;
    *ready = false;
    for (HWND child : children) {
        const std::wstring className = ClassName(child);
        const std::wstring text = WindowText(child);
        const bool enabled = ::IsWindowEnabled(child) != FALSE;
        std::string extra;
        if (className == L"Button") {
            extra = ", \"ideal_width\": " + std::to_string(IdealWidth(child));
            const LONG style = ::GetWindowLongW(child, GWL_STYLE) & BS_TYPEMASK;
            if (enabled && (style == BS_PUSHBUTTON || style == BS_DEFPUSHBUTTON)) *ready = true;
        }
        if (className == L"SysTreeView32") extra = ", \"items\": " + TreeItems(child);
        if (className == L"SysListView32") extra = ", \"lines\": " + ListItems(child);
        controls += std::string(controls.empty() ? "" : ",") + "{\"class\": " + Json(className) + ", \"id\": " +
                    std::to_string(::GetDlgCtrlID(child)) + ", \"text\": " + Json(text) + ", \"rect\": " + RectJson(child, top) +
                    ", \"enabled\": " + (enabled ? "true" : "false") + extra + "}";
    }
    return "{\"title\": " + Json(WindowText(top)) + ", \"rect\": " + RectJson(top, nullptr) + ", \"controls\": [" + controls + "]}";
}

// Waits until the process's topmost window has settled (a button it may press, the same texts for
// a while) and differs from before; empty when the process has ended.
std::string SettledPage(HANDLE process, DWORD processId, const std::string& before, HWND* top) {
    std::string last;
    DWORD since = ::GetTickCount();
    const DWORD start = ::GetTickCount();
    while (::GetTickCount() - start < 120000) {
        *top = VisibleBox(processId);
        if (!*top) {
            if (::WaitForSingleObject(process, 50) == WAIT_OBJECT_0) return std::string();
            continue;
        }
        bool ready = false;
        const std::string now = DescribePage(*top, &ready);
        if (now != last) {
            last = now;
            since = ::GetTickCount();
        } else if (ready && now != before && ::GetTickCount() - since >= 700) {
            return now;
        }
        ::Sleep(50);
    }
    return last;
}

// Presses the button that shows text (the dialogs of a package give their buttons no ids).
void PressByText(HWND top, const std::wstring& text) {
    for (const Control& control : Controls(top))
        if (control.className == L"Button" && control.text == text)
            ::PostMessageW(::GetParent(control.window), WM_COMMAND, MAKEWPARAM(control.id, BN_CLICKED),
                           reinterpret_cast<LPARAM>(control.window));
}

int Wizard(const std::wstring& commandLine, const std::wstring& directory) {
    Started process;
    if (!StartProgram(commandLine, directory, &process)) return 1;
    std::string page;
    for (;;) {
        HWND top = nullptr;
        page = SettledPage(process.handle(), process.id, page, &top);
        if (page.empty()) break;
        Write("{\"page\": " + page + "}\n");
        const std::wstring action = ReadAnswer();
        if (action.empty() || action == L"end") break;
        if (action == L"close") ::PostMessageW(top, WM_CLOSE, 0, 0);
        else if (action.rfind(L"click:", 0) == 0) PressByText(top, action.substr(6));
        else Press(top, _wtoi(action.c_str()));
    }
    // A program left on a page is ended, so that nothing waits for it.
    if (::WaitForSingleObject(process.handle(), 5000) == WAIT_TIMEOUT) {
        Write("{\"left_on_a_page\": true}\n");
        ::TerminateProcess(process.handle(), 99);
        ::WaitForSingleObject(process.handle(), kExitTimeoutMs);
    }
    return ReportExit(process);
}

double Milliseconds(const LARGE_INTEGER& from, const LARGE_INTEGER& to) {
    LARGE_INTEGER frequency;
    ::QueryPerformanceFrequency(&frequency);
    return 1000.0 * static_cast<double>(to.QuadPart - from.QuadPart) / static_cast<double>(frequency.QuadPart);
}

int Time(std::wstring commandLine, const std::wstring& directory, const std::wstring& mode) {
    const bool untilBox = mode == L"box" || mode == L"yes";
    // What a console program being timed prints must not mix with our own output.
    SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
    FileHandle nul(::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                                 OPEN_EXISTING, 0, nullptr));
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = startup.hStdOutput = startup.hStdError = nul.get();
    PROCESS_INFORMATION process = {};
    LARGE_INTEGER start, end;
    ::QueryPerformanceCounter(&start);
    const BOOL started = ::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                          directory.empty() ? nullptr : directory.c_str(), &startup, &process);
    nul.reset();
    if (!started) {
        Write("{\"error\": \"CreateProcess failed " + std::to_string(::GetLastError()) + "\"}\n");
        return 1;
    }
    const KernelHandle thread(process.hThread), program(process.hProcess);
    HWND box = nullptr;
    bool shown = false;
    if (untilBox) {
        while (!(box = VisibleBox(process.dwProcessId)) && ::WaitForSingleObject(process.hProcess, 1) == WAIT_TIMEOUT) {}
        shown = box != nullptr;
        if (box && mode == L"yes") {
            Press(box, IDYES);
            box = nullptr;
            ::WaitForSingleObject(process.hProcess, kExitTimeoutMs);
        }
    } else if (::WaitForSingleObject(process.hProcess, kExitTimeoutMs) == WAIT_TIMEOUT) {
        if (HWND stray = VisibleBox(process.dwProcessId)) Describe(stray, "unexpected_box");
        ::TerminateProcess(process.hProcess, 99);
    }
    ::QueryPerformanceCounter(&end);
    if (box) Press(box, IDNO);
    ::WaitForSingleObject(process.hProcess, kExitTimeoutMs);
    DWORD exitCode = 0;
    ::GetExitCodeProcess(process.hProcess, &exitCode);
    char figure[32];
    std::snprintf(figure, sizeof figure, "%.3f", Milliseconds(start, end));
    Write(std::string("{\"ms\": ") + figure + ", \"box\": " + (shown ? "true" : "false") + ", \"exit\": " +
          std::to_string(exitCode) + "}\n");
    return 0;
}

std::wstring VerbCommand() {
    RegistryKey key;
    if (::RegOpenKeyExW(HKEY_CLASSES_ROOT, L"" MIREL_VERB_KEY "\\command", 0, KEY_READ, key.put()) != ERROR_SUCCESS)
        return std::wstring();
    wchar_t value[2048] = {};
    DWORD size = sizeof value - sizeof(wchar_t);
    DWORD type = 0;
    ::RegQueryValueExW(key.get(), nullptr, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
    return value;
}

// As the shell does it: "%1" becomes the folder's path, with no quotes added.
int RunVerb(const std::wstring& folder, const std::vector<std::wstring>& answers) {
    std::wstring command = VerbCommand();
    const std::size_t placeholder = command.find(L"%1");
    if (command.empty() || placeholder == std::wstring::npos) {
        Write("{\"error\": \"no verb command\"}\n");
        return 1;
    }
    command.replace(placeholder, 2, folder);
    // Explorer starts a verb in the folder it was picked for; a file's verb in the file's folder.
    const DWORD attributes = ::GetFileAttributesW(folder.c_str());
    std::wstring directory = folder;
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        directory = folder.substr(0, folder.find_last_of(L'\\') + 1);
    return RunAndAnswer(command, directory, answers);
}

// A key's root from its HKCU\ or HKLM\ prefix (taken off), else HKEY_CLASSES_ROOT.
HKEY SplitRoot(std::wstring& subKey) {
    HKEY root = HKEY_CLASSES_ROOT;
    if (subKey.rfind(L"HKCU\\", 0) == 0) root = HKEY_CURRENT_USER;
    if (subKey.rfind(L"HKLM\\", 0) == 0) root = HKEY_LOCAL_MACHINE;
    if (root != HKEY_CLASSES_ROOT) subKey.erase(0, 5);
    return root;
}

int Query(std::wstring subKey, const wchar_t* valueName) {
    HKEY root = SplitRoot(subKey);
    RegistryKey key;
    if (::RegOpenKeyExW(root, subKey.c_str(), 0, KEY_READ, key.put()) != ERROR_SUCCESS) {
        Write("{\"missing\": true}\n");
        return 0;
    }
    BYTE data[4096] = {};
    DWORD size = sizeof data;
    DWORD type = 0;
    const LONG status = ::RegQueryValueExW(key.get(), valueName, nullptr, &type, data, &size);
    if (status != ERROR_SUCCESS) size = 0;  // a key without that value: no bytes
    std::string hex;
    for (DWORD i = 0; i < size; ++i) {
        char byte[3];
        std::snprintf(byte, sizeof byte, "%02x", data[i]);
        hex += byte;
    }
    Write("{\"status\": " + std::to_string(status) + ", \"type\": " + std::to_string(type) + ", \"hex\": \"" + hex + "\"}\n");
    return 0;
}

// Makes subKey (HKCU\... or HKLM\...) a registry link to target, a key's native name
// (\Registry\Machine\Software\...), as any account may in its own hive.
int LinkKey(std::wstring subKey, const wchar_t* target) {
    HKEY root = SplitRoot(subKey);
    RegistryKey key;
    LONG status = ::RegCreateKeyExW(root, subKey.c_str(), 0, nullptr, REG_OPTION_CREATE_LINK | REG_OPTION_NON_VOLATILE,
                                    KEY_ALL_ACCESS, nullptr, key.put(), nullptr);
    if (status == ERROR_SUCCESS)
        status = ::RegSetValueExW(key.get(), L"SymbolicLinkValue", 0, REG_LINK, reinterpret_cast<const BYTE*>(target),
                                  static_cast<DWORD>(::lstrlenW(target) * sizeof(wchar_t)));
    Write("{\"status\": " + std::to_string(status) + "}\n");
    return status == ERROR_SUCCESS ? 0 : 1;
}

// Deletes the link key itself, never what it links to.
int UnlinkKey(std::wstring subKey) {
    HKEY root = SplitRoot(subKey);
    RegistryKey key;
    LONG status = ::RegOpenKeyExW(root, subKey.c_str(), REG_OPTION_OPEN_LINK, DELETE, key.put());
    if (status == ERROR_SUCCESS) status = ::RegDeleteKeyW(key.get(), L"");
    Write("{\"status\": " + std::to_string(status) + "}\n");
    return status == ERROR_SUCCESS ? 0 : 1;
}

void EnablePrivilege(const wchar_t* name) {
    KernelHandle token;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, token.put())) return;
    TOKEN_PRIVILEGES privileges = {};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    if (::LookupPrivilegeValueW(nullptr, name, &privileges.Privileges[0].Luid))
        ::AdjustTokenPrivileges(token.get(), FALSE, &privileges, 0, nullptr, nullptr);
}

// Applies a security descriptor written in SDDL to an open key.
LONG ApplySecurity(HKEY key, const wchar_t* sddl, SECURITY_INFORMATION what) {
    LocalMemory<PSECURITY_DESCRIPTOR> descriptor;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, descriptor.put(), nullptr))
        return static_cast<LONG>(::GetLastError());
    return ::RegSetKeySecurity(key, what, descriptor.get());
}

int Lock(std::wstring subKey, const std::wstring& mode) {
    HKEY root = SplitRoot(subKey);
    EnablePrivilege(L"SeTakeOwnershipPrivilege");
    EnablePrivilege(L"SeRestorePrivilege");
    LONG status = ERROR_INVALID_PARAMETER;
    RegistryKey key;
    if ((status = ::RegOpenKeyExW(root, subKey.c_str(), 0, WRITE_DAC | WRITE_OWNER, key.put())) == ERROR_SUCCESS) {
        if (mode == L"readonly")
            status = ApplySecurity(key.get(), L"D:P(A;;KR;;;WD)", DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION);
        else if (mode == L"sealed")
            status = ApplySecurity(key.get(), L"O:SYD:P", OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION |
                                                        PROTECTED_DACL_SECURITY_INFORMATION);
    }
    Write("{\"status\": " + std::to_string(status) + "}\n");
    return status == ERROR_SUCCESS ? 0 : 1;
}

std::string Ansi(const std::wstring& text) {
    const int size = ::WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size > 0 ? size : 1), '\0');
    ::WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, out.data(), size, nullptr, nullptr);
    return out;
}

Library LinkLibrary() {
    wchar_t windows[MAX_PATH] = {};
    ::GetWindowsDirectoryW(windows, MAX_PATH);
    return Library(::LoadLibraryW((std::wstring(windows) + L"\\Vb5stkit.dll").c_str()));
}

void WriteLinkResult(LONG result) {
    const DWORD error = ::GetLastError();
    Write("{\"result\": " + std::to_string(result) + ", \"error\": " + std::to_string(error) + "}\n");
}

int CallLinkLibrary(wchar_t** texts, bool wide) {
    using platform::win32::LookUp;
    using CreateW = LONG(WINAPI*)(LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR);
    using CreateA = LONG(WINAPI*)(LPCSTR, LPCSTR, LPCSTR, LPCSTR);
    const Library library = LinkLibrary();
    const auto createW = LookUp<CreateW>(library.get(), "fCreateShellLinkW");
    const auto createA = LookUp<CreateA>(library.get(), "fCreateShellLink");
    if (!(wide ? createW != nullptr : createA != nullptr)) {
        Write("{\"error\": \"no link library\"}\n");
        return 1;
    }
    ::SetLastError(0);
    if (wide) {
        WriteLinkResult(createW(texts[0], texts[1], texts[2], texts[3]));
    } else {
        WriteLinkResult(createA(Ansi(texts[0]).c_str(), Ansi(texts[1]).c_str(), Ansi(texts[2]).c_str(), Ansi(texts[3]).c_str()));
    }
    return 0;
}

// The target as a link file records it, read as the shell reads it.
int LinkTarget(const wchar_t* file) {
    const ComApartment com(SUCCEEDED(::CoInitialize(nullptr)));
    ComRef<IShellLinkW> link;
    ComRef<IPersistFile> persist;
    wchar_t path[MAX_PATH] = {};
    wchar_t listed[MAX_PATH] = {};
    HRESULT result = ::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.put_void());
    if (SUCCEEDED(result)) result = link->QueryInterface(IID_IPersistFile, persist.put_void());
    if (SUCCEEDED(result)) result = persist->Load(file, STGM_READ);
    if (SUCCEEDED(result)) result = link->GetPath(path, MAX_PATH, nullptr, SLGP_RAWPATH);
    TaskMemory<LPITEMIDLIST> list;
    if (SUCCEEDED(result) && link->GetIDList(list.put()) == S_OK && list.valid()) ::SHGetPathFromIDListW(list.get(), listed);
    Write(SUCCEEDED(result) ? "{\"target\": " + Json(listed[0] ? listed : path) + ", \"path\": " + Json(path) + "}\n"
                            : "{\"error\": \"unreadable " + std::to_string(static_cast<unsigned long>(result)) + "\"}\n");
    return SUCCEEDED(result) ? 0 : 1;
}

// The names of the desktop's items, as the shell lists them: its own folders and those that
// Desktop\NameSpace adds.
int DesktopItems() {
    const ComApartment com(SUCCEEDED(::CoInitialize(nullptr)));
    ComRef<IShellFolder> desktop;
    ComRef<IEnumIDList> items;
    std::string names;
    if (SUCCEEDED(::SHGetDesktopFolder(desktop.put())) &&
        desktop->EnumObjects(nullptr, SHCONTF_FOLDERS | SHCONTF_NONFOLDERS, items.put()) == S_OK) {
        for (TaskMemory<LPITEMIDLIST> item; items->Next(1, item.put(), nullptr) == S_OK;) {
            STRRET name = {};
            TaskMemory<wchar_t*> text;
            if (SUCCEEDED(desktop->GetDisplayNameOf(item.get(), SHGDN_NORMAL, &name)) &&
                SUCCEEDED(::StrRetToStrW(&name, item.get(), text.put())))
                names += (names.empty() ? "" : ",") + Json(text.get());
        }
    }
    Write("{\"items\": [" + names + "]}\n");
    return 0;
}

int ShortName(const wchar_t* path) {
    wchar_t shortPath[MAX_PATH] = {};
    const DWORD length = ::GetShortPathNameW(path, shortPath, MAX_PATH);
    Write(length > 0 && length < MAX_PATH ? "{\"path\": " + Json(shortPath) + "}\n" : "{\"error\": \"no short name\"}\n");
    return length > 0 ? 0 : 1;
}

int SystemError(DWORD code) {
    const LocalMemory<wchar_t*> text = platform::win32::SystemMessageW(code);
    const std::wstring message = text.valid() ? text.get() : L"";
    Write("{\"text\": " + Json(message) + "}\n");
    return 0;
}

// Every entry of a folder, as a plain directory listing sees it, with its attributes.
int Listing(const std::wstring& folder) {
    WIN32_FIND_DATAW entry = {};
    const FindHandle search(::FindFirstFileW((folder + L"\\*").c_str(), &entry));
    if (!search.valid()) {
        Write("{\"error\": " + std::to_string(::GetLastError()) + "}\n");
        return 1;
    }
    do {
        const std::wstring name = entry.cFileName;
        if (name != L"." && name != L"..")
            Write("{\"name\": " + Json(name) + ", \"attributes\": " + std::to_string(entry.dwFileAttributes) + "}\n");
    } while (::FindNextFileW(search.get(), &entry));
    return 0;
}

// Says the file is held, and by which process: its id and its start time (a FILETIME as one
// number), which together name it even after the id is given to another.
void WriteHolding() {
    FILETIME created = {}, ended = {}, kernel = {}, user = {};
    ::GetProcessTimes(::GetCurrentProcess(), &created, &ended, &kernel, &user);
    const unsigned long long started = (static_cast<unsigned long long>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
    Write("{\"holding\": true, \"pid\": " + std::to_string(::GetCurrentProcessId()) + ", \"started\": " +
          std::to_string(started) + "}\n");
}

// Set once standard input closes: the one who started a holder lets go of it early by closing it.
DWORD WINAPI WaitForInputToClose(void* closed) {
    char byte;
    DWORD read = 0;
    while (::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), &byte, 1, &read, nullptr) && read > 0) {}
    ::SetEvent(static_cast<HANDLE>(closed));
    return 0;
}

class LetGo {
public:
    LetGo() : closed_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)),
              reader_(::CreateThread(nullptr, 0, WaitForInputToClose, closed_.get(), 0, nullptr)) {}
    // Waits up to milliseconds; true when let go meanwhile.
    bool Within(DWORD milliseconds) const { return ::WaitForSingleObject(closed_.get(), milliseconds) == WAIT_OBJECT_0; }

private:
    KernelHandle closed_;
    KernelHandle reader_;
};

// Holds a file open as another program would, for a while, or until let go.
// With deletion shared (as the shell and many scanners open files), the file may be deleted or
// renamed meanwhile, but a deleted one keeps its name until it is let go.
int HoldFile(const wchar_t* path, DWORD milliseconds, DWORD share = FILE_SHARE_READ) {
    FileHandle file(::CreateFileW(path, GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file.valid()) {
        Write("{\"error\": " + std::to_string(::GetLastError()) + "}\n");
        return 1;
    }
    WriteHolding();
    LetGo().Within(milliseconds);
    file.reset();
    Write("{\"released\": true}\n");
    return 0;
}

// Keeps a library loaded for a while, as Explorer's COM surrogate keeps a handler.
int LoadLibraryFor(const wchar_t* path, DWORD milliseconds) {
    Library library(::LoadLibraryExW(path, nullptr, DONT_RESOLVE_DLL_REFERENCES));
    if (!library.valid()) {
        Write("{\"error\": " + std::to_string(::GetLastError()) + "}\n");
        return 1;
    }
    WriteHolding();
    LetGo().Within(milliseconds);
    library.reset();
    Write("{\"released\": true}\n");
    return 0;
}

// Answers Yes to the first box of each of count other processes, then waits for each to end.
void AnswerProgramsStartedByOthers(DWORD count) {
    std::vector<DWORD> answered;
    std::vector<KernelHandle> processes;
    const DWORD start = ::GetTickCount();
    while (answered.size() < count && ::GetTickCount() - start < kBoxTimeoutMs * count) {
        BoxSearch search = {0, nullptr, &answered};
        ::EnumWindows(FindBoxOf, reinterpret_cast<LPARAM>(&search));
        if (!search.found) {
            ::Sleep(50);
            continue;
        }
        ::Sleep(300);  // let the box finish drawing
        processes.emplace_back(::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, search.owner));
        Write("{\"pid\": " + std::to_string(search.owner) + "}\n");
        Describe(search.found, "box");
        answered.push_back(search.owner);
        Press(search.found, IDYES);
    }
    for (const KernelHandle& process : processes) {
        DWORD exitCode = 259;
        if (process.valid() && ::WaitForSingleObject(process.get(), kExitTimeoutMs) == WAIT_OBJECT_0)
            ::GetExitCodeProcess(process.get(), &exitCode);
        Write("{\"exit\": " + std::to_string(exitCode) + "}\n");
    }
}

std::string Hex(HRESULT result) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(result));
    return std::string("\"") + text + "\"";
}

// While the handler runs in this process, a box it shows here is reported ("own_box") and closed
// with OK, so that its modal loop ends.
volatile LONG g_watchingOwnBoxes = 0;

DWORD WINAPI CloseOwnBoxes(void*) {
    while (::InterlockedCompareExchange(&g_watchingOwnBoxes, 1, 1) == 1) {
        if (HWND box = VisibleBox(::GetCurrentProcessId())) {
            ::Sleep(500);  // let it paint before its icon is read off the screen
            Describe(box, "own_box");
            Press(box, IDOK);
            while (::IsWindow(box)) ::Sleep(20);
        }
        ::Sleep(20);
    }
    return 0;
}

int Menu(const wchar_t* classId, const std::wstring& action, const std::vector<std::wstring>& paths) {
    const ComApartment com(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    CLSID clsid = {};
    ::CLSIDFromString(classId, &clsid);
    ComRef<IExplorerCommand> command;
    HRESULT result = ::CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IExplorerCommand, command.put_void());
    if (FAILED(result)) {
        Write("{\"error\": " + Hex(result) + "}\n");
        return 1;
    }
    ComRef<IShellItemArray> items;
    const bool noArray = paths.size() == 1 && paths[0] == L"null";
    if (!noArray) {
        std::vector<ItemIdList> owners;
        std::vector<PCIDLIST_ABSOLUTE> lists;
        for (const std::wstring& path : paths) {
            owners.emplace_back(::ILCreateFromPathW(path.c_str()));
            lists.push_back(owners.back().get());
        }
        result = ::SHCreateShellItemArrayFromIDLists(static_cast<UINT>(lists.size()), lists.data(), items.put());
        if (FAILED(result)) Write("{\"array_error\": " + Hex(result) + "}\n");
    }
    // "quick-then-gone": the first folder removed once its item is made, then asked quickly and slowly.
    if (action == L"quick-then-gone") {
        ::RemoveDirectoryW(paths[0].c_str());
        for (const BOOL slow : {FALSE, TRUE}) {
            EXPCMDSTATE state = ECS_DISABLED;
            const HRESULT stated = command->GetState(items.get(), slow, &state);
            Write("{\"state\": " + std::to_string(state) + ", \"state_result\": " + Hex(stated) + "}\n");
        }
        return 0;
    }
    EXPCMDSTATE state = ECS_DISABLED;
    // "quick" asks as Explorer does while it draws the menu (fOkToBeSlow false).
    const HRESULT stated = command->GetState(items.get(), action == L"quick" ? FALSE : TRUE, &state);
    TaskMemory<LPWSTR> title, icon;
    command->GetTitle(items.get(), title.put());
    command->GetIcon(items.get(), icon.put());
    EXPCMDFLAGS flags = 0;
    command->GetFlags(&flags);
    Write("{\"state\": " + std::to_string(state) + ", \"state_result\": " + Hex(stated) + ", \"title\": " +
          Json(title.valid() ? title.get() : L"") + ", \"icon\": " + Json(icon.valid() ? icon.get() : L"") + ", \"flags\": " + std::to_string(flags) + "}\n");
    if (action == L"invoke") {
        ::InterlockedExchange(&g_watchingOwnBoxes, 1);
        const KernelHandle watcher(::CreateThread(nullptr, 0, CloseOwnBoxes, nullptr, 0, nullptr));
        result = command->Invoke(items.get(), nullptr);
        ::InterlockedExchange(&g_watchingOwnBoxes, 0);
        if (watcher.valid()) ::WaitForSingleObject(watcher.get(), INFINITE);
        Write("{\"invoked\": " + Hex(result) + "}\n");
        if (SUCCEEDED(result)) AnswerProgramsStartedByOthers(static_cast<DWORD>(paths.size()));
    }
    return 0;
}

int SameName(const wchar_t* a, const wchar_t* b) {
    const linklib::Path pathA(AsUtf16(a)), pathB(AsUtf16(b));
    const bool ordinal = linklib::SamePathText(pathA, pathB);
    const bool upperCase = linklib::SameTextByUpperCase(pathA.view(), pathB.view());
    Write(std::string("{\"ordinal\": ") + (ordinal ? "true" : "false") + ", \"upper_case\": " + (upperCase ? "true" : "false") +
          ", \"language\": " + (::lstrcmpiW(a, b) == 0 ? "true" : "false") + "}\n");
    return 0;
}

}  // namespace

int wmain() {
    int count = 0;
    wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (!argv || count < 3) {
        Write("{\"error\": \"usage\"}\n");
        return 2;
    }
    const std::wstring command = argv[1];
    std::vector<std::wstring> rest(argv + 3, argv + count);
    if (command == L"verb") return RunVerb(argv[2], rest);
    if (command == L"wizard" && count >= 4) return Wizard(argv[2], argv[3]);
    if (command == L"run" && count >= 4) return RunAndAnswer(argv[2], argv[3], std::vector<std::wstring>(argv + 4, argv + count));
    if (command == L"time" && count >= 4) return Time(argv[2], argv[3], count >= 5 ? argv[4] : L"");
    if (command == L"query") return Query(argv[2], count >= 4 ? argv[3] : nullptr);
    if (command == L"queries") {
        for (int i = 2; i + 1 < count; i += 2) Query(argv[i], std::wstring(argv[i + 1]) == L"-" ? nullptr : argv[i + 1]);
        return 0;
    }
    if (command == L"linkkey" && count >= 4) return LinkKey(argv[2], argv[3]);
    if (command == L"unlinkkey") return UnlinkKey(argv[2]);
    if (command == L"hide") return ::SetFileAttributesW(argv[2], FILE_ATTRIBUTE_HIDDEN) ? 0 : 1;
    if (command == L"syserror") return SystemError(static_cast<DWORD>(_wtoi(argv[2])));
    if (command == L"short") return ShortName(argv[2]);
    if (command == L"link" && count >= 6) return CallLinkLibrary(argv + 2, true);
    if (command == L"linka" && count >= 6) return CallLinkLibrary(argv + 2, false);
    if (command == L"target") return LinkTarget(argv[2]);
    if (command == L"desktop") return DesktopItems();
    if (command == L"acp") {
        Write("{\"acp\": " + std::to_string(::GetACP()) + "}\n");
        return 0;
    }
    if (command == L"lock" && count >= 4) return Lock(argv[2], argv[3]);
    if (command == L"listing") return Listing(argv[2]);
    if (command == L"menu" && count >= 4) return Menu(argv[2], argv[3], std::vector<std::wstring>(argv + 4, argv + count));
    if (command == L"loaddll" && count >= 4) return LoadLibraryFor(argv[2], static_cast<DWORD>(_wtoi(argv[3])));
    if (command == L"holdfile" && count >= 4) return HoldFile(argv[2], static_cast<DWORD>(_wtoi(argv[3])));
    if (command == L"holdfileexclusive" && count >= 4) return HoldFile(argv[2], static_cast<DWORD>(_wtoi(argv[3])), 0);
    if (command == L"holdfileshared" && count >= 4)
        return HoldFile(argv[2], static_cast<DWORD>(_wtoi(argv[3])), FILE_SHARE_READ | FILE_SHARE_DELETE);
    if (command == L"samename" && count >= 4) {
        for (int at = 2; at + 1 < count; at += 2) SameName(argv[at], argv[at + 1]);
        return 0;
    }
    Write("{\"error\": \"usage\"}\n");
    return 2;
}
