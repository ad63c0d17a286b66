// The formats games ship their music, effects and films in: for each, a one-second clip
// made here with ffmpeg and served on 127.0.0.1, a page that asks canPlayType and plays
// the clip (muted, as pages may without a click) through to its end.
#include "e2e/fixture.h"

#include <algorithm>
#include <cctype>

namespace vptest::desktop {
namespace {

using namespace e2e;

// One row of the format table. The file name's extension picks the container ffmpeg writes, since
// no row's options name one with -f.
struct MediaCase {
    const char* name;
    const char* file;
    std::vector<std::string> encode; // ffmpeg's output options
    const char* type;                // what the page asks canPlayType
    // Adds the test picture as a second input and turns on the check of the decoded width.
    bool video;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the
// struct's raw bytes.
void PrintTo(const MediaCase& c, std::ostream* os) {
    *os << c.name;
}

const std::vector<std::string> kTone{"-f", "lavfi", "-i", "sine=frequency=440:duration=1"};
// The 320 here is the width the test later expects the page to report, so the two must change
// together.
const std::vector<std::string> kPicture{"-f", "lavfi", "-i",
                                        "testsrc=size=320x240:rate=25:duration=1"};

// Percent-encodes all but letters, digits and - _ . ~ so that a value survives inside a query
// string: audio/ogg; codecs="opus" becomes audio%2Fogg%3B%20codecs%3D%22opus%22. The bytes are
// read as unsigned char because std::isalnum is undefined for negative values.
std::string UrlEncode(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += char(c);
        } else {
            // Room for the percent sign, two hex digits and the terminating null.
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

class Media : public Veilpane, public testing::WithParamInterface<MediaCase> {
protected:
    // The clip, made into the clips folder; its address on a plain HTTP server there.
    std::string MakeAndServeClip() {
        const MediaCase& c = GetParam();
        std::vector<std::string> argv{"ffmpeg", "-v", "error", "-y"};
        // ffmpeg applies options to the next file named, so the inputs come first, then the
        // encoding options, then the output path.
        argv.insert(argv.end(), kTone.begin(), kTone.end());
        if (c.video)
            argv.insert(argv.end(), kPicture.begin(), kPicture.end());
        argv.insert(argv.end(), c.encode.begin(), c.encode.end());
        argv.push_back((m_clips.Path() / c.file).string());
        Process ffmpeg(argv);
        std::optional<int> code = ffmpeg.WaitForExit(60s);
        // A timeout leaves the code empty, which does not equal 0 and so fails here as well.
        EXPECT_EQ(code, 0) << "ffmpeg could not make " << c.file << ":\n" << ffmpeg.Stderr();
        // Port 0 lets the system pick a free port, which is then read from the server's greeting;
        // -u keeps Python from holding that line back in its buffer.
        m_server = std::make_unique<Process>(
            std::vector<std::string>{"/usr/bin/python3", "-u", "-m", "http.server", "--bind",
                                     "127.0.0.1", "--directory", m_clips.Path().string(), "0"});
        std::string port;
        WaitUntil([&] {
            std::string out = m_server->Stdout();
            size_t at = out.find(" port ");
            if (at != std::string::npos)
                port = out.substr(at + 6, out.find(' ', at + 6) - at - 6);
            return !port.empty();
        });
        // ASSERT macros cannot be used in a function that returns a value, so failures are only
        // recorded here and the caller must check HasFailure before using the address.
        EXPECT_FALSE(port.empty()) << "the clip server did not start:\n" << m_server->Stderr();
        return "http://127.0.0.1:" + port + "/" + c.file;
    }

    TempDir m_clips{"vptest-clips"};
    // Declared after m_clips and so destroyed before it: the server's handle goes before the
    // folder it serves.
    std::unique_ptr<Process> m_server;
};

TEST_P(Media, TheClipIsPlayableAndPlaysThroughToItsEnd) {
    const MediaCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartSession());
    std::string clip = MakeAndServeClip();
    ASSERT_FALSE(HasFailure());
    std::string page = "/test/media.html";
    // The login URL has to be set before Launch. Both values need encoding, as the MIME types hold
    // spaces, quotes and semicolons.
    Dirs().SetLoginUrl(Demo().Url(page) + "?src=" + UrlEncode(clip) + "&type=" + UrlEncode(c.type));
    ASSERT_NO_FATAL_FAILURE(Launch());

    std::optional<Report> answer = WaitForReport(
        page, [](const Report& r) { return r.type == "canplaytype"; }, 0, 20s);
    ASSERT_TRUE(answer) << "the page did not report; stderr:\n" << App().Stderr();
    // Getting the same type back shows that it came through the query string unchanged.
    EXPECT_EQ(answer->Get("mime"), c.type);
    // canPlayType answers with an empty string for a type it cannot play, otherwise "maybe" or
    // "probably".
    EXPECT_NE(answer->Get("answer"), "") << c.type << " is not playable";
    // Waiting for either outcome lets a broken clip fail at once with its message instead of
    // running into the timeout.
    std::optional<Report> end = WaitForReport(
        page, [](const Report& r) { return r.type == "ended" || r.type == "error"; }, 0, 30s);
    ASSERT_TRUE(end) << "the clip neither ended nor failed; reports:\n"
                     << Describe(ReportsOf(page)) << "stderr:\n"
                     << App().Stderr();
    EXPECT_EQ(end->type, "ended") << "the clip failed: " << end->Get("message");
    std::vector<Report> reports = ReportsOf(page);
    EXPECT_TRUE(std::any_of(reports.begin(), reports.end(),
                            [](const Report& r) { return r.type == "advancing"; }))
        << "the clip's time never advanced:\n"
        << Describe(reports);
    if (c.video) {
        EXPECT_EQ(end->Get("videoWidth"), "320") << "no picture was decoded";
    }
    // The elements WebKit asks for at its first media are all there.
    std::string err = App().Stderr();
    // Lowercased so that the searches below match whatever the capitals in the log.
    std::transform(err.begin(), err.end(), err.begin(),
                   [](unsigned char ch) { return char(std::tolower(ch)); });
    EXPECT_EQ(err.find("fakevideosink"), std::string::npos) << App().Stderr();
    EXPECT_EQ(err.find("webvtt"), std::string::npos) << App().Stderr();
}

// The lambda makes each name part of the test's name, so names must be unique and hold only
// letters, digits or underscores. The H.264 row forces yuv420p because the baseline profile has no
// 4:4:4 format, which ffmpeg could otherwise choose for the RGB test picture.
INSTANTIATE_TEST_SUITE_P(
    Formats, Media,
    testing::Values(
        MediaCase{
            "OggVorbis", "clip.ogg", {"-c:a", "libvorbis"}, "audio/ogg; codecs=\"vorbis\"", false},
        MediaCase{"Opus", "clip.opus", {"-c:a", "libopus"}, "audio/ogg; codecs=\"opus\"", false},
        MediaCase{"Mp3", "clip.mp3", {"-c:a", "libmp3lame"}, "audio/mpeg", false},
        MediaCase{"Aac", "clip.m4a", {"-c:a", "aac"}, "audio/mp4; codecs=\"mp4a.40.2\"", false},
        MediaCase{"WebmVp9Opus",
                  "clip.webm",
                  {"-c:v", "libvpx-vp9", "-c:a", "libopus", "-shortest"},
                  "video/webm; codecs=\"vp9, opus\"",
                  true},
        MediaCase{"H264Aac",
                  "clip.mp4",
                  {"-c:v", "libx264", "-profile:v", "baseline", "-pix_fmt", "yuv420p", "-c:a",
                   "aac", "-movflags", "+faststart", "-shortest"},
                  "video/mp4; codecs=\"avc1.42E01E, mp4a.40.2\"",
                  true}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace vptest::desktop
