// The demo platform as the launcher, its pages and the tests use it: over HTTP on a
// free port, and its command line.
#include "support/demo_platform.h"
#include "support/wait.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <regex>
#include <thread>

namespace vptest {
namespace {

constexpr const char* kHtml = "text/html; charset=utf-8";
constexpr const char* kForm = "application/x-www-form-urlencoded";

// Builds a POST that is sent as JSON unless told otherwise; the sign-in tests pass kForm. A body
// is kept as given, so tests can send broken ones.
HttpMessage Post(const std::string& path, const std::string& body,
                 const std::string& contentType = "application/json") {
    HttpMessage m;
    m.method = "POST";
    m.path = path;
    m.body = body;
    m.contentType = contentType;
    return m;
}

// Works on its own copy and returns it, so calls can be nested around Get or Post. The header is
// appended to those already there.
HttpMessage WithHeader(HttpMessage m, const std::string& name, const std::string& value) {
    m.headers.emplace_back(name, value);
    return m;
}

HttpMessage Get(const std::string& path) {
    HttpMessage m;
    m.path = path;
    return m;
}

// Writes request as it is on a fresh connection and returns the first line of the
// answer; with no wait, closes the connection at once instead.
std::string RawExchange(int port, const std::string& request, bool wait = true) {
    GSocketClient* client = g_socket_client_new();
    // A server that does not answer within two seconds makes the read fail, and the test sees an
    // empty line instead of hanging.
    g_socket_client_set_timeout(client, 2);
    // A proxy configured on the machine must not come between the test and the local server.
    g_socket_client_set_enable_proxy(client, FALSE);
    GSocketConnection* connection =
        g_socket_client_connect_to_host(client, "127.0.0.1", guint16(port), nullptr, nullptr);
    std::string line;
    // A failed connection is not reported separately: the result is the same empty line as for no
    // answer, and the tests then fail on its content.
    if (connection) {
        GIOStream* io = G_IO_STREAM(connection);
        g_output_stream_write_all(g_io_stream_get_output_stream(io), request.data(), request.size(),
                                  nullptr, nullptr, nullptr);
        if (wait) {
            GDataInputStream* in = g_data_input_stream_new(g_io_stream_get_input_stream(io));
            // Returns null when the connection ends or fails before any text arrives. A line comes
            // without its line ending and belongs to the caller, who frees it with g_free.
            if (char* first = g_data_input_stream_read_line(in, nullptr, nullptr, nullptr)) {
                line = first;
                g_free(first);
            }
            g_object_unref(in);
        }
        g_io_stream_close(io, nullptr, nullptr);
        g_object_unref(connection);
    }
    g_object_unref(client);
    return line;
}

std::string Repeat(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

TEST(DemoLoginPage, IsTheSameForEveryHostAndHasTheSignInForm) {
    DemoPlatform demo;
    HttpClient http(demo.Port());
    std::string port = std::to_string(demo.Port());
    std::vector<std::string> pages;
    for (std::string host : {"localhost:", "127.0.0.1:", "s1.localhost:"}) {
        // The requests go to the same port and differ just in their Host header, so the test does
        // not depend on s1.localhost resolving to an address.
        HttpResponse r = http.Send(WithHeader(Get("/client_login.html"), "Host", host + port));
        EXPECT_EQ(r.status, 200) << host;
        pages.push_back(r.body);
        // The server saw the host asked for: it redirects there.
        EXPECT_EQ(http.Send(WithHeader(Get("/"), "Host", host + port)).Header("Location"),
                  "http://" + host + port + "/client_login.html");
    }
    // The whole bodies are compared, so a page that wrote its own host name into a link would fail
    // here.
    EXPECT_EQ(pages[0], pages[2]) << "the login page differs between hosts";
    EXPECT_EQ(pages[0], pages[1]);
    for (const char* needle :
         {"Orlandel", "id=\"name\" name=\"name\"",
          "id=\"password\" name=\"password\" type=\"password\"", "id=\"signin\"",
          "method=\"post\" action=\"/login\"", "<script src=\"/report.js\">"})
        EXPECT_NE(pages[0].find(needle), std::string::npos) << needle;
    EXPECT_EQ(pages[0].find("Signed in as"), std::string::npos)
        << "the login page shows a session without a cookie";
}

TEST(DemoSignIn, AGoodNameGetsASessionCookieAndTheGameAddress) {
    DemoPlatform demo;
    HttpClient http(demo.Port());
    // The game is served under the s1 host name, on the port the demo happened to get, so the
    // expected address is put together at run time.
    std::string game = "http://s1.localhost:" + std::to_string(demo.Port()) + "/play?username=";
    HttpResponse login = http.Send(Post("/login", "name=Hero_01-x&password=secret", kForm));
    // 303 makes the browser fetch the game address with GET instead of posting the password form
    // again.
    EXPECT_EQ(login.status, 303);
    EXPECT_EQ(login.Header("Location"), game + "Hero_01-x");
    std::smatch cookie;
    std::string setCookie = login.Header("Set-Cookie");
    // regex_match must cover the whole header, so an extra or missing attribute fails. 2592000
    // seconds are 30 days. ASSERT stops the test here because the captured token is needed below.
    ASSERT_TRUE(std::regex_match(setCookie, cookie,
                                 std::regex("veilpane_session=([0-9a-f]{32}); Path=/; "
                                            "Max-Age=2592000; HttpOnly; SameSite=Lax")))
        << setCookie;

    // The token alone goes back, without the name. The server has to remember whom it issued the
    // token to in order to greet Hero_01-x.
    std::string signedIn = http.Send(WithHeader(Get("/client_login.html"), "Cookie",
                                                "veilpane_session=" + cookie[1].str()))
                               .body;
    EXPECT_NE(signedIn.find("Signed in as Hero_01-x"), std::string::npos) << signedIn;
    EXPECT_NE(signedIn.find("href=\"" + game + "Hero_01-x\">Continue</a>"), std::string::npos)
        << signedIn;
    // This token has the right form, 32 hexadecimal digits, but was not issued. It shows that the
    // server looks tokens up and does not just check their shape.
    std::string unknown = http.Send(WithHeader(Get("/client_login.html"), "Cookie",
                                               "veilpane_session=0123456789abcdef0123456789abcdef"))
                              .body;
    EXPECT_EQ(unknown.find("Signed in as"), std::string::npos)
        << "an unknown session token shows as signed in";

    // The longest name accepted; the next test sends 33 characters and is refused.
    EXPECT_EQ(
        http.Send(Post("/login", "name=" + std::string(32, 'n') + "&password=x", kForm)).status,
        303)
        << "a name of 32 characters";
}

TEST(DemoSignIn, RefusesABadFormWithAWayBack) {
    DemoPlatform demo;
    HttpClient http(demo.Port());
    // The name and password are both required, and the name is checked after percent-decoding: %20
    // is a space, %C3%A9 is é and %3Cb%3E is <b>, none of which a name may contain. The last body
    // has broken escapes and no fields.
    for (const std::string& body : std::vector<std::string>{
             "", "name=&password=x", "password=x", "name=hero",
             "name=hero&password=", "name=" + std::string(33, 'n') + "&password=x",
             "name=he%20ro&password=x", "name=he.ro&password=x", "name=%C3%A9&password=x",
             "name=%3Cb%3E&password=x", "%zz&=%"}) {
        HttpResponse r = http.Send(Post("/login", body, kForm));
        EXPECT_EQ(r.status, 400) << body;
        EXPECT_NE(r.body.find("href=\"/client_login.html\""), std::string::npos)
            << "the error page for [" << body << "] has no way back";
    }
    // The fields are good, so the refusal can only come from the content type. It is answered 415
    // instead of 400.
    EXPECT_EQ(http.Send(Post("/login", "name=a&password=b", "text/plain")).status, 415);
}

TEST(DemoReports, AreKeptInOrderWithTheirPageAndSequence) {
    DemoPlatform demo;
    HttpClient http(demo.Port());
    EXPECT_EQ(http.Send(Post("/reports/clear", "")).status, 204);
    EXPECT_EQ(http.Get("/reports").body, "[]");
    EXPECT_EQ(http.Send(Post("/report",
                             R"({"type":"keydown","page":"/play","key":"Enter","code":"Enter"})"))
                  .status,
              204);
    EXPECT_EQ(
        http
            .Send(Post(
                "/report",
                R"( { "type" : "x", "n" : [1, -2.5e3, {"a": null}], "s": "\u00e9\ud83d\ude00\n", "seq": 7 } )"))
            .status,
        204);
    // sendBeacon sends text/plain, and a page may leave "page" out: the Referer fills in.
    HttpMessage beacon = Post("/report", R"({"type":"mousedown","button":2})", "text/plain");
    // The Referer is a full address with a query, while the stored page is just its path,
    // /test/keys.html.
    beacon =
        WithHeader(beacon, "Referer",
                   "http://s1.localhost:" + std::to_string(demo.Port()) + "/test/keys.html?q=1");
    EXPECT_EQ(http.Send(beacon).status, 204);

    // Numbers keep their value, written as json-glib writes them.
    HttpResponse reports = http.Get("/reports");
    // The server numbers the reports itself: the 7 sent by the second report is replaced by 2, in
    // the place where it stood. That report names no page and has no Referer, so it gets an empty
    // one. Members the server adds go at the end.
    EXPECT_EQ(reports.body,
              R"([{"type":"keydown","page":"/play","key":"Enter","code":"Enter","seq":1},)"
              R"({"type":"x","n":[1,-2500.0,{"a":null}],"s":"é😀\n","seq":2,"page":""},)"
              R"({"type":"mousedown","button":2,"page":"/test/keys.html","seq":3}])");
    // rfind with position 0 tests for a prefix, so a charset may follow the type.
    EXPECT_EQ(reports.Header("Content-Type").rfind("application/json", 0), 0u)
        << reports.Header("Content-Type");
    EXPECT_EQ(reports.Header("Cache-Control"), "no-store");
}

// The rules a report body meets: one JSON object of UTF-8 text, at most 64 levels
// deep below it. A lone UTF-16 surrogate (JSON.stringify writes them for a broken
// string) becomes U+FFFD.
struct BodyCase {
    std::string body;
    int status;
    std::string s; // what the stored report's "s" reads, when it is kept
};

TEST(DemoReports, BodiesFollowTheJsonRules) {
    // The outer object does not count. 63 arrays and the number inside them make the 64 levels
    // allowed below it; tooDeep has one array more and so makes 65.
    std::string deepest = "{\"s\":\"ok\",\"a\":" + Repeat("[", 63) + "1" + Repeat("]", 63) + "}";
    std::string tooDeep = "{\"a\":" + Repeat("[", 64) + "1" + Repeat("]", 64) + "}";
    const std::string fffd = "\xEF\xBF\xBD";
    const std::vector<BodyCase> cases = {
        {R"({"s":"\u00e9\ud83d\ude00"})", 204, "é😀"},
        {R"({"s":"a\ud800b"})", 204, "a" + fffd + "b"},
        {R"({"s":"\udc00"})", 204, fffd},
        {R"({"s":"\ud800\u0041"})", 204, fffd + "A"},
        {R"({"s":"\ude00\ud83d"})", 204, fffd + fffd},
        {R"({"s":"\ud83d"})", 204, fffd},
        {deepest, 204, "ok"},
        {R"({"s":"ok","a":-9223372036854775808,"b":9223372036854775807,"c":1.5e308})", 204, "ok"},
        {R"({"a":9223372036854775808})", 400, ""}, // json-glib would store -1
        {R"({"a":1e400})", 400, ""},               // and this as inf.0
        {R"({"a":1e22})", 400, ""},                // and this as 1e+22.0
        {tooDeep, 400, ""},
        {"{\"s\":\"\xff\"}", 400, ""},
        {"{\"s\":\"\xc0\xaf\"}", 400, ""},     // an overlong '/'
        {"{\"s\":\"\xed\xa0\x80\"}", 400, ""}, // a surrogate written as UTF-8
        {"{\"s\":\"\x01\"}", 400, ""},
        {"", 400, ""},
        {"[]", 400, ""},
        {"\"text\"", 400, ""},
        {"{", 400, ""},
        {R"({"a":1,})", 400, ""},
        {R"({"a":01})", 400, ""},
        {R"({"a":1} {})", 400, ""},
        {"{a:1}", 400, ""},
        {R"({"a":tru})", 400, ""},
        {R"({"a":"\x"})", 400, ""},
        {R"({"a":1.})", 400, ""},
        {"{\"a\":" + Repeat("[", 70) + Repeat("]", 70) + "}", 400, ""},
    };
    DemoPlatform demo;
    HttpClient http(demo.Port());
    for (const BodyCase& c : cases) {
        // Cut to 80 bytes, because some bodies contain long runs of brackets.
        SCOPED_TRACE(c.body.substr(0, 80));
        // Empties the list, so whatever is stored afterwards comes from this body alone.
        http.Send(Post("/reports/clear", ""));
        EXPECT_EQ(http.Send(Post("/report", c.body)).status, c.status);
        json::Value stored = ReadReports(http);
        // A refused body must leave no trace, not even a partly read report.
        if (c.status != 204) {
            EXPECT_TRUE(stored.Items().empty()) << http.Get("/reports").body;
            continue;
        }
        ASSERT_EQ(stored.Items().size(), 1u) << http.Get("/reports").body;
        const json::Value* s = stored.Items()[0].Find("s");
        // A report without "s" compares as "(none)" and fails the check, instead of a null pointer
        // being followed.
        EXPECT_EQ(s ? s->Text() : "(none)", c.s);
    }
}

TEST(DemoReports, LargeAndUnboundedBodiesAreRefused) {
    DemoPlatform demo;
    HttpClient http(demo.Port());
    // {"a":"..."} of 64 KB exactly, and one byte more.
    EXPECT_EQ(http.Send(Post("/report", "{\"a\":\"" + std::string(65528, 'x') + "\"}")).status,
              204);
    // The text around the x's takes 8 bytes, so 65529 of them make 65537, one more than 64 KB; the
    // body above has 65528 and makes 65536 exactly. The same bytes are answered 400 as a report
    // and 413 as a form.
    std::string over = "{\"a\":\"" + std::string(65529, 'x') + "\"}";
    EXPECT_EQ(http.Send(Post("/report", over)).status, 400);
    EXPECT_EQ(http.Send(Post("/login", over, kForm)).status, 413) << "an oversized form";
    HttpMessage chunked = Post("/report", R"({"a":1})");
    // A chunked body does not announce its length, so the server cannot tell beforehand whether it
    // fits. It refuses with 411 although this body is tiny.
    chunked.chunked = true;
    EXPECT_EQ(http.Send(chunked).status, 411);
}

TEST(DemoReports, TheNewestTenThousandAreKept) {
    DemoPlatform demo;
    HttpClient http(demo.Port());
    // Two more than the limit, so reports 1 and 2 must fall out. The rest keep their numbers,
    // which leaves 3 to 10002. ASSERT ends the loop at the first failure instead of reporting
    // thousands.
    for (int i = 0; i < 10002; ++i)
        ASSERT_EQ(http.Send(Post("/report", R"({"type":"flood"})")).status, 204) << i;
    json::Value reports = ReadReports(http);
    EXPECT_EQ(json::CountMatching(reports, {{"type", "flood"}}), 10000);
    ASSERT_FALSE(reports.Items().empty());
    EXPECT_EQ(reports.Items().front().Find("seq")->Text(), "3") << "the oldest go first";
    EXPECT_EQ(reports.Items().back().Find("seq")->Text(), "10002");
}

TEST(DemoStats, CountEveryGetUntilCleared) {
    DemoPlatform demo;
    HttpClient http(demo.Port());
    http.Get("/play?username=a");
    http.Get("/play?username=b");
    // A POST is not counted, so /play stays at 2 from the two requests above.
    http.Send(Post("/play", ""));
    http.Get("/test/tall.html");
    http.Get("/missing");
    // Counts go by path without the query, which puts both /play requests under one key. Paths
    // that do not exist are counted too, and the request for /stats already includes itself.
    EXPECT_EQ(http.Get("/stats").body,
              R"({"/missing":1,"/play":2,"/stats":1,"/test/tall.html":1})");
    http.Send(Post("/report", R"({"type":"x"})"));
    EXPECT_EQ(http.Send(Post("/reports/clear", "")).status, 204);
    // This GET comes after the clearing, so it is the one /reports request in the new counts.
    EXPECT_EQ(http.Get("/reports").body, "[]");
    EXPECT_EQ(http.Get("/stats").body, R"({"/reports":1,"/stats":1})")
        << "clearing resets the counters too";
}

TEST(DemoPages, AreServedWithTheirTypes) {
    struct Page {
        const char* path;
        int status;
        const char* type;
    };
    // The redirect from / has no body and so no content type. The paths ending in a slash show
    // that /test/ and /play/ are not other names for existing pages.
    const Page pages[] = {
        {"/play?username=Hero", 200, kHtml},
        {"/play", 200, kHtml},
        {"/report.js", 200, "text/javascript; charset=utf-8"},
        {"/test/tall.html", 200, kHtml},
        {"/test/image.png", 200, "image/png"},
        {"/test/frame.html", 200, kHtml},
        {"/test/inner.html", 200, kHtml},
        {"/test/alert.html", 200, kHtml},
        {"/test/keys.html", 200, kHtml},
        {"/test/colors.html", 200, kHtml},
        {"/test/slow?ms=0", 200, kHtml},
        {"/test/status?code=503", 503, kHtml},
        {"/", 302, ""},
        {"/nothing", 404, kHtml},
        {"/test/", 404, kHtml},
        {"/play/", 404, kHtml},
    };
    DemoPlatform demo;
    HttpClient http(demo.Port());
    for (const Page& page : pages) {
        // The answer is looked at as it comes: a redirect shows up as 302 instead of being
        // followed.
        HttpResponse r = http.Get(page.path);
        EXPECT_EQ(r.status, page.status) << page.path;
        EXPECT_EQ(r.Header("Content-Type"), page.type) << page.path;
    }
    // The first eight bytes are the signature every PNG starts with, so the body is a real image
    // and not merely labelled as one.
    EXPECT_EQ(http.Get("/test/image.png").body.substr(0, 8), "\x89PNG\r\n\x1a\n");
    EXPECT_NE(http.Get("/test/frame.html")
                  .body.find("<iframe id=\"inner\" src=\"/test/inner.html?username=frameuser\""),
              std::string::npos);
    EXPECT_NE(http.Get("/report.js").body.find("window.veilpaneReport"), std::string::npos);
}

TEST(DemoPages, TheCookiePageSetsItsCookieOnlyWhenAbsent) {
    DemoPlatform demo;
    HttpClient http(demo.Port());
    HttpResponse first = http.Get("/test/cookie");
    EXPECT_NE(first.body.find("veilpaneReport('cookie', { had: false })"), std::string::npos);
    // 86400 seconds are one day, so the cookie outlives the program that received it.
    EXPECT_EQ(first.Header("Set-Cookie"), "veilpane_test=1; Path=/; Max-Age=86400");
    // The cookie is written into the request by hand, so the answer depends on this header alone.
    HttpResponse second = http.Send(WithHeader(Get("/test/cookie"), "Cookie", "veilpane_test=1"));
    EXPECT_NE(second.body.find("veilpaneReport('cookie', { had: true })"), std::string::npos);
    EXPECT_EQ(second.Header("Set-Cookie"), "") << "set again although present";
}

// The numbers in queries: decimal digits only; a huge one is taken as 10^12.
TEST(DemoPages, QueryNumbersAreDigitsOnly) {
    struct Query {
        std::string path;
        int status;
        // Left empty for queries that do not redirect, and then the header is not checked.
        std::string location = "";
    };
    // Status codes from 400 to 599 are accepted, with 399 and 600 just outside. %2B is a plus sign
    // and %20 a space, and neither is ignored around the digits. A bad number is refused by status
    // and slow, but loop takes it as 0 and goes on to step 1. The twenty nines are first capped at
    // 10^12 and then raised by one, giving 1000000000001.
    const std::vector<Query> queries = {
        {"/test/status?code=400", 400},
        {"/test/status?code=404", 404},
        {"/test/status?code=599", 599},
        {"/test/status?code=399", 400},
        {"/test/status?code=600", 400},
        {"/test/status?code=200", 400},
        {"/test/status?code=", 400},
        {"/test/status", 400},
        {"/test/status?code=abc", 400},
        {"/test/status?code=-500", 400},
        {"/test/status?code=5e2", 400},
        {"/test/status?code=%2B500", 400},
        {"/test/status?code=%20500", 400},
        {"/test/status?code=500%20", 400},
        {"/test/slow?ms=", 400},
        {"/test/slow", 400},
        {"/test/slow?ms=-5", 400},
        {"/test/slow?ms=1.5", 400},
        {"/test/slow?ms=abc", 400},
        {"/test/slow?ms=%2B5", 400},
        {"/test/loop?step=5", 302, "/test/loop?step=6"},
        {"/test/loop?step=007", 302, "/test/loop?step=8"},
        {"/test/loop", 302, "/test/loop?step=1"},
        {"/test/loop?step=", 302, "/test/loop?step=1"},
        {"/test/loop?step=%2B5", 302, "/test/loop?step=1"},
        {"/test/loop?step=%205", 302, "/test/loop?step=1"},
        {"/test/loop?step=999999999999", 302, "/test/loop?step=1000000000000"},
        {"/test/loop?step=99999999999999999999", 302, "/test/loop?step=1000000000001"},
    };
    DemoPlatform demo;
    HttpClient http(demo.Port());
    for (const Query& q : queries) {
        HttpResponse r = http.Get(q.path);
        EXPECT_EQ(r.status, q.status) << q.path;
        if (!q.location.empty()) {
            // The expected value is turned into a full address on this server, because the
            // redirect carries host and port.
            EXPECT_EQ(r.Header("Location"), demo.Url(q.location)) << q.path;
        }
    }
}

TEST(DemoPages, SlowAnswersHoldUpNothingElse) {
    DemoPlatform demo;
    auto start = std::chrono::steady_clock::now();
    auto since = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - start);
    };
    // -1 means not answered yet. The values are atomic because the two threads write them while
    // the test reads them.
    std::atomic<int> slowStatus[2] = {-1, -1};
    std::vector<std::thread> slow;
    for (auto& status : slowStatus)
        slow.emplace_back(
            [&] { status = HttpClient(demo.Port()).Get("/test/slow?ms=1500").status; });
    // Gives both slow requests time to reach the server, so the next request really runs while
    // they are waiting.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(HttpClient(demo.Port(), 1s).Get("/client_login.html").status, 200);
    auto fast = since();
    // Checked before the threads are joined: the login page must have come back while the slow
    // request was still open.
    EXPECT_EQ(slowStatus[0], -1) << "a slow request was answered before its delay";
    for (auto& t : slow)
        t.join();
    auto total = since();
    EXPECT_EQ(slowStatus[0], 200);
    EXPECT_EQ(slowStatus[1], 200);
    EXPECT_LT(fast, 1200ms);
    EXPECT_GE(total, 1500ms);
    // Served one after the other, the two would need 3000 ms. Side by side they need about 1500,
    // so the limit of 2900 separates the two.
    EXPECT_LT(total, 2900ms) << "two slow requests at once were answered one after the other";

