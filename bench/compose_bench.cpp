// Frame composition speed: the reference scene (full-screen background, four translucent or
// masked 400 x 700 characters, a translucent 1280 x 200 message window with two lines of
// anti-aliased text) composed through the native draw module into a 1280 x 720 x 32 screen and
// presented (Flip): all of it changed, only the text changed, nothing changed; beside a memcpy
// of the frame in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/host.h"
#include "data/bitmap.h"
#include "platform/platform.h"
#include "plugin/draw_host.h"
#include "plugin/native_draw.h"
#include "render/composition.h"
#include "render/frame_entry.h"
#include "render/picture.h"
#include "render/render_state.h"
#include "render/sprite.h"
#include "render/sprite_image.h"
#include "render/sprite_tree.h"
#include "script/script_state.h"
#include "text/glyph_render.h"
#include "text/text_state.h"
#include "text/text_window.h"

namespace {

using namespace tov;

constexpr int32_t kScreenWidth = 1280, kScreenHeight = 720;
constexpr int32_t kFigureWidth = 400, kFigureHeight = 700, kFigureTop = 20;
constexpr uint32_t kKey = 0x00FF00;

uint32_t rgb(int32_t r, int32_t g, int32_t b) {
    return static_cast<uint32_t>((r & 0xFF) << 16 | (g & 0xFF) << 8 | (b & 0xFF));
}

// A 24-bit picture, rows bottom-up as the picture loader delivers them, painted by fn.
DecodedPicture makePicture(int32_t width, int32_t height,
                           const std::function<uint32_t(int32_t, int32_t)>& fn) {
    DecodedPicture p;
    p.info.bitsPerPixel = 24;
    p.info.width = static_cast<uint16_t>(width);
    p.info.height = static_cast<uint16_t>(height);
    p.info.stride = bitmapStride(24, static_cast<uint32_t>(width));
    p.info.bounds = {0, 0, width, height};
    p.info.blendWord = 0xFF00;
    p.owned.assign(size_t{p.info.stride} * static_cast<size_t>(height), 0);
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = p.owned.data() + size_t{p.info.stride} * static_cast<size_t>(height - 1 - y);
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t c = fn(x, y);
            row[x * 3] = static_cast<uint8_t>(c);
            row[x * 3 + 1] = static_cast<uint8_t>(c >> 8);
            row[x * 3 + 2] = static_cast<uint8_t>(c >> 16);
        }
    }
    return p;
}

// A character's silhouette: a head and a body on the key colour, as character art is drawn.
// Returns how far inside the figure (x, y) lies, in pixels (0 or less: outside).
int32_t figureDepth(int32_t x, int32_t y) {
    const int64_t cx = kFigureWidth / 2;
    auto ellipse = [&](int64_t ex, int64_t ey, int64_t rx, int64_t ry) {
        // How deep inside the ellipse, roughly in pixels of its smaller radius; -1 outside.
        const int64_t dx = x - ex, dy = y - ey;
        const int64_t v = dx * dx * ry * ry + dy * dy * rx * rx;
        const int64_t r = rx * rx * ry * ry;
        if (v >= r) return int32_t{-1};
        return static_cast<int32_t>((r - v) * std::min(rx, ry) / (2 * r) + 1);
    };
    return std::max(ellipse(cx, 130, 95, 110), ellipse(cx, 470, 180, 300));
}

DecodedPicture figurePicture(int32_t hue) {
    return makePicture(kFigureWidth, kFigureHeight, [hue](int32_t x, int32_t y) {
        if (figureDepth(x, y) <= 0) return kKey;
        return rgb(hue + x / 4, 60 + y / 5, 255 - hue - x / 5);
    });
}

uint32_t backgroundColour(int32_t x, int32_t y) {
    return rgb(x / 5, 40 + y / 4, 200 - x / 8 + (x * y) % 31);
}

std::map<std::string, DecodedPicture>* gPictures = nullptr;

int loadScenePicture(const char* name, DecodedPicture* out) {
    if (!gPictures) return 0;
    auto it = gPictures->find(name);
    if (it == gPictures->end()) return 0;
    out->pooled.reset();
    out->info = it->second.info;
    out->owned = it->second.owned;
    return 1;
}

