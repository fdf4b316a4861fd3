// A text-window test bench: a script harness, a render state with bare sprite records, the text
// state with the real text commands, and helpers that spell laid-out text legibly.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/host.h"
#include "platform/platform.h"
#include "plugin/native_draw.h"
#include "render/render_state.h"
#include "render/sprite.h"
#include "render/sprite_image.h"
#include "render/sprite_tree.h"
#include "support/script_harness.h"
#include "text/glyph_render.h"
#include "text/text_state.h"
#include "text/text_window.h"

namespace tov::test {

// "ＭＳ ゴシック" in Shift-JIS: the fixed-pitch face (IPAGothic) the tests lay text out with.
inline constexpr char kGothicFace[] = "\x82\x6C\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4E";

// While alive: the text commands are installed in the harness's state, its context reaches this
// bench's render and text states, and the frame timer runs at 60 frames per second with the
// speed factor 1.0.
struct TextBench {
    // backlogCapacity: the backlog ring's size (the engine's own by default); commands: as for
    // the harness.
    explicit TextBench(uint32_t backlogCapacity = kBacklogCapacity,
                       CommandTable* commands = nullptr);
    ~TextBench();
    TextBench(const TextBench&) = delete;
    TextBench& operator=(const TextBench&) = delete;

    // A sprite record of w x h without an image, registered under name (for windows and marks).
    Sprite* addSprite(const std::string& name, int32_t w, int32_t h);
    // A text window of width x height at (0, 0) on a new sprite, in the gothic face.
    TextWindow& window(int32_t width, int32_t height, int32_t size = 24,
                       uint32_t flags = font_flag::Proportional, int32_t lineHeight = 0);
    // The same, made the message window.
    TextWindow& messageWindow(int32_t width, int32_t height, int32_t size = 24,
                              uint32_t flags = font_flag::Proportional, int32_t lineHeight = 0);
    // The advance of a full-width character in the window's font.
    static int32_t fullWidth(TextWindow& w);

    // One frame with the frame's click test (a click of pointer button 0 marks the message
    // window in mode 0 and ends auto and skip mode), then the pending hides of sprites as the
    // update pass does them. The interpreter loop's result.
    int runFrame();
    // Frames until the script ends or maxFrames ran; the frames run.
    int run(int maxFrames);

    // Gives the sprite a target image of w x h at 32 bits, made by the host's own draw module on
    // a headless backend (started on first use), filled with colour. Null when it cannot be made.
    SpriteImage* attachTarget(Sprite* sprite, int32_t w, int32_t h, uint32_t colour);
    // The pixels of an image (0x00RRGGBB, top row first); empty when it cannot be locked.
    std::vector<uint32_t> pixelsOf(SpriteImage* image);