    // A slow request whose client went away does not upset the server when its timer
    // fires; a huge delay is capped rather than refused.
    RawExchange(demo.Port(), "GET /test/slow?ms=300 HTTP/1.1\r\nHost: x\r\n\r\n", false);
    // Status 0 is no answer within the client's one second. A refused number would have been
    // answered at once with 400, so this shows the server accepted it and is waiting.
    EXPECT_EQ(HttpClient(demo.Port(), 1s).Get("/test/slow?ms=99999999999999999999").status, 0);
    // Together with the second spent above, this takes the test past the 300 ms delay of the
    // request whose client has gone.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(HttpClient(demo.Port()).Get("/stats").status, 200);
    EXPECT_TRUE(demo.Server().Running());
}

TEST(DemoRoutes, OtherMethodsAreNotAllowed) {
    struct Call {
        const char* method;
        const char* path;
        int status;
    };
    // A known path with the wrong method gives 405 and an unknown path gives 404 whatever the
    // method, as the POST to /nothing shows. HEAD is accepted where GET is.
    const Call calls[] = {
        {"POST", "/play", 405},    {"DELETE", "/client_login.html", 405},
        {"PUT", "/report", 405},   {"GET", "/report", 405},
        {"GET", "/login", 405},    {"GET", "/reports/clear", 405},
        {"POST", "/stats", 405},   {"POST", "/test/cookie", 405},
        {"OPTIONS", "/play", 405}, {"POST", "/nothing", 404},
        {"HEAD", "/play", 200},
    };
    DemoPlatform demo;
    HttpClient http(demo.Port());
    for (const Call& call : calls) {
        // Each call starts as an empty POST and then has its method replaced, so nothing but
        // method and path differs between the rows.
        HttpMessage m = Post(call.path, "");
        m.method = call.method;
        EXPECT_EQ(http.Send(m).status, call.status) << call.method << " " << call.path;
    }
    EXPECT_EQ(http.Send(Post("/play", "")).Header("Allow").rfind("GET, HEAD", 0), 0u)
        << "405 without Allow";
}

TEST(DemoRoutes, AMalformedRequestGetsAClientErrorAndTheServerCarriesOn) {
    DemoPlatform demo;
    // Sent over a plain connection because this text is not a valid request line.
    std::string reply = RawExchange(demo.Port(), "NONSENSE\r\n\r\n");
    EXPECT_TRUE(std::regex_search(reply, std::regex(R"(^HTTP/1\.[01] 4\d\d)"))) << reply;
    EXPECT_EQ(HttpClient(demo.Port()).Get("/stats").status, 200);
}

TEST(DemoCommandLine, PrintsOneLineAndEndsCleanlyOnTermAndInterrupt) {
    for (int signal : {SIGTERM, SIGINT}) {
        // Each signal needs its own server, since the first one ends it.
        DemoPlatform demo;
        // A request is served first, so a server that logged requests to standard output would
        // fail the one-line check.
        HttpClient(demo.Port()).Get("/client_login.html");
        EXPECT_EQ(CountLines(demo.Server().Stdout(), ""), 1) << demo.Server().Stdout();
        kill(demo.Server().Pid(), signal);
        // Exit code 0 shows that the program handled the signal and shut down by itself.
        EXPECT_EQ(demo.Server().WaitForExit(10s), 0) << strsignal(signal);
    }
}

TEST(DemoCommandLine, RefusesBadArgumentsAndABusyPort) {
    for (std::vector<std::string> args : {std::vector<std::string>{"--port"},
                                          {"--port", "abc"},
                                          {"--port", "65536"},
                                          {"--port", "-1"},
                                          {"--port", "+80"},
                                          {"--bogus"},
                                          {"extra"}}) {
        // The program's path goes in front, so args[1] in the message below is the first argument
        // under test.
        args.insert(args.begin(), VEILPANE_DEMO_PLATFORM_BINARY);
        Process p(args);
        // A wrong command line exits with 2 and prints the usage; a port that cannot be opened
        // exits with 1. 65536 is one above the highest port, and "+80" shows that a sign is not
        // accepted.
        EXPECT_EQ(p.WaitForExit(10s), 2) << args[1];
        EXPECT_EQ(p.Stderr().rfind("usage: veilpane-demo-platform", 0), 0u) << p.Stderr();
    }
    DemoPlatform demo;
    // demo stays alive while the second program tries the same port, which is what keeps the port
    // taken.
    Process busy({VEILPANE_DEMO_PLATFORM_BINARY, "--port", std::to_string(demo.Port())});
    EXPECT_EQ(busy.WaitForExit(10s), 1);
    EXPECT_TRUE(std::regex_search(
        busy.Stderr(), std::regex("port " + std::to_string(demo.Port()) + " .*already in use")))
        << busy.Stderr();
    // A start that failed prints nothing here, where a successful one prints its single line.
    EXPECT_EQ(busy.Stdout(), "");
}

} // namespace
} // namespace vptest
