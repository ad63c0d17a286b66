// The browser control in-process: real WebKitGTK views in a dialog of the tests' own, on
// an X server with openbox and xcompmgr, showing pages of a demo platform on 127.0.0.1.
// Dialogs run modally on the main thread; each test drives one from a second thread
// with its own X connection and hands GTK calls to the main thread.
#include "browser/browser_dialog.h"

#include "platform/app.h"
#include "res/resource.h"
#include "support/demo_platform.h"
#include "support/in_process.h"
#include "support/shots.h"
#include "support/wait.h"
#include "support/x_session.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <cstdlib>
#include <future>
#include <memory>

namespace {

using namespace std::chrono_literals;
using vptest::OnMain;
using vptest::Picture;
using vptest::Rect;
using vptest::WaitUntil;
using vptest::XClient;

constexpr uint32_t kMagenta = 0xff00ff;
constexpr uint32_t kRed = 0xff0000;

// What this process runs on: set up once, before GLib reads any of the environment.
struct Shared {
    std::unique_ptr<vptest::UserDirs> dirs;
    std::unique_ptr<vptest::XSession> session;
    std::unique_ptr<vptest::DemoPlatform> platform;
    // Where the stand-in for the user's default browser writes each address it is given.
    std::filesystem::path openedLog;
};
Shared g;

class BrowserEnvironment : public testing::Environment {
public:
    void SetUp() override {
        // Two threads use Xlib, each with a connection of its own.
        XInitThreads();
        g.dirs = std::make_unique<vptest::UserDirs>();
        g.session = std::make_unique<vptest::XSession>(
            vptest::XSessionOptions{.windowManager = true, .compositor = true});
        for (const auto& [name, value] : g.dirs->EnvironmentFor(*g.session)) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        g.openedLog = g.dirs->InstallRecordingBrowser();
        ASSERT_TRUE(vptest::StartToolkit()) << "no X display " << g.session->DisplayName();
        vptest::StartImageDecoding();
        g.platform = std::make_unique<vptest::DemoPlatform>();
    }
    void TearDown() override {
        g.platform.reset();
        g.session.reset();
    }
};

// The web view at this place of the test dialog, found through GTK (main thread only).
WebKitWebView* ViewAt(const RECT& place) {
    struct Search {
        const RECT& place;
        WebKitWebView* found = nullptr;
        void Walk(GtkWidget* widget) {
            GtkAllocation a;
            gtk_widget_get_allocation(widget, &a);
            if (WEBKIT_IS_WEB_VIEW(widget) && a.x == place.left && a.y == place.top)
                found = WEBKIT_WEB_VIEW(widget);
            else if (GTK_IS_CONTAINER(widget))
                gtk_container_foreach(
                    GTK_CONTAINER(widget),
                    [](GtkWidget* child, gpointer self) {
                        static_cast<Search*>(self)->Walk(child);
                    },
                    this);
        }
    } search{place};
    GList* windows = gtk_window_list_toplevels();
    for (GList* w = windows; w; w = w->next) {
        if (g_strcmp0(gtk_window_get_title(GTK_WINDOW(w->data)), kBrowserTestTitle) == 0)
            search.Walk(GTK_WIDGET(w->data));
    }
    g_list_free(windows);
    return search.found;
}

// What a script evaluated in the page's own world gives, as text.
std::string EvaluateInPage(const RECT& place, const std::string& script) {
    auto promise = std::make_shared<std::promise<std::string>>();
    auto future = promise->get_future();
    OnMain([&] {
        WebKitWebView* view = ViewAt(place);
        if (!view) {
            promise->set_value("(no view)");
            return;
        }
        webkit_web_view_evaluate_javascript(
            view, script.c_str(), -1, nullptr, nullptr, nullptr,
            [](GObject* object, GAsyncResult* result, gpointer data) {
                auto* answer = static_cast<std::shared_ptr<std::promise<std::string>>*>(data);
                GError* error = nullptr;
                JSCValue* value = webkit_web_view_evaluate_javascript_finish(
                    WEBKIT_WEB_VIEW(object), result, &error);
                std::string text = "(error)";
                if (value) {
                    char* s = jsc_value_to_string(value);
                    text = s;
                    g_free(s);
                    g_object_unref(value);
                } else if (error) {
                    text = std::string("(error: ") + error->message + ")";
                }
                g_clear_error(&error);
                (*answer)->set_value(text);
                delete answer;
            },
            new std::shared_ptr<std::promise<std::string>>(promise));
    });
    if (future.wait_for(20s) != std::future_status::ready)
        return "(no answer)";
    return future.get();
}

void Navigate(CExplorer& browser, const std::string& url) {
    std::u16string address = Utf16(url);
    browser.Navigate(address.c_str(), nullptr, nullptr, nullptr, nullptr);
}

Rect ToRect(const RECT& r) {
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

int CountPixels(const Picture& picture, const Rect& area,
                const std::function<bool(uint32_t)>& match) {
    int count = 0;
    for (int y = std::max(area.y, 0); y < std::min(area.y + area.height, picture.height); ++y) {
        for (int x = std::max(area.x, 0); x < std::min(area.x + area.width, picture.width); ++x)
            count += match(picture.At(x, y)) ? 1 : 0;
    }
    return count;
}

std::vector<uint32_t> Crop(const Picture& picture, const Rect& area) {
    std::vector<uint32_t> pixels;
    for (int y = area.y; y < area.y + area.height; ++y) {
        for (int x = area.x; x < area.x + area.width; ++x)
            pixels.push_back(picture.At(x, y));
    }
    return pixels;
}

bool Near(uint32_t colour, uint32_t target) {
    return vptest::ColourDistance(colour, target) <= 24;
}

// The smallest rectangle holding every pixel of exactly this colour.
std::optional<Rect> BoundsOf(const Picture& picture, uint32_t colour) {
    int left = picture.width, top = picture.height, right = -1, bottom = -1;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            if (picture.At(x, y) != colour)
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    if (right < 0)
        return std::nullopt;
    return Rect{left, top, right - left + 1, bottom - top + 1};
}

// What a test's driving thread has: the dialog (touched only through OnMain), its own
// X connection, and the places of things on the screen.
class Driver {
public:
    explicit Driver(CBrowserTestDialog& dialog) : m_dialog(dialog), m_x(g.session->DisplayName()) {}

    CBrowserTestDialog& Dialog() { return m_dialog; }
    XClient& X() { return m_x; }
    EventLog& Log() { return m_dialog.m_log; }
    vptest::DemoPlatform& Platform() { return *g.platform; }

    // The dialog's window once it is on the screen.
    bool WaitForWindow() {
        m_window = m_x.WaitForWindow(
            [&](vptest::XWindow w) {
                return m_x.Pid(w) == getpid() && m_x.Title(w) == kBrowserTestTitle &&
                       m_x.Viewable(w);
            },
            20s);
        return m_window.has_value();
    }
    // A rectangle of the dialog's client area in screen coordinates.
    Rect OnScreen(const Rect& client) const {
        auto geometry = m_x.Geometry(*m_window);
        Rect origin = geometry.value_or(Rect{});
        return {origin.x + client.x, origin.y + client.y, client.width, client.height};
    }
    Rect LoginOnScreen() const { return OnScreen(ToRect(CBrowserTestDialog::kLoginRect)); }
    Rect GameOnScreen() const { return OnScreen(ToRect(CBrowserTestDialog::kGameRect)); }

    bool WaitForEvent(UINT control, DISPID dispid, const std::string& url,
                      std::chrono::milliseconds timeout = 20s) {
        return WaitUntil(
            [&] {
                return Log().Count([&](const BrowserEvent& e) {
                    return e.control == control && e.dispid == dispid && e.url == url &&
                           (!e.inWrapper || e.handled);
                }) > 0;
            },
            timeout);
    }
    bool WaitForReport(const std::map<std::string, std::string>& members,
                       std::chrono::milliseconds timeout = 20s) {
        return WaitUntil([&] { return g.platform->CountReports(members) > 0; }, timeout, 100ms);
    }
    // Screenshots until one satisfies the test; the last one is saved under label.
    bool WaitForScreen(const std::function<bool(const Picture&)>& test, const std::string& label,
                       std::chrono::milliseconds timeout = 15s) {
        Picture last;
        bool ok = WaitUntil(
            [&] {
                last = m_x.Capture();
                return test(last);
            },
            timeout, 100ms);
        if (!last.SavePng(vptest::ShotPath(label)))
            ADD_FAILURE() << "could not save " << vptest::ShotPath(label);
        return ok;
    }

private:
    CBrowserTestDialog& m_dialog;
    XClient m_x;
    std::optional<vptest::XWindow> m_window;
};

// Runs the dialog modally on this (the main) thread while drive runs on a second one;
// the dialog ends when drive returns. onInit runs at the end of OnInitDialog.
void RunDialog(const std::function<void(CBrowserTestDialog&)>& onInit,
               const std::function<void(Driver&)>& drive) {
    g.platform->ClearReports();
    CBrowserTestDialog dialog;
    dialog.m_onInit = onInit;
    vptest::ModalRun().Run(
        dialog,
        [&] {
            Driver driver(dialog);
            if (driver.WaitForWindow())
                drive(driver);
            else
                ADD_FAILURE() << "the test dialog did not appear";
        },
        IDOK);
}

bool IsLoginEvent(const BrowserEvent& e) {
    return e.control == IDC_EXPLORER_LOGIN;
}
bool IsGameEvent(const BrowserEvent& e) {
    return e.control == IDC_EXPLORER_GAME;
}

TEST(Browser, DocumentCompleteStripsScrollBarsAndBorderOnlyInTheLoginBrowser) {
    std::string tall = g.platform->Url("/test/tall.html");
    RunDialog(
        [&](CBrowserTestDialog& d) {
            Navigate(d.m_login, tall);
            Navigate(d.m_game, tall);
        },
        [&](Driver& d) {
            ASSERT_TRUE(d.WaitForEvent(IDC_EXPLORER_LOGIN, kDocumentComplete, tall))
                << d.Log().Describe();
            ASSERT_TRUE(d.WaitForEvent(IDC_EXPLORER_GAME, kDocumentComplete, tall))
                << d.Log().Describe();

            // The login browser's events all ran in CExplorer's table; none of the game
            // browser's did, so every one of them reached the dialog.
            for (DISPID event : {kBeforeNavigate2, kNavigateComplete2, kDocumentComplete}) {
                EXPECT_EQ(d.Log().Count([&](const BrowserEvent& e) {
                    return IsLoginEvent(e) && e.dispid == event && e.inWrapper && e.url == tall;
                }),
                          1)
                    << "event " << event << "\n"
                    << d.Log().Describe();
                EXPECT_EQ(d.Log().Count([&](const BrowserEvent& e) {
                    return IsGameEvent(e) && e.dispid == event && !e.inWrapper && e.url == tall;
                }),
                          1)
                    << "event " << event << "\n"
                    << d.Log().Describe();
            }
            EXPECT_EQ(d.Log().Count([](const BrowserEvent& e) {
                return IsLoginEvent(e) ? !e.inWrapper : e.inWrapper;
            }),
                      0)
                << d.Log().Describe();

            // The page draws an 8 px red border round its body: gone from the login
            // browser, still there in the game browser.
            Rect login = d.LoginOnScreen(), game = d.GameOnScreen();
            auto red = [](uint32_t c) { return Near(c, kRed); };
            EXPECT_TRUE(d.WaitForScreen(
                [&](const Picture& p) {
                    return CountPixels(p, login, red) == 0 && CountPixels(p, game, red) > 1000;
                },
                "border"))
                << "login " << vptest::ToString(login) << ", game " << vptest::ToString(game);

            // What the page's own scripts see of its body.
            const std::string body = "const b = document.body, c = getComputedStyle(b);"
                                     "[b.getAttribute('scroll'), c.overflow, c.borderTopWidth,"
                                     " c.borderTopStyle].join(' ')";
            EXPECT_EQ(EvaluateInPage(CBrowserTestDialog::kLoginRect, body), "no hidden 0px none");
            EXPECT_EQ(EvaluateInPage(CBrowserTestDialog::kGameRect, body), " visible 8px solid");

            // Nor does the login page scroll: the wheel over it changes nothing, while the
            // same wheel over the game browser's page, given after it, scrolls that one.
            Picture before = d.X().Capture();
            auto wheel = [&](const Rect& r) {
                d.X().MovePointer(r.x + r.width / 2, r.y + r.height / 2);
                for (int i = 0; i < 5; ++i) {
                    d.X().PressButton(5);
                    d.X().ReleaseButton(5);
                }
            };
            wheel(login);
            wheel(game);
            EXPECT_TRUE(d.WaitForScreen(
                [&](const Picture& p) { return Crop(p, game) != Crop(before, game); }, "wheel"))
                << "the game browser's page did not scroll";
            EXPECT_TRUE(Crop(d.X().Capture(), login) == Crop(before, login))
                << "the login browser's page scrolled";
        });
}

TEST(Browser, ImageAddressCompletesQuietlyAndLeavesTheViewUsable) {
    std::string image = g.platform->Url("/test/image.png");
    std::string colours = g.platform->Url("/test/colors.html");
    RunDialog([&](CBrowserTestDialog& d) { Navigate(d.m_login, image); },
              [&](Driver& d) {
                  // An image has no HTML body: CExplorer's handler must stop there.
                  ASSERT_TRUE(d.WaitForEvent(IDC_EXPLORER_LOGIN, kDocumentComplete, image))
                      << d.Log().Describe();
                  Rect login = d.LoginOnScreen();
                  EXPECT_TRUE(d.WaitForScreen(
                      [&](const Picture& p) {
                          return CountPixels(p, login, [](uint32_t c) {
                                     return vptest::ColourDistance(c, 0xffffff) > 64;
                                 }) > 100;
                      },
                      "image"))
                      << "the image is not shown";

                  OnMain([&] { Navigate(d.Dialog().m_login, colours); });
                  EXPECT_TRUE(d.WaitForEvent(IDC_EXPLORER_LOGIN, kDocumentComplete, colours))
                      << d.Log().Describe();
                  EXPECT_TRUE(d.WaitForReport({{"type", "load"}, {"page", "/test/colors.html"}}));
                  EXPECT_TRUE(d.WaitForScreen(
                      [&](const Picture& p) {
                          return CountPixels(p, login, [](uint32_t c) { return c == kMagenta; }) ==
                                 login.width * login.height;
                      },
                      "after"));
              });
}

// A frame whose address holds "username" is a NavigateComplete2 of the login browser
// like any other, so CExplorer hands it to the game hand-off. With a main window that
// is not the launcher's back window, the hand-off must do nothing and return at once.
TEST(Browser, FrameAddressArrivesAsNavigateComplete2AndStartsNoGame) {
    std::string page = g.platform->Url("/test/frame.html");
    std::string frame = g.platform->Url("/test/inner.html?username=frameuser");
    RunDialog(
        [&](CBrowserTestDialog& d) {
            AfxGetApp()->m_pMainWnd = &d;
            Navigate(d.m_login, page);
        },
        [&](Driver& d) {
            ASSERT_TRUE(d.WaitForEvent(IDC_EXPLORER_LOGIN, kNavigateComplete2, frame))
                << d.Log().Describe();
            EXPECT_TRUE(d.WaitForEvent(IDC_EXPLORER_LOGIN, kDocumentComplete, frame))
                << d.Log().Describe();
            EXPECT_TRUE(d.WaitForEvent(IDC_EXPLORER_LOGIN, kDocumentComplete, page))
                << d.Log().Describe();
            EXPECT_TRUE(d.WaitForReport({{"type", "load"},
                                         {"page", "/test/inner.html"},
                                         {"search", "?username=frameuser"},
                                         {"framed", "true"}}));

            // The page's own NavigateComplete2 comes first, each exactly once.
            std::vector<BrowserEvent> events = d.Log().Events();
            std::vector<std::string> completed;
            for (const BrowserEvent& e : events) {
                if (e.dispid == kNavigateComplete2)
                    completed.push_back(e.url);
            }
            EXPECT_EQ(completed, (std::vector<std::string>{page, frame})) << d.Log().Describe();

            std::vector<vptest::XWindow> windows = d.X().WindowsOf(getpid());
            ASSERT_EQ(windows.size(), 1u) << "a window besides the test dialog appeared";
            EXPECT_EQ(d.X().Title(windows.front()), kBrowserTestTitle);
            EXPECT_TRUE(OnMain([] { return AfxGetApp()->m_pMainWnd; }) == &d.Dialog())
                << "the hand-off changed the main window";
            vptest::SaveScreenshot(d.X());
        });
}

TEST(Browser, SilentAnswersScriptDialogsWithoutShowingThem) {
    std::string page = g.platform->Url("/test/alert.html");
    RunDialog(
        [&](CBrowserTestDialog& d) {
            d.m_login.put_Silent(TRUE);
            Navigate(d.m_login, page);
        },
        [&](Driver& d) {
            const std::map<std::string, std::string> answers[] = {
                {{"type", "alert"}, {"result", "null"}},
                {{"type", "confirm"}, {"result", "false"}},
                {{"type", "prompt"}, {"result", "null"}},
            };
            for (const auto& answer : answers) {
                std::map<std::string, std::string> report = answer;
                report["page"] = "/test/alert.html";
                EXPECT_TRUE(d.WaitForReport(report)) << "no report " << report["type"];
            }
            // No dialog over the page either: once painted, it shows its white page.
            Rect login = d.LoginOnScreen();
            auto white = [&] {
                Picture shot = d.X().Capture();
                return CountPixels(shot, login, [](uint32_t c) { return c == 0xffffff; }) >
                       login.width * login.height * 9 / 10;
            };
            EXPECT_TRUE(vptest::WaitUntil(white)) << "the page is not plain white";
            vptest::SaveScreenshot(d.X());
            EXPECT_EQ(d.X().WindowsOf(getpid()).size(), 1u);
        });
}

// Without Silent the page's dialogs wait for the player: WebKit shows each over the
// page, and the answers the page gets are the player's (OK to all three, where Silent
// answers false and null).
TEST(Browser, WithoutSilentScriptDialogsShowAndTakeThePlayersAnswers) {
    std::string page = g.platform->Url("/test/alert.html");
    RunDialog([&](CBrowserTestDialog& d) { Navigate(d.m_login, page); },
              [&](Driver& d) {
                  ASSERT_TRUE(d.WaitForReport({{"type", "load"}, {"page", "/test/alert.html"}}));
                  Rect login = d.LoginOnScreen();
                  // The page is plain white; a dialog greys it all and draws a box on it.
                  auto shaded = [&](const Picture& p) {
                      return CountPixels(p, login, [](uint32_t c) {
                                 return vptest::ColourDistance(c, 0xffffff) > 32;
                             }) > login.width * login.height / 2;
                  };
                  std::vector<uint32_t> previous;
                  for (const char* dialog : {"alert", "confirm", "prompt"}) {
                      // Each dialog replaces the one before; Enter is sent only once it shows.
                      ASSERT_TRUE(d.WaitForScreen(
                          [&](const Picture& p) {
                              std::vector<uint32_t> now = Crop(p, login);
                              if (!shaded(p) || now == previous)
                                  return false;
                              previous = std::move(now);
                              return true;
                          },
                          dialog))
                          << "no " << dialog << " dialog";
                      EXPECT_EQ(d.X().WindowsOf(getpid()).size(), 1u);
                      d.X().Key(XK_Return);
                  }
                  // The page reports once its load handler has returned from all three.
                  EXPECT_TRUE(d.WaitForReport({{"type", "alert"}, {"result", "null"}}));
                  EXPECT_TRUE(d.WaitForReport({{"type", "confirm"}, {"result", "true"}}));
                  EXPECT_TRUE(d.WaitForReport({{"type", "prompt"}, {"result", "default"}}));
              });
}

// The view goes exactly where put_Left, put_Top, put_Width and put_Height say, each
// changing only its own edge, also after the page has loaded.
TEST(Browser, PlacementPropertiesPutTheViewWhereTheScreenShowsIt) {
    std::string colours = g.platform->Url("/test/colors.html");
    RunDialog(
        [&](CBrowserTestDialog& d) {
            d.m_game.put_Left(31);
            d.m_game.put_Top(47);
            d.m_game.put_Width(257);
            d.m_game.put_Height(143);
            Navigate(d.m_game, colours);
        },
        [&](Driver& d) {
            ASSERT_TRUE(d.WaitForEvent(IDC_EXPLORER_GAME, kDocumentComplete, colours));
            struct Step {
                const char* name;
                void (CExplorer::*put)(long);
                long value;
                Rect expected; // in the dialog's client area
            };
            const Step steps[] = {
                {"initial", nullptr, 0, {31, 47, 257, 143}},
                {"left", &CExplorer::put_Left, 402, {402, 47, 257, 143}},
                {"top", &CExplorer::put_Top, 211, {402, 211, 257, 143}},
                {"width", &CExplorer::put_Width, 333, {402, 211, 333, 143}},
                {"height", &CExplorer::put_Height, 99, {402, 211, 333, 99}},
            };
            for (const Step& step : steps) {
                if (step.put)
                    OnMain([&] { (d.Dialog().m_game.*step.put)(step.value); });
                Rect expected = d.OnScreen(step.expected);
                std::optional<Rect> found;
                EXPECT_TRUE(d.WaitForScreen(
                    [&](const Picture& p) {
                        found = BoundsOf(p, kMagenta);
                        return found == expected && CountPixels(p, expected, [](uint32_t c) {
                                                        return c == kMagenta;
                                                    }) == expected.width * expected.height;
                    },
                    step.name))
                    << step.name << ": expected " << vptest::ToString(expected) << ", found "
                    << (found ? vptest::ToString(*found) : "no magenta");
            }
        });
}

// A handler that sets Cancel in BeforeNavigate2 keeps the page where it is, whether the
// program or the page itself asked to go; the next navigation goes ahead as usual.
TEST(Browser, CancelInBeforeNavigate2KeepsThePage) {
    std::string colours = g.platform->Url("/test/colors.html");
    std::string vetoed = g.platform->Url("/test/tall.html?vetoed");
    std::string next = g.platform->Url("/test/image.png");
    RunDialog(
        [&](CBrowserTestDialog& d) {
            d.m_login.m_cancelUrl = vetoed;
            Navigate(d.m_login, colours);
        },
        [&](Driver& d) {
            ASSERT_TRUE(d.WaitForEvent(IDC_EXPLORER_LOGIN, kDocumentComplete, colours))
                << d.Log().Describe();
            int fetchedBefore = d.Platform().GetCount("/test/tall.html");
            struct Way {
                const char* name;
                std::function<void()> go;
            };
            const Way ways[] = {
                {"program", [&] { OnMain([&] { Navigate(d.Dialog().m_login, vetoed); }); }},
                {"page",
                 [&] {
                     EvaluateInPage(CBrowserTestDialog::kLoginRect,
                                    "location.href = '" + vetoed + "'; 'going'");
                 }},
            };
            Rect login = d.LoginOnScreen();
            for (const Way& way : ways) {
                SCOPED_TRACE(std::string("asked by the ") + way.name);
                auto asked = [&] {
                    return d.Log().Count([&](const BrowserEvent& e) {
                        return e.dispid == kBeforeNavigate2 && e.url == vetoed && e.handled;
                    });
                };
                int before = asked();
                way.go();
                ASSERT_TRUE(WaitUntil([&] { return asked() > before; })) << d.Log().Describe();
                EXPECT_FALSE(WaitUntil(
                    [&] {
                        return d.Log().Count([&](const BrowserEvent& e) {
                            return e.dispid != kBeforeNavigate2 && e.url == vetoed;
                        }) > 0;
                    },
                    1500ms))
                    << "the cancelled navigation went ahead:\n"
                    << d.Log().Describe();
                EXPECT_EQ(EvaluateInPage(CBrowserTestDialog::kLoginRect, "location.href"), colours);
                EXPECT_TRUE(d.WaitForScreen(
                    [&](const Picture& p) {
                        return CountPixels(p, login, [](uint32_t c) { return c == kMagenta; }) ==
                               login.width * login.height;
                    },
                    std::string("cancelled-by-") + way.name))
                    << "the page did not stay";
            }
            EXPECT_EQ(d.Platform().GetCount("/test/tall.html"), fetchedBefore)
                << "the cancelled address was fetched";

            OnMain([&] { Navigate(d.Dialog().m_login, next); });
            EXPECT_TRUE(d.WaitForEvent(IDC_EXPLORER_LOGIN, kDocumentComplete, next))
                << "no navigation after a cancelled one:\n"
                << d.Log().Describe();
        });
}

// On the sign-in page (Silent), links with target=_blank and window.open() give no
// window of the program's own: the address goes to the user's default browser and the
// page stays where it was.
TEST(Browser, SilentNewWindowsGoToTheDefaultBrowser) {
    std::string blank = g.platform->Url("/test/inner.html?from=link");
    std::string opened = g.platform->Url("/test/inner.html?from=script");
    // Two halves to click: a link on the left, a script on the right.
    std::string page = "data:text/html,<body style='margin:0'>"
                       "<a href='" +
                       blank +
                       "' target='_blank' style='position:fixed;left:0;top:0;width:50%;"
                       "height:100%;background:%23ff00ff'></a>"
                       "<div onclick=\"window.open('" +
                       opened +
                       "')\" style='position:fixed;right:0;top:0;"
                       "width:50%;height:100%;background:%2300ff00'></div></body>";
    std::filesystem::remove(g.openedLog);
    RunDialog(
        [&](CBrowserTestDialog& d) {
            d.m_login.put_Silent(TRUE);
            Navigate(d.m_login, page);
        },
        [&](Driver& d) {
            Rect login = d.LoginOnScreen();
            ASSERT_TRUE(d.WaitForScreen(
                [&](const Picture& p) { return p.At(login.x + 10, login.y + 10) == kMagenta; },
                "page"));
            // One at a time, each address once.
            std::string log;
            auto asked = [&](const std::string& expected) {
                return WaitUntil(
                    [&] {
                        log = vptest::ReadFile(g.openedLog);
                        return log == expected;
                    },
                    15s);
            };
            d.X().Click(login.x + login.width / 4, login.y + login.height / 2);
            EXPECT_TRUE(asked(blank + "\n")) << "the default browser was asked for:\n" << log;
            d.X().Click(login.x + login.width * 3 / 4, login.y + login.height / 2);
            EXPECT_TRUE(asked(blank + "\n" + opened + "\n"))
                << "the default browser was asked for:\n"
                << log;
            EXPECT_EQ(d.X().WindowsOf(getpid()).size(), 1u);
            EXPECT_EQ(d.Platform().GetCount("/test/inner.html"), 0)
                << "the program itself loaded the new window's page";
            EXPECT_EQ(
                d.Log().Count([](const BrowserEvent& e) { return e.dispid == kNavigateComplete2; }),
                1)
                << d.Log().Describe();
            vptest::SaveScreenshot(d.X());
        });
}

} // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    testing::AddGlobalTestEnvironment(new BrowserEnvironment);
    return RUN_ALL_TESTS();
}
