// End-to-end runs of examples/demo through "tov --headless" with scripted clicks, loose and
// packed with tovtool: the script reaches its end and the last frame is the golden picture.
//
// Regenerate the golden after an intended change of the demo or the drawing with
//   TOV_REGENERATE_GOLDEN=1 build/tests/test_text --gtest_filter='Demo*'
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/platform_temp_dir.h"
#include "support/text_window_png.h"

namespace tov {
namespace {

const std::string kDemo = std::string(TOV_SOURCE_DIR) + "/examples/demo";
const std::string kTov = std::string(TOV_BINARY_DIR) + "/src/tov";
const std::string kTovtool = std::string(TOV_BINARY_DIR) + "/src/tovtool";
const std::string kGoldenDir = std::string(TOV_SOURCE_DIR) + "/tests/text/golden";

std::string quoted(const std::string& s) {
    return "'" + s + "'";
}

// Copies the files of one directory (not below) into another.
void copyFiles(const std::string& from, const std::string& to) {
    for (const platform::DirEntry& e : platform::listDirectory(from)) {
        // A compiled configuration left by playing the demo would hide the text one.
        if (e.directory || e.name == "tovcfg.ecf") continue;
        std::optional<std::vector<uint8_t>> bytes = platform::readFile(from + "/" + e.name);
        ASSERT_TRUE(bytes) << e.name;
        ASSERT_TRUE(platform::writeFileAtomic(to + "/" + e.name, bytes->data(), bytes->size()));
    }
}

// A click every 40 frames from frame 60 on: more than the demo needs, each one after the
// text before it is typed out.
std::string clicks() {
    std::string s;
    for (int frame = 60; frame < 4000; frame += 40) {
        s += std::to_string(frame) + " click 320 240\n";
    }
    return s;
}

struct DemoRun {
    int status = -1;
    std::string lastCommand;
    test::GoldenImage frame;
    std::string mix;  // the --audio-out file
};

// The largest magnitude of the mix's samples over the seconds [from, to).
int mixPeak(const std::string& wave, double from, double to) {
    int peak = 0;
    const size_t begin = 44 + static_cast<size_t>(from * 44100) * 4;
    const size_t end = std::min(wave.size(), 44 + static_cast<size_t>(to * 44100) * 4);
    for (size_t at = begin; at + 1 < end; at += 2) {
        const auto s = static_cast<int16_t>(static_cast<uint8_t>(wave[at]) |
                                            (static_cast<uint8_t>(wave[at + 1]) << 8));
        peak = std::max(peak, std::abs(static_cast<int>(s)));
    }
    return peak;
}

DemoRun play(const test::PlatformTempDir& work, const std::string& game) {
    DemoRun run;
    const std::string input = work.write("clicks.txt", clicks());
    const std::string shot = work.path() + "/last.png";
    const std::string trace = work.path() + "/trace.txt";
    const std::string mix = work.path() + "/mix.wav";
    const std::string command = quoted(kTov) + " --headless --frames 6000 --input " +
                                quoted(input) + " --screenshot " + quoted(shot) + " --trace " +
                                quoted(trace) + " --audio-out " + quoted(mix) + " " + quoted(game) +
                                " > /dev/null 2>&1";
    const int raw = std::system(command.c_str());
    run.status = raw >= 0 ? (raw >> 8) & 0xFF : -1;
    const std::string lines = test::PlatformTempDir::read(trace);
    const size_t end = lines.find_last_not_of('\n');
    const size_t start = end == std::string::npos ? 0 : lines.rfind('\n', end);
    if (end != std::string::npos) {
        run.lastCommand = lines.substr(start == std::string::npos ? 0 : start + 1,
                                       end - (start == std::string::npos ? 0 : start + 1) + 1);
    }
    test::readPng(shot, &run.frame);
    run.mix = test::PlatformTempDir::read(mix);
    return run;
}

TEST(Demo, PlaysLooseToItsEndAndEndsOnTheGoldenFrame) {
    ASSERT_TRUE(platform::fileExists(kTov)) << "build the tov target first";
    test::PlatformTempDir work;
    const std::string game = work.makeDir("demo");
    copyFiles(kDemo, game);
    work.makeDir("demo/SCRIPT");
    work.makeDir("demo/DATA");
    work.makeDir("demo/SOUND");
    copyFiles(kDemo + "/SCRIPT", game + "/SCRIPT");
    copyFiles(kDemo + "/DATA", game + "/DATA");
    copyFiles(kDemo + "/SOUND", game + "/SOUND");

    const DemoRun run = play(work, game);
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.lastCommand.find("ScriptEnd"), std::string::npos) << run.lastCommand;
    ASSERT_EQ(run.frame.width, 640);
    ASSERT_EQ(run.frame.height, 480);
    std::string message;
    EXPECT_TRUE(test::matchesGolden(kGoldenDir, "demo_last_frame", run.frame, &message)) << message;
    // The music loop starts on the title and still plays at the end; the chime and the voice
    // come in on top of it.
    ASSERT_GT(run.mix.size(), 44u + 4 * 44100 * 4);
    EXPECT_GT(mixPeak(run.mix, 0.1, 0.9), 2000);
    const double seconds = static_cast<double>(run.mix.size() - 44) / (44100 * 4);
    EXPECT_GT(mixPeak(run.mix, 0.0, seconds), 4000);
    EXPECT_GT(mixPeak(run.mix, seconds - 0.5, seconds), 1000);
}

TEST(Demo, PlaysPackedWithTovtoolTheSameWay) {
    ASSERT_TRUE(platform::fileExists(kTovtool)) << "build the tovtool target first";
    test::PlatformTempDir work;
    // The game directory as it is: --recursive packs its scripts and pictures under their names.
    const std::string game = work.makeDir("packed");
    const std::string pack = quoted(kTovtool) + " pack --recursive " + quoted(kDemo) + " -o " +
                             quoted(game + "/demo.tov") + " > /dev/null 2>&1";
    ASSERT_EQ(std::system(pack.c_str()), 0);
    std::optional<std::vector<uint8_t>> config = platform::readFile(kDemo + "/tovcfg.txt");
    ASSERT_TRUE(config);
    ASSERT_TRUE(platform::writeFileAtomic(game + "/tovcfg.txt", config->data(), config->size()));

    const DemoRun run = play(work, game);
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.lastCommand.find("ScriptEnd"), std::string::npos) << run.lastCommand;
    test::GoldenImage golden;
    ASSERT_TRUE(test::readPng(kGoldenDir + "/demo_last_frame.png", &golden));
    EXPECT_TRUE(golden.pixels == run.frame.pixels) << "the packed game ends on the same frame";
    // The music streams straight from the archive.
    ASSERT_GT(run.mix.size(), 44u + 4 * 44100 * 4);
    EXPECT_GT(mixPeak(run.mix, 0.1, 0.9), 2000);
}

