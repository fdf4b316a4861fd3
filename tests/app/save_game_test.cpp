// Saved games end to end: a state built by script saved in one headless run and loaded in the
// next, refused files that leave the running game as it was, and writes that cannot be made.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/engine.h"
#include "data/save_file.h"
#include "platform/platform.h"
#include "support/child_run.h"
#include "support/core_game.h"
#include "support/core_png.h"
#include "support/platform_temp_dir.h"
#include "support/wave_file.h"

namespace tov {
namespace {

namespace fs = std::filesystem;
using test::RunInChild;
using test::SquareWave16;
using test::CoreGame;

std::string readText(const std::string& path) {
    std::optional<std::vector<uint8_t>> bytes = platform::readFile(path);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

nlohmann::json readJson(const std::string& path) {
    return nlohmann::json::parse(readText(path), nullptr, false);
}

// The pixels of a screenshot, with its size in front; empty when it cannot be read.
std::vector<uint32_t> screenshot(const std::string& path) {
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
    if (!test::decodePngForTest(readText(path), &pixels, &width, &height)) return {};
    pixels.insert(pixels.begin(), {static_cast<uint32_t>(width), static_cast<uint32_t>(height)});
    return pixels;
}

// The game: a first run builds its state (a main sprite with children, a motion, a trigger, text
// in the message window, music, variables of every type) and saves inside a macro; a later run
// finds the save through its info and loads it. Both end waiting for a click in the macro.
constexpr const char* kGame =
    "#Macro(Bookmark)\n"
    "#MakeSave\n"
    "#Save(1,REALTIME_TYPEA,THUMBNAIL,メイン,0,0,64,48,chapter)\n"
    "#GetPlayMusicInfo(mname,mparam)\n"
    "#SetNumber(after=after+1,seen=引数１)\n"
    "#Click\n"
    "#EndMacro\n"
    "#Start\n"
    "#SetSprite(メイン,,BACK,0,0,NULL,0,0,640,480,DRAWME|DISPON,NEW)\n"
    "#SetSprite(bg,メイン,FORWORD,0,0,bg.bmp,Default,DISPON)\n"
    "#SetSprite(box,メイン,FORWORD,10,10,box.bmp,Default,NORMAL)\n"
    "#SetSprite(msgwin,,FORWORD,0,300,none,0,0,640,180,DISPON,NOTEREA)\n"
    "#SetSprMsg(msgwin,0,0,\"ＭＳ ゴシック\",20,600,160)\n"
    "#SetNumber(marker=0,after=0,mname=0,mparam=0,seen=0)\n"
    "#CheckSaveData(1,NULL,NULL,marker)\n"
    "#IfJump(resume,marker==7)\n"
    "#SpriteSwitch(box,DISPON|SELECT)\n"
    "#SetSprMtn(box,STRAIGHT|DISPON,0,10,10,300,200,90)\n"
    "#SetNumber(chapter=7,ratio=0.5,name=\"名前\",pressed=0)\n"
    "#SetRunAction(go,FLAGON,pressed)\n"
    "#SetAction(press,SPRCLICK|UNNEVER,box,go)\n"
    "#Music(bgm.wav)\n"
    "ここまでの話#Bookmark(42)\n"
    "#ScriptEnd\n"
    "#SceneName(resume)\n"
    "#Load(1)\n"
    "#SetNumber(loadRefused=1)\n"
    "#Click\n";

struct SaveGame {
    explicit SaveGame(const char* script = kGame) : game(script) {
        game.bitmap("DATA/bg.bmp", 640, 480, 0x204060);
        game.bitmap("DATA/box.bmp", 40, 30, 0xE0C020);
        game.file("SOUND/bgm.wav", SquareWave16(9000, 100, 1));
        game.file("DATA/bgm.wav", SquareWave16(9000, 100, 1));
        // The click that lets the text go on to the save; a loading run is past it by then.
        game.file("input.txt", "20 click 600 20\n");
    }

    RunOptions options(const std::string& tag, int frames = 400) const {
        RunOptions o;
        o.headless = true;
        o.gameDirectory = game.dir();
        o.seed = 3;
        o.frames = frames;
        o.inputFile = game.path("input.txt");
        o.dumpVarsFile = game.path("vars_" + tag + ".json");
        o.screenshotFile = game.path("shot_" + tag + ".png");
        return o;
    }

    std::string slot(int n = 1) const { return game.path("SAVEDATA/" + SaveFileName(n)); }

    CoreGame game;
};

// runEngine in a process of its own (a save is loaded by a fresh process, as a player's is),
// with an optional limit on the size of the files it writes: the exit status, or -1 when it had
// not ended after a while.
// Its stderr (message boxes and notices) goes to errPath when one is given.
int runFresh(const RunOptions& o, long fileSizeLimit = 0, const std::string& errPath = "") {
    return RunInChild(
        [&] {
            if (!errPath.empty()) {
                const int fd = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                if (fd >= 0) dup2(fd, 2);
            }
            if (fileSizeLimit) {
                signal(SIGXFSZ, SIG_IGN);
                rlimit small{};
                getrlimit(RLIMIT_FSIZE, &small);
                small.rlim_cur = static_cast<rlim_t>(fileSizeLimit);
                setrlimit(RLIMIT_FSIZE, &small);
            }
            return runEngine(o);
        },
        std::chrono::seconds(60));
}

TEST(SaveGame, ALoadInAFreshRunGivesTheSavedStateBack) {
    SaveGame g;
    ASSERT_EQ(runFresh(g.options("saved")), kExitOk);
    ASSERT_TRUE(fs::exists(g.slot())) << "no save file was written";
    ASSERT_EQ(runFresh(g.options("loaded")), kExitOk);

    const nlohmann::json saved = readJson(g.game.path("vars_saved.json"));
    const nlohmann::json loaded = readJson(g.game.path("vars_loaded.json"));
    ASSERT_TRUE(saved.is_object() && loaded.is_object());
    EXPECT_EQ(loaded["normal"], saved["normal"]);
    EXPECT_FALSE(loaded["normal"].contains("loadRefused"));
    EXPECT_EQ(saved["normal"]["seen"]["value"], 42) << saved.dump();
    EXPECT_EQ(loaded["normal"]["mname"]["value"], "bgm.wav") << "the music was not restarted";
    EXPECT_EQ(saved["system"]["LoadFlag"]["value"], 0);
    EXPECT_EQ(loaded["system"]["LoadFlag"]["value"], 1);
    const std::vector<uint32_t> before = screenshot(g.game.path("shot_saved.png"));
    ASSERT_FALSE(before.empty());
    EXPECT_TRUE(before == screenshot(g.game.path("shot_loaded.png")))
        << "the screen after the cross-fade is not the saved one";
}

// The same game, but it always loads, and what it holds before the Load must be what it holds
// after a refused one.
std::string loaderScript() {
    std::string script = kGame;
    const auto replace = [&](const std::string& from, const std::string& to) {
        script.replace(script.find(from), from.size(), to);
    };
    replace("#IfJump(resume,marker==7)", "#Jump(resume)");
    replace("#SceneName(resume)\n", "#SceneName(resume)\n#SetNumber(keep=5,kept=\"まだ\")\n");
    return script;
}

// A valid save of the game, made once per process (the source of the damaged copies).
const std::vector<uint8_t>& validSave() {
    static const std::vector<uint8_t> bytes = [] {
        SaveGame g;
        EXPECT_EQ(runFresh(g.options("saved")), kExitOk);
        return platform::readFile(g.slot()).value_or(std::vector<uint8_t>{});
    }();
    return bytes;
}

// The save with its snapshot changed as edit says (the file key and info kept).
std::vector<uint8_t> withSnapshot(const std::function<void(SaveSnapshot&)>& edit) {
    const std::vector<uint8_t>& file = validSave();
    std::array<uint8_t, kSaveFileKeySize> key{};
    std::copy_n(file.begin(), kSaveFileKeySize, key.begin());
    auto parts = DecodeSaveFile(file.data(), file.size(), key);
    EXPECT_TRUE(parts.ok());
    auto snapshot = DecodeSnapshot(parts->snapshot.data(), parts->snapshot.size());
    EXPECT_TRUE(snapshot.ok());
    edit(*snapshot);
    const std::string_view info(reinterpret_cast<const char*>(parts->info.data()),
                                parts->info.size());
    return EncodeSaveFile(key, info, EncodeSnapshot(*snapshot));
}

// The save with its snapshot cut to the first `keep` bytes, the file's own sizes consistent.
std::vector<uint8_t> withShortSnapshot(size_t keep) {
    const std::vector<uint8_t>& file = validSave();
    std::array<uint8_t, kSaveFileKeySize> key{};
    std::copy_n(file.begin(), kSaveFileKeySize, key.begin());
    auto parts = DecodeSaveFile(file.data(), file.size(), key);
    EXPECT_TRUE(parts.ok());
    parts->snapshot.resize(std::min(keep, parts->snapshot.size()));
    const std::string_view info(reinterpret_cast<const char*>(parts->info.data()),
                                parts->info.size());
    return EncodeSaveFile(key, info, parts->snapshot);
}

TEST(SaveGame, ADamagedOrForeignFileIsRefusedAndTheGameGoesOnAsItWas) {
    ASSERT_FALSE(validSave().empty());
    struct Case {
        const char* what;
        std::function<std::vector<uint8_t>()> make;
        const char* reason;  // what the author is told on stderr
    };
    const Case cases[] = {
        {"cut inside the info",
         [] {
             std::vector<uint8_t> b = validSave();
             b.resize(80);
             return b;
         },
         "cut short"},
        {"another game's file key",
         [] {
             std::vector<uint8_t> b = validSave();
             b[3] ^= 0x5A;
             return b;
         },
         "another game"},
        {"a snapshot cut inside its records", [] { return withShortSnapshot(300); }, "damaged"},
        {"no snapshot at all", [] { return withShortSnapshot(0); }, "damaged"},
        {"a position past the end of its script",
         [] {
             return withSnapshot([](SaveSnapshot& s) { s.contexts.back().position = 1u << 30; });
         },
         "outside its script"},
        {"a script that does not exist",
         [] {
             return withSnapshot([](SaveSnapshot& s) { s.contexts.back().ownerName = "gone.txt"; });
         },
         "no script or macro named gone.txt"},
        {"a script outside the game directory",
         [] {
             return withSnapshot(
                 [](SaveSnapshot& s) { s.contexts.back().ownerName = "../start.txt"; });
         },
         "outside the game directory"},
        {"a picture outside the game directory",
         [] {
             return withSnapshot([](SaveSnapshot& s) {
                 ASSERT_FALSE(s.images.empty());
                 s.images.front().filled = false;
                 s.images.front().sourceFile = "..\\..\\secret.bmp";
             });
         },
         "outside the game directory"},
        {"a macro that runs inside itself",
         [] {
             return withSnapshot([](SaveSnapshot& s) { s.contexts.push_back(s.contexts.front()); });
         },
         "a macro runs inside itself"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CoreGame game(loaderScript());
        game.bitmap("DATA/bg.bmp", 640, 480, 0x204060);
        game.bitmap("DATA/box.bmp", 40, 30, 0xE0C020);
        const std::vector<uint8_t> bytes = c.make();
        game.file("SAVEDATA/" + SaveFileName(1), std::string(bytes.begin(), bytes.end()));
        RunOptions o;
        o.headless = true;
        o.gameDirectory = game.dir();
        o.frames = 30;
        o.dumpVarsFile = game.path("vars.json");
        const std::string err = game.path("stderr.txt");
        ASSERT_EQ(runFresh(o, 0, err), kExitOk) << readText(err);
        nlohmann::json vars = readJson(o.dumpVarsFile);
        ASSERT_TRUE(vars.is_object()) << readText(err);
        EXPECT_EQ(vars["normal"]["keep"]["value"], 5) << vars.dump();
        EXPECT_EQ(vars["normal"]["kept"]["value"], "まだ");
        EXPECT_EQ(vars["normal"]["loadRefused"]["value"], 1) << "the game did not go on";
        const std::string said = readText(err);
        EXPECT_NE(said.find("Save001.dat"), std::string::npos)
            << "which save is not said: " << said;
        EXPECT_NE(said.find(c.reason), std::string::npos) << said;
        EXPECT_EQ(platform::readFile(game.path("SAVEDATA/" + SaveFileName(1)))
                      .value_or(std::vector<uint8_t>{}),
                  bytes)
            << "a refused file was changed";
    }
}

// XDG_DATA_HOME set for the runs of one test, as it was afterwards.
struct DataHome {
    explicit DataHome(const std::string& path) {
        if (const char* old = std::getenv("XDG_DATA_HOME")) kept = old;
        ::setenv("XDG_DATA_HOME", path.c_str(), 1);
    }
    ~DataHome() {
        if (kept)
            ::setenv("XDG_DATA_HOME", kept->c_str(), 1);
        else
            ::unsetenv("XDG_DATA_HOME");
    }
    std::optional<std::string> kept;
};

TEST(SaveGame, AWriteThatFailsKeepsTheOldFileAndTellsThePlayer) {
    SaveGame g;
    ASSERT_EQ(runFresh(g.options("saved")), kExitOk);
    const std::optional<std::vector<uint8_t>> old = platform::readFile(g.slot());
    ASSERT_TRUE(old && old->size() > 8192) << "the save must be larger than the limit below";
    // The second run loads and saves again; no file of its may grow past 8 KiB, as on a full
    // disk.
    RunOptions o = g.options("full");
    o.screenshotFile.clear();
    const std::string err = g.game.path("stderr.txt");
    ASSERT_EQ(runFresh(o, 8192, err), kExitOk) << readText(err);
    EXPECT_EQ(platform::readFile(g.slot()), old) << "the old save was lost";
    const std::string said = readText(err);
    EXPECT_NE(said.find("save error: Save001.datの保存に失敗しました"), std::string::npos) << said;
    nlohmann::json vars = readJson(o.dumpVarsFile);
    EXPECT_EQ(vars["normal"]["after"]["value"], 1) << "the game did not go on after the Save";
    for (const auto& entry : fs::directory_iterator(g.game.path("SAVEDATA")))
        EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos)
            << "a temporary file was left: " << entry.path();
}

TEST(SaveGame, WithNowhereToWriteTheSaveIsRefusedAloudAndTheGameGoesOn) {
    SaveGame g;
    // Neither the game directory (a file where SAVEDATA would be) nor the player's data
    // directory (below a file) can hold it.
    g.game.file("SAVEDATA", "not a directory");
    g.game.file("home", "not a directory");
    DataHome home(g.game.path("home/data"));
    const std::string err = g.game.path("stderr.txt");
    RunOptions o = g.options("nowhere");
    ASSERT_EQ(runFresh(o, 0, err), kExitOk) << readText(err);
    const std::string said = readText(err);
    EXPECT_NE(said.find("save error: Save001.datの保存に失敗しました"), std::string::npos) << said;
    nlohmann::json vars = readJson(o.dumpVarsFile);
    EXPECT_EQ(vars["normal"]["after"]["value"], 1);
}

TEST(SaveGame, AGameThatCannotBeWrittenKeepsItsSavesWithThePlayersData) {
    SaveGame g;
    g.game.file("SAVEDATA", "not a directory");
    test::PlatformTempDir home;
    DataHome data(home.path());
    ASSERT_EQ(runFresh(g.options("saved")), kExitOk);
    const std::string title = platform::sjisToUtf8(g.game.title.c_str());
    EXPECT_TRUE(platform::fileExists(home.path() + "/tov/" + title + "/SAVEDATA/Save001.dat"));
    ASSERT_EQ(runFresh(g.options("loaded")), kExitOk);
    EXPECT_EQ(readJson(g.game.path("vars_loaded.json"))["normal"],
              readJson(g.game.path("vars_saved.json"))["normal"]);
}

}  // namespace
}  // namespace tov
