// End-to-end runs of a small fixture game: headless with scripted input and answers, the
// outputs (variables, trace, screenshot), the exit statuses, and one run in a real SDL window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/message.h"
#include "core/engine.h"
#include "core/menu_ids.h"
#include "platform/platform.h"
#include "support/core_game.h"
#include "support/core_png.h"
#include "support/data_archive.h"
#include "support/wave_file.h"

// The system's D-Bus library, which SDL starts for the window run, keeps a block until the
// process ends; leak checks in sanitizer builds must not count it against us.
extern "C" const char* __lsan_default_suppressions() {
    // LeakSanitizer's runtime looks this function up by its C symbol name, so it has to keep C
    // linkage and stay outside the namespaces. Each suppression is a "leak:" pattern on a line of
    // its own, matched against the frames of the leak's stack.
    return "leak:libdbus-1.so\n";
}

namespace tov {
namespace {

using test::CoreGame;
using test::SquareWave16;

// The Click splits the script for the tests: a and s are set before it, b after it. A dump that
// holds b therefore proves that the wait ended, and one without b that the script was still
// waiting.
constexpr const char* kGame =
    "#Start\n"
    "#SetNumber(a=1,s=\"名前\")\n"
    "#Click\n"
    "#SetNumber(b=2)\n"
    "#ScriptEnd\n";

std::string readText(const std::string& path) {
    // A file that cannot be read comes back as an empty string, so it shows up as a failed size or
    // search check in the caller. Binary files work too, since the string is built from a range
    // and keeps zero bytes.
    std::optional<std::vector<uint8_t>> bytes = platform::readFile(path);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

nlohmann::json readJson(const std::string& path) {
    // With exceptions off, empty or malformed text gives a discarded value instead of a throw.
    // Check is_object() before indexing, because operator[] on a discarded value does throw.
    return nlohmann::json::parse(readText(path), nullptr, false);
}

// Shared base for the headless tests: the seed is fixed so that random numbers repeat, and the
// variables go to vars.json in the game's own directory. The frame count, input and other outputs
// are left for each test to set.
RunOptions headless(const CoreGame& game) {
    RunOptions o;
    o.headless = true;
    o.gameDirectory = game.dir();
    o.seed = 7;
    o.dumpVarsFile = game.path("vars.json");
    return o;
}

TEST(HeadlessRun, AudioOutHoldsTheWholeMixFrameExact) {
    CoreGame game("#Start\n#SetSoundInit(1)\n#SoundCh(0,sq.wav,LOOP)\n#Click\n");
    // A square wave of +-16000 at 44.1 kHz, 100 frames long.
    game.file("SOUND/sq.wav", SquareWave16(16000, 50, 1));
    RunOptions o = headless(game);
    o.frames = 60;
    o.audioOutFile = game.path("mix.wav");
    EXPECT_EQ(runEngine(o), kExitOk);
    const std::string mix = readText(o.audioOutFile);
    // One second at 60 frames per second: 44 100 stereo 16-bit frames behind the header.
    ASSERT_EQ(mix.size(), 44u + 44100u * 4);
    EXPECT_EQ(mix.substr(0, 4), "RIFF");
    EXPECT_EQ(mix.substr(36, 4), "data");
    // Reads one little-endian 16-bit sample behind the 44-byte header, four bytes to a stereo
    // frame: frame 10, side 1 starts at byte 44 + 40 + 2 = 86. The casts to uint8_t prevent sign
    // extension; for -8000 (0xE0C0) the low byte 0xC0 would otherwise overwrite the high one with
    // ones.
    const auto sample = [&](size_t frame, int side) {
        const size_t at = 44 + frame * 4 + static_cast<size_t>(side) * 2;
        return static_cast<int16_t>(static_cast<uint8_t>(mix[at]) |
                                    (static_cast<uint8_t>(mix[at + 1]) << 8));
    };
    // The effect setting's default 0.5 halves the square; it loops to the end of the run.
    EXPECT_EQ(sample(10, 0), 8000);
    EXPECT_EQ(sample(10, 1), 8000);
    // Frame 60 lies in the second half of the 100-frame period, where the square is negative.
    EXPECT_EQ(sample(60, 0), -8000);
    // Frame 44050 is the first negative one of the last of 441 periods. A loop that had slipped
    // even one frame late would still read +8000 here.
    EXPECT_EQ(sample(44099 - 49, 1), -8000);
}

// The backlog view replays the voice of a line when it is clicked: it is heard in the mix from
// that frame on, and not before.
TEST(HeadlessRun, TheBacklogReplaysAVoiceIntoTheMix) {
    // The number closed is set by the command right after BackLog, so it reaches the dump when the
    // view has returned control to the script. The voice is attached to the text line that follows
    // it.
    CoreGame game(
        "#Start\n"
        "#SetSprite(msgwin,,FORWORD,0,300,none,0,0,640,180,DISPON,NOTEREA)\n"
        "#SetSprMsg(msgwin,0,0,\"ＭＳ ゴシック\",20,600,160)\n"
        "#SetSprite(log,,FORWORD,0,0,none,0,0,640,300,NORMAL,NOTEREA)\n"
        "#SetSprText(log,0,0,\"ＭＳ ゴシック\",20,600,300)\n"
        "#SetSprite(hide,,FORWORD,0,0,none,0,0,10,10,DISPON,NOTEREA)\n"
        "#SetSprite(zone,,FORWORD,0,0,none,0,0,10,10,DISPON,NOTEREA)\n"
        "#SetBackLog(SOUND,\"sq.wav\")\n"
        "あいう\n"
        "#Page\n"
        "#BackLog(hide,log,zone,0,0,1,1,0,0,0,0,1,1,0,0,0,0,1,1,0,0,0,0,1,1,0,0)\n"
        "#SetNumber(closed=1)\n"
        "#ScriptEnd\n");
    // The voice is put together by hand as a mono 16-bit file of 1000 frames, which makes 2000
    // bytes of samples.
    std::string wave = "RIFF";
    // Appends the lowest bytes of v, least significant first, as RIFF wants its numbers:
    // put(44100, 4) writes 44 AC 00 00 in hexadecimal.
    const auto put = [&](uint32_t v, int bytes) {
        for (int b = 0; b < bytes; ++b) wave.push_back(static_cast<char>((v >> (8 * b)) & 0xFF));
    };
    // The RIFF size counts everything after itself: 4 bytes of "WAVE", 24 of the fmt chunk, 8 of
    // the data chunk's header and the 2000 bytes of samples.
    put(36 + 2000, 4);
    wave += "WAVEfmt ";
    // The fmt chunk in its fixed order: its length, PCM, one channel, the sample rate, bytes per
    // second (44100 * 2), bytes per frame and bits per sample. If the sample format changes, the
    // last four and the sizes must be kept in step.
    put(16, 4);
    put(1, 2);
    put(1, 2);
    put(44100, 4);
    put(88200, 4);
    put(2, 2);
    put(16, 2);
    wave += "data";
    put(2000, 4);
    // Ten periods of 50 high and 50 low frames. The very first sample is non-zero, so the first
    // sound found in the mix marks the start of the voice and not some point inside it.
    for (int i = 0; i < 1000; ++i) put(static_cast<uint16_t>(i % 100 < 50 ? 16000 : -16000), 2);
    game.file("SOUND/sq.wav", wave);
    // The click at frame 20 takes the game past the text, the pointer then moves onto the log,
    // frame 50 clicks the line, and the right click at frame 70 closes the view. The order
    // matters: the script cannot reach closed=1 before the view is gone.
    game.file("input.txt", "20 click 320 240\n40 move 10 10\n50 click 10 10\n70 rclick\n");
    RunOptions o = headless(game);
    // Twenty frames are left after the closing click for the script to go on.
    o.frames = 90;
    o.inputFile = game.path("input.txt");
    o.audioOutFile = game.path("mix.wav");
    EXPECT_EQ(runEngine(o), kExitOk);
    nlohmann::json vars = readJson(o.dumpVarsFile);
    EXPECT_EQ(vars["normal"]["closed"]["value"], 1) << "the view closed and the script went on";
    const std::string mix = readText(o.audioOutFile);
    ASSERT_GT(mix.size(), 44u);
    const size_t frames = (mix.size() - 44) / 4;
    // The value frames, one past the last index, stands for "no sound found", and the loop stops
    // at the first frame whose left sample is not zero.
    size_t first = frames;
    for (size_t f = 0; f < frames && first == frames; ++f)
        if (mix[44 + f * 4] != 0 || mix[45 + f * 4] != 0) first = f;
    ASSERT_LT(first, frames) << "the voice was heard";
    // 44100 * 49 / 60 is audio frame 36015. The click belongs to game frame 50, which starts at
    // 36750, so the bound allows one game frame (735 audio frames) of slack.
    EXPECT_GE(first, 44100u * 49 / 60) << "not before the click on its line";
}

TEST(HeadlessRun, FixtureGameReachesScriptEndWithAClickAndDumpsItsVariables) {
    CoreGame game(kGame);
    game.file("input.txt", "# the click that ends the wait\n5 click 320 240\n");
    RunOptions o = headless(game);
    o.inputFile = game.path("input.txt");
    o.traceFile = game.path("trace.txt");
    o.screenshotFile = game.path("shot.png");
    EXPECT_EQ(runEngine(o), kExitOk);

    nlohmann::json vars = readJson(o.dumpVarsFile);
    ASSERT_TRUE(vars.is_object()) << readText(o.dumpVarsFile);
    // Comparing the whole object checks the type along with the value and fails on any additional
    // member.
    EXPECT_EQ(vars["normal"]["a"], nlohmann::json({{"type", "int"}, {"value", 1}}));
    EXPECT_EQ(vars["normal"]["b"]["value"], 2);
    EXPECT_EQ(vars["normal"]["s"], nlohmann::json({{"type", "text"}, {"value", "名前"}}));
    // The script does not touch the system variables, so these are the values the engine itself
    // put there.
    EXPECT_EQ(vars["system"]["AUTOWAIT"]["value"], 200);
    EXPECT_EQ(vars["system"]["AppSpeed"]["type"], "float");

    const std::string trace = readText(o.traceFile);
    EXPECT_NE(trace.find("start.txt"), std::string::npos) << trace;
    // A trace line ends with the command's name after a space. Searching with both the space and
    // the line end keeps a longer name that merely contains "Click" from matching.
    const size_t click = trace.find(" Click\n");
    const size_t end = trace.find(" ScriptEnd\n");
    ASSERT_NE(click, std::string::npos) << trace;
    ASSERT_NE(end, std::string::npos) << trace;
    EXPECT_LT(click, end);
    // The waiting Click is one started command, however many frames it waited.
    EXPECT_EQ(trace.find(" Click\n", click + 1), std::string::npos) << trace;

    const std::string png = readText(o.screenshotFile);
    ASSERT_GE(png.size(), 8u);
    // A PNG file begins with the byte 0x89, so the letters start at index 1.
    EXPECT_EQ(png.substr(1, 3), "PNG");
}

// A tap (press and release inside one frame) is a click the game sees.
TEST(HeadlessRun, ATapInsideOneFrameEndsTheClickWait) {
    CoreGame game(kGame);
    game.file("input.txt", "5 tap 320 240\n");
    RunOptions o = headless(game);
    o.inputFile = game.path("input.txt");
    // A lost tap would let the run end after 40 frames, also with kExitOk. It is the value of b
    // below that shows the click was seen.
    o.frames = 40;
    EXPECT_EQ(runEngine(o), kExitOk);
    nlohmann::json vars = readJson(o.dumpVarsFile);
    ASSERT_TRUE(vars.is_object());
    EXPECT_EQ(vars["normal"]["b"]["value"], 2);
}

TEST(HeadlessRun, WithoutTheClickTheFramesRunOut) {
    CoreGame game(kGame);
    RunOptions o = headless(game);
    o.frames = 40;
    // Using up the frames is a normal end, and the variables are dumped just as after ScriptEnd.
    EXPECT_EQ(runEngine(o), kExitOk);
    nlohmann::json vars = readJson(o.dumpVarsFile);
    ASSERT_TRUE(vars.is_object());
    EXPECT_EQ(vars["normal"]["a"]["value"], 1);
    // contains() is used because operator[] on a non-const object would insert a null b and hide
    // the difference.
    EXPECT_FALSE(vars["normal"].contains("b"));
    // Forty frames on the virtual clock: the speed factor is measured, near 1.
    EXPECT_NEAR(vars["system"]["AppSpeed"]["value"].get<double>(), 1.0, 0.05);
}

TEST(HeadlessRun, ASpriteIsComposedIntoTheScreenshot) {
    CoreGame game(
        "#Start\n#SetSprite(bg,,FORWORD,0,0,pic.bmp,Default,DISPON)\n#SetNumber(a=1)\n#Click\n");
    game.bitmap("DATA/pic.bmp", 64, 48, 0x3366CC);
    RunOptions o = headless(game);
    o.frames = 10;
    o.screenshotFile = game.path("shot.png");
    // The script is left waiting at its Click, so the screenshot shows the sprite after ten frames
    // with nothing else happening.
    ASSERT_EQ(runEngine(o), kExitOk);
    nlohmann::json vars = readJson(o.dumpVarsFile);
    ASSERT_TRUE(vars.is_object());
    EXPECT_EQ(vars["normal"]["a"]["value"], 1);
    // The PNG's first row starts with the sprite's colour: decode the stored row.
    const std::string png = readText(o.screenshotFile);
    ASSERT_GE(png.size(), 8u);
    EXPECT_EQ(png.substr(1, 3), "PNG");
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
    ASSERT_TRUE(test::decodePngForTest(png, &pixels, &width, &height));
    // The indexes below are y * 640 + x and hold for this width alone, so a wrong size has to stop
    // the test here.
    ASSERT_EQ(width, 640);
    ASSERT_EQ(height, 480);
    EXPECT_EQ(pixels[10 * 640 + 10], 0x3366CCu);
    // The 64 by 48 picture sits at 0,0: column 63 and row 47 are its last, column 64 and row 48
    // the first of the black screen. Testing both sides of each edge catches a picture that is off
    // by one pixel.
    EXPECT_EQ(pixels[10 * 640 + 63], 0x3366CCu);
    EXPECT_EQ(pixels[10 * 640 + 64], 0u);
    EXPECT_EQ(pixels[47 * 640 + 5], 0x3366CCu);
    EXPECT_EQ(pixels[48 * 640 + 5], 0u);
}

TEST(HeadlessRun, RunsAreDeterministic) {
    CoreGame game(
        "#Start\n#SetNumber(r=0)\n#RandomNumber(r,1000000)\n#SetNumber(t=r)\n#ScriptEnd\n");
    RunOptions o = headless(game);
    EXPECT_EQ(runEngine(o), kExitOk);
    // The text has to be kept now, since the next run writes to the same file. Comparing the raw
    // text covers every variable in the dump, not just r and t.
    const std::string first = readText(o.dumpVarsFile);
    EXPECT_NE(first.find("\"t\""), std::string::npos) << first;
    EXPECT_EQ(runEngine(o), kExitOk);
    EXPECT_EQ(readText(o.dumpVarsFile), first);
    // With a range of 1000000, two seeds are very unlikely to draw the same number, so an
    // unchanged dump means the seed was not used.
    o.seed = 8;
    EXPECT_EQ(runEngine(o), kExitOk);
    EXPECT_NE(readText(o.dumpVarsFile), first);
}

TEST(HeadlessRun, QuitMenuAsksAndTheAnswersAreTakenInOrder) {
    CoreGame game(kGame);
    game.file("input.txt", "2 menu 40012\n4 menu 40012\n");
    RunOptions o = headless(game);
    o.inputFile = game.path("input.txt");
    // Each choice of the menu takes one answer from the front: No at frame 2 lets the game go on,
    // Yes at frame 4 ends it.
    o.answers = {platform::Answer{platform::Answer::Kind::No, {}},
                 platform::Answer{platform::Answer::Kind::Yes, {}}};
    o.frames = 100;
    EXPECT_EQ(runEngine(o), kExitOk);
    nlohmann::json vars = readJson(o.dumpVarsFile);
    ASSERT_TRUE(vars.is_object());
    EXPECT_EQ(vars["normal"]["a"]["value"], 1);  // ran until frame 4, the Click still waiting
    EXPECT_FALSE(vars["normal"].contains("b"));
}

TEST(HeadlessRun, DialogCommandsAreAnsweredFromTheAnswerList) {
    // All three variables start as integers, so the checks also show that the dialogs change the
    // type: name becomes text, n stays an integer, and ok goes from 5 to a flag of 0.
    CoreGame game(
        "#Start\n#SetNumber(name=0,n=0,ok=5)\n#GetStringMessage(STRING,名前は,name)\n"
        "#GetStringMessage(NUMBER,年は,n)\n#GetYesNoMessage(YESNO,よろしいですか,確認,ok)\n"
        "#ScriptEnd\n");
    // This test starts the built program instead of calling runEngine, so that the text form of
    // the answer list is parsed as well.
    const std::string tov = std::string(TOV_BINARY_DIR) + "/src/tov";
    ASSERT_TRUE(platform::fileExists(tov)) << "build the tov target first";
    const std::string vars = game.path("vars.json");
    const std::string command = tov +
                                " --headless --frames 60 --answer 'text:太郎,ok,text:17,ok,no'" +
                                " --dump-vars '" + vars + "' '" + game.dir() + "' >/dev/null 2>&1";
    // std::system gives a wait status with the exit code in bits 8 to 15: a program ending with 2
    // gives 512, and 512 >> 8 is 2. A negative result means that no process could be started.
    const int raw = std::system(command.c_str());
    EXPECT_EQ(raw >= 0 ? (raw >> 8) & 0xFF : -1, 0);
    nlohmann::json v = readJson(vars);
    ASSERT_TRUE(v.is_object()) << readText(vars);
    EXPECT_EQ(v["normal"]["name"], nlohmann::json({{"type", "text"}, {"value", "太郎"}}));
    EXPECT_EQ(v["normal"]["n"], nlohmann::json({{"type", "int"}, {"value", 17}}));
    EXPECT_EQ(v["normal"]["ok"], nlohmann::json({{"type", "flag"}, {"value", 0}}));
}

TEST(HeadlessRun, ScriptErrorEndsWithStatusTwo) {
    // A random number over an empty range is a command error.
    CoreGame game("#Start\n#SetNumber(a=1,r=0)\n#RandomNumber(r,0)\n#SetNumber(b=2)\n");
    RunOptions o = headless(game);
    EXPECT_EQ(runEngine(o), kExitGameError);
    // The dump is written after a script error too. The missing b shows that the script stopped at
    // the failing command.
    nlohmann::json vars = readJson(o.dumpVarsFile);
    ASSERT_TRUE(vars.is_object());
    EXPECT_EQ(vars["system"]["SystemReset"]["value"], 1);
    EXPECT_FALSE(vars["normal"].contains("b"));
}

// Each start-up failure names what failed and the path; a missing directory or an output that
// cannot be written is a bad invocation (1), a game that cannot start is 2.
TEST(HeadlessRun, StartUpFailuresSayWhyWithTheirExitStatus) {
    struct Case {
        const char* what;
        // Runs after the default options are set and before the engine starts, so it can change
        // the game's files, the options or both.
        std::function<void(CoreGame&, RunOptions&)> arrange;
        int status;
        // Every one of these pieces must occur, in any order.
        std::vector<std::string> said;  // in stderr, with GAME for the game directory
    };
    const Case cases[] = {
        {"missing game directory",
         [](CoreGame& g, RunOptions& o) { o.gameDirectory = g.path("missing-directory"); },
         kExitBadInvocation,
         {"no game directory GAME/missing-directory"}},
        {"empty game directory",
         [](CoreGame& g, RunOptions& o) {
             // Writing a file is what brings the otherwise empty directory into being.
             g.file("empty/.keep", "");
             o.gameDirectory = g.path("empty");
         },
         kExitGameError,
         {"no configuration", "tovcfg.txt", "GAME/empty"}},
        {"configuration of garbage bytes",
         [](CoreGame& g, RunOptions&) { g.file("tovcfg.txt", std::string("\x01\xff\x00junk", 8)); },
         kExitGameError,
         {"#Config section"}},
        {"start script missing",
         [](CoreGame& g, RunOptions&) {
             // Replaces the fixture's configuration with one whose start script does not exist.
             // The message must hold both the engine's own text and the detail with the script's
             // name.
             g.file("tovcfg.txt", "#Config\nSCRIPTTITLE=" + g.title +
                                      "\nCONFIGFLAG=OTHERRUN\nSTARTSCRIPT=nothere.txt\n"
                                      "#ConfigEnd\n");
         },
         kExitGameError,
         {"スタートスクリプトを読み込めません", "start script \"nothere.txt\" not found"}},
        {"screenshot into a missing directory",
         [](CoreGame& g, RunOptions& o) { o.screenshotFile = g.path("no/such/dir/shot.png"); },
         kExitBadInvocation,
         {"cannot write --screenshot GAME/no/such/dir/shot.png"}},
        {"variables onto a directory",
         [](CoreGame& g, RunOptions& o) { o.dumpVarsFile = g.path("SCRIPT"); },
         kExitBadInvocation,
         {"--dump-vars", "is a directory"}},
        {"trace into a missing directory",
         [](CoreGame& g, RunOptions& o) { o.traceFile = g.path("nowhere/trace.txt"); },
         kExitBadInvocation,
         {"--trace"}},
        {"the mix onto a directory",
         [](CoreGame& g, RunOptions& o) { o.audioOutFile = g.path("SCRIPT"); },
         kExitBadInvocation,
         {"--audio-out", "is a directory"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new game for each case, so that the files one case changes cannot reach the next.
        CoreGame game(kGame);
        RunOptions o = headless(game);
        // Keeps the run short should a case start after all.
        o.frames = 5;
        c.arrange(game, o);
        ::testing::internal::CaptureStderr();
        const int status = runEngine(o);
        // Ends the capture before the checks, so that their own failure messages reach the real
        // stderr.
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, c.status);
        // A copy, because the placeholder is replaced in it: "GAME/empty" becomes the fixture's
        // directory followed by "/empty". Just the first GAME in a text is replaced.
        for (std::string want : c.said) {
            if (const size_t at = want.find("GAME"); at != std::string::npos)
                want.replace(at, 4, game.dir());
            EXPECT_NE(err.find(want), std::string::npos) << want << " in: " << err;
        }
    }
}

// A script error names the file, the line as the author wrote it (comments, defines and macros
// before it notwithstanding), the command and the cause: in the message box (on stderr when
// headless), on stderr and in the debug log. The trace uses the same positions.
TEST(HeadlessRun, ScriptErrorsSayWhereAndWhy) {
    // Each kind of text that could upset the line count comes before the failing Jump: a define, a
    // macro, a line comment, a block comment and a trailing comment. The numbers on the right are
    // the positions expected in the message and the trace.
    const char* kScript =
        "#Define(PLACE,nowhere)\n"         // 1
        "#Macro(Two)\n"                    // 2
        "#SetNumber(m=1)\n"                // 3
        "#EndMacro\n"                      // 4
        "// a comment line\n"              // 5
        "#Start\n"                         // 6
        "/* a block\n"                     // 7
        "   comment */\n"                  // 8
        "#SetNumber(a=1)   // trailing\n"  // 9
        "#Two\n"                           // 10
        "#Click\n"                         // 11
        "#Jump(PLACE)\n";                  // 12
    struct Case {
        const char* what;
        std::string script;
        std::string said;
    };
    test::TestArchive archive;
    // The entry claims 1000 bytes while its script has 12 characters, which makes it the damaged
    // entry the third case jumps to.
    archive.addScript("broken.txt", "", "#Start\n#End\n").size = 1000;
    const std::vector<uint8_t> archiveBytes = archive.bytes();
    const Case cases[] = {
        {"scene", kScript, "SCRIPT/start.txt:12: #Jump: scene \"nowhere\" not found"},
        {"picture", "#Start\n\n#SetSprite(bg,,FORWORD,0,0,bg01.bmp,Default,DISPON)\n",
         "SCRIPT/start.txt:3: #SetSprite: cannot read picture \"bg01.bmp\""},
        {"archive", "#Start\n#Jump(broken.txt)\n",
         "SCRIPT/start.txt:2: #Jump: archive \"data.tov\": entry \"broken.txt\" damaged"},
        {"arguments", "#Start\n#SetSprPos\n",
         "SCRIPT/start.txt:2: #SetSprPos: no arguments in brackets after the command"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CoreGame game(c.script);
        game.file("data.tov", std::string(archiveBytes.begin(), archiveBytes.end()));
        game.file("input.txt", "3 tap 10 10\n");
        RunOptions o = headless(game);
        o.inputFile = game.path("input.txt");
        o.traceFile = game.path("trace.txt");
        o.frames = 30;
        // This variable is shared by all runs in the process. It is cleared before each run
        // because every case reads the log in its own game directory, and once more after the loop
        // for the tests that follow.
        logStarted = 0;
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(runEngine(o), kExitGameError);
        const std::string err = ::testing::internal::GetCapturedStderr();
        // The engine's own text first, the detail after it, in the box and on stderr.
        EXPECT_NE(err.find("ScriptError: "), std::string::npos) << err;
        // The same text is looked for in three places: after the engine's sentence in the box,
        // behind "tov: " on stderr, and in the debug log.
        EXPECT_NE(err.find("のエラーです\n" + c.said), std::string::npos) << err;
        EXPECT_NE(err.find("tov: " + c.said), std::string::npos) << err;
        EXPECT_NE(readText(game.path("DebugLog/tov_log.txt")).find(c.said), std::string::npos);
        if (std::string(c.what) == "scene") {
            const std::string trace = readText(o.traceFile);
            for (const char* line :
                 {"SCRIPT/start.txt:9 SetNumber\n", "SCRIPT/start.txt:10 (macro Two) SetNumber\n",
                  "SCRIPT/start.txt:11 Click\n", "SCRIPT/start.txt:12 Jump\n"})
                EXPECT_NE(trace.find(line), std::string::npos) << line << " in:\n" << trace;
        }
    }
    logStarted = 0;
}

TEST(HeadlessRun, HeadlessRunsOfOneGameCanRunSideBySide) {
    CoreGame game(kGame);
    // The lock a windowed run of the same game would hold.
    const std::string name = makeInstanceName(1, platform::utf8ToSjis(game.title).c_str());
    // The lock has to stay held across runEngine below, so the pointer lives to the end of the
    // test.
    auto held = platform::InstanceLock::acquire(name);
    ASSERT_NE(held, nullptr);
    RunOptions o = headless(game);
    o.frames = 10;
    EXPECT_EQ(runEngine(o), kExitOk);
}

TEST(HeadlessRun, BadInputFileIsABadInvocation) {
    CoreGame game(kGame);
    // "jump" is not an action the input file knows. An unreadable line and a missing file give the
    // same status.
    game.file("input.txt", "3 jump\n");
    RunOptions o = headless(game);
    o.inputFile = game.path("input.txt");
    EXPECT_EQ(runEngine(o), kExitBadInvocation);
    o.inputFile = game.path("no-such-input.txt");
    EXPECT_EQ(runEngine(o), kExitBadInvocation);
}

TEST(HeadlessRun, CommandLineOfTheProgram) {
    CoreGame game(kGame);
    const std::string tov = std::string(TOV_BINARY_DIR) + "/src/tov";
    ASSERT_TRUE(platform::fileExists(tov)) << "build the tov target first";
    // Runs the program through the shell and gives its exit code, or -1 when no process could be
    // started. Its output is dropped, as the status is all that is compared; directories are
    // passed in single quotes so that spaces in them do no harm.
    auto run = [&](const std::string& args) {
        const int raw = std::system((tov + " " + args + " >/dev/null 2>&1").c_str());
        return raw >= 0 ? (raw >> 8) & 0xFF : -1;
    };
    EXPECT_EQ(run("--headless --frames 5 '" + game.dir() + "'"), 0);
    EXPECT_EQ(run("--headless --frames x '" + game.dir() + "'"), 1);
    EXPECT_EQ(run("--bogus"), 1);
    EXPECT_EQ(run("--answer yes '" + game.dir() + "'"), 1);  // answers need --headless
    EXPECT_EQ(run("--headless --answer maybe '" + game.dir() + "'"), 1);
    EXPECT_EQ(run("--headless '" + game.dir() + "' '" + game.dir() + "'"), 1);
    EXPECT_EQ(run("--version"), 0);
    // The lint: clean, with a finding, no such directory.
    EXPECT_EQ(run("--check '" + game.dir() + "'"), 0);
    // Overwrites the start script with a jump to a scene that does not exist. The runs that expect
    // a clean game have to come before this.
    game.script("start.txt", "#Start\n#Jump(nowhere)\n");
    EXPECT_EQ(run("--check '" + game.dir() + "'"), 2);
    EXPECT_EQ(run("--check '" + game.path("missing") + "'"), 1);
    EXPECT_EQ(run("--check"), 1);
}

TEST(WindowRun, SdlWindowRunsTheGameAndTakesAScreenshot) {
    std::string why;
    {
        // The probe lives in a block of its own, so its backend is destroyed before runEngine
        // opens the real window.
        std::unique_ptr<platform::Backend> probe = platform::createSdlBackend(&why);
        if (!probe) {
            // Without a display the test is normally skipped; setting this variable to 1 turns
            // that into a failure, for machines where a display is expected.
            if (platform::environment("TOV_REQUIRE_DISPLAY").value_or("") == "1")
                FAIL() << "no display: " << why;
            GTEST_SKIP() << "no display: " << why;
        }
    }
    // Other windows on the same display may take the focus: the game must not pause for that.
    CoreGame game(
        "#Start\n#SetSprite(bg,,FORWORD,0,0,pic.bmp,Default,DISPON)\n#SetNumber(a=1)\n#Click\n", "",
        "OTHERRUN UNACTIVERUN");
    game.bitmap("DATA/pic.bmp", 64, 48, 0x3366CC);
    // The options are built from scratch, because headless() would switch the window off.
    RunOptions o;
    o.gameDirectory = game.dir();
    // No input is scripted for the Click, so the frame count is what ends the run.
    o.frames = 30;
    o.screenshotFile = game.path("window.png");
    o.dumpVarsFile = game.path("vars.json");
    EXPECT_EQ(runEngine(o), kExitOk);
    const std::string png = readText(o.screenshotFile);
    ASSERT_GE(png.size(), 8u);
    EXPECT_EQ(png.substr(1, 3), "PNG");
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
    ASSERT_TRUE(test::decodePngForTest(png, &pixels, &width, &height));
    ASSERT_EQ(width, 640);
    ASSERT_EQ(height, 480);
    // The point 20,20 lies inside the picture and 300,200 well outside it, so the window must show
    // both the sprite and the black around it.
    EXPECT_EQ(pixels[20 * 640 + 20], 0x3366CCu);
    EXPECT_EQ(pixels[200 * 640 + 300], 0u);
    nlohmann::json vars = readJson(o.dumpVarsFile);
    ASSERT_TRUE(vars.is_object());
    EXPECT_EQ(vars["normal"]["a"]["value"], 1);
}

}  // namespace
}  // namespace tov
