// What the Windows executable carries besides its code, read from the file as Windows
// reads it (wrestool, xmllint): the manifest, the version and the language of its
// resources. Nothing here needs Wine.
#include "support/process.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <regex>
#include <sstream>
#include <string>

namespace vptest {
namespace {

// Runs command-line tools over the built executable and compares what they print with fixed
// expectations. RunTool starts wrestool and the XPath queries, and Resource uses it to pull out
// the raw bytes of one resource. The manifest is written to a temporary file when its suite
// starts, because xmllint is given a path, and Query then evaluates one expression against that
// file. The version resource is parsed in memory instead: ReadVersionBlock walks its nested blocks
// and fills a VersionInfo, which the last test compares with the project's version.
constexpr const char* kExe = VEILPANE_WIN32_EXE;
constexpr const char* kVersion = VEILPANE_VERSION;

// A tool's standard output, having checked that it ran to a clean end.
std::string RunTool(std::vector<std::string> argv) {
    // Copied before argv is moved into the process, so that the failure message can still name the
    // tool.
    std::string what = argv.front();
    Process tool(std::move(argv));
    std::optional<int> code = tool.WaitForExit(30s);
    // An EXPECT rather than an ASSERT, because an ASSERT cannot be used in a function that returns
    // a value. A failure marks the test failed, yet the output is still returned and the caller
    // goes on. An empty optional differs from 0, so it fails here too.
    EXPECT_EQ(code, 0) << what << " failed: " << tool.Stderr();
    return tool.Stdout();
}

// The bytes of one resource of the executable.
std::string Resource(const std::string& type, const std::string& name) {
    // With --raw, wrestool hands over the bytes as stored, which ReadVersionBlock depends on since
    // it parses the binary layout itself.
    return RunTool({"wrestool", "-x", "--raw", "--type=" + type, "--name=" + name, kExe});
}

class WineExecutable : public testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so a missing build gives
        // this hint instead of a string of tool errors.
        ASSERT_TRUE(std::filesystem::exists(kExe))
            << kExe << " is missing: build it with scripts/build-windows";
    }
};

TEST_F(WineExecutable, ThePicturesTheIconTheVersionAndTheManifestAreInChineseSimplified) {
    std::string listing = RunTool({"wrestool", "-l", kExe});
    // type, name: PNG pictures, the icon group, the version, the manifest.
    const std::vector<std::pair<std::string, std::string>> wanted = {
        {"'PNG'", "133"}, {"'PNG'", "161"}, {"'PNG'", "162"},
        {"14", "128"},    {"16", "1"},      {"24", "1"}};
    for (const auto& [type, name] : wanted) {
        // The space after the number makes the pattern take the whole language, and " --language"
        // right after the name keeps 133 from matching 1330.
        std::regex line("--type=" + type + " --name=" + name + " --language=([0-9]+) ");
        std::smatch found;
        ASSERT_TRUE(std::regex_search(listing, found, line))
            << "no resource " << type << " " << name << " in:\n"
            << listing;
        // 2052 is 0x0804, Chinese (Simplified), the same language that opens the version strings'
        // key "080404b0".
        EXPECT_EQ(found[1], "2052") << "resource " << type << " " << name;
    }
    // Nothing of the program's is left in another language (icons are the group's images).
    std::istringstream lines(listing);
    // Goes over the complete listing, so a resource added later in another language fails here
    // even though it is not in the wanted table.
    for (std::string entry; std::getline(lines, entry);)
        EXPECT_NE(entry.find("--language=2052 "), std::string::npos) << entry;
}

