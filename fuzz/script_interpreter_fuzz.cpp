// Fuzz target of the whole interpreter: a script of any bytes run for a bounded number of frames
// with the built-in, sprite and text commands (SetSymbol's formatter among them) over a headless
// draw module, with clicks now and then. Pictures named "*.png" are small generated ones.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "render/composition.h"
#include "render/picture.h"
#include "render/sprite_commands.h"
#include "script/expression.h"
#include "support/text_window_fixture.h"

namespace {

using namespace tov;

// Twenty frames with a click every fifth reach every wait a script can end in; longer runs
// mostly repeat a loop the script is already in.
constexpr int kFrames = 20;
// A script that loops without waiting still ends its frame after this many commands.
constexpr uint64_t kPassesPerFrame = 200;
// A small backlog ring wraps within a few pages, and the engine's own costs a 128 KB clear for
// every run.
constexpr uint32_t kBacklogBytes = 2048;

int loadPicture(const char* name, DecodedPicture* out) {
    const std::string text = name;
    if (text.size() < 5 || text.compare(text.size() - 4, 4, ".png") != 0) return 0;
    // The size follows from the name, so that scripts can ask for different ones.
    const int32_t w = 1 + static_cast<int32_t>(text.size() * 7 % 48);
    const int32_t h = 1 + static_cast<int32_t>(static_cast<unsigned char>(text[0]) % 32);
    out->pooled.reset();
    out->info = ImageInfo{};
    out->info.bitsPerPixel = 24;
    out->info.width = static_cast<uint16_t>(w);
    out->info.height = static_cast<uint16_t>(h);
    out->info.stride = bitmapStride(24, static_cast<uint32_t>(w));
    out->info.bounds = {0, 0, w, h};
    out->info.blendWord = 0xFF00;
    out->owned.assign(size_t{out->info.stride} * static_cast<size_t>(h), 0);
    for (size_t i = 0; i < out->owned.size(); ++i) out->owned[i] = static_cast<uint8_t>(i * 37);
    return 1;
}

// What every run would build alike, built once: the command table with every handler installed
// (no command changes it), and the expression node pool, whose nodes the interpreter resets as it
// takes them. Both cost more than a short script's run.
struct Shared {
    CommandTable commands;
    std::unique_ptr<ExprNode[]> nodes;
};

Shared& shared() {
    static Shared* const s = [] {
        auto* out = new Shared;
        test::TextBench bench;
        RegisterSpriteCommands(bench.harness.state.commands);
        out->commands = std::move(bench.harness.state.commands);
        return out;
    }();
    return *s;
}

// Lends the node pool to a run's bench (the bench takes the commands as it is made) and takes
// both back before the bench goes.
struct Lend {
    test::TextBench& bench;
    explicit Lend(test::TextBench& b) : bench(b) {
        bench.harness.state.nodePool = std::move(shared().nodes);
    }
    ~Lend() {
        shared().commands = std::move(bench.harness.state.commands);
        shared().nodes = std::move(bench.harness.state.nodePool);
    }
    Lend(const Lend&) = delete;
    Lend& operator=(const Lend&) = delete;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;  // a script page; longer inputs only cost time
    test::TextBench bench(kBacklogBytes, &shared().commands);
    const Lend lend(bench);
    RenderState& r = bench.render;
    // The bench's draw module comes with the first target; the sprite named Main's stand-in.
    Sprite* base = bench.addSprite("base", 64, 48);
    if (!bench.attachTarget(base, 64, 48, 0)) return 0;
    AttachScreenSurface(r, base->target->surface);
    r.loadPicture = loadPicture;
    // A run may ask for any size of image; the budget keeps it to what a test machine has.
    r.budget.maxPixels = 1u << 16;
    r.budget.totalBytes = 16u << 20;
    bench.harness.state.messageSpeed = static_cast<int8_t>(size % 7 - 1);
    bench.harness.state.maxPassesPerFrame = kPassesPerFrame;
    for (int f = 3; f < kFrames; f += 5) bench.harness.clickAt(f);

    std::string script(reinterpret_cast<const char*>(data), size);
    bench.harness.addScript("other.txt", "#Start\n#SetNumber(o=1)\n#Return\n");
    if (!bench.harness.start(script)) return 0;
    for (int f = 0; f < kFrames; ++f) {
        if (bench.runFrame() == 0 || host().fatalError) break;
        if (f % 8 == 7) ComposeFrame(r);
    }
    host().fatalError = 0;
    return 0;
}