// The headless window and the native draw module with its 1280 x 720 x 32 screen surface; it
// outlives the sprite state, whose images it releases.
struct Display {
    Display() {
        resetHost();
        backend = platform::createHeadlessBackend();
        platform::WindowSetup setup;
        setup.clientWidth = kScreenWidth;
        setup.clientHeight = kScreenHeight;
        backend->openWindow(setup);
        host().backend = backend.get();
        installNativeDrawSystem(draw);
        abi::DrawInitRecord init{};
        init.clientWidth = kScreenWidth;
        init.clientHeight = kScreenHeight;
        init.requestFlags = abi::kDrawDepthBits | abi::kDrawWindowAvailable | abi::kDrawWindowMode;
        init.bitCount = 32;
        started = draw.Init_DrawSystem(&init) != 0;
        if (!started) return;
        screen.width = kScreenWidth;
        screen.height = kScreenHeight;
        screen.colorKey = kKey;
        draw.Control(&screen, abi::kDrawOpCreateScreen);
        abi::PixelFormatRecord* formatPointer = &format;
        draw.Control(&formatPointer, abi::kDrawOpPixelFormat);
    }
    ~Display() {
        if (screen.handle) draw.ReleaseData(&screen);
        if (started) releaseDrawSystem(draw);
        if (host().backend == backend.get()) host().backend = nullptr;
    }
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    bool ok() const { return started && screen.handle && format.bitCount == 32; }

    std::unique_ptr<platform::Backend> backend;
    DrawSystemEntry draw;
    bool started = false;
    abi::DrawSurface screen{};
    abi::PixelFormatRecord format{};
};

// The reference scene, with the text subsystem installed the way the game installs it, so that
// the message window's text is drawn by the composition's own text hook.
struct ReferenceScene {
    ReferenceScene() {
        if (!display.ok()) {
            error = "the native draw module gave no 32-bit screen";
            return;
        }
        SetUpRenderState(render, display.draw, display.format, display.screen, nullptr, nullptr,
                         "");
        render.loadPicture = &loadScenePicture;
        gPictures = &pictures;
        render.script = &script;
        InstallTextSubsystem(text, script, render);
        build();
    }

    ~ReferenceScene() {
        // The sprites go first: freeing the window sprite frees its text window.
        DeleteAllSprites(render);
        ReleaseWorkImages(render);
        ReleaseGlyphWork(text);
        gPictures = nullptr;
    }
    ReferenceScene(const ReferenceScene&) = delete;
    ReferenceScene& operator=(const ReferenceScene&) = delete;

    Sprite* fileSprite(const char* name, int32_t x, int32_t y, uint32_t loadOptions) {
        Sprite* s = CreateSprite(render, name, "", 0, x, y, name, nullptr, 0, loadOptions);
        if (s) ShowSprite(render, s);
        return s;
    }

    // A soft-edged mask over the silhouette: opaque inside, fading over its outer 12 pixels.
    bool attachFigureMask(Sprite* s) {
        SpriteMask* m = NewMask(render, kFigureWidth, kFigureHeight);
        if (!m) return false;
        for (int32_t y = 0; y < kFigureHeight; ++y)
            for (int32_t x = 0; x < kFigureWidth; ++x) {
                const int32_t d = figureDepth(x, y);
                m->bytes[static_cast<size_t>(y * kFigureWidth + x)] =
                    static_cast<uint8_t>(d <= 0    ? 0
                                         : d >= 12 ? 255
                                                   : d * 255 / 12);
            }
        AttachMask(render, s->image, m);
        ReleaseMask(render, m);
        return true;
    }

