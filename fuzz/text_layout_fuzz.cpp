// Fuzz target of the text layout and reveal: script text of any bytes laid out page by page into
// windows of any size, revealed at any speed and drawn, with the buffer's invariants checked.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/host.h"
#include "platform/platform.h"
#include "script/script_state.h"
#include "text/glyph_render.h"
#include "text/text_state.h"
#include "text/text_window.h"

namespace {

using namespace tov;

void check(bool ok) {
    if (!ok) std::abort();
}

void checkWindow(const TextWindow& w) {
    check(w.length <= w.capacity);
    check(w.buffer[w.capacity] == 0);
    check(w.shown <= w.length);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static ScriptState script;
    static TextState text;
    static const std::string face = platform::utf8ToSjis("ＭＳ ゴシック");
    if (size < 4 || size > 1024) return 0;
    text.script = &script;
    host().frameTimer.appSpeed = 1.0f;
    script.messageSpeed = static_cast<int8_t>(data[2]);

    // A few sizes of window and font, each window made once with its font: making a font and
    // rendering its glyphs anew for every input cost most of the time, and the layout meets every
    // case of fit, wrap and overflow with these sizes too (negative and zero widths included).
    static constexpr int32_t kWidths[8] = {-20, 0, 1, 7, 16, 33, 64, 130};
    static constexpr int32_t kHeights[4] = {0, 5, 12, 40};
    // Never destroyed: the fonts must not outlive the font library at exit.
    static auto* windows = new std::unique_ptr<TextWindow>[128];
    const unsigned key = (data[0] & 7u) | (data[1] & 3u) << 3 | (data[3] & 1u) << 5 |
                         (data[3] & 0x80u ? 1u << 6 : 0u);
    std::unique_ptr<TextWindow>& slot = windows[key];
    const int32_t width = kWidths[data[0] & 7], height = kHeights[data[1] & 3];
    if (!slot) {
        slot = std::make_unique<TextWindow>();
        InitTextWindow(*slot, 0, 0, width, height, nullptr);
        const int32_t fontSize = 7 + 4 * (data[3] & 1);
        SetTextFont(*slot, fontSize, fontSize, face.c_str(), (data[3] & 0x80) ? 0x40000023u : 0x10u,
                    0xFFFFFF, 0, 0x800000, 0);
    }
    TextWindow& w = *slot;
    InitTextWindow(w, 0, 0, width, height, nullptr);
    w.textState = &text;
    ClearText(w);
    text.messageWindow = &w;

    std::string source(reinterpret_cast<const char*>(data + 4), size - 4);
    source.resize(std::strlen(source.c_str()));
    std::vector<uint32_t> pixels(64 * 16, 0);
    SurfaceView view;
    view.pixels = reinterpret_cast<uint8_t*>(pixels.data());
    view.pitch = 64 * 4;
    view.width = 64;
    view.height = 16;
    view.format = PixelFormat::xrgb8888();

    const char* p = source.c_str();
    for (int page = 0; page < 4 && p && *p; ++page) {
        const char* next = AppendText(w, p);
        checkWindow(w);
        for (int step = 0; step < 32; ++step) {
            const int r = TypeText(w);
            checkWindow(w);
            if (r == kRevealRoom) {
                NewLine(w, 0);
            } else if (r != kRevealRunning) {
                break;
            }
        }
        int32_t x = 0, y = 0;
        MarkPosition(w, &x, &y);
        // Drawing costs most; the first page shows every drawing path (frames, shadows, blocks).
        if (page == 0)
            DrawTextRun(w, view, 0, 0, view.fullRect(), w.text(),
                        std::min<int32_t>(static_cast<int32_t>(w.length), 24), w.fontFlags,
                        0xFFFFFF, 0, 0x800000);
        ClearText(w);
        // Past a '#' the interpreter would run a command; here the text just goes on after it.
        if (!next || next == p) next = p + 1;
        if (*next == '#') ++next;
        p = next;
    }
    text.messageWindow = nullptr;
    return 0;
}
