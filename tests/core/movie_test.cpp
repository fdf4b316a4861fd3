// Movies played headless on the virtual clock: what the window shows at a given frame, the end
// by a click, a key or the movie's own end, pause and resume, and the files that cannot play.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

#include "core/engine.h"
#include "platform/platform.h"
#include "support/core_game.h"
#include "support/core_png.h"

namespace tov {
namespace {

using test::CoreGame;

// A 320 x 120 movie of 2 seconds at 30 frames per second: red for the first second, blue for the
// second, with a 440 Hz tone as its sound. Made by the ffmpeg command; false when there is none.
bool makeMovie(const CoreGame& game, const std::string& name) {
    if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0) return false;
    const std::string dir = game.path("Movie");
    const std::string command =
        "mkdir -p '" + dir +
        "' && ffmpeg -loglevel error -y -f lavfi -i color=c=red:s=320x120:d=1:r=30 -f lavfi -i "
        "color=c=blue:s=320x120:d=1:r=30 -f lavfi -i sine=frequency=440:duration=2 "
        "-filter_complex '[0][1]concat=n=2:v=1[v]' -map '[v]' -map 2:a -c:v mpeg1video -q:v 2 "
        "-c:a mp2 -b:a 128k '" +
        dir + "/" + name + "'";
    return std::system(command.c_str()) == 0;
}

struct MovieRun {
    int status = -1;
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
    nlohmann::json vars;
    std::vector<std::string> messages;

    uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// The game plays the movie, then counts frames after it in "after"; the run lasts frames frames.
constexpr const char* kMovieGame =
    "#Start\n"
    "#SetNumber(done=0,after=0)\n"
    "#Movie(op.mpg)\n"
    "#SetNumber(done=1)\n"
    "#SceneName(count)\n"
    "#SetNumber(after=after+1)\n"
    "#Time(1)\n"
    "#Jump(count)\n";

MovieRun run(CoreGame& game, int frames, const std::string& input = "",
             const std::string& audioOut = "") {
    RunOptions o;
    o.audioOutFile = audioOut;
    o.headless = true;
    o.gameDirectory = game.dir();
    o.seed = 1;
    o.frames = frames;
    o.dumpVarsFile = game.path("vars.json");
    o.screenshotFile = game.path("shot.png");
    if (!input.empty()) {
        game.file("input.txt", input);
        o.inputFile = game.path("input.txt");
    }
    MovieRun r;
    r.status = runEngine(o);
    auto bytes = platform::readFile(o.dumpVarsFile);
    if (bytes)
        r.vars = nlohmann::json::parse(std::string(bytes->begin(), bytes->end()), nullptr, false);
    auto shot = platform::readFile(o.screenshotFile);
    if (shot)
        test::decodePngForTest(std::string(shot->begin(), shot->end()), &r.pixels, &r.width,
                               &r.height);
    return r;
}

int var(const MovieRun& r, const char* name) {
    return r.vars["normal"][name]["value"].get<int>();
}

bool near(uint32_t pixel, uint32_t rgb) {
    for (int shift : {0, 8, 16}) {
        const int a = static_cast<int>((pixel >> shift) & 0xFF);
        const int b = static_cast<int>((rgb >> shift) & 0xFF);
        if (a - b > 24 || b - a > 24) return false;
    }
    return true;
}

class Movies : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!makeMovie(game, "op.mpg")) GTEST_SKIP() << "no ffmpeg command to make the movie";
    }
    CoreGame game{kMovieGame};
};

TEST_F(Movies, TheWindowShowsTheFrameOfItsTimeWithBarsAroundIt) {
    // 640 x 480 client: the 320 x 120 picture fills the width, 240 rows, centred.
    MovieRun early = run(game, 20);
    ASSERT_EQ(early.status, kExitOk);
    ASSERT_EQ(early.width, 640);
    EXPECT_TRUE(near(early.at(320, 240), 0xFF0000)) << std::hex << early.at(320, 240);
    EXPECT_EQ(early.at(320, 60), 0u) << "the bar above the picture";
    EXPECT_EQ(early.at(320, 420), 0u) << "the bar below";
    EXPECT_EQ(var(early, "done"), 0) << "the game waits while the movie plays";
    MovieRun late = run(game, 90);
    EXPECT_TRUE(near(late.at(320, 240), 0x0000FF)) << std::hex << late.at(320, 240);
    // The same frame of the virtual clock shows the same picture every time.
    MovieRun again = run(game, 20);
    EXPECT_EQ(again.pixels, early.pixels);
}

