// What the process settles about itself as it starts: whether it is the session's running
// copy, the mode of the browser control, and restarts by the system.
#include "platform/win32/bridge.h"

#include <windows.h>

#include <string>

namespace native {
namespace {

// One for the user's session, holding the running copy's process id.
constexpr wchar_t kRunningCopyName[] = L"Local\\net.orlandel.Veilpane.RunningCopy";
// A copy that has shown no window for this long after this start is hung; a slow first
// start takes a few seconds.
constexpr DWORD kWindowWaitMs = 20000;
constexpr DWORD kPollMs = 100;

constexpr wchar_t kEmulationKey[] =
    L"Software\\Microsoft\\Internet Explorer\\Main\\FeatureControl\\FEATURE_BROWSER_EMULATION";
// Internet Explorer 11's standards mode, whatever the page's DOCTYPE says.
constexpr DWORD kInternetExplorer11 = 11001;

struct Search {
    DWORD process;
    HWND found;
};

// The copy's window the player sees: a shown top-level window that no shown owner carries
// along, the launcher's back window or, during a game, the game window.
BOOL CALLBACK FindShownWindow(HWND window, LPARAM data) {
    auto* search = reinterpret_cast<Search*>(data);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process != search->process || !IsWindowVisible(window))
        return TRUE;
    HWND owner = GetWindow(window, GW_OWNER);
    if (owner && IsWindowVisible(owner))
        return TRUE;
    search->found = window;
    return FALSE;
}

} // namespace

RunningCopy FindRunningCopy(std::string* why) {
    HANDLE mark = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(LONG),
                                     kRunningCopyName);
    if (!mark) {
        *why = ErrorText(GetLastError());
        return RunningCopy::Unknown;
    }
    bool first = GetLastError() != ERROR_ALREADY_EXISTS;
    auto* owner =
        static_cast<volatile LONG*>(MapViewOfFile(mark, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(LONG)));
    if (!owner) {
        *why = ErrorText(GetLastError());
        CloseHandle(mark);
        return RunningCopy::Unknown;
    }
    // The mark stays open as long as this process runs, which the system closes.
    LONG self = LONG(GetCurrentProcessId());
    if (first) {
        InterlockedExchange(owner, self);
        return RunningCopy::None;
    }
    // The running copy may still be starting (no window yet, or its id not yet written),
    // or be ending: then this copy runs in its place.
    HANDLE process = nullptr;
    LONG watched = 0;
    bool vanished = false;
    RunningCopy result = RunningCopy::NoWindow;
    for (ULONGLONG deadline = GetTickCount64() + kWindowWaitMs; GetTickCount64() < deadline;) {
        LONG running = InterlockedCompareExchange(owner, 0, 0);
        if (running && running != watched) {
            if (process)
                CloseHandle(process);
            process = OpenProcess(SYNCHRONIZE, FALSE, DWORD(running));
            // One that cannot be opened for another reason (another user's) is taken to run.
            vanished = !process && GetLastError() == ERROR_INVALID_PARAMETER;
            watched = running;
        }
        if (running &&
            (vanished || (process && WaitForSingleObject(process, 0) == WAIT_OBJECT_0))) {
            if (InterlockedCompareExchange(owner, self, running) == running) {
                result = RunningCopy::None;
                break;
            }
            continue;
        }
        Search search{DWORD(running), nullptr};
        if (running)
            EnumWindows(FindShownWindow, reinterpret_cast<LPARAM>(&search));
        if (search.found) {
            // Asynchronously: a running copy that hangs must not hang this start too.
            if (IsIconic(search.found))
                ShowWindowAsync(search.found, SW_RESTORE);
            // Windows lets the process the player has just started hand the foreground on.
            SetForegroundWindow(search.found);
            result = RunningCopy::BroughtForward;
            break;
        }
        Sleep(kPollMs);
    }
    if (process)
        CloseHandle(process);
    if (result != RunningCopy::None) {
        UnmapViewOfFile(const_cast<LONG*>(owner));
        CloseHandle(mark);
    }
    return result;
}

bool UseCurrentBrowserMode(std::string* why) {
    // Keyed by the name the executable has now: a renamed copy is a program of its own.
    std::wstring path(32768, L'\0');
    DWORD length = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
    path.resize(length);
    std::wstring name = path.substr(path.find_last_of(L"\\/") + 1);
    std::wstring key = std::wstring(L"HKEY_CURRENT_USER\\") + kEmulationKey + L"\\" + name;
    HKEY emulation = nullptr;
    LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, kEmulationKey, 0, nullptr, 0, KEY_SET_VALUE,
                                     nullptr, &emulation, nullptr);
    if (status == ERROR_SUCCESS) {
        status = RegSetValueExW(emulation, name.c_str(), 0, REG_DWORD,
                                reinterpret_cast<const BYTE*>(&kInternetExplorer11),
                                sizeof kInternetExplorer11);
        RegCloseKey(emulation);
    }
    if (status == ERROR_SUCCESS)
        return true;
    *why = Utf16ToUtf8(reinterpret_cast<const char16_t*>(key.c_str())) + ": " +
           ErrorText(std::uint32_t(status));
    return false;
}

// After a crash, a hang or an update the system starts the program again, as at first.
// Where it cannot, nothing is lost that the player would miss.
void RegisterForRestart() {
    RegisterApplicationRestart(nullptr, 0);
}

} // namespace native
