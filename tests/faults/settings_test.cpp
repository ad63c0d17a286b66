// Bad settings files and refused login addresses: one clear line on standard error
// (none when there is simply nothing set), the build's default address used, and a
// launcher that works as usual.
#include "faults/launcher_run.h"

#include <sys/stat.h>
#include <unistd.h>

namespace vptest::faults {
namespace {

enum class File { Missing, Written, Unreadable, Directory, Fifo, DeviceLink };

struct SettingsCase {
    const char* name;
    File file;
    // The file's text; "{LOGIN}" stands for the demo platform's login page and
    // "{HOST}" for its host and port, which the program must not open because the
    // file or the value is refused.
    std::string text;
    // What the one line on stderr says; empty when there must be no line.
    const char* complaint;
    // The line names the settings file (a bad file), not only the value.
    bool namesTheFile;
    // The line names the refused value and the address used instead, is the only one
    // about login_url before and after the close, and the launcher stays up meanwhile.
    bool namesTheValue = false;
};

void PrintTo(const SettingsCase& c, std::ostream* os) {
    *os << c.name;
}

std::string Filled(std::string text, const DemoPlatform& demo) {
    std::string host = "127.0.0.1:" + std::to_string(demo.Port());
    for (const auto& [name, value] :
         {std::pair{std::string("{LOGIN}"), demo.Url("/client_login.html")},
          std::pair{std::string("{HOST}"), host}}) {
        for (size_t at; (at = text.find(name)) != std::string::npos;)
            text.replace(at, name.size(), value);
    }
    return text;
}

// A file well over the largest settings file the program reads, valid all the same.
std::string Huge() {
    std::string text = "[platform]\nlogin_url={LOGIN}\n";
    while (text.size() <= 70 * 1024)
        text += "# padding to make the file larger than any settings file should be\n";
    return text;
}

class LauncherSettings : public LauncherRun, public testing::WithParamInterface<SettingsCase> {};

TEST_P(LauncherSettings, ComplainInOneLineWhereDueAndFallBackToTheDefault) {
    const SettingsCase& c = GetParam();
    if (c.file == File::Unreadable && geteuid() == 0) {
        GTEST_SKIP() << "running as root, which reads a file of mode 000 all the same";
    }
    std::filesystem::path file = Dirs().ConfigHome() / "veilpane" / "veilpane.conf";
    std::string text = Filled(c.text, Demo());
    if (c.file == File::Written || c.file == File::Unreadable)
        WriteFile(file, text);
    if (c.file == File::Unreadable) {
        ASSERT_EQ(chmod(file.c_str(), 0), 0);
    }
    if (c.file == File::Directory)
        std::filesystem::create_directories(file);
    std::filesystem::create_directories(file.parent_path());
    if (c.file == File::Fifo) {
        ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
    }
    if (c.file == File::DeviceLink)
        std::filesystem::create_symlink("/dev/zero", file);

    DefaultPlatform fallback;
    LaunchWithSettingsAsTheyAre();
    ASSERT_FALSE(HasFatalFailure());

    if (fallback.Observable()) {
        EXPECT_TRUE(WaitUntil([&] { return fallback.LoginPageOpened(); }, 20s, 100ms))
            << "the launcher did not open the default login page " << BuildDefaultLoginUrl();
    }
    EXPECT_EQ(Demo().GetCount("/client_login.html"), 0) << "the refused address was opened";

    std::vector<std::string> lines = LinesWith(App().Stderr(), "veilpane: ");
    if (!*c.complaint) {
        EXPECT_TRUE(lines.empty()) << "stderr:\n" << App().Stderr();
    } else {
        ASSERT_EQ(lines.size(), 1u)
            << "expected one line that says \"" << c.complaint << "\"; stderr:\n"
            << App().Stderr();
        EXPECT_NE(lines[0].find(c.complaint), std::string::npos) << lines[0];
        // What it quotes of a broken file comes escaped and cut short.
        EXPECT_LT(lines[0].size(), 400u) << lines[0];
        for (unsigned char byte : lines[0]) {
            EXPECT_TRUE(byte >= 0x20 && byte != 0x7f && byte != 0xff)
                << "a raw byte " << int(byte) << " in: " << lines[0];
        }
        if (c.namesTheFile) {
            EXPECT_NE(lines[0].find(file.string()), std::string::npos)
                << "the line does not name the file: " << lines[0];
        }
    }
    if (c.namesTheValue) {
        size_t at = text.find("login_url=") + 10;
        std::string value = text.substr(at, text.find('\n', at) - at);
        EXPECT_NE(lines[0].find(value), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find(BuildDefaultLoginUrl()), std::string::npos)
            << "the line does not say which address is used instead: " << lines[0];
        EXPECT_EQ(CountLines(App().Stderr(), "login_url"), 1) << App().Stderr();
        EXPECT_FALSE(WaitUntil([&] { return !X().Viewable(Fore()) || !App().Running(); }, 2s));
    }
    SaveScreenshot(X());
    CloseWithButtonAndExpectCleanExit();
    if (c.namesTheValue) {
        EXPECT_EQ(CountLines(App().Stderr(), "login_url"), 1) << App().Stderr();
    }
    // Every other check has run; a pass would claim the default page was opened.
    if (!fallback.Observable())
        GTEST_SKIP() << "not checked that " << BuildDefaultLoginUrl()
                     << " is opened: " << fallback.WhyNot();
}

INSTANTIATE_TEST_SUITE_P(
    Files, LauncherSettings,
    testing::Values(
        SettingsCase{"Missing", File::Missing, "", "", false},
        SettingsCase{"Empty", File::Written, "", "", false},
        SettingsCase{"Unreadable", File::Unreadable, "[platform]\nlogin_url={LOGIN}\n",
                     "Permission denied", true},
        // Unreadable for root too. None of these may be opened for reading as
        // a file: a pipe blocks without a writer, a device never ends.
        SettingsCase{"ADirectory", File::Directory, "", "not a regular file", true},
        SettingsCase{"ANamedPipe", File::Fifo, "", "not a regular file", true},
        SettingsCase{"ALinkToADevice", File::DeviceLink, "", "not a regular file", true},
        // The value itself is not UTF-8: neither it nor the file can be trusted.
        SettingsCase{"NotUtf8", File::Written, "[platform]\nlogin_url={LOGIN}?realm=caf\xe9\n",
                     "UTF-8", true},
        // Binary bytes (a terminal's escape among them) in a line of 2 KB.
        SettingsCase{"Binary", File::Written,
                     std::string("\x7f"
                                 "ELF\x02\x01\x1b[2J\xff\x01") +
                         std::string(2000, '\x01') + "\n[platform]\nlogin_url={LOGIN}\n",
                     "not a key-value pair", true},
        SettingsCase{"Over64KB", File::Written, Huge(), "larger than 64 KB", true},
        SettingsCase{"AddressWithoutScheme", File::Written,
                     "[platform]\nlogin_url={HOST}/client_login.html\n",
                     "is not an http or https address", false, true},
        SettingsCase{"FtpAddress", File::Written,
                     "[platform]\nlogin_url=ftp://{HOST}/client_login.html\n",
                     "is not an http or https address", false, true}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace vptest::faults
