// What a screen reader finds through AT-SPI: the launcher's two buttons as named push
// buttons whose press does what a click does, and the windows named by their titles.
#include "desktop/session_bus.h"
#include "e2e/fixture.h"

#include <sstream>

namespace vptest::desktop {
namespace {

using namespace e2e;

struct Node {
    std::string role, name, actions;
    bool operator==(const Node&) const = default;
};

class Accessibility : public Veilpane {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StartSession());
        m_bus = std::make_unique<SessionBus>(Dirs().RuntimeDir(), AppEnvironment());
        m_extraEnvironment["DBUS_SESSION_BUS_ADDRESS"] = m_bus->Address();
        m_extraEnvironment["NO_AT_BRIDGE"] = std::nullopt;
        ASSERT_NO_FATAL_FAILURE(LaunchWithForeOverBack("/client_login.html"));
    }

    // tests/desktop/atspi_tree.py on the program, with these arguments after its pid.
    int RunScript(const std::vector<std::string>& arguments, std::string* output = nullptr) {
        std::vector<std::string> argv{"/usr/bin/python3",
                                      VEILPANE_SOURCE_DIR "/tests/desktop/atspi_tree.py",
                                      std::to_string(App().Pid())};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        Process script(
            argv, {{"DBUS_SESSION_BUS_ADDRESS", m_bus->Address()}, {"PYTHONWARNINGS", "ignore"}});
        std::optional<int> code = script.WaitForExit(30s);
        if (output)
            *output = script.Stdout() + script.Stderr();
        return code.value_or(-1);
    }

    // The program's windows and push buttons as AT-SPI has them.
    std::vector<Node> Tree() {
        std::string output;
        std::vector<Node> nodes;
        if (RunScript({}, &output) != 0) {
            m_scriptError = output;
            return nodes;
        }
        std::istringstream lines(output);
        for (std::string line; std::getline(lines, line);) {
            Node node;
            std::istringstream fields(line);
            std::getline(fields, node.role, '\t');
            std::getline(fields, node.name, '\t');
            std::getline(fields, node.actions, '\t');
            nodes.push_back(node);
        }
        return nodes;
    }

    // Waits until the tree holds all of these; false, with what it held, when it does not.
    testing::AssertionResult TreeHolds(const std::vector<Node>& expected) {
        std::vector<Node> tree;
        bool found = WaitUntil(
            [&] {
                tree = Tree();
                return std::all_of(expected.begin(), expected.end(), [&](const Node& n) {
                    return std::count(tree.begin(), tree.end(), n) >=
                           std::count(expected.begin(), expected.end(), n);
                });
            },
            20s, 200ms);
        if (found)
            return testing::AssertionSuccess();
        std::string text;
        for (const Node& n : tree)
            text += "  " + n.role + " \"" + n.name + "\" actions [" + n.actions + "]\n";
        return testing::AssertionFailure()
               << "the accessibility tree holds:\n"
               << (text.empty() ? "  (nothing)\n" : text) << "the script's last error:\n"
               << m_scriptError;
    }

    std::unique_ptr<SessionBus> m_bus;
    std::string m_scriptError;
};

const Node kMinimize{"push button", "Minimize", "click"};
const Node kClose{"push button", "Close", "click"};
const Node kLauncher{"frame", kLauncherTitle, ""};

TEST_F(Accessibility, TheButtonsAreNamedPushButtonsThatPressLikeAClick) {
    // The back and the fore window both go by the launcher's title.
    ASSERT_TRUE(TreeHolds({kLauncher, kLauncher, kMinimize, kClose}));

    ASSERT_EQ(RunScript({"press", "Minimize"}), 0);
    EXPECT_TRUE(WaitUntil([&] { return Has(X().NetWmState(Back()), "_NET_WM_STATE_HIDDEN"); }))
        << "the press on Minimize did not iconify the launcher; "
        << Describe(X().NetWmState(Back()));
    EXPECT_TRUE(WaitUntil([&] { return !X().Viewable(Fore()); }));
    EXPECT_TRUE(App().Running());

    Activate(Back());
    ASSERT_TRUE(WaitForLauncherShown());
    ASSERT_TRUE(TreeHolds({kClose}));
    ASSERT_EQ(RunScript({"press", "Close"}), 0);
    ExpectCleanExit();
}

TEST_F(Accessibility, TheGameWindowGoesByItsTitle) {
    SignIn("player", "secret");
    ASSERT_TRUE(WaitForGameWindow());
    EXPECT_TRUE(TreeHolds({{"frame", kGameTitle, ""}}));
}

} // namespace
} // namespace vptest::desktop