// The manifest's values where Windows looks for them, namespaces included: Windows
// ignores an element in another namespace without a word.
struct ManifestCase {
    // Also becomes the last part of the test's name, so it must be unique among the cases and hold
    // only letters, digits and underscores.
    const char* what;
    std::string xpath;
    const char* expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the case by its name rather than
// as raw bytes.
void PrintTo(const ManifestCase& c, std::ostream* os) {
    *os << c.what;
}

// A step to the element of this name in this namespace.
std::string Step(const std::string& name,
                 const std::string& ns = "urn:schemas-microsoft-com:asm.v1") {
    // In XPath 1.0 a plain name matches only elements in no namespace, hence the test on local
    // name and namespace URI. Each step begins with a slash, so steps joined with + form an
    // absolute path that starts at the document's root.
    return "/*[local-name()='" + name + "' and namespace-uri()='" + ns + "']";
}

// Must stay above kPrivileges and kSettings: they are built from it, and globals in one source
// file are initialised in the order they are written.
const std::string kAsmV3 = "urn:schemas-microsoft-com:asm.v3";
const std::string kCommonControls =
    Step("assembly") + Step("dependency") + Step("dependentAssembly") +
    "/*[local-name()='assemblyIdentity' and @name='Microsoft.Windows.Common-Controls']";
const std::string kPrivileges = Step("assembly") + Step("trustInfo", kAsmV3) +
                                Step("security", kAsmV3) + Step("requestedPrivileges", kAsmV3) +
                                Step("requestedExecutionLevel", kAsmV3);
const std::string kSettings =
    Step("assembly") + Step("application", kAsmV3) + Step("windowsSettings", kAsmV3);

// The plain tests and the parameterised ones form two suites in GoogleTest, so the manifest is
// extracted and its directory removed once for each. The TEST_F tests must not call GetParam, as
// they have no parameter.
class WineExecutableManifest : public WineExecutable,
                               public testing::WithParamInterface<ManifestCase> {
protected:
    static void SetUpTestSuite() {
        s_dir = new TempDir("vptest-manifest");
        // The directory must exist first, because File() builds its path from s_dir.
        WriteFile(File(), Resource("24", "1"));
    }
    static void TearDownTestSuite() {
        delete s_dir;
        s_dir = nullptr;
    }
    // Valid only between SetUpTestSuite and TearDownTestSuite, while s_dir points to a directory.
    static std::filesystem::path File() { return s_dir->Path() / "manifest.xml"; }

    // The value of an XPath expression over the manifest, without xmllint's newline.
    static std::string Query(const std::string& expression) {
        std::string value = RunTool({"xmllint", "--xpath", expression, File().string()});
        // Takes off one newline at most, so an empty value comes back as an empty string and can
        // be compared exactly.
        if (!value.empty() && value.back() == '\n')
            value.pop_back();
        return value;
    }

    static inline TempDir* s_dir = nullptr;
};

TEST_F(WineExecutableManifest, IsWellFormedXmlNamingTheProgramAtItsVersion) {
    std::string manifest = ReadFile(File());
    ASSERT_FALSE(manifest.empty()) << "no manifest (resource 24, 1) in " << kExe;
    Process lint({"xmllint", "--noout", File().string()});
    EXPECT_EQ(lint.WaitForExit(30s), 0) << lint.Stderr() << "\n" << manifest;
    EXPECT_EQ(Query("string(" + Step("assembly") + Step("assemblyIdentity") + "/@version)"),
              std::string(kVersion) + ".0");
}

TEST_F(WineExecutableManifest, DeclaresWindows7To11) {
    // Asks for the attributes themselves rather than string(...), which would give the first Id
    // alone. The output then holds all the Ids, and each is searched for as a substring.
    std::string ids = Query(
        Step("assembly") + Step("compatibility", "urn:schemas-microsoft-com:compatibility.v1") +
        Step("application", "urn:schemas-microsoft-com:compatibility.v1") +
        Step("supportedOS", "urn:schemas-microsoft-com:compatibility.v1") + "/@Id");
    for (const char* id : {"{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  // 7
                           "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",  // 8
                           "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",  // 8.1
                           "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"}) // 10 and 11
        EXPECT_NE(ids.find(id), std::string::npos) << id << " is missing from " << ids;
}

TEST_P(WineExecutableManifest, Says) {
    // string() turns a path that matches nothing into an empty string. No case expects an empty
    // value, so an element that is missing or in the wrong namespace fails the comparison.
    EXPECT_EQ(Query("string(" + GetParam().xpath + ")"), GetParam().expected) << GetParam().xpath;
}

INSTANTIATE_TEST_SUITE_P(
    Values, WineExecutableManifest,
    testing::Values(
        ManifestCase{"ProgramForX86",
                     Step("assembly") + Step("assemblyIdentity") + "/@processorArchitecture",
                     "x86"},
        ManifestCase{"CommonControlsVersion6", kCommonControls + "/@version", "6.0.0.0"},
        ManifestCase{"CommonControlsForX86", kCommonControls + "/@processorArchitecture", "x86"},
        ManifestCase{"CommonControlsKey", kCommonControls + "/@publicKeyToken", "6595b64144ccf1df"},
        ManifestCase{"CommonControlsAnyLanguage", kCommonControls + "/@language", "*"},
        ManifestCase{"CommonControlsWin32", kCommonControls + "/@type", "win32"},
        ManifestCase{"AsInvoker", kPrivileges + "/@level", "asInvoker"},
        ManifestCase{"NoUiAccess", kPrivileges + "/@uiAccess", "false"},
        ManifestCase{"PerMonitorV2",
                     kSettings + Step("dpiAwareness",
                                      "http://schemas.microsoft.com/SMI/2016/WindowsSettings"),
                     "PerMonitorV2"},
        ManifestCase{"DpiAwareBeforeWindows10",
                     kSettings +
                         Step("dpiAware", "http://schemas.microsoft.com/SMI/2005/WindowsSettings"),
                     "true/pm"}),
    [](const auto& info) { return std::string(info.param.what); });

// The version resource: its fixed part and its strings, as Explorer's properties show them.
struct VersionInfo {
    // Most significant part first: version 0.1.0 is held as 0, 1, 0, 0.
    std::uint16_t fileVersion[4] = {}, productVersion[4] = {};
    std::map<std::string, std::string> strings; // "080404b0/FileVersion" -> "0.1.0"
    // Language and code page in turn, as 16-bit words.
    std::vector<std::uint16_t> translation;
};

// Blocks of VS_VERSIONINFO: length, value length, type (1 text), key, padding, value,
// padding, children.
void ReadVersionBlock(const std::string& data, size_t at, size_t end, const std::string& path,
                      VersionInfo* info) {
    // Reads a little-endian 16-bit word. The casts to unsigned bytes keep a byte of 0x80 or more
    // from spreading its sign into the high half.
    auto word = [&](size_t i) {
        return std::uint16_t(std::uint8_t(data[i]) | std::uint8_t(data[i + 1]) << 8);
    };
    // Rounds up to a multiple of four: 38 becomes 40 and 40 stays 40. Offsets count from the start
    // of the whole resource, which is why the recursion passes data unchanged and moves only at
    // and end.
    auto align = [](size_t i) { return (i + 3) & ~size_t(3); };
    while (at + 6 <= end) {
        size_t length = word(at), valueLength = word(at + 2);
        bool text = word(at + 4) == 1;
        // A zero length would leave the position where it is and loop for ever; a length past the
        // end belongs to no complete block. Either one ends the walk at this level.
        if (length == 0 || at + length > end)
            return;
        std::string key;
        size_t i = at + 6;
        // Stops on the key's terminating zero, with i at that word. Keeping one byte of each
        // UTF-16 unit is enough for the ASCII keys compared here.
        for (; i + 1 < at + length && word(i); i += 2)
            key += char(word(i));
        // Skips the terminator, then the padding. For the root, the 15 letters of VS_VERSION_INFO
        // run from 6 to 36, i + 2 is 38, and the value starts at 40.
        size_t value = align(i + 2);
        // Text values give their length in 16-bit characters, binary ones in bytes.
        size_t valueBytes = text ? valueLength * 2 : valueLength;
        std::string name = path.empty() ? key : path + "/" + key;
        // 52 is the size of VS_FIXEDFILEINFO, so a root block with a shorter value leaves the
        // versions at zero.
        if (key == "VS_VERSION_INFO" && valueBytes >= 52) {
            // VS_FIXEDFILEINFO: signature, structure version, then the versions.
            for (int k = 0; k < 2; ++k) {
                // Each version is two 32-bit numbers with the more significant part in the high
                // word, which lies two bytes further on in little-endian order. For k = 0 the file
                // version's first two parts are therefore at offsets 10 and 8, and for k = 1 the
                // others are at 14 and 12.
                info->fileVersion[k * 2] = word(value + 8 + k * 4 + 2);
                info->fileVersion[k * 2 + 1] = word(value + 8 + k * 4);
                info->productVersion[k * 2] = word(value + 16 + k * 4 + 2);
                info->productVersion[k * 2 + 1] = word(value + 16 + k * 4);
            }
        } else if (text && valueBytes > 0) {
            std::string v;
            for (size_t c = value; c + 1 < value + valueBytes && word(c); c += 2)
                v += char(word(c));
            // Drops the first two parts of the path:
            // VS_VERSION_INFO/StringFileInfo/080404b0/FileVersion is stored as
            // 080404b0/FileVersion.
            info->strings[name.substr(name.find('/', name.find('/') + 1) + 1)] = v;
        } else if (key == "Translation") {
            for (size_t c = value; c + 1 < value + valueBytes; c += 2)
                info->translation.push_back(word(c));
        }
        // Children lie between the padded end of the value and the end of this block. In a block
        // without children the start is already at or past that end, so the call returns at once.
        ReadVersionBlock(data, align(value + valueBytes), at + length, name, info);
        // The length leaves out the padding before the next sibling, so it is added here.
        at = align(at + length);
    }
}

TEST_F(WineExecutable, TheVersionResourceCarriesTheProjectsVersionAndTheProgramsNames) {
    std::string data = Resource("16", "1");
    ASSERT_FALSE(data.empty()) << "no version resource (16, 1) in " << kExe;
    VersionInfo info;
    ReadVersionBlock(data, 0, data.size(), "", &info);
    int major = 0, minor = 0, patch = 0;
    // Fatal, since the comparisons below would otherwise run against zeros that did not come from
    // the version.
    ASSERT_EQ(std::sscanf(kVersion, "%d.%d.%d", &major, &minor, &patch), 3) << kVersion;
    for (const std::uint16_t* version : {info.fileVersion, info.productVersion}) {
        EXPECT_EQ(version[0], major);
        EXPECT_EQ(version[1], minor);
        EXPECT_EQ(version[2], patch);
        EXPECT_EQ(version[3], 0);
    }
    // Chinese (Simplified) strings in UTF-16, as the resources' language.
    EXPECT_EQ(info.translation, (std::vector<std::uint16_t>{0x0804, 1200}));
    const std::map<std::string, std::string> expected = {
        {"080404b0/FileVersion", kVersion},
        {"080404b0/ProductVersion", kVersion},
        {"080404b0/OriginalFilename", "veilpane.exe"},
        {"080404b0/ProductName", "Veilpane"},
        {"080404b0/CompanyName", "Veilpane developers"}};
    for (const auto& [key, value] : expected)
        EXPECT_EQ(info.strings[key], value) << key;
    EXPECT_FALSE(info.strings["080404b0/FileDescription"].empty());
}

} // namespace
} // namespace vptest
