// The back window in-process when its skin cannot be decoded: it must still show as a
// plain opaque window of the skin's size, and say on stderr which pictures failed.
#include "launcher/demo_back_dialog.h"
#include "platform/gdiplus.h"
#include "support/demo_platform.h"
#include "support/in_process.h"
#include "support/process.h"
#include "support/shots.h"
#include "support/skin.h"
#include "support/stderr_capture.h"
#include "support/wait.h"
#include "support/x_session.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace vptest {
namespace {

constexpr const char* kTitle = "Orlandel";

// GTK connects to one display per process: one X server (bare, as the plain window
// must be opaque without any help) and one demo platform for the whole run.
class GtkOnXvfb : public testing::Environment {
public:
    void SetUp() override {
        // Two threads use Xlib, each with a connection of its own.
        XInitThreads();
        session = std::make_unique<XSession>();
        demo = std::make_unique<DemoPlatform>();
        dirs = std::make_unique<UserDirs>();
        dirs->SetLoginUrl(demo->Url("/client_login.html"));
        for (const auto& [name, value] : dirs->EnvironmentFor(*session)) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        // Image decoding is left to each test: the first runs without it.
        ASSERT_TRUE(StartToolkit()) << "GTK cannot open " << session->DisplayName();
    }

    void TearDown() override {
        // Whatever the windows left queued runs while the server is still there.
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        session.reset();
        demo.reset();
        dirs.reset();
    }

    std::unique_ptr<XSession> session;
    std::unique_ptr<DemoPlatform> demo;
    std::unique_ptr<UserDirs> dirs;
};

GtkOnXvfb* g_env = nullptr;

// What a check on the running modal loop saw of the back window before it ended it.
struct Observation {
    bool shown = false; // at the skin's size and as the test wanted it to look
    Rect geometry;
    uint32_t corner = 0;      // skin pixel 1,1: transparent in the skin
    uint32_t opaquePoint = 0; // a fully opaque skin pixel
};

// Runs the dialog modally until its back window is on screen at the skin's size and
// looks right (or ten seconds pass), then ends it with Cancel.
Observation RunUntilShown(CDialog& dialog, const SkinPixel& opaque,
                          const std::function<bool(const Observation&)>& looksRight) {
    Observation seen;
    std::intptr_t result = ModalRun().Run(
        dialog,
        [&] {
            XClient x(g_env->session->DisplayName());
            WaitUntil(
                [&] {
                    for (XWindow window : x.WindowsOf(getpid())) {
                        auto g = x.Geometry(window);
                        if (x.Title(window) != kTitle || !x.Viewable(window) || !g)
                            continue;
                        seen.geometry = *g;
                        seen.corner = x.Pixel(g->x + 1, g->y + 1);
                        seen.opaquePoint = x.Pixel(g->x + opaque.x, g->y + opaque.y);
                        seen.shown = g->width == SkinImage::kWidth &&
                                     g->height == SkinImage::kHeight && looksRight(seen);
                    }
                    return seen.shown;
                },
                10s, 50ms);
        },
        IDCANCEL);
    EXPECT_EQ(result, IDCANCEL);
    return seen;
}

SkinPixel OpaqueSkinPoint() {
    SkinImage skin;
    auto points = skin.Sample([](uint8_t a) { return a == 255; }, 9);
    return points.empty() ? SkinPixel{} : points[points.size() / 2];
}

TEST(SkinFallback, WithoutImageDecodingShowsAPlainOpaqueWindowOfTheSkinsSizeAndSaysWhy) {
    StderrCapture capture;
    std::string err;
    Observation seen;
    {
        CDemoBackDialog dialog;
        // Opaque everywhere: even where the skin is transparent, the desktop does not show.
        seen = RunUntilShown(dialog, OpaqueSkinPoint(), [](const Observation& o) {
            return o.corner != XSession::kRootColour;
        });
        SaveScreenshot(g_env->session->X());
    }
    err = capture.Stop();
    EXPECT_TRUE(seen.shown) << "no opaque " << kTitle << " window of 1348 x 682; last seen "
                            << ToString(seen.geometry) << ", corner "
                            << ColourToString(seen.corner);
    // One line for each picture, the skin and the two button strips, each saying why.
    std::vector<std::string> lines = LinesWith(err, "veilpane:");
    EXPECT_EQ(lines.size(), 3u) << err;
    for (const char* picture :
         {"skin (PNG resource 133)", "(PNG resource 161)", "(PNG resource 162)"}) {
        std::vector<std::string> about = LinesWith(err, picture);
        ASSERT_EQ(about.size(), 1u) << picture << ":\n" << err;
        EXPECT_NE(about[0].find("image decoding was not started"), std::string::npos) << about[0];
    }
}

// The same run with image decoding started shows the skin and says nothing: the
// message above is about the failure, not about every start.
TEST(SkinFallback, WithImageDecodingShowsTheSkinAndSaysNothing) {
    Gdiplus::ULONG_PTR token = 0;
    Gdiplus::GdiplusStartupInput input;
    ASSERT_EQ(Gdiplus::GdiplusStartup(&token, &input, nullptr), Gdiplus::Ok);
    StderrCapture capture;
    SkinPixel opaque = OpaqueSkinPoint();
    Observation seen;
    {
        CDemoBackDialog dialog;
        seen = RunUntilShown(dialog, opaque, [&](const Observation& o) {
            return o.corner == XSession::kRootColour &&
                   ColourDistance(o.opaquePoint, opaque.premultiplied) <= 3;
        });
    }
    std::string err = capture.Stop();
    Gdiplus::GdiplusShutdown(token);
    EXPECT_TRUE(seen.shown) << "last seen " << ToString(seen.geometry) << ", corner "
                            << ColourToString(seen.corner) << ", skin point "
                            << ColourToString(seen.opaquePoint) << " instead of "
                            << ColourToString(opaque.premultiplied);
    EXPECT_TRUE(LinesWith(err, "veilpane:").empty()) << err;
}

} // namespace
} // namespace vptest

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    vptest::g_env = new vptest::GtkOnXvfb;
    testing::AddGlobalTestEnvironment(vptest::g_env);
    return RUN_ALL_TESTS();
}
