// The settings file: any bytes, read as the program reads veilpane.conf.
#include "platform/app.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

std::string g_home;
std::string g_file;

class SettingsReader : public CWinApp {};
SettingsReader g_reader;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char pattern[] = "/tmp/veilpane-settings-fuzz-XXXXXX";
    std::string home = mkdtemp(pattern);
    g_home = home;
    // The handler has no captures, as atexit takes a plain function pointer, so the folder's name
    // has to live in a global.
    std::atexit([] { std::filesystem::remove_all(g_home); });
    setenv("XDG_CONFIG_HOME", home.c_str(), 1);
    // This folder is not created here, which keeps a system-wide veilpane.conf from answering in
    // place of the fuzzed one.
    setenv("XDG_CONFIG_DIRS", (home + "/none").c_str(), 1);
    std::filesystem::create_directories(home + "/veilpane");
    g_file = home + "/veilpane/veilpane.conf";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FILE* file = std::fopen(g_file.c_str(), "wb");
    if (!file)
        return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    // Whatever the bytes, the result must not be empty: a missing entry yields "default", and an
    // entry without a value must not come through as an empty string.
    CString value = g_reader.GetProfileString(u"platform", u"login_url", u"default");
    if (value.IsEmpty())
        __builtin_trap();
    return 0;
}
