// Fuzz target of the text layout and reveal: script text of any bytes laid out page by page into
// windows of any size, revealed at any speed and drawn, with the buffer's invariants checked.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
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

    TextWindow w;
    // Small windows and fonts: a glyph costs about the square of its size, and a few lines show
    // every path of the layout as well as many do.
    const int32_t width = static_cast<int32_t>(data[0]) * 2 - 20;  // negative widths too
    const int32_t height = static_cast<int32_t>(data[1] & 0x7F);
    InitTextWindow(w, 0, 0, width, height, nullptr);
    SetTextFont(w, 6 + (data[3] & 15), 6 + (data[3] & 15), face.c_str(),
                (data[3] & 0x80) ? 0x40000023u : 0x10u, 0xFFFFFF, 0, 0x800000, 0);
    w.textState = &text;
    text.messageWindow = &w;

    std::string source(reinterpret_cast<const char*>(data + 4), size - 4);
    source.resize(std::strlen(source.c_str()));
    std::vector<uint32_t> pixels(128 * 64, 0);
    SurfaceView view;
    view.pixels = reinterpret_cast<uint8_t*>(pixels.data());
    view.pitch = 128 * 4;
    view.width = 128;
    view.height = 64;
    view.format = PixelFormat::xrgb8888();

    const char* p = source.c_str();
    for (int page = 0; page < 8 && p && *p; ++page) {
        const char* next = AppendText(w, p);
        checkWindow(w);
        for (int step = 0; step < 48; ++step) {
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
        DrawTextRun(w, view, 0, 0, view.fullRect(), w.text(), static_cast<int32_t>(w.length),
                    w.fontFlags, 0xFFFFFF, 0, 0x800000);
        ClearText(w);
        // Past a '#' the interpreter would run a command; here the text just goes on after it.
        if (!next || next == p) next = p + 1;
        if (*next == '#') ++next;
        p = next;
    }
    text.messageWindow = nullptr;
    return 0;
}
