// Headless runs of a fixture game with command modules in its "DLL" directory: the example
// module of the authors' guide and a few broken ones, checked through the dumped variables.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "core/engine.h"
#include "platform/platform.h"
#include "support/core_game.h"

namespace tov {
namespace {

using test::CoreGame;

std::string readText(const std::string& path) {
    std::optional<std::vector<uint8_t>> bytes = platform::readFile(path);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

void install(const CoreGame& game, const std::string& built, const std::string& asName) {
    const std::string bytes = readText(built);
    ASSERT_FALSE(bytes.empty()) << built;
    game.file("DLL/" + asName, bytes);
}

std::string testModule(const std::string& name) {
    return std::string(TOV_BINARY_DIR) + "/plugins/test/" + name + ".tdl";
}

TEST(CommandModules, TheExampleModulesCommandsRunInAHeadlessGame) {
    CoreGame game(
        "#Start\n"
        "#SetNumber(sum=0,waited=0,after=0)\n"
        "#ExampleAdd(sum,40,2)\n"
        "#ExampleWait(waited,3)\n"
        "#SetNumber(after=sum+waited)\n"
        "#ScriptEnd\n");
    install(game, std::string(TOV_BINARY_DIR) + "/plugins/CommandExample.tdl",
            "CommandExample.tdl");
    // Broken modules beside it are skipped; the game goes on.
    install(game, testModule("command_many"), "many.tdl");
    install(game, testModule("command_unterminated"), "unterminated.tdl");
    install(game, testModule("command_refusing"), "refusing.tdl");
    install(game, testModule("command_bare"), "bare.tdl");
    game.file("DLL/broken.tdl", "not a library");

    RunOptions o;
    o.headless = true;
    o.gameDirectory = game.dir();
    o.seed = 7;
    o.frames = 30;
    o.dumpVarsFile = game.path("vars.json");
    o.traceFile = game.path("trace.txt");
    EXPECT_EQ(runEngine(o), kExitOk);
    nlohmann::json vars = nlohmann::json::parse(readText(o.dumpVarsFile), nullptr, false);
    ASSERT_TRUE(vars.is_object()) << readText(o.dumpVarsFile);
    EXPECT_EQ(vars["normal"]["sum"], nlohmann::json({{"type", "int"}, {"value", 42}}));
    EXPECT_EQ(vars["normal"]["waited"]["value"], 3);
    EXPECT_EQ(vars["normal"]["after"]["value"], 45);
    // The waiting command is one started command across its frames.
    const std::string trace = readText(o.traceFile);
    const size_t wait = trace.find(" ExampleWait\n");
    ASSERT_NE(wait, std::string::npos) << trace;
    EXPECT_EQ(trace.find(" ExampleWait\n", wait + 1), std::string::npos) << trace;
    EXPECT_NE(trace.find(" ScriptEnd\n"), std::string::npos) << trace;
}

}  // namespace
}  // namespace tov
