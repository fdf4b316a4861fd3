// Images through the draw system: creation, pictures, fills, references, the pool, masks, locks.
#include "render/sprite_image.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "base/host.h"
#include "plugin/draw_host.h"
#include "render/picture.h"
#include "render/sprite_tree.h"

namespace tov {

namespace {

// Rows are padded up to a multiple of four bytes: 5 pixels at 24 bits take 15 bytes, and (15 + 3)
// & ~3 gives 16. The product cannot overflow for widths up to 32767.
int32_t pitchOf(int32_t width, int32_t bitsPerPixel) {
    return (width * (bitsPerPixel / 8) + 3) & ~3;
}

bool drawReady(const RenderState& state) {
    return state.draw && state.draw->CreateData && state.draw->Control;
}

// Sets the record's size fields for a surface of width x height at bitsPerPixel.
void describeSurface(abi::DrawSurface& s, int32_t width, int32_t height, int32_t bitsPerPixel) {
    // The handle, colour key and mask are left alone on purpose: makeSurface still needs the old
    // handle to give the surface back. The caller must have checked that both sizes fit 16 bits.
    s.data = nullptr;
    s.bitsPerPixel = static_cast<int16_t>(bitsPerPixel);
    s.width = static_cast<int16_t>(width);
    s.height = static_cast<int16_t>(height);
    s.paletteCount = 0;
    s.palette = nullptr;
    s.pitch = pitchOf(width, bitsPerPixel);
    s.full = {0, 0, width, height};
}

void releaseSurface(RenderState& state, SpriteImage& image) {
    // The handle is forgotten and the byte count zeroed even when there is no draw system to call,
    // so a second release of the same image does nothing.
    if (image.surface.handle && state.draw && state.draw->ReleaseData)
        state.draw->ReleaseData(&image.surface);
    image.surface.handle = 0;
    // The subtraction is capped at the current total, so the unsigned count stops at zero instead
    // of wrapping round to a huge value that would refuse every later surface.
    state.imageBytes -= std::min(state.imageBytes, image.surfaceBytes);
    image.surfaceBytes = 0;
}

// Makes the surface anew at the record's size and depth; false when no handle comes back or
// when it would not fit the budget (then the author is told, with the picture's name if given).
bool makeSurface(RenderState& state, SpriteImage& image, const char* name = nullptr) {
    // The old surface goes first, so its bytes do not count against its own replacement. The price
    // is that an image whose new surface fails is left with none.
    releaseSurface(state, image);
    if (!drawReady(state)) return false;
    const uint64_t bytes = uint64_t{static_cast<uint32_t>(image.surface.pitch)} *
                           static_cast<uint32_t>(std::max<int16_t>(image.surface.height, 0));
    // The first test keeps the subtraction in the second from wrapping below zero. With a budget
    // of 100 and 70 in use, a surface of 40 is refused because 70 > 60, while one of 30 just fits.
    if (bytes > state.budget.totalBytes || state.imageBytes > state.budget.totalBytes - bytes) {
        ReportPictureBudget(name, static_cast<uint64_t>(std::max<int16_t>(image.surface.width, 0)),
                            static_cast<uint64_t>(std::max<int16_t>(image.surface.height, 0)));
        return false;
    }
    image.surface.data = nullptr;
    state.draw->CreateData(&image.surface);
    // Bytes are booked only once a handle exists, so a failed creation leaves the running total
    // right.
    if (image.surface.handle == 0) return false;
    image.surfaceBytes = bytes;
    state.imageBytes += bytes;
    return true;
}

bool validSize(int32_t width, int32_t height, int32_t bitsPerPixel) {
    // The surface record stores its sizes as int16_t, hence the upper limit of 32767.
    return width > 0 && height > 0 && width <= 32767 && height <= 32767 &&
           (bitsPerPixel == 8 || bitsPerPixel == 16 || bitsPerPixel == 24 || bitsPerPixel == 32);
}

int32_t screenDepth(const RenderState& state) {
    const int32_t bpp = state.screen.surface.bitsPerPixel;
    // A screen surface whose depth is still 0 falls back to the depth of the screen format.
    return bpp ? bpp : state.screenFormat.bitsPerPixel;
}

bool isPoolImage(const RenderState& state, const SpriteImage* image) {
    for (const auto& w : state.workImages)
        if (w.get() == image) return true;
    return false;
}

}  // namespace

SpriteImage* CreateImage(RenderState& state, int32_t width, int32_t height, int32_t bitsPerPixel,
                         SpriteImage* reuse, const char* pictureName) {
    if (!validSize(width, height, bitsPerPixel) || !drawReady(state)) return nullptr;
    SpriteImage* image = nullptr;
    // Taking over the record in place would change the picture under other owners, so it needs at
    // most one. The screen and the pool's images are excluded because they live outside the image
    // table.
    if (reuse && reuse->refCount <= 1 && reuse != &state.screen && !isPoolImage(state, reuse)) {
        releaseSurface(state, *reuse);
        ReleaseMask(state, reuse->mask);
        reuse->mask = nullptr;
        image = reuse;
    } else {
        // The caller gives up its share of the old image here; the remaining owners keep it with
        // its surface and mask.
        if (reuse && reuse->refCount > 1) --reuse->refCount;
        auto made = std::unique_ptr<SpriteImage>(new (std::nothrow) SpriteImage);
        if (!made) {
            reportOutOfMemory();
            return nullptr;
        }
        char name[64];
        // The counter runs 00SCREEN, 01SCREEN and on to 100SCREEN, passing over names already
        // taken. The name must be free, because emplace does not insert under an existing key and
        // the new record would then be lost.
        do {
            std::snprintf(name, sizeof name, "%02uSCREEN", state.imageCounter++);
        } while (state.images.count(name));
        std::memcpy(made->name, name, sizeof name);
        image = made.get();
        state.images.emplace(name, std::move(made));
    }
    image->state = kImageInUse;
    image->imageFlags = 0;
    // The count starts at zero for a reused record too, so whoever keeps the image must call
    // AddImageRef for its share.
    image->refCount = 0;
    image->source = 0;
    image->sourceName[0] = 0;
    describeSurface(image->surface, width, height, bitsPerPixel);
    image->surface.colorKey = 0x00FF00;
    image->surface.mask = nullptr;
    if (!makeSurface(state, *image, pictureName)) {
        // A reused record stays with its owner (without a surface); a new one goes.
        if (image != reuse) state.images.erase(image->name);
        return nullptr;
    }
    return image;
}

int UploadPicture(RenderState& state, SpriteImage* image, const DecodedPicture& picture,
                  const char* name) {
    if (!image || !drawReady(state) || !PictureIsSound(picture)) return 0;
    const int32_t width = picture.info.width, height = picture.info.height;
    // A surface record holds 16-bit sizes.
    if (width > 32767 || height > 32767) return 0;
    int32_t bpp = image->surface.bitsPerPixel;
    // An image with another depth, such as 8 or a record not yet described, takes the screen's
    // depth.
    if (bpp != 16 && bpp != 24 && bpp != 32) bpp = screenDepth(state);
    const PixelFormat format = FormatOfDepth(state, bpp);
    const int32_t pitch = pitchOf(width, bpp);
    std::vector<uint8_t> rows;
    rows.resize(static_cast<size_t>(pitch) * static_cast<size_t>(height));
    // The conversion runs before the surface is touched, so a picture that cannot be converted
    // leaves the image as it was.
    if (!ConvertPictureRows(picture, format, rows.data(), pitch, width, height)) return 0;
    // A surface that already has the right size and depth is written over in place, which saves a
    // release and a new creation.
    if (!image->surface.handle || image->surface.width != width ||
        image->surface.height != height || image->surface.bitsPerPixel != bpp) {
        const abi::DrawSurface before = image->surface;
        describeSurface(image->surface, width, height, bpp);
        if (!makeSurface(state, *image, name)) {
            // Put the old size back so the record still describes nothing it does not have.
            image->surface = before;
            // The saved copy still carries the old handle, which makeSurface has already given
            // back; keeping it would lead to a second release later.
            image->surface.handle = 0;
            return 0;
        }
    }
    // The record points at the local rows only during the upload and is cleared right after, since
    // the buffer dies with this function.
    image->surface.data = rows.data();
    const uint32_t uploaded = state.draw->Control(&image->surface, abi::kDrawOpUpload);
    image->surface.data = nullptr;
    return uploaded ? 1 : 0;
}

int LoadImage(RenderState& state, SpriteImage* image, const char* file, int create, int must) {
    if (!image || !file || !*file) return 0;
    // A whole-image fill keeps sourceName as it was, so the name alone does not prove that the
    // pixels are still the file's; the fill flag has to be checked as well.
    if (!must && !(image->imageFlags & kImageFilled) && image->surface.handle &&
        std::strcmp(image->sourceName, file) == 0)
        return 1;
    DecodedPicture picture;
    if (!LoadPictureFile(state, file, &picture)) return 0;
    if (create) image->surface.bitsPerPixel = static_cast<int16_t>(screenDepth(state));
    if (!UploadPicture(state, image, picture, file)) return 0;
    if (create) {
        image->state = kImageInUse;
        image->refCount = 0;
    }
    image->imageFlags &= static_cast<uint16_t>(~kImageFilled);
    // A name too long for the field is cut off and then never equals the full name, so such a file
    // is read again on each call.
    std::snprintf(image->sourceName, sizeof image->sourceName, "%s", file);
    return 1;
}

SpriteImage* LoadNewImage(RenderState& state, const char* file) {
    DecodedPicture picture;
    if (!file || !*file || !LoadPictureFile(state, file, &picture)) return nullptr;
    // With the image made at the picture's size and a screen depth of 16, 24 or 32, UploadPicture
    // finds a matching surface and does not make a second one.
    SpriteImage* image = CreateImage(state, picture.info.width, picture.info.height,
                                     screenDepth(state), nullptr, file);
    if (!image) return nullptr;
    if (!UploadPicture(state, image, picture)) {
        // The new image has no references yet, so this one release frees it completely.
        ReleaseImage(state, image);
        return nullptr;
    }
    std::snprintf(image->sourceName, sizeof image->sourceName, "%s", file);
    return image;
}

int FillImage(RenderState& state, SpriteImage* image, uint32_t colour, const Rect* rect) {
    if (!image || !image->surface.handle || !drawReady(state)) return 0;
    abi::Rect32 r{};
    if (rect) r = {rect->left, rect->top, rect->right, rect->bottom};
    // The fill operation takes its colour from the colorKey field and its rectangle from data, so
    // the image's real key is saved here and put back after the call.
    const uint32_t key = image->surface.colorKey;
    image->surface.colorKey = colour;
    image->surface.data = rect ? &r : nullptr;
    state.draw->Control(&image->surface, abi::kDrawOpFill);
    image->surface.data = nullptr;
    image->surface.colorKey = key;
    // Only a whole-image fill marks the image as filled and records the colour; after a partial
    // fill the image still counts as holding its former picture.
    if (!rect) {
        image->imageFlags |= kImageFilled;
        image->source = colour;
    }
    return 1;
}

void AddImageRef(SpriteImage* image) {
    if (image) ++image->refCount;
}

void ReleaseImage(RenderState& state, SpriteImage* image) {
    if (!image) return;
    // A count of 2 drops to 1 and the image stays; a count of 1 or 0 goes on to the freeing below.
    // For the screen and the pool's images the count just stops at zero.
    if (image->refCount > 1 || image == &state.screen || isPoolImage(state, image)) {
        if (image->refCount > 0) --image->refCount;
        return;
    }
    auto it = state.images.find(image->name);
    // The record found by name must be this very image; otherwise nothing is freed, so a different
    // image under the same name is left alone.
    if (it == state.images.end() || it->second.get() != image) return;
    releaseSurface(state, *image);
    ReleaseMask(state, image->mask);
    state.images.erase(it);
}

SpriteImage* AcquireWorkImage(RenderState& state, int32_t width, int32_t height,
                              int32_t bitsPerPixel) {
    if (!validSize(width, height, bitsPerPixel) || !drawReady(state)) return nullptr;
    for (auto& slot : state.workImages) {
        SpriteImage& w = *slot;
        if (w.state == kImageInUse) continue;
        // The first free image is taken even if a later one would fit better. Growing keeps the
        // larger of each dimension: a free 640x100 image asked for 320x200 becomes 640x200, so the
        // caller may get more than it asked for.
        if (w.width() < width || w.height() < height || w.surface.bitsPerPixel != bitsPerPixel ||
            !w.surface.handle) {
            describeSurface(w.surface, std::max(width, w.width()), std::max(height, w.height()),
                            bitsPerPixel);
            // The slot stays free but without a surface after a failure; the handle test above
            // then makes the next request try again.
            if (!makeSurface(state, w)) return nullptr;
        }
        w.state = kImageInUse;
        return &w;
    }
    auto made = std::unique_ptr<SpriteImage>(new (std::nothrow) SpriteImage);
    if (!made) {
        reportOutOfMemory();
        return nullptr;
    }
    std::snprintf(made->name, sizeof made->name, "%02uSCREEN", state.imageCounter++);
    describeSurface(made->surface, width, height, bitsPerPixel);
    made->surface.colorKey = 0x00FF00;
    if (!makeSurface(state, *made)) return nullptr;
    made->state = kImageInUse;
    // The record joins the pool only once it has a surface. The pool holds it by pointer, so
    // addresses handed out earlier stay valid when the list grows.
    state.workImages.push_back(std::move(made));
    return state.workImages.back().get();
}

int RestoreWorkImages(RenderState& state, int recreate) {
    for (auto& slot : state.workImages) {
        SpriteImage& w = *slot;
        if (!recreate && w.surface.handle &&
            state.draw->Control(&w.surface, abi::kDrawOpRestore) != 0)
            continue;
        // The surface comes back at its recorded size and depth, but nothing here restores its
        // pixels. The first failure ends the loop, leaving the later images as they were.
        if (!makeSurface(state, w)) return 0;
    }
    return 1;
}

void ReleaseWorkImages(RenderState& state) {
    // Images still in use go as well, so no pointer from AcquireWorkImage may be used afterwards.
    // The draw system must still be there for the handles to be given back.
    for (auto& slot : state.workImages) {
        ReleaseMask(state, slot->mask);
        slot->mask = nullptr;
        releaseSurface(state, *slot);
    }
    state.workImages.clear();
}

SpriteMask* NewMask(RenderState& state, int32_t width, int32_t height) {
    if (width <= 0 || height <= 0 || width > 32767 || height > 32767) return nullptr;
    auto mask = std::unique_ptr<SpriteMask>(new (std::nothrow) SpriteMask);
    const size_t size = static_cast<size_t>(width) * static_cast<size_t>(height);
    // The trailing parentheses zero the bytes. The largest size, 32767 x 32767, still fits the
    // 32-bit byteSize.
    if (mask) mask->bytes.reset(new (std::nothrow) uint8_t[size]());
    if (!mask || !mask->bytes) {
        reportOutOfMemory();
        return nullptr;
    }
    mask->width = static_cast<int16_t>(width);
    mask->height = static_cast<int16_t>(height);
    mask->kind = 0x1002;
    // This reference belongs to the caller. AttachMask adds its own, so a caller that only wants
    // the image to hold the mask must release this one afterwards.
    mask->refCount = 1;
    mask->byteSize = static_cast<uint32_t>(size);
    state.masks.push_back(std::move(mask));
    return state.masks.back().get();
}

void AddMaskRef(SpriteMask* mask) {
    if (mask) ++mask->refCount;
}

void ReleaseMask(RenderState& state, SpriteMask* mask) {
    if (!mask) return;
    // Removing the entry from state.masks destroys the mask, so the pointer must not be used after
    // the last release.
    if (--mask->refCount > 0) return;
    auto it = std::find_if(state.masks.begin(), state.masks.end(),
                           [mask](const auto& m) { return m.get() == mask; });
    if (it != state.masks.end()) state.masks.erase(it);
}

void AttachMask(RenderState& state, SpriteImage* image, SpriteMask* mask) {
    // Attaching the mask the image already has changes no count. A null mask simply detaches the
    // current one.
    if (!image || image->mask == mask) return;
    AddMaskRef(mask);
    ReleaseMask(state, image->mask);
    image->mask = mask;
}

MaskView MaskViewOf(const SpriteMask* mask) {
    if (!mask || !mask->bytes) return {};
    // A mask has one byte per pixel and no row padding, so its width is also its pitch. The view
    // borrows the bytes and is good only while the mask lives.
    return {mask->bytes.get(), mask->width, mask->width, mask->height};
}

ImageLock::ImageLock(const RenderState& state, SpriteImage& image) : state_(state), image_(image) {
    if (!image.surface.handle || !state.draw || !state.draw->Control) return;
    abi::Rect32 area{0, 0, image.surface.width, image.surface.height};
    if (&image == &state.screen && state.screenClip) {
        // The composition draws only this part of the screen: only it is locked (a lock tells
        // the module which pixels may change). The view still spans the whole image.
        const Rect& c = *state.screenClip;
        area = {std::max(c.left, 0), std::max(c.top, 0), std::min(c.right, area.right),
                std::min(c.bottom, area.bottom)};
        // A clip that lies wholly off the screen locks nothing, so ok() is false and the
        // destructor has nothing to undo.
        if (area.left >= area.right || area.top >= area.bottom) return;
    }
    // The data field works both ways: it carries the rectangle into the lock and the address of
    // the first pixel back out.
    image.surface.data = &area;
    state.draw->Control(&image.surface, abi::kDrawOpLock);
    // This is set whether or not an address came back, so each lock call is matched by an unlock.
    locked_ = true;
    uint8_t* first = static_cast<uint8_t*>(image.surface.data);
    image.surface.data = nullptr;
    if (!first) return;
    const int32_t bytes = (image.surface.bitsPerPixel + 7) / 8;
    // The address is that of the locked area's corner, so it is moved back to where pixel (0, 0)
    // would be. With the corner at left 10, top 2, a pitch of 2560 and 4 bytes per pixel, that is
    // 5120 + 40 bytes. Callers can then use whole-image coordinates, but must stay inside the
    // locked area.
    first -= static_cast<ptrdiff_t>(area.top) * image.surface.pitch +
             static_cast<ptrdiff_t>(area.left) * bytes;
    view.pixels = first;
    view.pitch = image.surface.pitch;
    view.width = image.surface.width;
    view.height = image.surface.height;
    view.format = FormatOfDepth(state, image.surface.bitsPerPixel);
    if (!view.usable()) view = SurfaceView{};
}

ImageLock::~ImageLock() {
    // The lock keeps references to the state and the image, so both must outlive it.
    if (locked_) state_.draw->Control(&image_.surface, abi::kDrawOpUnlock);
}

uint32_t ImageKeyPixel(const RenderState& state, const SpriteImage& image) {
    return FormatOfDepth(state, image.surface.bitsPerPixel).convertColour(image.surface.colorKey);
}

uint32_t ReadViewPixel(const SurfaceView& view, int32_t x, int32_t y) {
    const int32_t bytes = view.format.bytesPerPixel();
    const uint8_t* p = view.row(y) + static_cast<size_t>(x) * static_cast<size_t>(bytes);
    // Reading byte by byte needs no alignment, which matters for 3-byte pixels: the bytes 11 22 33
    // (hex) give 0x332211.
    uint32_t v = p[0];
    if (bytes > 1) v |= uint32_t{p[1]} << 8;
    if (bytes > 2) v |= uint32_t{p[2]} << 16;
    if (bytes > 3) v |= uint32_t{p[3]} << 24;
    return v;
}

int MaskFromPicture(RenderState& r, SpriteImage* image, const char* source, const Rect* rect) {
    if (!image || !source) return 0;
    int32_t left = 0, top = 0, width = image->width(), height = image->height();
    if (rect) {
        left = rect->left;
        top = rect->top;
        // For an image of 100x50 and a rectangle of 160x40 the mask becomes 160x50. The
        // rectangle's right and bottom edges only affect this size; the copy below runs on over
        // the whole mask.
        width = std::max(width, clampedSpan(rect->left, rect->right));
        height = std::max(height, clampedSpan(rect->top, rect->bottom));
    }
    DecodedPicture picture;
    const bool loaded = LoadPictureFile(r, source, &picture) != 0;
    if (!loaded) {
        MissingPictureColour(r);
        width = image->width();
        height = image->height();
    }
    SpriteMask* mask = image->mask;
    const uint64_t needed = uint64_t(std::max(width, 0)) * uint64_t(std::max(height, 0));
    // A mask shared with other images must not change under them, so only a sole owner's mask is
    // reused. byteSize keeps the allocated amount, so a mask of 60x60 can become 40x90 without a
    // new allocation, as both need 3600 bytes.
    if (mask && mask->refCount == 1 && needed <= mask->byteSize && width > 0 && height > 0) {
        mask->width = static_cast<int16_t>(width);
        mask->height = static_cast<int16_t>(height);
        // The copy below skips points outside the picture, so old levels would show through there
        // without this clearing.
        std::memset(mask->bytes.get(), 0, static_cast<size_t>(needed));
    } else {
        mask = NewMask(r, width, height);
        if (!mask) return 0;
        AttachMask(r, image, mask);
        ReleaseMask(r, mask);  // the image now holds the one reference
    }
    mask->kind = 0x1002;
    // Only a mask of the whole picture can be made again from its name alone.
    std::snprintf(mask->sourceName, sizeof mask->sourceName, "%s", loaded && !rect ? source : "");
    if (loaded) {
        // The sums with the rectangle's corner are done in 64 bits so that a corner near the
        // 32-bit limit cannot overflow.
        const int64_t pw = picture.info.width, ph = picture.info.height;
        for (int32_t y = 0; y < height && int64_t{top} + y < ph; ++y) {
            const int64_t py = int64_t{top} + y;
            if (py < 0) continue;
            uint8_t* row = mask->bytes.get() + static_cast<size_t>(y) * static_cast<size_t>(width);
            for (int32_t x = 0; x < width && int64_t{left} + x < pw; ++x) {
                const int64_t px = int64_t{left} + x;
                // A negative corner shifts the picture inwards: with left at -10, mask columns 0
                // to 9 stay zero and column 10 gets picture column 0.
                if (px >= 0)
                    row[x] =
                        PictureGreyAt(picture, static_cast<int32_t>(px), static_cast<int32_t>(py));
            }
        }
    }
    return 1;
}

}  // namespace tov
