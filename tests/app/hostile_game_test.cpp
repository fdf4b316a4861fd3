// Runs of game directories made to harm the player: a link that leads a script outside the game,
// FIFOs and damaged files where the start-up reads, and what the author is told about them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "core/engine.h"
#include "platform/platform.h"
#include "support/child_run.h"
#include "support/core_game.h"

namespace tov {
namespace {

using test::CoreGame;
using test::RunInChild;
namespace fs = std::filesystem;

std::string readText(const std::string& path) {
    std::optional<std::vector<uint8_t>> bytes = platform::readFile(path);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

RunOptions headless(const CoreGame& game) {
    RunOptions o;
    o.headless = true;
    o.gameDirectory = game.dir();
    o.seed = 7;
    o.frames = 20;
    o.dumpVarsFile = game.path("vars.json");
    return o;
}

// runEngine in a child process, so that a run that blocks for ever fails the test in place of
// hanging it: the exit status, or -1 when it had not ended after a few seconds.
int runBounded(const RunOptions& o) {
    return RunInChild([&] { return runEngine(o); }, std::chrono::seconds(20));
}

// "SCRIPT/\x81" is a link to a directory outside the game that holds a script of its own.
TEST(HostileGame, AJumpCannotRunAScriptOutsideTheGame) {
    CoreGame game("");
    game.file("SCRIPT/start.txt", "#Start\n#SetNumber(a=1)\n#Jump(\x81/start.txt)\n#Click\n");
    const std::string outside = game.dir() + "_outside";
    fs::create_directories(outside);
    {
        const std::string body = "#Start\n#SetNumber(escaped=1)\n#Click\n";
        auto file = platform::File::open(outside + "/start.txt", platform::File::Mode::Write);
        ASSERT_TRUE(file);
        file->write(body.data(), body.size());
    }
    fs::create_directory_symlink(outside, game.path("SCRIPT/\x81"));
    RunOptions o = headless(game);
    runEngine(o);
    const nlohmann::json vars = nlohmann::json::parse(readText(o.dumpVarsFile), nullptr, false);
    ASSERT_TRUE(vars.is_object());
    EXPECT_EQ(vars["normal"]["a"]["value"], 1);
    EXPECT_FALSE(vars["normal"].contains("escaped"));
    fs::remove_all(outside);
}

// Each of these would once have blocked the start-up for ever.
TEST(HostileGame, FifosWhereFilesAreExpectedDoNotBlockTheStart) {
    const char* const fifos[] = {"x.tov", "DLL/p.tdl", "SCRIPT/start.txt"};
    for (const char* name : fifos) {
        SCOPED_TRACE(name);
        CoreGame game("#Start\n#SetNumber(a=1)\n#Click\n");
        fs::create_directories(fs::path(game.path(name)).parent_path());
        fs::remove(game.path(name));
        ASSERT_EQ(mkfifo(game.path(name).c_str(), 0600), 0);
        const int status = runBounded(headless(game));
        ASSERT_NE(status, -1) << "the run blocked";
        if (std::string(name) == "SCRIPT/start.txt") {
            EXPECT_EQ(status, kExitGameError);
        } else {
            EXPECT_EQ(status, kExitOk);
            EXPECT_NE(readText(game.path("DebugLog/tov_log.txt"))
                          .find(fs::path(name).filename().string()),
                      std::string::npos);
        }
    }
}

// A file that is not a library and an archive that cannot be read are both named in the
// debug log; the missing start script's message names the archive that may have held it.
TEST(HostileGame, SkippedModulesAndDamagedArchivesAreNamed) {
    CoreGame game("#Start\n#Click\n");
    fs::remove(game.path("SCRIPT/start.txt"));
    game.file("DLL/broken.tdl", "MZ not a library");
    game.file("game.tov", "XVTDATA but damaged");
    EXPECT_EQ(runBounded(headless(game)), kExitGameError);
    const std::string log = readText(game.path("DebugLog/tov_log.txt"));
    EXPECT_NE(log.find("broken.tdl"), std::string::npos) << log;
    EXPECT_NE(log.find("game.tov: "), std::string::npos) << log;
}

}  // namespace
}  // namespace tov
