#include "game/game_address.h"
#include "launcher/login_address.h"

#include <gtest/gtest.h>

#include <string>

namespace {

CString U(const char* utf8) {
    return CString::FromUtf8(utf8);
}

TEST(GameAddress, OnlyWebAddressesWithUsernameAfterTheStartOpenTheGame) {
    struct Case {
        const char* address;
        bool game;
    } cases[] = {
        {"http://s1.localhost:47810/play?username=hero", true},
        {"https://s12.example.net/?username=u", true},
        {"http://s7.example.net/play#username", true},
        {"http://username.example.net/", true},
        {"username=hero", false},
        {"http://s1.example.net/play?UserName=hero", false},
        {"http://s1.example.net/play?user=hero", false},
        {"file:///home/player/username.html", false},
        {"javascript:alert('username')", false},
        {"data:text/html,username", false},
        {"about:blank#username", false},
        {"HTTP://s1.example.net/?username=a", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsGameAddress(U(c.address)), c.game) << c.address;
}

TEST(GameAddress, TheLabelIsTheHostsFirstLabel) {
    struct Case {
        const char* address;
        const char* previous;
        const char* label;
    } cases[] = {
        {"http://s7.example.net/play?username=u", "", "s7"},
        {"https://s12.example.net/?username=u", "", "s12"},
        {"http://s1.localhost:47810/play?username=hero", "", "s1"},
        {"http://www.s3.example.net/", "", "www"},
        // No "." at all, or a "." first: the label keeps what it was.
        {"http://localhost:47810/play?username=hero", "old", "old"},
        {".example.net/", "old", "old"},
        // No "/" before the first ".".
        {"s1.example.net/play", "old", "old"},
        // A "/" at index 0 is not "before" in the sense the rule needs.
        {"/s1.example.net", "old", "old"},
        // Nothing between "//" and the ".": an empty label.
        {"http://.example.net/", "old", ""},
        // The first "." may lie past the host; the rule then takes all after "//".
        {"http://localhost/play?username=a.b", "", "localhost/play?username=a"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HostLabelOf(U(c.address), U(c.previous)).ToUtf8(), c.label) << c.address;
}

TEST(GameAddress, NonAsciiAndLongAddressesKeepTheirCharacters) {
    EXPECT_EQ(HostLabelOf(U("http://伺服器.example.net/?username=玩家"), U("")).ToUtf8(), "伺服器");
    std::string longQuery = "http://s4.example.net/play?username=" + std::string(65536, 'a');
    EXPECT_TRUE(IsGameAddress(U(longQuery.c_str())));
    EXPECT_EQ(HostLabelOf(U(longQuery.c_str()), U("")).ToUtf8(), "s4");
}

// The name a game's zoom is remembered under.
TEST(GameAddress, HostIsTheLowerCaseHostWithoutUserOrPort) {
    struct Case {
        const char* address;
        const char* host;
    } cases[] = {
        {"http://s1.localhost:47810/play?username=alice", "s1.localhost"},
        {"https://S7.Example.NET/?username=u", "s7.example.net"},
        {"http://player:secret@s2.example.net:8080/play", "s2.example.net"},
        {"http://s3.example.net?username=u#top", "s3.example.net"},
        {"http://s4.example.net#x:1", "s4.example.net"},
        {"s5.example.net/play?username=u", ""},
        {"http://", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HostOf(U(c.address)).ToUtf8(), c.host) << c.address;
}

TEST(LoginAddress, OnlyHttpAndHttpsSettingsAreUsed) {
    const CString fallback = u"http://localhost:47810/client_login.html";
    struct Case {
        const char* configured;
        const char* chosen;
        bool complains;
    } cases[] = {
        {"", "http://localhost:47810/client_login.html", false},
        {"https://play.example.net/client_login.html", "https://play.example.net/client_login.html",
         false},
        {"http://127.0.0.1:9000/client_login.html", "http://127.0.0.1:9000/client_login.html",
         false},
        {"play.example.net/client_login.html", "http://localhost:47810/client_login.html", true},
        {"ftp://play.example.net/client_login.html", "http://localhost:47810/client_login.html",
         true},
        {"file:///etc/passwd", "http://localhost:47810/client_login.html", true},
        {"javascript:alert(1)", "http://localhost:47810/client_login.html", true},
        {"http://", "http://localhost:47810/client_login.html", true},
        {"http://exa mple.net/", "http://localhost:47810/client_login.html", true},
        // Schemes are case-insensitive, and the address is kept as browsers write it.
        {"HTTP://play.example.net/client_login.html", "http://play.example.net/client_login.html",
         false},
        {"Https://play.example.net/", "https://play.example.net/", false},
        {"HTTP://", "http://localhost:47810/client_login.html", true},
        {"FTP://play.example.net/", "http://localhost:47810/client_login.html", true},
    };
    for (const Case& c : cases) {
        std::string complaint;
        EXPECT_EQ(ChooseLoginAddress(U(c.configured), fallback, &complaint).ToUtf8(), c.chosen)
            << c.configured;
        EXPECT_EQ(!complaint.empty(), c.complains) << c.configured;
        if (c.complains) {
            EXPECT_NE(complaint.find("login_url"), std::string::npos) << complaint;
        }
    }
}

} // namespace
