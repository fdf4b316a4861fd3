// A long run of the demo made to loop (each "#ScriptEnd" jumps back to the title), headless on
// the virtual clock with a click every few frames: the resident set size early in the run and at
// its end. Every round re-creates every sprite, text sprites included, so a leak per round shows.
//
//   soak_bench                 the benchmark (1 000 000 frames)
//   soak_bench --check=FRAMES  a check for CI: exit status 1 when the RSS grew more than 10 %
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/engine.h"
#include "platform/platform.h"

namespace {

namespace fs = std::filesystem;

constexpr double kAllowedGrowth = 0.10;

std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A copy of the demo whose script starts again where it ended, and its clicks.
fs::path writeLoopingDemo(int64_t frames) {
    std::random_device random;
    const fs::path dir = fs::temp_directory_path() / ("tov-soak-" + std::to_string(random()));
    fs::copy(fs::path(TOV_SOURCE_DIR) / "examples/demo", dir, fs::copy_options::recursive);
    fs::remove(dir / "tovcfg.ecf");
    // A jump to a scene of the same script: a jump to a file would open a new context each
    // round, and the stack of contexts is bounded.
    std::string script = readAll(dir / "SCRIPT/start.txt");
    for (size_t end = script.find("#ScriptEnd"); end != std::string::npos;
         end = script.find("#ScriptEnd", end))
        script.replace(end, 10, "#Jump(soak_title)");
    const size_t start = script.find("#Start\n");
    if (start != std::string::npos) script.insert(start + 7, "#SceneName(soak_title)\n");
    std::ofstream(dir / "SCRIPT/start.txt", std::ios::binary | std::ios::trunc) << script;
    std::ofstream clicks(dir / "clicks.txt");
    for (int64_t f = 10; f < frames; f += 10) clicks << f << " click 320 240\n";
    return dir;
}

// The resident set size in bytes, from the kernel's account of this process.
uint64_t residentBytes() {
    std::ifstream statm("/proc/self/statm");
    uint64_t size = 0, resident = 0;
    statm >> size >> resident;
    return resident * 4096;
}

struct Soak {
    uint64_t startRss = 0;  // early, once fonts, pools and caches are made (5 to 10 % of the run)
    uint64_t endRss = 0;    // in the last tenth of the run
    int status = -1;
    double seconds = 0;
    double growth() const {
        return startRss ? static_cast<double>(endRss) / static_cast<double>(startRss) - 1.0 : 0;
    }
};

Soak runSoak(int64_t frames) {
    const fs::path dir = writeLoopingDemo(frames);
    tov::platform::setSettingsFile((dir / "registry.txt").string());
    tov::RunOptions options;
    options.headless = true;
    options.gameDirectory = dir.string();
    options.frames = frames;
    options.seed = 1;
    options.inputFile = (dir / "clicks.txt").string();

    // Samples every few milliseconds while the engine runs; which sample counts as the start is
    // chosen afterwards, when the run's length is known.
    std::atomic<bool> running{true};
    std::vector<uint64_t> samples;
    std::thread sampler([&] {
        while (running.load()) {
            samples.push_back(residentBytes());
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    Soak soak;
    const auto t0 = std::chrono::steady_clock::now();
    soak.status = tov::runEngine(options);
    soak.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    running = false;
    sampler.join();
    // The highest sample of each stretch: the engine frees everything when the run ends, and
    // the last samples may come after that.
    if (samples.size() >= 20) {
        const size_t n = samples.size();
        soak.startRss = *std::max_element(samples.begin() + n / 20, samples.begin() + n / 10);
        soak.endRss = *std::max_element(samples.begin() + n * 9 / 10, samples.end());
    }
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    return soak;
}

void BM_SoakLoopingDemo(benchmark::State& state) {
    Soak soak;
    for (auto _ : state) soak = runSoak(state.range(0));
    if (soak.status != 0) state.SkipWithError("the engine did not run");
    state.counters["frames"] = static_cast<double>(state.range(0));
    state.counters["rss_start_mb"] = static_cast<double>(soak.startRss) / (1 << 20);
    state.counters["rss_end_mb"] = static_cast<double>(soak.endRss) / (1 << 20);
    state.counters["rss_growth_percent"] = 100.0 * soak.growth();
}

BENCHMARK(BM_SoakLoopingDemo)->Arg(1000000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--check=", 8) != 0) continue;
        const int64_t frames = std::atoll(argv[i] + 8);
        const Soak soak = runSoak(frames);
        std::printf("soak: %lld frames in %.1f s, RSS %.1f MB -> %.1f MB (%+.1f %%)\n",
                    static_cast<long long>(frames), soak.seconds,
                    static_cast<double>(soak.startRss) / (1 << 20),
                    static_cast<double>(soak.endRss) / (1 << 20), 100.0 * soak.growth());
        if (soak.status != 0 || soak.startRss == 0) {
            std::printf("soak: the run failed (status %d)\n", soak.status);
            return 1;
        }
        return soak.growth() > kAllowedGrowth ? 1 : 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
