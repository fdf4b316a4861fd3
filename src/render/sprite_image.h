// The SpriteImage and SpriteMask operations: creation through the draw system, loading pictures,
// fills, references, the work-image pool, masks and locking an image for the blending routines.
#pragma once

#include <cstdint>

#include "base/rect.h"
#include "render/blend/surface.h"
#include "render/render_state.h"
#include "render/sprite.h"

namespace tov {

struct DecodedPicture;

// A new image of width x height at bitsPerPixel, registered under a fresh "%02dSCREEN" name with
// state 1, no references, colour key 0x00FF00 and a surface from the draw system's CreateData.
// A `reuse` image held by at most one owner is reused in place (its surface is made anew); one
// with more owners loses a reference and a new record is made. Null when the size is not
// positive, the draw system gives no handle, there is no draw system, or the surface would not
// fit the state's budget (then a message names pictureName, or the size).
SpriteImage* CreateImage(RenderState& state, int32_t width, int32_t height, int32_t bitsPerPixel,
                         SpriteImage* reuse, const char* pictureName = nullptr);

// Loads the picture file into image. Unless `must`, an image that already holds this file (not
// a fill, same name, with a surface) is left alone. The picture is converted to the image's
// depth (the screen's for a new image); an image whose size differs from the picture's gets a
// new surface of the picture's size. 1 on success, else 0 with the image unchanged.
int LoadImage(RenderState& state, SpriteImage* image, const char* file, int create, int must);
// A new image of the screen's depth holding the picture file; null when it cannot be loaded.
SpriteImage* LoadNewImage(RenderState& state, const char* file);
// Puts an already decoded picture into image (as LoadImage does after reading the file).
int UploadPicture(RenderState& state, SpriteImage* image, const DecodedPicture& picture,
                  const char* name = nullptr);

// Fills rect of the image (null: all of it) with the colour through the draw system's fill;
// the image then counts as filled with that colour (for a whole-image fill).
int FillImage(RenderState& state, SpriteImage* image, uint32_t colour, const Rect* rect = nullptr);

// Reference counting: AddImageRef adds one owner; ReleaseImage drops one and frees the image
// (surface, mask reference, record) when it had at most one. The screen image and the pool's
// images are never freed by ReleaseImage. Null is ignored.
void AddImageRef(SpriteImage* image);
void ReleaseImage(RenderState& state, SpriteImage* image);

// The work-image pool: the first image not in use is taken (its surface made anew when it is
// smaller or of another depth, at the larger size), else the pool grows by one. The image is in
// use until its state is set to something else by the taker. Null when it cannot be made.
SpriteImage* AcquireWorkImage(RenderState& state, int32_t width, int32_t height,
                              int32_t bitsPerPixel);
// After a display restore: with recreate 1 every pool surface is made anew; otherwise each is
// asked to restore itself and made anew when that answers 0. 0 when a creation fails.
int RestoreWorkImages(RenderState& state, int recreate);
// Frees every pool image (at shut-down).
void ReleaseWorkImages(RenderState& state);

// Masks: a new zero-filled mask of width x height (one reference, owned by state), null when
// the size is not positive or memory runs out; AddMaskRef / ReleaseMask count references (the
// mask is freed with its last one); AttachMask gives image the mask (one more reference),
// dropping its previous one.
SpriteMask* NewMask(RenderState& state, int32_t width, int32_t height);
void AddMaskRef(SpriteMask* mask);
void ReleaseMask(RenderState& state, SpriteMask* mask);
void AttachMask(RenderState& state, SpriteImage* image, SpriteMask* mask);
MaskView MaskViewOf(const SpriteMask* mask);
// SetSprMsk from a picture file: the image's mask becomes the picture's grey levels, read from
// the rectangle's corner (null: the whole picture, whose name the mask then keeps), sized to the
// larger of the image and the rectangle. A picture that cannot be had gives a clear mask of the
// image's size and the missing-picture colour. 0 when no mask can be had.
int MaskFromPicture(RenderState& state, SpriteImage* image, const char* source, const Rect* rect);

// The image locked whole through the draw system (Control 4 on its full rectangle) for the
// software routines, unlocked (Control 5) when the object goes. ok() is false when the lock gave
// no address or the image has no surface.
struct ImageLock {
    ImageLock(const RenderState& state, SpriteImage& image);
    ~ImageLock();
    ImageLock(const ImageLock&) = delete;
    ImageLock& operator=(const ImageLock&) = delete;

    bool ok() const { return view.pixels != nullptr; }

    SurfaceView view;

  private:
    const RenderState& state_;
    SpriteImage& image_;
    bool locked_ = false;
};

// The image's colour key (0x00RRGGBB) as a pixel of its format.
uint32_t ImageKeyPixel(const RenderState& state, const SpriteImage& image);
// The pixel value at (x, y) of a locked view (little-endian, 2, 3 or 4 bytes); the caller keeps
// the point inside.
uint32_t ReadViewPixel(const SurfaceView& view, int32_t x, int32_t y);

}  // namespace tov