// The title screen is made of actions: hovering lights a button up, leaving dims it, and a click
// on "おわる" ends the game at once.
TEST(Demo, TitleButtonsLightUpAndQuitEndsTheGame) {
    ASSERT_TRUE(platform::fileExists(kTov)) << "build the tov target first";
    test::PlatformTempDir work;
    const std::string game = work.makeDir("demo");
    copyFiles(kDemo, game);
    work.makeDir("demo/SCRIPT");
    work.makeDir("demo/DATA");
    copyFiles(kDemo + "/SCRIPT", game + "/SCRIPT");
    copyFiles(kDemo + "/DATA", game + "/DATA");
    auto run = [&](const std::string& input, int frames, const std::string& name) {
        const std::string file = work.write(name + ".txt", input);
        const std::string command = quoted(kTov) + " --headless --frames " +
                                    std::to_string(frames) + " --input " + quoted(file) +
                                    " --screenshot " + quoted(work.path() + "/" + name + ".png") +
                                    " --dump-vars " + quoted(work.path() + "/" + name + ".json") +
                                    " " + quoted(game) + " > /dev/null 2>&1";
        const int raw = std::system(command.c_str());
        return raw >= 0 ? (raw >> 8) & 0xFF : -1;
    };
    // A point on the face of each button, clear of its label.
    const size_t start = 260 * 640 + 225, quit = 340 * 640 + 225;
    const uint32_t face = 0x3C5096, lit = 0xC8783C;

    ASSERT_EQ(run("20 move 320 240\n", 40, "hover"), 0);
    test::GoldenImage hover;
    ASSERT_TRUE(test::readPng(work.path() + "/hover.png", &hover));
    EXPECT_EQ(hover.pixels[start], lit);
    EXPECT_EQ(hover.pixels[quit], face);

    ASSERT_EQ(run("20 move 320 240\n30 move 320 320\n", 40, "moved"), 0);
    test::GoldenImage moved;
    ASSERT_TRUE(test::readPng(work.path() + "/moved.png", &moved));
    EXPECT_EQ(moved.pixels[start], face);
    EXPECT_EQ(moved.pixels[quit], lit);

    ASSERT_EQ(run("20 move 320 320\n30 click 320 320\n", 400, "quit"), 0);
    const std::string vars = test::PlatformTempDir::read(work.path() + "/quit.json");
    const size_t at = vars.find("\"quit\"");
    ASSERT_NE(at, std::string::npos);
    EXPECT_NE(vars.find("\"value\": 1", at), std::string::npos) << vars.substr(at, 60);
    EXPECT_EQ(vars.find("ミカ"), std::string::npos) << "the story never started";
}

