// The system data file across runs of a game: settings that last, a damaged file, and a game
// directory that cannot take the file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

#include "core/engine.h"
#include "data/system_data.h"
#include "platform/platform.h"
#include "support/core_game.h"
#include "support/platform_temp_dir.h"

namespace tov {
namespace {

using test::CoreGame;

// "before" copies "kept" ahead of the line that sets it, so it shows what the previous run left
// behind. In a first run "kept" does not exist and "before" becomes a text; in a second run it is
// 41.
constexpr const char* kGame =
    "#Start\n"
    "#SetNumber(before=kept)\n"
    "#SetSysNumber(kept=41)\n"
    "#ScriptEnd\n";

// Runs the game headless to its end and returns the variables it dumped. A missing dump gives a
// null value. EXPECT is used because ASSERT needs a function that returns void.
nlohmann::json runOnce(const CoreGame& game) {
    RunOptions o;
    o.headless = true;
    o.gameDirectory = game.dir();
    o.seed = 3;
    o.dumpVarsFile = game.path("vars.json");
    EXPECT_EQ(runEngine(o), kExitOk);
    auto bytes = platform::readFile(o.dumpVarsFile);
    if (!bytes) return {};
    // The last argument turns exceptions off: a broken dump gives a discarded value, and the
    // caller's checks fail instead of the test being thrown out of.
    return nlohmann::json::parse(std::string(bytes->begin(), bytes->end()), nullptr, false);
}

// The variable has to be in the dump and hold a number: the lookup has no fallback, and get<int>()
// throws on another type.
int systemValue(const nlohmann::json& vars, const char* name) {
    return vars["system"][name]["value"].get<int>();
}

// Both runs use the same CoreGame and so the same directory; the file in SAVEDATA is the only link
// between them.
TEST(SystemDataFile, SystemVariablesLastAcrossRuns) {
    CoreGame game(kGame);
    EXPECT_EQ(runOnce(game)["normal"]["before"]["type"], "text") << "no such variable yet";
    EXPECT_TRUE(platform::fileExists(game.path("SAVEDATA/tovsys.dat")));
    const nlohmann::json second = runOnce(game);
    EXPECT_EQ(second["normal"]["before"]["value"], 41) << "the value of the first run came back";
    EXPECT_EQ(systemValue(second, "kept"), 41);
}

TEST(SystemDataFile, ADamagedFileIsSetAsideAndWrittenAnew) {
    CoreGame game(kGame);
    game.file("SAVEDATA/tovsys.dat", "TOVSYS_VER1.20\0\0 and then nothing that makes sense");
    ::testing::internal::CaptureStderr();
    // runOnce also checks the exit code, so a damaged file must not stop the game. The next run
    // below then reads what this one wrote.
    const nlohmann::json vars = runOnce(game);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(vars["normal"]["before"]["type"], "text") << "the defaults, as without a file";
    EXPECT_NE(said.find("tovsys.dat is not used"), std::string::npos) << said;
    EXPECT_EQ(runOnce(game)["normal"]["before"]["value"], 41) << "the new file is good";
}

TEST(SystemDataFile, AGameDirectoryThatCannotTakeItUsesThePlayersDataDirectory) {
    CoreGame game(kGame);
    // A file where the directory should be: the game's own SAVEDATA cannot be made.
    game.file("SAVEDATA", "not a directory");
    test::PlatformTempDir home;
    const char* old = std::getenv("XDG_DATA_HOME");
    // Copied at once, because the pointer from getenv may no longer be valid after setenv.
    const std::string kept = old ? old : "";
    ::setenv("XDG_DATA_HOME", home.path().c_str(), 1);
    // The first run has to write to the fallback directory and the second has to read from it; 41
    // comes back only if both choose the same place.
    runOnce(game);
    EXPECT_EQ(runOnce(game)["normal"]["before"]["value"], 41);
    const std::string title = platform::sjisToUtf8(game.title.c_str());
    EXPECT_TRUE(platform::fileExists(home.path() + "/tov/" + title + "/SAVEDATA/tovsys.dat"))
        << title;
    // The environment belongs to the whole process, so later tests would see the change. A
    // variable that was not set is removed, not left empty.
    if (old)
        ::setenv("XDG_DATA_HOME", kept.c_str(), 1);
    else
        ::unsetenv("XDG_DATA_HOME");
}

}  // namespace
}  // namespace tov
