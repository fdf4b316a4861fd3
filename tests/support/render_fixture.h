// A sprite state over the native draw module and a headless backend, with in-memory pictures.
// Header-only, so that it links after the render layer in any test program.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/host.h"
#include "platform/platform.h"
#include "plugin/draw_host.h"
#include "plugin/native_draw.h"
#include "render/picture.h"
#include "render/render_state.h"
#include "render/sprite_image.h"

namespace tov::testing {

using ColourFn = std::function<uint32_t(int32_t x, int32_t y)>;

// A 24-bit picture (rows bottom-up, as the loader delivers them) painted by fn (0x00RRGGBB).
inline DecodedPicture MakePicture(int32_t width, int32_t height, const ColourFn& fn) {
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

struct RenderFixture;

namespace render_detail {
inline RenderFixture* gFixture = nullptr;
int loadFromFixture(const char* name, DecodedPicture* out);
}  // namespace render_detail

// While alive: gRender is the fixture's state, drawn through the native draw module at the
// given depth (16 is 5-6-5) into a width x height screen image. Pictures registered with
// addPicture are what LoadPictureFile finds (unless a test points the state elsewhere). A
// headless backend is installed as host().backend when none is there.
struct RenderFixture {
    explicit RenderFixture(int bitsPerPixel = 32, int width = 64, int height = 48) {
        if (!host().backend) {
            backend = platform::createHeadlessBackend();
            platform::WindowSetup setup;
            setup.clientWidth = width;
            setup.clientHeight = height;
            backend->openWindow(setup);
            host().backend = backend.get();
        }
        installNativeDrawSystem(draw);
        abi::DrawInitRecord init{};
        init.clientWidth = static_cast<uint16_t>(width);
        init.clientHeight = static_cast<uint16_t>(height);
        init.requestFlags = abi::kDrawDepthBits | abi::kDrawWindowAvailable | abi::kDrawWindowMode;
        init.bitCount = static_cast<uint16_t>(bitsPerPixel);
        started = draw.Init_DrawSystem(&init) != 0;
        render = std::make_unique<RenderState>();
        render->draw = &draw;
        screen.width = static_cast<int16_t>(width);
        screen.height = static_cast<int16_t>(height);
        screen.colorKey = 0x00FF00;
        draw.Control(&screen, abi::kDrawOpCreateScreen);
        abi::PixelFormatRecord format{};
        abi::PixelFormatRecord* formatPointer = &format;
        draw.Control(&formatPointer, abi::kDrawOpPixelFormat);
        render->screenFormat = PixelFormatFromRecord(format);
        AttachScreenSurface(*render, screen);
        render->loadPicture = &render_detail::loadFromFixture;
        render_detail::gFixture = this;
    }
    ~RenderFixture() {
        render.reset();
        if (screen.handle) draw.ReleaseData(&screen);
        if (started) draw.Release_DrawSystem();
        if (render_detail::gFixture == this) render_detail::gFixture = nullptr;
        if (backend && host().backend == backend.get()) host().backend = nullptr;
    }
    RenderFixture(const RenderFixture&) = delete;
    RenderFixture& operator=(const RenderFixture&) = delete;

    RenderState& state() { return *render; }

    void addPicture(const std::string& name, DecodedPicture picture) {
        pictures[name] = std::move(picture);
    }
    void addPicture(const std::string& name, int32_t width, int32_t height, const ColourFn& fn) {
        addPicture(name, MakePicture(width, height, fn));
    }

    // The colour (0x00RRGGBB, each channel scaled back to 8 bits) of an image's pixel.
    uint32_t colourAt(SpriteImage& image, int32_t x, int32_t y) {
        ImageLock lock(*render, image);
        if (!lock.ok() || x < 0 || y < 0 || x >= image.width() || y >= image.height())
            return 0xFFFFFFFF;
        return lock.view.format.pixelToColour(ReadViewPixel(lock.view, x, y));
    }
    uint32_t screenAt(int32_t x, int32_t y) { return colourAt(render->screen, x, y); }
    // Every pixel of an image as colours, top row first.
    std::vector<uint32_t> colours(SpriteImage& image) {
        std::vector<uint32_t> out;
        ImageLock lock(*render, image);
        if (!lock.ok()) return out;
        for (int32_t y = 0; y < image.height(); ++y)
            for (int32_t x = 0; x < image.width(); ++x)
                out.push_back(lock.view.format.pixelToColour(ReadViewPixel(lock.view, x, y)));
        return out;
    }
    // Paints the screen image in one colour.
    void clearScreen(uint32_t colour) { FillImage(*render, &render->screen, colour); }

    std::unique_ptr<platform::Backend> backend;
    DrawSystemEntry draw;
    bool started = false;
    abi::DrawSurface screen{};
    std::unique_ptr<RenderState> render;
    std::map<std::string, DecodedPicture> pictures;
};

namespace render_detail {
inline int loadFromFixture(const char* name, DecodedPicture* out) {
    if (!gFixture) return 0;
    auto it = gFixture->pictures.find(name);
    if (it == gFixture->pictures.end()) return 0;
    out->pooled.reset();
    out->info = it->second.info;
    out->owned = it->second.owned;
    return 1;
}
}  // namespace render_detail

}  // namespace tov::testing