// The demo asks the hero's name, a nickname and one question; the answers of the run are what
// the variables hold at the end, and the other branch of the question also reaches the end.
TEST(Demo, AsksTheNamesAndAQuestionAnsweredFromTheAnswerList) {
    ASSERT_TRUE(platform::fileExists(kTov)) << "build the tov target first";
    test::PlatformTempDir work;
    const std::string game = work.makeDir("demo");
    copyFiles(kDemo, game);
    work.makeDir("demo/SCRIPT");
    work.makeDir("demo/DATA");
    copyFiles(kDemo + "/SCRIPT", game + "/SCRIPT");
    copyFiles(kDemo + "/DATA", game + "/DATA");
    const std::string input = work.write("clicks.txt", clicks());
    const std::string vars = work.path() + "/vars.json";
    const std::string trace = work.path() + "/trace.txt";
    const std::string command =
        quoted(kTov) + " --headless --frames 6000 --input " + quoted(input) +
        " --answer 'text:小春,text:日和,ok,text:ハル,ok,no' --dump-vars " + quoted(vars) +
        " --trace " + quoted(trace) + " " + quoted(game) + " > /dev/null 2>&1";
    const int raw = std::system(command.c_str());
    EXPECT_EQ(raw >= 0 ? (raw >> 8) & 0xFF : -1, 0);
    const std::string dump = test::PlatformTempDir::read(vars);
    auto value = [&](const std::string& name) {
        const size_t at = dump.find("\"" + name + "\"");
        return at == std::string::npos ? std::string() : dump.substr(at, 120);
    };
    EXPECT_NE(value("主人公苗字").find("小春"), std::string::npos) << value("主人公苗字");
    EXPECT_NE(value("主人公名前").find("日和"), std::string::npos) << value("主人公名前");
    EXPECT_NE(value("呼び名").find("ハル"), std::string::npos) << value("呼び名");
    EXPECT_NE(value("行く").find("\"value\": 0"), std::string::npos) << value("行く");
    EXPECT_NE(test::PlatformTempDir::read(trace).find("ScriptEnd"), std::string::npos);
}

}  // namespace
}  // namespace tov