    void build() {
        pictures["bg.png"] = makePicture(kScreenWidth, kScreenHeight, backgroundColour);
        pictures["chara1.png"] = figurePicture(20);
        pictures["chara2.png"] = figurePicture(70);
        pictures["chara3.png"] = figurePicture(120);
        pictures["chara4.png"] = figurePicture(170);

        namespace lo = load_option;
        background = fileSprite("bg.png", 0, 0, lo::File);
        if (!background) return fail("no background sprite");
        // Two translucent characters and two masked ones (one of them also translucent), side by
        // side and overlapping. They stay inside the screen: without the CLIP flag a sprite that
        // runs off the target is not drawn at all.
        static const int32_t kFigureX[4] = {10, 290, 580, 870};
        static const char* const kFigureNames[4] = {"chara1.png", "chara2.png", "chara3.png",
                                                    "chara4.png"};
        static constexpr uint32_t kFigureLoad[4] = {lo::File | lo::Translucent, lo::File | lo::Mask,
                                                    lo::File | lo::Mask | lo::Translucent,
                                                    lo::File | lo::Translucent};
        for (int i = 0; i < 4; ++i) {
            figures[i] = fileSprite(kFigureNames[i], kFigureX[i], kFigureTop, kFigureLoad[i]);
            if (!figures[i]) return fail("a character sprite was not made");
        }
        figures[0]->level = 192;
        figures[2]->level = 160;
        figures[3]->level = 224;
        if (!attachFigureMask(figures[1]) || !attachFigureMask(figures[2])) return fail("no mask");
        moving = figures[0];
        movingX = moving->x;

        // The message window: a translucent fill carrying the text window.
        const Rect area{0, 0, kScreenWidth, 200};
        window =
            CreateSprite(render, "msgwnd", "", 0, 0, kScreenHeight - 200, "", &area, 0, lo::Colour);
        if (!window) return fail("no window sprite");
        window->setColour(0x102040);
        window->setColourLevel(128);
        window->mode = draw_mode::TranslucentFill;
        ShowSprite(render, window);

        TextWindow* w = text.newWindow();
        if (!w || !InitTextWindow(*w, 40, 30, kScreenWidth - 80, 150, window))
            return fail("no text window");
        const std::string face = platform::utf8ToSjis("ＭＳ Ｐゴシック");
        const uint32_t flags = font_flag::Proportional | font_flag::AntiAliased | font_flag::Shadow;
        if (!SetTextFont(*w, 28, 28, face.c_str(), flags, 0xFFFFFF, 0x000000, 0, 0) || !w->font)
            return fail("no font face");
        if (!(w->fontFlags & font_flag::AntiAliased)) return fail("the text is not anti-aliased");
        text.messageWindow = w;
        const std::string lines = platform::utf8ToSjis(
            "こんにちは！　今日はとてもいい天気ですね。公園まで一緒に散歩しませんか。\n"
            "空はどこまでも青くて、風もとても気持ちいいですよ。少し休んでいきましょう……。");
        AppendText(*w, lines.c_str());
        for (int i = 0; i < 4 && ShowAllText(*w) == kRevealRoom; ++i) NewLine(*w, 0);
        textLines = w->lineIndex + 1;
        textBytes = static_cast<int32_t>(w->shown);
    }

    void fail(const char* why) { error = why; }

    // What the engine's frame does to a scene in motion: one character moved (by a pixel, to
    // and fro), and with all the background changed, so that all of the screen changed; then
    // the frame composed and presented.
    int composeMovingFrame(bool all = true) {
        movingX += step;
        step = -step;
        MoveSprite(render, moving, moving, movingX, moving->y);
        if (all) MarkSpriteChanged(render, background);
        return composeAndFlip();
    }

    // Only the message window's text changed: its last character is revealed again, as when
    // text is typed (repaint: the whole text area is drawn again, as after a page of text).
    int composeTextFrame(bool repaint) {
        TextWindow& w = *text.messageWindow;
        if (repaint) {
            w.state |= text_state::Repaint;
        } else {
            w.drawnLine = w.lineIndex;
            w.drawnChars = static_cast<int16_t>(std::max(0, w.lineChars - 2));
        }
        return composeAndFlip();
    }

    int composeAndFlip() {
        const int result = ComposeFrame(render);
        display.draw.Flip();
        return result;
    }

