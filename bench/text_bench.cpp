// Text drawing speed: one 40-character line anti-aliased with shadow and frame into a 32-bit
// image, and the redraw of a fully revealed page of the demo's message window (the frame
// composition repaints it every frame; it must stay well under a millisecond).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "base/host.h"
#include "platform/platform.h"
#include "plugin/draw_host.h"
#include "plugin/native_draw.h"
#include "render/render_state.h"
#include "render/sprite.h"
#include "render/sprite_image.h"
#include "script/script_state.h"
#include "text/backlog.h"
#include "text/glyph_render.h"
#include "text/text_state.h"
#include "text/text_window.h"

namespace {

using namespace tov;

const std::string kGothic = platform::utf8ToSjis("ＭＳ ゴシック");
const std::string kPGothic = platform::utf8ToSjis("ＭＳ Ｐゴシック");

void BM_DrawTextRun40Characters(benchmark::State& state) {
    TextWindow w;
    InitTextWindow(w, 0, 0, 960, 40, nullptr);
    const auto flags = static_cast<uint32_t>(state.range(0));
    SetTextFont(w, 24, 24, kGothic.c_str(), 0x40000000 | flags, 0xFFFFFF, 0, 0x802020, 0);
    std::vector<uint32_t> pixels(1000 * 40, 0x203040);
    SurfaceView view;
    view.pixels = reinterpret_cast<uint8_t*>(pixels.data());
    view.pitch = 1000 * 4;
    view.width = 1000;
    view.height = 40;
    view.format = PixelFormat::xrgb8888();
    const std::string line = platform::utf8ToSjis(
        "吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。何でも薄暗いじめじめ");
    for (auto _ : state) {
        DrawTextRun(w, view, 4, 4, view.fullRect(), line.c_str(), static_cast<int32_t>(line.size()),
                    w.fontFlags, 0xFFFFFF, 0, 0x802020);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetLabel(std::to_string(line.size() / 2) + " characters");
}
// 0x23: anti-aliased with shadow and frame (the figure asked for); 0x20 and 0x21 for comparison.
BENCHMARK(BM_DrawTextRun40Characters)
    ->Arg(0x23)
    ->Arg(0x21)
    ->Arg(0x20)
    ->Unit(benchmark::kMicrosecond);

// A 640 x 480 screen of the native draw module with one message window on a sprite at
// (20, 330) of it; ok is false when the module did not start.
struct ScreenWithWindow {
    std::unique_ptr<platform::Backend> backend = platform::createHeadlessBackend();
    DrawSystemEntry draw;
    bool ok = false;
    ScriptState script;
    RenderState render;
    TextState text;
    Sprite owner;
    TextWindow* window = nullptr;

    ScreenWithWindow(int32_t width, int32_t height) {
        resetHost();
        platform::WindowSetup setup;
        backend->openWindow(setup);
        host().backend = backend.get();
        installNativeDrawSystem(draw);
        abi::DrawInitRecord record{};
        record.clientWidth = 640;
        record.clientHeight = 480;
        record.requestFlags =
            abi::kDrawDepthBits | abi::kDrawWindowAvailable | abi::kDrawWindowMode;
        record.bitCount = 32;
        if (!draw.Init_DrawSystem(&record)) return;
        ok = true;
        render.draw = &draw;
        render.screenFormat = PixelFormat::xrgb8888();
        text.script = &script;
        text.render = &render;
        owner.x = 20;
        owner.y = 330;
        owner.target = CreateImage(render, 640, 480, 32, nullptr);
        FillImage(render, owner.target, 0x203040);
        window = text.newWindow();
        InitTextWindow(*window, 20, 16, width, height, &owner);
        text.messageWindow = window;
    }
    ~ScreenWithWindow() {
        if (!ok) return;
        owner.extra = nullptr;
        ReleaseImage(render, owner.target);
        releaseDrawSystem(draw);
        host().backend = nullptr;
    }
    ScreenWithWindow(const ScreenWithWindow&) = delete;
    ScreenWithWindow& operator=(const ScreenWithWindow&) = delete;
};

// The demo's message window: 560 x 100 at (40, 346) of a 640 x 480 screen, "ＭＳ Ｐゴシック"
// 22 with ANTIEREA SHADOW, a page of four lines, one of them wrapped.
void BM_RedrawDemoPage(benchmark::State& state) {
    ScreenWithWindow screen(560, 100);
    if (!screen.ok) {
        state.SkipWithError("the native draw module did not start");
        return;
    }
    TextWindow& w = *screen.window;
    SetTextFont(w, 22, 22, kPGothic.c_str(), 0x40000031, 0xFFFFFF, 0, 0, 0);
    const std::string page = platform::utf8ToSjis(
        "こんにちは！　今日はとてもいい天気ですね。\n"
        "公園まで一緒に散歩しませんか。空はどこまでも青くて、風もとても気持ちいいですよ。\n"
        "少し休んでいきましょう……。#Page");
    AppendText(w, page.c_str());
    for (int i = 0; i < 8 && ShowAllText(w) == kRevealRoom; ++i) NewLine(w, 0);
    for (auto _ : state) {
        DrawTextWindow(w, nullptr, 0, 0);
        benchmark::ClobberMemory();
    }
    state.SetLabel(std::to_string(w.lineIndex + 1) + " lines, " + std::to_string(w.shown) +
                   " bytes");
}
BENCHMARK(BM_RedrawDemoPage)->Unit(benchmark::kMicrosecond);

// A page of as many short lines as the argument, laid out, shown and drawn whole, as a window
// taller than the screen takes them. Each line must cost the same however many come before it.
void BM_PageOfManyLines(benchmark::State& state) {
    const auto lines = static_cast<int32_t>(state.range(0));
    ScreenWithWindow screen(560, 10 * lines);
    if (!screen.ok) {
        state.SkipWithError("the native draw module did not start");
        return;
    }
    TextWindow& w = *screen.window;
    SetTextFont(w, 8, 8, kGothic.c_str(), 0x40000000, 0xFFFFFF, 0, 0, 10);
    std::string page;
    for (int32_t i = 0; i < lines; ++i) page += "ab\n";
    for (auto _ : state) {
        ClearText(w);
        AppendText(w, page.c_str());
        for (int32_t i = 0; i <= lines && ShowAllText(w) == kRevealRoom; ++i) NewLine(w, 0);
        DrawTextWindow(w, nullptr, 0, 0);
        benchmark::ClobberMemory();
    }
    state.SetLabel(std::to_string(w.lineIndex + 1) + " lines");
    state.SetItemsProcessed(state.iterations() * lines);
}
BENCHMARK(BM_PageOfManyLines)->Arg(1000)->Arg(4000)->Unit(benchmark::kMicrosecond);

// A line of a message into the player's backlog, which every text command writes. Before the
// ring first wraps there is no wrap mark, and each write looks for one to the ring's end.
void BM_BacklogLine(benchmark::State& state) {
    Backlog backlog;
    backlog.init();
    const std::string line = platform::utf8ToSjis("「今日はいい天気ですね。散歩にでも行きましょうか」");
    const bool wrapped = state.range(0) != 0;
    const auto fill = [&] {
        backlog.init();
        if (wrapped)
            for (uint32_t n = 0; n < backlog.capacity + 4096; n += line.size() + 1)
                backlog.appendLine(line.c_str(), line.size());
    };
    fill();
    uint32_t written = 0;
    for (auto _ : state) {
        backlog.appendLine(line.c_str(), line.size());
        written += static_cast<uint32_t>(line.size()) + 1;
        // Stays on the side of the ring that is measured.
        if (!wrapped && written > backlog.capacity / 2) {
            state.PauseTiming();
            fill();
            written = 0;
            state.ResumeTiming();
        }
    }
    state.SetLabel(wrapped ? "after the first wrap" : "before the first wrap");
}
BENCHMARK(BM_BacklogLine)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
