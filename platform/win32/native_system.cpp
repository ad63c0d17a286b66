// Resources, folders, files and the log of standard error.
#include "platform/win32/bridge.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <shlobj.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <future>
#include <memory>
#include <thread>

namespace native {
namespace {

// Wraps global memory, resources, known folders, small files, text conversion and a log of
// standard error in plain types and UTF-16 or UTF-8 strings. System error codes become words
// through ErrorText, which itself relies on Utf16ToUtf8. TeeStandardError and EndTeeStandardError
// share three globals and belong in that order: the first sets up a pipe and its thread, the
// second lets go of the pipe and waits briefly for the thread. The casts between char16_t and
// wchar_t hold because both are 16 bits wide on Windows.
const wchar_t* W(const std::u16string& text) {
    return reinterpret_cast<const wchar_t*>(text.c_str());
}

} // namespace

void* GlobalAllocate(unsigned flags, std::size_t bytes) {
    return ::GlobalAlloc(flags | GMEM_ZEROINIT, bytes);
}

void* GlobalLockBlock(void* block) {
    return block ? ::GlobalLock(block) : nullptr;
}

bool GlobalUnlockBlock(void* block) {
    // Whether it is a block, not whether it is still locked: the program only checks that.
    if (block)
        ::GlobalUnlock(block);
    return block != nullptr;
}

std::size_t GlobalBlockSize(void* block) {
    return block ? ::GlobalSize(block) : 0;
}

void* GlobalFreeBlock(void* block) {
    return block ? ::GlobalFree(block) : nullptr;
}

bool FindData(unsigned id, const char16_t* type, const void** data, std::uint32_t* size) {
    HMODULE module = GetModuleHandleW(nullptr);
    HRSRC resource =
        FindResourceW(module, MAKEINTRESOURCEW(id), reinterpret_cast<const wchar_t*>(type));
    // A resource's memory belongs to the loaded module, so the caller gets a pointer it must not
    // free; a missing resource gives null and size 0.
    HGLOBAL loaded = resource ? LoadResource(module, resource) : nullptr;
    *data = loaded ? LockResource(loaded) : nullptr;
    *size = resource ? SizeofResource(module, resource) : 0;
    return *data != nullptr;
}

void* IconResource(unsigned id) {
    return LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(id), IMAGE_ICON, 0, 0,
                      LR_DEFAULTSIZE | LR_SHARED);
}

std::u16string KnownFolder(const char* name) {
    int folder = std::string(name) == "LOCALAPPDATA" ? CSIDL_LOCAL_APPDATA : CSIDL_APPDATA;
    wchar_t path[MAX_PATH] = {};
    if (SHGetFolderPathW(nullptr, folder | CSIDL_FLAG_CREATE, nullptr, 0, path) != S_OK)
        return {};
    return reinterpret_cast<const char16_t*>(path);
}