    // The composed screen is the scene: the characters, the window and the text all left their
    // pixels (a benchmark of a scene that silently drew nothing would measure nothing).
    const char* checkComposedScreen() {
        ImageLock lock(render, render.screen);
        if (!lock.ok()) return "the screen cannot be locked";
        auto at = [&](int32_t x, int32_t y) {
            return lock.view.format.pixelToColour(ReadViewPixel(lock.view, x, y));
        };
        if (at(640, 100) == kKey) return "the background was not drawn";
        // Every character left its pixels at the middle of its body, where no other one lies.
        for (const Sprite* f : figures) {
            const int32_t x = f->x + kFigureWidth / 2, y = f->y + 380;
            if (at(x, y) == backgroundColour(x, y)) return "a character was not drawn";
        }
        // The text is white over a dark translucent fill: a bright pixel on the first line.
        const int32_t top = kScreenHeight - 200 + 30;
        bool bright = false;
        for (int32_t y = top; y < top + 40 && !bright; ++y)
            for (int32_t x = 40; x < 600 && !bright; ++x) {
                const uint32_t c = at(x, y);
                bright = (c & 0xFF) > 0xE0 && (c >> 8 & 0xFF) > 0xE0 && (c >> 16 & 0xFF) > 0xE0;
            }
        if (!bright) return "no text was drawn";
        return nullptr;
    }

    Display display;
    std::map<std::string, DecodedPicture> pictures;
    ScriptState script;
    RenderState render;
    TextState text;  // last: it takes its ports back from the render and script states
    Sprite* figures[4] = {};
    Sprite* moving = nullptr;
    Sprite* window = nullptr;
    Sprite* background = nullptr;
    int32_t movingX = 0;
    int32_t step = 1;
    int32_t textLines = 0;
    int32_t textBytes = 0;
    const char* error = nullptr;
};

enum class Change { All, OneSprite, Text, TextPage, Nothing };

void BM_Compose(benchmark::State& state, Change change) {
    ReferenceScene scene;
    if (scene.error) {
        state.SkipWithError(scene.error);
        return;
    }
    if (!scene.composeMovingFrame()) {
        state.SkipWithError("the frame did not compose");
        return;
    }
    if (const char* why = scene.checkComposedScreen()) {
        state.SkipWithError(why);
        return;
    }
    scene.composeAndFlip();  // the look at the screen above counts as a write of it
    const uint64_t whole = scene.render.framesWhole, partial = scene.render.framesPartial;
    const uint64_t left = scene.render.framesLeft;
    for (auto _ : state) {
        switch (change) {
            case Change::All:
                benchmark::DoNotOptimize(scene.composeMovingFrame());
                break;
            case Change::OneSprite:
                benchmark::DoNotOptimize(scene.composeMovingFrame(false));
                break;
            case Change::Text:
                benchmark::DoNotOptimize(scene.composeTextFrame(false));
                break;
            case Change::TextPage:
                benchmark::DoNotOptimize(scene.composeTextFrame(true));
                break;
            case Change::Nothing:
                benchmark::DoNotOptimize(scene.composeAndFlip());
                break;
        }
        benchmark::ClobberMemory();
    }
    // The frames were drawn as the row says: whole, in part, or left as they were.
    const uint64_t n = static_cast<uint64_t>(state.iterations());
    const bool as = change == Change::All       ? scene.render.framesWhole - whole == n
                    : change != Change::Nothing ? scene.render.framesPartial - partial == n
                                                : scene.render.framesLeft - left == n;
    if (!as) {
        state.SkipWithError("the frames were not drawn as this row needs");
        return;
    }
    // The text is painted over by the window fill each frame it is drawn: it is still there
    // only when every frame drew it again.
    if (const char* why = scene.checkComposedScreen()) {
        state.SkipWithError(why);
        return;
    }
    state.counters["pixels_drawn"] = static_cast<double>(scene.render.pixelsDrawn);
    state.SetLabel(std::to_string(scene.render.topLevel.size()) + " sprites, " +
                   std::to_string(scene.textLines) + " text lines (" +
                   std::to_string(scene.textBytes) + " bytes)");
}

// The peer: one copy of the frame's bytes.
void BM_Memcpy(benchmark::State& state) {
    const size_t bytes = size_t{kScreenWidth} * kScreenHeight * 4;
    std::vector<uint8_t> from(bytes, 0x5A), to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

BENCHMARK_CAPTURE(BM_Compose, reference, Change::All)
    ->Name("compose/reference/1280x720x32")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Compose, one, Change::OneSprite)
    ->Name("compose/one-sprite/1280x720x32")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Compose, text, Change::Text)
    ->Name("compose/text-only/1280x720x32")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Compose, page, Change::TextPage)
    ->Name("compose/text-page/1280x720x32")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Compose, idle, Change::Nothing)
    ->Name("compose/idle/1280x720x32")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Memcpy)->Name("blend/memcpy/1280x720x32")->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
