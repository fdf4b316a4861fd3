// Movie decoding: opening a 1280 x 720 MPEG-2 movie, and decoding and scaling its frames into a
// 1280 x 720 client area at 30 frames per second (the share of one core is the time per frame
// times 30). The movie is made with the ffmpeg command in a temporary directory.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace {

using namespace tov;

const std::string& moviePath() {
    static const std::string path = [] {
        const std::string file = "/tmp/tov_movie_bench_720p.mpg";
        const std::string command =
            "command -v ffmpeg >/dev/null 2>&1 && ffmpeg -loglevel error -y -f lavfi -i "
            "testsrc2=size=1280x720:rate=30:duration=10 -c:v mpeg2video -b:v 6M '" +
            file + "'";
        return std::system(command.c_str()) == 0 ? file : std::string();
    }();
    return path;
}

void BM_MovieOpen(benchmark::State& state) {
    if (moviePath().empty()) return state.SkipWithError("no ffmpeg command to make the movie");
    for (auto _ : state) {
        std::string error;
        bool cannotPlay = false;
        auto movie = platform::openMovie(moviePath(), &error, &cannotPlay);
        if (!movie) return state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(movie.get());
    }
}
BENCHMARK(BM_MovieOpen)->Name("movie/open/1280x720")->Unit(benchmark::kMillisecond);

void BM_MovieFrames(benchmark::State& state) {
    if (moviePath().empty()) return state.SkipWithError("no ffmpeg command to make the movie");
    std::string error;
    bool cannotPlay = false;
    auto movie = platform::openMovie(moviePath(), &error, &cannotPlay);
    if (!movie) return state.SkipWithError(error.c_str());
    std::vector<uint32_t> frame;
    uint64_t t = 0;
    int64_t frames = 0;
    for (auto _ : state) {
        // One frame of the movie's 30 per second; at the end it starts again.
        if (!movie->frameAt(t, 1280, 720, &frame)) {
            state.PauseTiming();
            movie = platform::openMovie(moviePath(), &error, &cannotPlay);
            t = 0;
            state.ResumeTiming();
            continue;
        }
        t += 1000 / 30;
        ++frames;
    }
    state.counters["core_share_at_30fps"] =
        benchmark::Counter(static_cast<double>(frames) / 30.0,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MovieFrames)->Name("movie/frame/1280x720")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
