// Actions and motions: firing a sprite's list of 100 click triggers, and a 1280 x 720 x 32 frame
// of 200 sprites composed standing still and with every sprite in motion (the difference is
// what the motions cost).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "base/host.h"
#include "platform/platform.h"
#include "plugin/draw_host.h"
#include "plugin/native_draw.h"
#include "render/actions.h"
#include "render/composition.h"
#include "render/frame_entry.h"
#include "render/motion.h"
#include "render/render_state.h"
#include "render/sprite.h"
#include "render/sprite_image.h"
#include "render/sprite_tree.h"

namespace {

using namespace tov;

// Sets up a headless 32-bit display and times two paths of the sprite engine: the firing of one
// sprite's click triggers and the composing of a crowded frame. Each benchmark builds its own
// Display, gives up unless ok() holds, and then fills the display's render state with plain
// coloured sprites. Sprites, actions and motions are all made before the timed loop, so only the
// firing or the composing is measured. The host is shared state that points at the display's
// backend, so a Display has to undo its set-up in the reverse order.
constexpr int32_t kWidth = 1280, kHeight = 720;

// The headless window and the native draw module with a 1280 x 720 x 32 screen surface.
struct Display {
    Display() {
        // The host outlives a single Display, so it is reset before this one puts in its own
        // backend and speed.
        resetHost();
        backend = platform::createHeadlessBackend();
        platform::WindowSetup setup;
        setup.clientWidth = kWidth;
        setup.clientHeight = kHeight;
        backend->openWindow(setup);
        host().backend = backend.get();
        host().frameTimer.appSpeed = 1.0f;
        installNativeDrawSystem(draw);
        abi::DrawInitRecord init{};
        init.clientWidth = kWidth;
        init.clientHeight = kHeight;
        init.requestFlags = abi::kDrawDepthBits | abi::kDrawWindowAvailable | abi::kDrawWindowMode;
        init.bitCount = 32;
        started = draw.Init_DrawSystem(&init) != 0;
        // Leaving here keeps render null and the screen without a handle, so callers must test
        // ok() before they touch render.
        if (!started) return;
        screen.width = kWidth;
        screen.height = kHeight;
        screen.colorKey = 0x00FF00;
        draw.Control(&screen, abi::kDrawOpCreateScreen);
        // This request takes the address of a pointer to the record, one level more than the
        // screen request above.
        abi::PixelFormatRecord* formatPointer = &format;
        draw.Control(&formatPointer, abi::kDrawOpPixelFormat);
        render = std::make_unique<RenderState>();
        SetUpRenderState(*render, draw, format, screen, nullptr, nullptr, "");
    }
    ~Display() {
        // The render state goes before the draw system it was set up with. Left to member
        // destruction, it would go only after this body, with the screen and the draw system
        // already released.
        render.reset();
        if (screen.handle) draw.ReleaseData(&screen);
        if (started) releaseDrawSystem(draw);
        // The backend is freed after this body, so the host must not keep the raw pointer; a
        // backend that someone else has put in since is left alone.
        if (host().backend == backend.get()) host().backend = nullptr;
    }
    bool ok() const { return started && screen.handle && format.bitCount == 32; }

    std::unique_ptr<platform::Backend> backend;
    DrawSystemEntry draw;
    bool started = false;
    abi::DrawSurface screen{};
    abi::PixelFormatRecord format{};
    std::unique_ptr<RenderState> render;
};

Sprite* colourSprite(RenderState& r, const std::string& name, int32_t x, int32_t y, int32_t w,
                     int32_t h, uint32_t colour) {
    const Rect rect{0, 0, w, h};
    Sprite* s = CreateSprite(r, name.c_str(), "", 0, x, y, "", &rect, 0, load_option::Colour);
    if (!s) return nullptr;
    s->setColour(colour);
    s->setColourLevel(256);
    ShowSprite(r, s);
    return s;
}

void BM_FireClickOn100Triggers(benchmark::State& state) {
    Display d;
    if (!d.ok()) return state.SkipWithError("no 32-bit screen");
    RenderState& r = *d.render;
    Sprite* button = colourSprite(r, "button", 10, 10, 64, 32, 0x808080);
    if (!button) return state.SkipWithError("no sprite");
    button->flags |= sprite_flag::Select;
    // Each trigger moves the sprite: a step that does something without touching variables.
    for (int i = 0; i < 100; ++i) {
        // A name of its own for each pass, a0 to a99, gives every trigger a separate action with a
        // single step.
        Action* a = FindOrMakeAction(r, "a" + std::to_string(i));
        ActionStep step;
        step.kind = step_kind::SetPosition;
        step.sprite = button;
        // The values cycle through 0 to 7 (i = 99 gives 3), so neighbouring triggers never carry
        // the same one.
        step.value = static_cast<uint32_t>(i & 7);
        a->steps.push_back(step);
        if (!MakeTriggers(r, {"t", "SPRCLICK", "button"}, {a}, nullptr))
            return state.SkipWithError("no trigger");
    }
    for (auto _ : state) {
        FireSpriteTriggers(r, *button, pointer_event::Click);
        benchmark::DoNotOptimize(button->x);
    }
}
BENCHMARK(BM_FireClickOn100Triggers);

// 200 sprites of 40 x 30 over a full-screen background; with moving set, each sways with a
// TURN motion (which never ends) and the even ones also travel along a STRAIGHT line.
void BM_Frame200Sprites(benchmark::State& state) {
    const bool moving = state.range(0) != 0;
    Display d;
    if (!d.ok()) return state.SkipWithError("no 32-bit screen");
    RenderState& r = *d.render;
    if (!colourSprite(r, "bg", 0, 0, kWidth, kHeight, 0x204060))
        return state.SkipWithError("no background");
    for (int i = 0; i < 200; ++i) {
        // A grid of 20 columns and 10 rows: the last sprite, i = 199, stands at (1160, 632) and
        // ends at (1200, 662), inside the screen.
        const int32_t x = 20 + (i % 20) * 60, y = 20 + (i / 20) * 68;
        Sprite* s = colourSprite(r, "s" + std::to_string(i), x, y, 40, 30,
                                 static_cast<uint32_t>(0x102030 * (i % 7 + 1)));
        if (!s) return state.SkipWithError("no sprite");
        if (!moving) continue;
        auto turn = std::make_unique<Motion>();
        turn->kind = motion_kind::Turn;
        turn->wx = turn->wy = 8;
        turn->duration = 60;
        turn->rx = turn->ry = 2.0f * 8 / 60;
        // The sprite takes over the motion; turn is empty from here on.
        AppendMotion(*s, std::move(turn));
        if (i % 2 == 0) {
            auto line = std::make_unique<Motion>();
            line->kind = motion_kind::Straight;
            line->x0 = static_cast<int16_t>(x);
            line->y0 = static_cast<int16_t>(y);
            line->x1 = static_cast<int16_t>(x + 20);
            line->y1 = static_cast<int16_t>(y);
            // Speed is distance over duration: 20 pixels in 1e6 units, which agrees with x1 - x0.
            // The line is level, so only vx is set.
            line->vx = 20.0f / 1e6f;
            line->duration = 1e6f;
            AppendMotion(*s, std::move(line));
        }
        s->flags |= sprite_flag::MotionsRun;
    }
    for (auto _ : state) benchmark::DoNotOptimize(ComposeFrame(r));
}
// Argument 0 is the standing frame and 1 the moving one.
BENCHMARK(BM_Frame200Sprites)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
