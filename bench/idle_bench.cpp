// The load of a game that waits for a click at 60 frames per second: process CPU time over wall
// time while the engine runs on the real clock (headless backend, the ordinary message loop).
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "core/engine.h"
#include "platform/platform.h"

namespace {

namespace fs = std::filesystem;

// A game whose start script shows nothing and waits for a click that never comes.
fs::path writeWaitingGame() {
    std::random_device random;
    fs::path dir = fs::temp_directory_path() / ("tov-idle-" + std::to_string(random()));
    fs::create_directories(dir / "SCRIPT");
    std::ofstream(dir / "tovcfg.txt")
        << "#Config\nSCRIPTTITLE=idle" << random()
        << "\nCONFIGFLAG=OTHERRUN\nSTARTSCRIPT=start.txt\n#ConfigEnd\n";
    std::ofstream(dir / "SCRIPT" / "start.txt") << "#Start\n#Click\n";
    return dir;
}

void BM_IdleWaitingForAClick(benchmark::State& state) {
    const fs::path dir = writeWaitingGame();
    tov::platform::setSettingsFile((dir / "registry.txt").string());
    tov::RunOptions options;
    options.headless = true;
    options.realTime = true;
    options.gameDirectory = dir.string();
    options.frames = state.range(0);
    double cpuSeconds = 0, wallSeconds = 0;
    for (auto _ : state) {
        const std::clock_t cpu0 = std::clock();
        const auto wall0 = std::chrono::steady_clock::now();
        const int status = tov::runEngine(options);
        const auto wall1 = std::chrono::steady_clock::now();
        const std::clock_t cpu1 = std::clock();
        if (status != 0) state.SkipWithError("the engine did not run");
        cpuSeconds += static_cast<double>(cpu1 - cpu0) / CLOCKS_PER_SEC;
        wallSeconds += std::chrono::duration<double>(wall1 - wall0).count();
    }
    // Percent of one core, start-up included (which only makes the figure larger).
    state.counters["cpu_percent_of_one_core"] =
        wallSeconds > 0 ? 100.0 * cpuSeconds / wallSeconds : 0;
    state.counters["frames"] = static_cast<double>(state.range(0));
    std::error_code ignored;
    fs::remove_all(dir, ignored);
}

BENCHMARK(BM_IdleWaitingForAClick)
    ->Arg(300)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
