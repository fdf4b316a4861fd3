// The render state's life, the screen image and the pixel formats of images.
#include "render/render_state.h"

#include <cstdio>

#include "plugin/draw_host.h"
#include "render/actions.h"
#include "render/sprite_image.h"
#include "render/sprite_tree.h"

namespace tov {

// The screen's colour key is the value that decoded PNG pixels get when they are transparent.
RenderState::RenderState() : actions(std::make_unique<ActionState>(*this)) {
    std::snprintf(screen.name, sizeof screen.name, "%s", "MainScreen");
    screen.surface.colorKey = 0x00FF00;
}

// Sprites go first because they hold images, then the work images, and last the surfaces still in
// the table. The maps are cleared only after that, since the loop needs their entries.
RenderState::~RenderState() {
    DeleteAllSprites(*this);
    ReleaseWorkImages(*this);
    // Images no sprite holds any more (a failed step may leave one) go with their surfaces.
    for (auto& [name, image] : images) {
        // A surface goes back through the drawing interface, so this needs a handle and an
        // interface that offers ReleaseData.
        if (image->surface.handle && draw && draw->ReleaseData) draw->ReleaseData(&image->surface);
    }
    images.clear();
    masks.clear();
}

// The surface record is copied without its pixel pointer. A screen format that already has the
// right depth is kept, masks included; a change from 32 to 16 bits takes the default for 16. Other
// depths leave the format alone.
void AttachScreenSurface(RenderState& state, const abi::DrawSurface& screen) {
    state.screen.surface = screen;
    state.screen.surface.data = nullptr;
    state.screen.state = kImageInUse;
    if (screen.bitsPerPixel == 16 || screen.bitsPerPixel == 24 || screen.bitsPerPixel == 32) {
        if (state.screenFormat.bitsPerPixel != screen.bitsPerPixel)
            state.screenFormat = FormatOfDepth(state, screen.bitsPerPixel);
    }
}

PixelFormat PixelFormatFromRecord(const abi::PixelFormatRecord& record) {
    PixelFormat f;
    f.bitsPerPixel = static_cast<int32_t>(record.bitCount);
    f.redMask = record.redMask;
    f.greenMask = record.greenMask;
    f.blueMask = record.blueMask;
    // At 24 bits the record's masks are dropped in favour of the fixed blue, green, red byte
    // order.
    if (f.bitsPerPixel == 24) f = PixelFormat::bgr24();
    return f;
}

// The screen's own format wins at equal depth, so images share its channel layout, for instance
// 5-5-5 instead of the standard 5-6-5.
PixelFormat FormatOfDepth(const RenderState& state, int32_t bitsPerPixel) {
    if (state.screenFormat.bitsPerPixel == bitsPerPixel && state.screenFormat.drawable())
        return state.screenFormat;
    switch (bitsPerPixel) {
        case 16:
            return PixelFormat::rgb565();
        case 24:
            return PixelFormat::bgr24();
        case 32:
            return PixelFormat::xrgb8888();
        default: {
            // An unlisted depth yields a format with just the depth filled in and the other fields
            // at their defaults.
            PixelFormat none;
            none.bitsPerPixel = bitsPerPixel;
            return none;
        }
    }
}

}  // namespace tov
