// Saving a running game: MakeSave and Save on a headless engine whose script has built 2000
// variables and 300 sprites (a third of them moving, every tenth with a text window) and whose
// backlog is full. The Save writes the slot file the way a player's does (atomically, synced),
// with a time stamp, a 160 x 120 thumbnail and a value as its items.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "base/host.h"
#include "core/engine.h"
#include "core/engine_system.h"
#include "core/game_thread.h"
#include "platform/platform.h"
#include "script/command_table.h"

namespace {

namespace fs = std::filesystem;

std::string gameScript() {
    std::string s = "#Start\n#SetSprite(stage,,BACK,0,0,NULL,0,0,640,480,DRAWME|DISPON,NEW)\n";
    for (int i = 0; i < 2000; i += 10) {
        s += "#SetNumber(";
        for (int j = i; j < i + 10; ++j) {
            if (j > i) s += ',';
            s += "var" + std::to_string(j) +
                 (j % 4 == 0 ? "=\"text of variable\"" : "=" + std::to_string(j));
        }
        s += ")\n";
    }
    for (int i = 1; i < 300; ++i) {
        const std::string name = "spr" + std::to_string(i);
        s += "#SetSprite(" + name + ",stage,FORWORD," + std::to_string(i % 600) + "," +
             std::to_string(i % 400) + ",NULL,0,0,32,32,DISPON,COLOR)\n";
        if (i % 3 == 0) s += "#SetSprMtn(" + name + ",STRAIGHT|DISPON,0,0,0,300,200,100000)\n";
        if (i % 10 == 0)
            s += "#SetSprite(" + name +
                 "t,,FORWORD,0,0,none,0,0,320,60,DISPON,NOTEREA)\n#SetSprText(" + name +
                 "t,0,0,\"ＭＳ ゴシック\",16,320,60)\n#SprWriteText(" + name +
                 "t,\"ある程度の長さの文章が入っている\")\n";
    }
    s += "#Click\n";
    return s;
}

struct RunningGame {
    explicit RunningGame(const fs::path& base) {
        std::random_device random;
        dir = base / ("tov-save-bench-" + std::to_string(random()));
        fs::create_directories(dir / "SCRIPT");
        std::ofstream(dir / "tovcfg.txt", std::ios::binary) << tov::platform::utf8ToSjis(
            "#Config\nSCRIPTTITLE=savebench" + std::to_string(random()) +
            "\nCONFIGFLAG=OTHERRUN\nSTARTSCRIPT=start.txt\n#ConfigEnd\n");
        std::ofstream(dir / "SCRIPT/start.txt", std::ios::binary)
            << tov::platform::utf8ToSjis(gameScript());
        tov::resetHost();
        tov::platform::useVirtualClock(true);
        engine = std::make_unique<tov::EngineSystem>();
        engine->backend = tov::platform::createHeadlessBackend({});
        tov::host().backend = engine->backend.get();
        engine->options.gameDirectory = dir.string();
        engine->options.seed = 1;
        ok = tov::initialise(*engine) != 0;
        for (int i = 0; ok && i < 50; ++i) tov::runFrame(*engine);
        tov::Backlog& backlog = engine->game.text.backlog;
        const std::string line = tov::platform::utf8ToSjis("バックログを満たす一行の文章です");
        for (uint32_t written = 0; written < 2 * backlog.capacity; written += line.size() + 1)
            backlog.appendLine(line.c_str(), line.size());
        tov::ScriptState& s = engine->game.script;
        makeSave = s.commands.FindCommandByName("#MakeSave");
        save = s.commands.FindCommandByName("#Save");
    }
    ~RunningGame() {
        if (engine) tov::shutdown(*engine);
        tov::host().backend = nullptr;
        engine.reset();
        tov::platform::useVirtualClock(false);
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    // The command with these arguments, as the interpreter would run it.
    int run(tov::CommandEntry* command, const std::string& arguments) {
        tov::ScriptState& s = engine->game.script;
        s.argBuffer = arguments;
        s.argCursor = 0;
        s.argsPresent = 1;
        return command->handler(engine->game.context);
    }

    fs::path dir;
    std::unique_ptr<tov::EngineSystem> engine;
    tov::CommandEntry* makeSave = nullptr;
    tov::CommandEntry* save = nullptr;
    bool ok = false;
};

// base: where the game (and so its SAVEDATA) is; the disk's sync is a part of every save.
void makeSaveAndSave(benchmark::State& state, const fs::path& base) {
    RunningGame game(base);
    if (!game.ok || !game.makeSave || !game.save) {
        state.SkipWithError("the game did not start");
        return;
    }
    const std::string items = "1,REALTIME_TYPEA,THUMBNAIL,stage,0,0,160,120,var1";
    for (auto _ : state) {
        game.run(game.makeSave, "");
        game.run(game.save, items);
    }
    state.counters["snapshot_bytes"] = static_cast<double>(game.engine->game.saves.snapshot.size());
    state.counters["sprites"] = static_cast<double>(game.engine->game.render.names.size());
    state.counters["variables"] =
        static_cast<double>(game.engine->game.script.normalVariables.count());
}
void BM_MakeSaveAndSave(benchmark::State& state) {
    makeSaveAndSave(state, fs::temp_directory_path());
}
BENCHMARK(BM_MakeSaveAndSave)->Unit(benchmark::kMillisecond);

// The same in memory (/dev/shm): the engine's share without the disk's.
void BM_MakeSaveAndSaveInMemory(benchmark::State& state) {
    if (!fs::is_directory("/dev/shm")) {
        state.SkipWithError("no /dev/shm");
        return;
    }
    makeSaveAndSave(state, "/dev/shm");
}
BENCHMARK(BM_MakeSaveAndSaveInMemory)->Unit(benchmark::kMillisecond);

// MakeSave alone: the snapshot of the live state, without the file.
void BM_MakeSave(benchmark::State& state) {
    RunningGame game(fs::temp_directory_path());
    if (!game.ok || !game.makeSave) {
        state.SkipWithError("the game did not start");
        return;
    }
    for (auto _ : state) game.run(game.makeSave, "");
}
BENCHMARK(BM_MakeSave)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
