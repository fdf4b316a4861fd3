// Sprite list operations at scale: freeing every sprite of a large scene (a reset of the game),
// with trigger lists or text windows attached, freeing one large group, finding sprites by name,
// re-creating every sprite of a scene and filling a layer.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "render/actions.h"
#include "render/render_state.h"
#include "render/sprite.h"
#include "render/sprite_tree.h"
#include "text/text_state.h"
#include "text/text_window.h"

namespace {

using namespace tov;

std::string nameOf(int i) {
    char name[32];
    std::snprintf(name, sizeof name, "s%d", i);
    return name;
}

// count top-level sprites without pictures (the list work alone, no image traffic), every
// eighth with two children.
void makeScene(RenderState& state, int count) {
    char child[32];
    for (int i = 0; i < count; ++i) {
        const std::string name = nameOf(i);
        CreateSprite(state, name.c_str(), "", 0, i, 0, "", nullptr, 0, load_option::NoPicture);
        if (i % 8 == 0) {
            for (int c = 0; c < 2; ++c) {
                std::snprintf(child, sizeof child, "s%dc%d", i, c);
                CreateSprite(state, child, name.c_str(), 0, 0, 0, "", nullptr, 0,
                             load_option::NoPicture);
            }
        }
    }
}

// One timed step over a scene made afresh (untimed) for each iteration; check says whether the
// step did what it should.
template <class Make, class Step, class Check>
void timedOverScene(benchmark::State& state, Make make, Step step, Check check) {
    for (auto _ : state) {
        state.PauseTiming();
        auto render = std::make_unique<RenderState>();
        TextState text;
        text.render = render.get();
        render->ports.content = &text.spriteContent;
        make(*render, text);
        state.ResumeTiming();
        step(*render);
        benchmark::DoNotOptimize(render->sprites.size());
        state.PauseTiming();
        const bool ok = check(*render, text);
        DeleteAllSprites(*render);
        render.reset();
        state.ResumeTiming();
        if (!ok) {
            state.SkipWithError("the step did not do what it should");
            return;
        }
    }
}

bool allGone(const RenderState& r, const TextState& text) {
    return r.sprites.empty() && r.topLevel.empty() && r.actions->lists.empty() &&
           text.windows.empty();
}

void BM_DeleteAllSprites(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    timedOverScene(
        state, [&](RenderState& r, TextState&) { makeScene(r, count); },
        [](RenderState& r) { DeleteAllSprites(r); }, allGone);
}
BENCHMARK(BM_DeleteAllSprites)
    ->Name("sprites/delete-all")
    ->Arg(16384)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

// Every sprite watched by a trigger list of its own.
void BM_DeleteAllSpritesWithTriggers(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    timedOverScene(
        state,
        [&](RenderState& r, TextState&) {
            makeScene(r, count);
            for (int i = 0; i < count; ++i)
                SpriteTriggers(r, *FindSprite(r, nameOf(i).c_str()), true);
        },
        [](RenderState& r) { DeleteAllSprites(r); }, allGone);
}
BENCHMARK(BM_DeleteAllSpritesWithTriggers)
    ->Name("sprites/delete-all-triggers")
    ->Arg(16384)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// Every sprite carries a text window (without a font: the records alone).
void BM_DeleteAllTextSprites(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    timedOverScene(
        state,
        [&](RenderState& r, TextState& text) {
            for (int i = 0; i < count; ++i) {
                const std::string name = nameOf(i);
                Sprite* s = CreateSprite(r, name.c_str(), "", 0, 0, 0, "", nullptr, 0,
                                         load_option::NoPicture);
                if (TextWindow* w = s ? text.newWindow() : nullptr)
                    InitTextWindow(*w, 0, 0, 64, 16, s);
            }
        },
        [](RenderState& r) { DeleteAllSprites(r); }, allGone);
}
BENCHMARK(BM_DeleteAllTextSprites)
    ->Name("sprites/delete-all-text")
    ->Arg(4096)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// One group holding every sprite, each with a trigger list, freed as one tree.
void BM_DeleteGroup(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    timedOverScene(
        state,
        [&](RenderState& r, TextState&) {
            CreateGroupSprite(r, "group", "", 0, 0, 0);
            for (int i = 0; i < count; ++i) {
                Sprite* s = CreateSprite(r, nameOf(i).c_str(), "group", 0, i, 0, "", nullptr, 0,
                                         load_option::NoPicture);
                if (s) SpriteTriggers(r, *s, true);
            }
        },
        [](RenderState& r) { DeleteSpriteTree(r, FindSprite(r, "group")); }, allGone);
}
BENCHMARK(BM_DeleteGroup)
    ->Name("sprites/delete-group")
    ->Arg(16384)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// Every top-level sprite of the scene looked up by its name once.
void BM_FindEverySprite(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    auto render = std::make_unique<RenderState>();
    makeScene(*render, count);
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) names.push_back(nameOf(i));
    for (auto _ : state) {
        size_t found = 0;
        for (const std::string& name : names) found += FindSprite(*render, name.c_str()) != nullptr;
        benchmark::DoNotOptimize(found);
        if (found != names.size()) {
            state.SkipWithError("a sprite was not found");
            return;
        }
    }
}
BENCHMARK(BM_FindEverySprite)->Name("sprites/find")->Arg(16384)->Unit(benchmark::kMillisecond);

// Every top-level sprite made again under its name (a scene set up anew without a reset): each
// re-creation takes the sprite out of its list and puts it back.
void BM_RecreateEverySprite(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    timedOverScene(
        state, [&](RenderState& r, TextState&) { makeScene(r, count); },
        [&](RenderState& r) {
            for (int i = 0; i < count; ++i)
                CreateSprite(r, nameOf(i).c_str(), "", 0, i, 0, "", nullptr, 0,
                             load_option::NoPicture);
        },
        [&](RenderState& r, TextState&) {
            return r.topLevel.size() == static_cast<size_t>(count) && r.topLevel.front() &&
                   std::string(r.topLevel.front()->name) == "s0";
        });
}
BENCHMARK(BM_RecreateEverySprite)
    ->Name("sprites/recreate")
    ->Arg(16384)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// A layer filled one sprite after another: MIDDLE_F sprites over a plain scene's back part.
void BM_CreateLayeredSprites(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    timedOverScene(
        state,
        [&](RenderState& r, TextState&) {
            for (int i = 0; i < 64; ++i)
                CreateSprite(r, ("plain" + std::to_string(i)).c_str(), "", 0, 0, 0, "", nullptr, 0,
                             load_option::NoPicture);
        },
        [&](RenderState& r) {
            for (int i = 0; i < count; ++i)
                CreateSprite(r, nameOf(i).c_str(), "", sprite_flag::LayerMiddleFront, i, 0, "",
                             nullptr, 0, load_option::NoPicture);
        },
        [&](RenderState& r, TextState&) {
            return r.topLevel.size() == static_cast<size_t>(count) + 64 &&
                   std::string(r.topLevel[static_cast<size_t>(count) - 1]->name) ==
                       nameOf(count - 1) &&
                   std::string(r.topLevel.back()->name) == "plain63";
        });
}
BENCHMARK(BM_CreateLayeredSprites)
    ->Name("sprites/create-layered")
    ->Arg(16384)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