bool MakeFolder(const std::u16string& path) {
    return CreateDirectoryW(W(path), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

std::string ErrorText(std::uint32_t code) {
    wchar_t* text = nullptr;
    // The system allocates the text itself, hence the address of the pointer here and LocalFree
    // below. Inserts such as %1 stay as they are, since no arguments are given.
    DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                      FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::u16string message(reinterpret_cast<const char16_t*>(text ? text : L""), length);
    LocalFree(text);
    while (!message.empty() && (message.back() == u'\n' || message.back() == u'\r' ||
                                message.back() == u'.' || message.back() == u' '))
        message.pop_back();
    if (message.empty())
        return "error " + std::to_string(code);
    return Utf16ToUtf8(message);
}

// False means that nothing is there. True with a reason in why means something is there but could
// not be used, so a caller looks at why before text.
bool ReadSmall(const std::u16string& path, std::size_t largest, std::string* text,
               std::string* why) {
    why->clear();
    HANDLE file = CreateFileW(W(path), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return false;
        *why = ErrorText(error);
        return true;
    }
    if (GetFileType(file) != FILE_TYPE_DISK) {
        *why = "not a regular file";
        CloseHandle(file);
        return true;
    }
    char buffer[4096];
    DWORD got = 0;
    text->clear();
    while (::ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) {
        text->append(buffer, got);
        // Checked after the block is added, so text can pass the limit by up to 4096 bytes: with
        // 65536 it stops at 69632 at most, and what was read stays in text.
        if (text->size() > largest) {
            *why = "larger than " + std::to_string(largest / 1024) + " KB";
            break;
        }
    }
    CloseHandle(file);
    return true;
}

// Writes a neighbouring file first and renames it over the old one, so a full disk or a failed
// write leaves the old contents in place.
bool WriteWhole(const std::u16string& path, const std::string& text, std::string* why) {
    std::u16string temporary = path + u".new";
    HANDLE file = CreateFileW(W(temporary), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        *why = ErrorText(GetLastError());
        return false;
    }
    DWORD written = 0;
    // The flush puts the data on disk before the rename gives it the real name.
    bool ok = ::WriteFile(file, text.data(), DWORD(text.size()), &written, nullptr) &&
              written == text.size() && FlushFileBuffers(file);
    // Taken before CloseHandle, which can change the last error.
    DWORD error = GetLastError();
    // Opened without sharing, the file could not be renamed while this handle is open.
    CloseHandle(file);
    if (ok && !MoveFileExW(W(temporary), W(path), MOVEFILE_REPLACE_EXISTING)) {
        ok = false;
        error = GetLastError();
    }
    if (!ok) {
        *why = ErrorText(error);
        DeleteFileW(W(temporary));
    }
    return ok;
}

namespace {

// A log past this at a start is moved aside: two runs' worth at most are kept, and the
// current run's lines are all in the new one.
constexpr ULONGLONG kLargestLog = 1024 * 1024;

int g_originalStderr = -1;
// Never destroyed: a process that ends without EndTeeStandardError ends with it.
std::thread* g_teeThread = nullptr;
std::future<void> g_teeDone;

} // namespace

// Standard error becomes a pipe; a thread copies what arrives to the log and to where
// standard error went before, when it went anywhere.
bool TeeStandardError(const std::u16string& logFile, std::string* why) {
    // A true result can still carry a reason: a log that could not be moved aside is appended to
    // instead.
    why->clear();
    WIN32_FILE_ATTRIBUTE_DATA old;
    if (GetFileAttributesExW(W(logFile), GetFileExInfoStandard, &old) &&
        (ULONGLONG(old.nFileSizeHigh) << 32 | old.nFileSizeLow) > kLargestLog &&
        !MoveFileExW(W(logFile), W(logFile + u".1"), MOVEFILE_REPLACE_EXISTING))
        *why = ErrorText(GetLastError());
    HANDLE log = CreateFileW(W(logFile), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (log == INVALID_HANDLE_VALUE) {
        *why = ErrorText(GetLastError());
        return false;
    }
    int ends[2];
    // Not inherited: a process the program starts must not hold the log open.
    if (_pipe(ends, 4096, _O_BINARY | _O_NOINHERIT) != 0) {
        *why = std::strerror(errno);
        CloseHandle(log);
        return false;
    }
    std::fflush(stderr);
    // Gives -1 when standard error went nowhere; the thread and EndTeeStandardError both test for
    // that.
    g_originalStderr = _dup(2);
    _dup2(ends[1], 2);
    // Descriptor 2 must be the only write end left: another open one would keep _read from
    // reporting the end.
    _close(ends[1]);
    // Unbuffered, text reaches the pipe at once instead of waiting where a crash would lose it.
    std::setvbuf(stderr, nullptr, _IONBF, 0);
    int readEnd = ends[0], original = g_originalStderr;
    auto done = std::make_shared<std::promise<void>>();
    g_teeDone = done->get_future();
    g_teeThread = new std::thread([readEnd, original, log, done] {
        char buffer[1024];
        int got;
        while ((got = _read(readEnd, buffer, sizeof buffer)) > 0) {
            DWORD written = 0;
            ::WriteFile(log, buffer, DWORD(got), &written, nullptr);
            if (original >= 0)
                _write(original, buffer, unsigned(got));
        }
        _close(readEnd);
        CloseHandle(log);
        // Set after the log is closed, so a ready future means the thread has finished with it.
        done->set_value();
    });
    return true;
}

// The pipe ends with standard error's last copy; what it still holds reaches the log
// unless that takes longer than the program can wait for at its end.
void EndTeeStandardError() {
    if (!g_teeThread)
        return;
    std::fflush(stderr);
    // Either way descriptor 2 lets go of the pipe, which makes the thread's _read return 0 once
    // the pipe is empty.
    if (g_originalStderr >= 0)
        _dup2(g_originalStderr, 2);
    else
        _close(2);
    if (g_teeDone.wait_for(std::chrono::seconds(2)) == std::future_status::ready)
        g_teeThread->join();
    else
        g_teeThread->detach();
    // Joined or detached by now; destroying a thread that is neither would end the program.
    delete g_teeThread;
    g_teeThread = nullptr;
}

std::u16string Utf8ToUtf16(const std::string& text) {
    if (text.empty())
        return {};
    // The first call only measures. Malformed UTF-8 gives 0 and so an empty string rather than
    // replacement characters.
    int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), int(text.size()),
                                     nullptr, 0);
    if (length <= 0)
        return {};
    std::u16string result(size_t(length), u'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), int(text.size()),
                        reinterpret_cast<wchar_t*>(result.data()), length);
    return result;
}

std::string Utf16ToUtf8(const std::u16string& text) {
    if (text.empty())
        return {};
    const auto* wide = reinterpret_cast<const wchar_t*>(text.data());
    // An unpaired surrogate makes this 0 and the result empty. The euro sign, one UTF-16 unit,
    // measures 3 bytes.
    int length = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, int(text.size()), nullptr,
                                     0, nullptr, nullptr);
    if (length <= 0)
        return {};
    std::string result(size_t(length), '\0');
    WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, int(text.size()), result.data(),
                        length, nullptr, nullptr);
    return result;
}

} // namespace native