TEST_F(Movies, EndsByItselfByAClickOrByAKey) {
    EXPECT_EQ(var(run(game, 60), "done"), 0) << "two seconds have not passed";
    MovieRun whole = run(game, 200);
    EXPECT_EQ(var(whole, "done"), 1);
    EXPECT_GT(var(whole, "after"), 0);
    for (const char* input : {"10 click 320 240\n", "10 key KEYSPACE\n", "10 click 320 10\n"}) {
        SCOPED_TRACE(input);
        // A click in a bar counts too: the bars are part of the client area.
        MovieRun ended = run(game, 60, input);
        EXPECT_EQ(var(ended, "done"), 1);
        EXPECT_GT(var(ended, "after"), 0);
    }
}

// The peak of the mix's left side over frames [from, to) of the 44.1 kHz stereo WAV.
int peak(const std::string& wav, size_t from, size_t to) {
    int best = 0;
    for (size_t f = from; f < to && 44 + f * 4 + 1 < wav.size(); ++f) {
        const size_t at = 44 + f * 4;
        const int v = static_cast<int16_t>(static_cast<uint8_t>(wav[at]) |
                                           (static_cast<uint8_t>(wav[at + 1]) << 8));
        best = std::max(best, std::abs(v));
    }
    return best;
}

TEST_F(Movies, ItsSoundIsInTheMix) {
    const std::string wav = game.path("mix.wav");
    run(game, 60, "30 click 320 240\n", wav);
    auto bytes = platform::readFile(wav);
    ASSERT_TRUE(bytes);
    const std::string mix(bytes->begin(), bytes->end());
    // 60 frames at 60 per second are one second; the click at frame 30 ends the movie.
    EXPECT_GT(peak(mix, 2205, 8820), 2000) << "the tone plays while the movie does";
    EXPECT_EQ(peak(mix, 33075, 44100), 0) << "and stops with it";
}

TEST_F(Movies, ARightClickPausesAndResumes) {
    MovieRun paused = run(game, 300, "10 rclick\n");
    EXPECT_EQ(var(paused, "done"), 0) << "paused since frame 10";
    EXPECT_TRUE(near(paused.at(320, 240), 0xFF0000)) << "the frame of the pause stays";
    MovieRun resumed = run(game, 300, "10 rclick\n70 rclick\n");
    EXPECT_EQ(var(resumed, "done"), 1);
    EXPECT_LT(var(resumed, "after"), var(run(game, 300), "after")) << "it ended later";
}

TEST(MovieFiles, MissingDamagedAndStrayNamesFinishTheCommand) {
    struct Case {
        const char* name;
        const char* bytes;  // null: no file
        bool message;       // the failure box: the file opened but cannot play
    };
    // A wave file opens as a container but has no video to play.
    static const std::string wave = std::string(
        "RIFF\x24\0\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0"
        "\x44\xac\0\0\x88\x58\x01\0\x02\0\x10\0data\0\0\0\0",
        44);
    const Case cases[] = {
        {"none.mpg", nullptr, false},
        {"garbage.mpg", "this is not a movie at all, only some text", false},
        {"sound.mpg", wave.c_str(), true},
        {"..\\SCRIPT\\start.txt", nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CoreGame game(std::string("#Start\n#SetNumber(done=0)\n#Movie(") + c.name +
                      ")\n#SetNumber(done=1)\n#Click\n");
        if (c.bytes) {
            const std::string bytes = c.bytes == wave.c_str() ? wave : std::string(c.bytes);
            game.file(std::string("Movie/") + c.name, bytes);
        }
        ::testing::internal::CaptureStderr();
        MovieRun r = run(game, 10);
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(r.status, kExitOk);
        EXPECT_EQ(var(r, "done"), 1);
        EXPECT_EQ(said.find("ムービーの再生に失敗しました。") != std::string::npos, c.message)
            << said;
    }
}

TEST_F(Movies, PlaysInAnSdlWindow) {
    std::string why;
    {
        std::unique_ptr<platform::Backend> probe = platform::createSdlBackend(&why);
        if (!probe) {
            if (platform::environment("TOV_REQUIRE_DISPLAY").value_or("") == "1")
                FAIL() << "no display: " << why;
            GTEST_SKIP() << "no display: " << why;
        }
    }
    // Other windows on the same display may take the focus: the game must not pause for that.
    CoreGame windowed(kMovieGame, "", "OTHERRUN UNACTIVERUN");
    ASSERT_TRUE(makeMovie(windowed, "op.mpg"));
    RunOptions o;
    o.gameDirectory = windowed.dir();
    o.frames = 20;
    o.screenshotFile = windowed.path("window.png");
    EXPECT_EQ(runEngine(o), kExitOk);
    auto shot = platform::readFile(o.screenshotFile);
    ASSERT_TRUE(shot);
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
    ASSERT_TRUE(
        test::decodePngForTest(std::string(shot->begin(), shot->end()), &pixels, &width, &height));
    ASSERT_EQ(width, 640);
    EXPECT_TRUE(near(pixels[240 * 640 + 320], 0xFF0000)) << std::hex << pixels[240 * 640 + 320];
    EXPECT_EQ(pixels[60 * 640 + 320], 0u);
}

}  // namespace
}  // namespace tov
