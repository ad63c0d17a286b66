// User folders the program cannot use as it would: a file where a folder should be, a
// read-only data folder, a full disk. WebKit's sandbox binds folders under each of
// them, and its data goes into one: the program runs on and says so in a line.
#include "faults/launcher_run.h"

#include <filesystem>

namespace vptest::faults {
namespace {

enum class Odd { FileInstead, ReadOnly, Full };

struct FolderCase {
    const char* name;
    // The folder, from the user folders.
    std::filesystem::path (*folder)(const UserDirs&);
    Odd odd;
    // What the lines on stderr say, each in exactly one line, and the folder it names.
    std::vector<std::pair<std::string, std::filesystem::path (*)(const UserDirs&)>> lines;
    // XDG_RUNTIME_DIR unset: the runtime folder is then the cache folder.
    bool noRuntimeDir = false;
};

void PrintTo(const FolderCase& c, std::ostream* os) {
    *os << c.name;
}

const char* const kNoData = "cannot keep browser data";
const char* const kNoSandbox = "pages run without the sandbox";

std::filesystem::path DataHome(const UserDirs& d) {
    return d.DataHome();
}
std::filesystem::path DataFolder(const UserDirs& d) {
    return d.DataHome() / "veilpane";
}
std::filesystem::path ConfigHome(const UserDirs& d) {
    return d.ConfigHome();
}
std::filesystem::path CacheHome(const UserDirs& d) {
    return d.CacheHome();
}
std::filesystem::path RuntimeDir(const UserDirs& d) {
    return d.RuntimeDir();
}

class OddFolders : public LauncherRun, public testing::WithParamInterface<FolderCase> {};

TEST_P(OddFolders, ProgramRunsOnSaysSoInALineAndLeavesNothingBehind) {
    const FolderCase& c = GetParam();
    std::filesystem::path folder = c.folder(Dirs());
    // The settings come from the system folders: the user's may be the odd one.
    std::filesystem::path system = Dirs().Home() / "etc-xdg";
    WriteFile(system / "veilpane" / "veilpane.conf",
              "[platform]\nlogin_url=" + Demo().Url("/client_login.html") + "\n");
    m_extraEnvironment["XDG_CONFIG_DIRS"] = system.string();
    if (c.noRuntimeDir)
        m_extraEnvironment["XDG_RUNTIME_DIR"] = std::nullopt;
    std::vector<std::string> wrapper;
    std::filesystem::create_directories(folder);
    auto quoted = [](const std::filesystem::path& p) { return "'" + p.string() + "'"; };
    std::string mount;
    if (c.odd == Odd::FileInstead) {
        std::filesystem::remove_all(folder);
        WriteFile(folder, "not a folder\n");
    } else if (c.odd == Odd::ReadOnly) {
        mount = "mount --bind " + quoted(folder) + " " + quoted(folder) +
                " && mount -o remount,bind,ro " + quoted(folder) + " " + quoted(folder);
    } else {
        // The cache folder, where the runtime folder falls back to, is full too.
        std::filesystem::create_directories(Dirs().CacheHome());
        for (const std::filesystem::path& full : {folder, Dirs().CacheHome()}) {
            mount += "mount -t tmpfs -o size=1m tmpfs " + quoted(full) + " && { head -c 2M " +
                     "/dev/zero > " + quoted(full / "fill") + " 2>/dev/null; true; } && ";
        }
        mount += "true";
    }
    // Mounts of the program's own, which root could not write past either.
    if (!mount.empty())
        wrapper = {"unshare", "--map-root-user",        "--mount", "--", "sh",
                   "-c",      mount + " && exec \"$0\""};

    Start(wrapper);
    FindLauncher();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(WaitForLoads("/client_login.html", 1)) << "the sign-in page did not load; stderr:\n"
                                                       << App().Stderr();
    std::string err = App().Stderr();
    for (const auto& [line, named] : c.lines) {
        std::vector<std::string> found = LinesWith(err, line);
        ASSERT_EQ(found.size(), 1u) << "expected one line that says \"" << line << "\"; stderr:\n"
                                    << err;
        EXPECT_NE(found[0].find(named(Dirs()).string()), std::string::npos)
            << "the line does not name " << named(Dirs()) << ": " << found[0];
    }
    EXPECT_EQ(LinesWith(err, "veilpane: ").size(), c.lines.size()) << err;
    CloseWithButtonAndExpectCleanExit();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OddFolders,
    testing::Values(
        FolderCase{"DataHomeIsAFile",
                   DataHome,
                   Odd::FileInstead,
                   {{kNoData, DataHome}, {kNoSandbox, DataHome}}},
        FolderCase{"DataFolderIsAFile", DataFolder, Odd::FileInstead, {{kNoData, DataFolder}}},
        FolderCase{"ConfigHomeIsAFile", ConfigHome, Odd::FileInstead, {{kNoSandbox, ConfigHome}}},
        FolderCase{"CacheHomeIsAFile", CacheHome, Odd::FileInstead, {{kNoSandbox, CacheHome}}},
        FolderCase{"RuntimeDirIsAFile", RuntimeDir, Odd::FileInstead, {{kNoSandbox, RuntimeDir}}},
        FolderCase{"DataFolderIsReadOnly", DataFolder, Odd::ReadOnly, {{kNoData, DataFolder}}},
        FolderCase{"DataAndCacheFullWithoutRuntimeDir",
                   DataHome,
                   Odd::Full,
                   {{kNoData, DataHome}, {kNoSandbox, CacheHome}},
                   true}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace vptest::faults
