// Sprite list operations at scale: freeing every sprite of a large scene (a reset of the game).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

#include "render/render_state.h"
#include "render/sprite.h"
#include "render/sprite_tree.h"

namespace {

using namespace tov;

// count top-level sprites without pictures (the list work alone, no image traffic), every
// eighth with two children.
void makeScene(RenderState& state, int count) {
    char name[32], child[32];
    for (int i = 0; i < count; ++i) {
        std::snprintf(name, sizeof name, "s%d", i);
        CreateSprite(state, name, "", 0, i, 0, "", nullptr, 0, load_option::NoPicture);
        if (i % 8 == 0) {
            for (int c = 0; c < 2; ++c) {
                std::snprintf(child, sizeof child, "s%dc%d", i, c);
                CreateSprite(state, child, name, 0, 0, 0, "", nullptr, 0, load_option::NoPicture);
            }
        }
    }
}

void BM_DeleteAllSprites(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto render = std::make_unique<RenderState>();
        makeScene(*render, count);
        const bool made = render->topLevel.size() == static_cast<size_t>(count);
        state.ResumeTiming();
        DeleteAllSprites(*render);
        benchmark::DoNotOptimize(render->sprites.size());
        state.PauseTiming();
        const bool emptied = render->sprites.empty() && render->topLevel.empty();
        render.reset();
        state.ResumeTiming();
        if (!made || !emptied) {
            state.SkipWithError(made ? "sprites were left" : "the scene was not made");
            return;
        }
    }
}
BENCHMARK(BM_DeleteAllSprites)
    ->Name("sprites/delete-all")
    ->Arg(16384)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
