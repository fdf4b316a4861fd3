// Tests of the configuration report: the JSON of "tov --config", from the library and the binary.
#include "config/config_report.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

#include "base/host.h"
#include "support/config_fixture.h"

namespace tov {
namespace {

using test::sj;

// Written as UTF-8 here and converted with sj before it goes to disk, since the loader expects
// Shift-JIS. HERO is defined at the top and used in the macro at the end, so the report shows a
// substituted body.
const char* const kReportGame =
    "#Define(HERO,Taro)\n"
    "#Config\n"
    "SCRIPTTITLE=\"テスト ゲーム\"\n"
    "WINDOWWIDTH=800\n"
    "WINDOWHEIGHT=600\n"
    "WINDOWPOSX=Middle\n"
    "WINDOWPOSY=Bottom\n"
    "GAMEFLAME=50\n"
    "USEKEYBORDMODE=DirectInput\n"
    "WINDOWMENU=ON\n"
    "CONFIGFLAG=OTHERRUN\n"
    "SAVEFILEKEY=AB\n"
    "STARTSCRIPT=開始.txt\n"
    "#ConfigEnd\n"
    "#Macro(Greet)Hello,HERO#EndMacro\n";

struct Report : ::testing::Test {
    test::ConfigFixture fixture;

    // Runs the report inside the test process. The desktop size is passed in, which makes the
    // window positions computable. When a failure status is expected, no JSON is parsed and a null
    // value comes back.
    nlohmann::json run(int width, int height, int expectedStatus = 0) {
        ConfigReportOptions options;
        options.gameDirectory = fixture.dir;
        options.desktopWidth = width;
        options.desktopHeight = height;
        std::string json;
        std::string error;
        EXPECT_EQ(runConfigReport(options, &json, &error), expectedStatus) << error;
        // Points host() at the fixture's backend again, so that the rest of the test does not
        // depend on what the report run left there.
        host().backend = fixture.backend.get();
        return expectedStatus == 0 ? nlohmann::json::parse(json) : nlohmann::json();
    }
};

TEST_F(Report, PrintsExactlyTheKeysWithTheirValues) {
    fixture.write("tovcfg.txt", sj(kReportGame));
    const nlohmann::json report = run(1280, 720);
    // Comparing whole sets makes an added key fail as well as a lost one. A new report entry
    // therefore has to be entered in the list below.
    std::set<std::string> keys;
    for (const auto& item : report.items()) keys.insert(item.key());
    const std::set<std::string> expected = {
        "scriptTitle",   "registryKey",     "mouseMode",       "keyboardMode",
        "joystickMode",  "soundSystemName", "musicMode",       "drawSystemName",
        "frameMs",       "clientWidth",     "clientHeight",    "windowX",
        "windowY",       "windowStyle",     "fullScreenStyle", "menu",
        "drawFlags",     "configFlags",     "otherRun",        "defaultSystemCursor",
        "screenMode",    "bitCount",        "startScript",     "saveFileKey",
        "dataDirectory", "defines",         "macros"};
    EXPECT_EQ(keys, expected);
    // The report is UTF-8 although the file was Shift-JIS, so it compares equal to the plain
    // literal.
    EXPECT_EQ(report["scriptTitle"], "テスト ゲーム");
    EXPECT_EQ(report["registryKey"], "tovengine\\defaultsystem");
    EXPECT_EQ(report["mouseMode"], 0);
    EXPECT_EQ(report["keyboardMode"], 0x200);
    EXPECT_EQ(report["joystickMode"], 0);
    EXPECT_EQ(report["soundSystemName"], "DirectSound");
    EXPECT_EQ(report["musicMode"], 2);
    EXPECT_EQ(report["drawSystemName"], "Default");
    // GAMEFLAME=50 gives 1000 / 50 = 20 ms.
    EXPECT_DOUBLE_EQ(report["frameMs"].get<double>(), 20.0);
    EXPECT_EQ(report["clientWidth"], 800);
    EXPECT_EQ(report["clientHeight"], 600);
    // Middle on the 1280 x 720 desktop is (1280 - 800) / 2 = 240, and Bottom is 720 - 600 = 120.
    EXPECT_EQ(report["windowX"], 240);
    EXPECT_EQ(report["windowY"], 120);
    EXPECT_EQ(report["windowStyle"], 0x90C00000u);
    EXPECT_EQ(report["fullScreenStyle"], 0x90000000u);
    EXPECT_EQ(report["menu"], true);
    EXPECT_EQ(report["drawFlags"], 31);
    EXPECT_EQ(report["configFlags"], 0);
    EXPECT_EQ(report["otherRun"], 1);
    EXPECT_EQ(report["defaultSystemCursor"], 0);
    EXPECT_EQ(report["screenMode"], 0);
    EXPECT_EQ(report["bitCount"], 8);
    EXPECT_EQ(report["startScript"], "開始.txt");
    // All 16 key bytes appear as two hex digits each: A is 41, B is 42, then 14 zero bytes.
    EXPECT_EQ(report["saveFileKey"], "41420000000000000000000000000000");
    EXPECT_EQ(report["dataDirectory"], "DATA");
    EXPECT_EQ(report["defines"], (nlohmann::json{{"HERO", "Taro"}}));
    EXPECT_EQ(report["macros"], (nlohmann::json{{"Greet", "Hello,Taro"}}));
    EXPECT_TRUE(fixture.exists("tovcfg.ecf"));

    // The second run reads the compiled file just written, on the default desktop.
    fixture.write("tovcfg.txt", "#Config\nSCRIPTTITLE=changed\n");
    const nlohmann::json again = run(1920, 1080);
    // The text file now says "changed", so the old title proves that the compiled file took
    // precedence.
    EXPECT_EQ(again["scriptTitle"], "テスト ゲーム");
    // (1920 - 800) / 2 = 560. The compiled file must therefore keep the request for the middle and
    // not the 240 computed on the first run.
    EXPECT_EQ(again["windowX"], 560);
    EXPECT_EQ(again["macros"], report["macros"]);
}

// Status 2 covers both an empty game directory and one that does not exist. The second must also
// explain itself in the error text.
TEST_F(Report, NoConfigurationGivesStatusTwo) {
    run(1920, 1080, 2);
    ConfigReportOptions options;
    options.gameDirectory = fixture.dir + "/missing";
    std::string json;
    std::string error;
    EXPECT_EQ(runConfigReport(options, &json, &error), 2);
    EXPECT_FALSE(error.empty());
}

// Runs the built tov binary; its output and exit status.
// The settings store goes to home, so that the run leaves the user's own store alone.
int runTov(const std::string& home, const std::string& arguments, std::string* output) {
    // The paths stand in single quotes for the shell, so they must not contain one themselves.
    // Error output is discarded to keep the captured text pure JSON.
    const std::string command = "XDG_CONFIG_HOME='" + home + "' " + std::string(TOV_BINARY_DIR) +
                                "/src/tov " + arguments + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return -1;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output->append(buffer, n);
    // pclose waits for the process to end and returns a wait status, not the exit code, which has
    // to be unpacked first.
    const int status = pclose(pipe);
    // A process ended by a signal gives -1, which no exit code from 0 to 255 can be mistaken for.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(Report, TheBinaryPrintsTheReportAndReportsItsStatus) {
    // Skips instead of failing, so the library tests can run from a build without the program.
    if (!std::filesystem::exists(std::string(TOV_BINARY_DIR) + "/src/tov")) {
        GTEST_SKIP() << "the tov binary is not built";
    }
    fixture.write("tovcfg.txt", sj(kReportGame));
    std::string output;
    ASSERT_EQ(runTov(fixture.dir + "/../xdg", "--config '" + fixture.dir + "' --desktop 1280x720",
                     &output),
              0);
    const nlohmann::json report = nlohmann::json::parse(output);
    EXPECT_EQ(report["windowX"], 240);
    EXPECT_EQ(report["scriptTitle"], "テスト ゲーム");

    // Only the status matters from here on. runTov appends, so this string may gather the output
    // of several runs.
    std::string ignored;
    EXPECT_EQ(runTov(fixture.dir + "/../xdg", "--config '" + fixture.dir + "/nothing'", &ignored),
              2);
    // Wrong usage gives 1, here an option without its directory and below a desktop size without a
    // height. A directory without a configuration gives 2.
    EXPECT_EQ(runTov(fixture.dir + "/../xdg", "--config", &ignored), 1);
    EXPECT_EQ(
        runTov(fixture.dir + "/../xdg", "--config '" + fixture.dir + "' --desktop 12", &ignored),
        1);
}

}  // namespace
}  // namespace tov