    testing::ScriptHarness harness;
    TextState text;
    // The draw module outlives the render state, whose images it holds.
    struct NativeDraw {
        ~NativeDraw();
        std::unique_ptr<platform::Backend> backend;
        DrawSystemEntry entry;
        bool started = false;
    } draw;
    RenderState render;
    int spriteCount = 0;
};

// UTF-8 to Shift-JIS and back.
inline std::string sjis(std::string_view utf8);
// The laid-out text of a window (its first `length` bytes) as UTF-8 with the structure bytes
// shown: line end "|", pending line end "~", stop "$".
inline std::string layoutOf(const TextWindow& w);
// The revealed part (the first `shown` bytes) in the same spelling.
inline std::string revealedOf(const TextWindow& w);

// Definitions (header-only, so that the bench links after the text layer).

inline TextBench::TextBench(uint32_t backlogCapacity, CommandTable* commands)
    : harness(commands) {
    render.script = &harness.state;
    harness.context.render = &render;
    harness.context.text = &text;
    text.backlog.init(backlogCapacity);
    InstallTextSubsystem(text, harness.state, render);
}

inline TextBench::~TextBench() {
    DeleteAllSprites(render);
    // The render state goes before the text state here.
    render.ports.content = &nullSpriteContent();
    text.render = nullptr;
}

inline Sprite* TextBench::addSprite(const std::string& name, int32_t w, int32_t h) {
    Sprite* s = render.sprites.make(name.c_str());
    s->rect = Rect{0, 0, w, h};
    s->shown = 1;
    render.names.insert(s);
    render.topLevel.push_back(s);
    return *s->name ? s : nullptr;
}

inline TextWindow& TextBench::window(int32_t width, int32_t height, int32_t size, uint32_t flags,
                                     int32_t lineHeight) {
    Sprite* s = addSprite("win" + std::to_string(spriteCount++), width, height);
    TextWindow* w = text.newWindow();
    InitTextWindow(*w, 0, 0, width, height, s);
    SetTextFont(*w, size, size, kGothicFace, flags, 0xFFFFFF, 0, 0, lineHeight);
    return *w;
}

inline TextWindow& TextBench::messageWindow(int32_t width, int32_t height, int32_t size,
                                            uint32_t flags, int32_t lineHeight) {
    TextWindow& w = window(width, height, size, flags, lineHeight);
    text.messageWindow = &w;
    return w;
}

inline int32_t TextBench::fullWidth(TextWindow& w) {
    return w.font->textExtent(sjis("あ"));
}

inline TextBench::NativeDraw::~NativeDraw() {
    if (started) releaseDrawSystem(entry);
    if (backend && host().backend == backend.get()) host().backend = nullptr;
}

inline SpriteImage* TextBench::attachTarget(Sprite* sprite, int32_t w, int32_t h, uint32_t colour) {
    if (!draw.started) {
        draw.backend = platform::createHeadlessBackend();
        platform::WindowSetup setup;
        setup.clientWidth = 64;
        setup.clientHeight = 48;
        draw.backend->openWindow(setup);
        host().backend = draw.backend.get();
        installNativeDrawSystem(draw.entry);
        abi::DrawInitRecord record{};
        record.clientWidth = 64;
        record.clientHeight = 48;
        record.requestFlags =
            abi::kDrawDepthBits | abi::kDrawWindowAvailable | abi::kDrawWindowMode;
        record.bitCount = 32;
        draw.started = draw.entry.Init_DrawSystem(&record) != 0;
        if (!draw.started) return nullptr;
        render.draw = &draw.entry;
        render.screenFormat = PixelFormat::xrgb8888();
    }
    SpriteImage* image = CreateImage(render, w, h, 32, nullptr);
    if (!image) return nullptr;
    FillImage(render, image, colour);
    AddImageRef(image);
    sprite->target = image;
    return image;
}

inline std::vector<uint32_t> TextBench::pixelsOf(SpriteImage* image) {
    std::vector<uint32_t> out;
    ImageLock lock(render, *image);
    if (!lock.ok()) return out;
    for (int32_t y = 0; y < lock.view.height; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(lock.view.row(y));
        out.insert(out.end(), row, row + lock.view.width);
    }
    return out;
}

inline int TextBench::runFrame() {
    ScriptState& st = harness.state;
    uint8_t buttons = 0;
    if (auto it = harness.inputs.find(harness.frame); it != harness.inputs.end()) {
        buttons = it->second.buttonsPressed;
    }
    // The frame's click test: in auto and skip mode a click ends the mode; otherwise it marks
    // the message window for this frame.
    if (TextWindow* w = text.messageWindow) {
        if (st.skipMode == 0 || st.skipMode == 2) w->state &= ~text_state::ClickSeen;
        if (st.skipMode == 2 || st.skipMode == 3) {
            if (buttons & 1) {
                if (st.skipMode == 3) w->state |= text_state::Repaint;
                st.skipMode = 0;
            }
        } else if (st.skipMode == 0 && (buttons & 1)) {
            w->state |= text_state::ClickSeen;
        }
    }
    const int result = harness.runFrame();
    // The hides the marks asked for happen in the next update pass, as composition does them.
    for (Sprite* sprite : render.sprites) {
        if (sprite->flags & sprite_flag::HidePending) {
            sprite->flags &= ~sprite_flag::HidePending;
            sprite->shown = 0;
        }
    }
    return result;
}

inline int TextBench::run(int maxFrames) {
    int n = 0;
    while (n < maxFrames) {
        ++n;
        if (runFrame() == 0 || host().fatalError != 0) break;
    }
    return n;
}

inline std::string sjis(std::string_view utf8) {
    return platform::utf8ToSjis(utf8);
}

namespace text_window_detail {

inline std::string spell(const TextWindow& w, uint32_t n) {
    std::string out;
    std::string run;
    auto flush = [&] {
        out += platform::sjisToUtf8(run);
        run.clear();
    };
    for (uint32_t i = 0; i < n && w.buffer; ++i) {
        const char c = w.buffer[i];
        if (c == kLineEnd || c == kPendingLineEnd || c == kStop) {
            flush();
            out += c == kLineEnd ? "|" : c == kPendingLineEnd ? "~" : "$";
        } else {
            run += c;
        }
    }
    flush();
    return out;
}

}  // namespace text_window_detail

inline std::string layoutOf(const TextWindow& w) {
    return text_window_detail::spell(w, w.length);
}
inline std::string revealedOf(const TextWindow& w) {
    return text_window_detail::spell(w, w.shown);
}

}  // namespace tov::test
