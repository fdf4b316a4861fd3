// The software drawing routines: translucency, masks, colour scaling, fills, glyph coverage,
// rotation and stretching on locked surfaces of 16, 24 or 32 bits per pixel.
//
// Common contract of the routines that take (target, x, y, source, sourceRect):
// - sourceRect is in source-image coordinates; the destination is the same size at (x, y).
// - Source and target must have the same PixelFormat, and it must be drawable; otherwise, or
//   when a view is not usable, the routine returns false and draws nothing.
// - Keys and colours are 0x00RRGGBB and are converted to the pixel format once per call. A
//   pixel matches a key when its channel bits equal the converted key (bits outside the
//   channels are ignored). Pixels that are blended get 0 in the bits outside the channels.
// - Levels run 0..256; any value of 256 or more is full strength.
// - The plain routine draws only when the destination rectangle lies wholly inside the target
//   and the source rectangle wholly inside the source (as a lock of the rectangles requires);
//   otherwise it returns false and draws nothing. The ...Clip routine first clips the
//   destination to `clip` (normally the target's full rectangle; it is further limited to the
//   target), shifting and shrinking the source rectangle to match, and clips the source to the
//   source image the same way; when nothing is left it returns true without drawing.
// - An empty rectangle draws nothing and succeeds.
// - Nothing is ever read or written outside the two images (and the mask, whose points outside
//   its size count as 0).
#pragma once

#include <cstdint>

#include "render/blend/surface.h"

namespace tov {

// Copy with the source's colour key: the draw module's plain copy done in software.
bool KeyedCopy(const SurfaceView& target, int32_t x, int32_t y, const SurfaceView& source,
               const PixelRect& sourceRect, uint32_t sourceKey);
bool KeyedCopyClip(const SurfaceView& target, const PixelRect& clip, int32_t x, int32_t y,
                   const SurfaceView& source, const PixelRect& sourceRect, uint32_t sourceKey);

// Translucent copy at `level`: source key pixels are skipped; a target pixel equal to
// targetKey (still empty) becomes (s * L) >> 8 per channel, any other d + (((s - d) * L) >> 8).
// Level 0 draws nothing; 256 or more is KeyedCopy.
bool TranslucentCopy(const SurfaceView& target, int32_t x, int32_t y, const SurfaceView& source,
                     const PixelRect& sourceRect, uint32_t sourceKey, uint32_t targetKey,
                     uint32_t level);
bool TranslucentCopyClip(const SurfaceView& target, const PixelRect& clip, int32_t x, int32_t y,
                         const SurfaceView& source, const PixelRect& sourceRect, uint32_t sourceKey,
                         uint32_t targetKey, uint32_t level);

// Blend through `mask`, which is indexed in source-image coordinates (so the rectangle's
// top-left pixel reads mask byte (left, top)): key pixels and mask 0 are skipped, mask 255
// copies, otherwise d + (((s - d) * m) >> 8).
bool MaskBlend(const SurfaceView& target, int32_t x, int32_t y, const SurfaceView& source,
               const PixelRect& sourceRect, const MaskView& mask, uint32_t sourceKey);
bool MaskBlendClip(const SurfaceView& target, const PixelRect& clip, int32_t x, int32_t y,
                   const SurfaceView& source, const PixelRect& sourceRect, const MaskView& mask,
                   uint32_t sourceKey);

// Mask blend with translucency: level 256 or more is MaskBlend, 0 draws nothing; otherwise for
// mask bytes m != 0 on non-key pixels, 16/32 bits: f = ((m + 1) * L) >> 8 and
// d + (((s - d) * f) >> 8); 24 bits: d + (((s - d) * (m + 1) * L) >> 16).
bool MaskTranslucent(const SurfaceView& target, int32_t x, int32_t y, const SurfaceView& source,
                     const PixelRect& sourceRect, const MaskView& mask, uint32_t sourceKey,
                     uint32_t level);
bool MaskTranslucentClip(const SurfaceView& target, const PixelRect& clip, int32_t x, int32_t y,
                         const SurfaceView& source, const PixelRect& sourceRect,
                         const MaskView& mask, uint32_t sourceKey, uint32_t level);

// Colour-scaled copy with colour C at colourLevel T: T 0 is KeyedCopy; T 256 or more fills the
// destination rectangle with C; otherwise every pixel, key pixels included, becomes
// (s * (256 - T) + C * T) >> 8, where a key pixel counts as s = 0.
bool ColourScale(const SurfaceView& target, int32_t x, int32_t y, const SurfaceView& source,
                 const PixelRect& sourceRect, uint32_t sourceKey, uint32_t colour,
                 uint32_t colourLevel);
bool ColourScaleClip(const SurfaceView& target, const PixelRect& clip, int32_t x, int32_t y,
                     const SurfaceView& source, const PixelRect& sourceRect, uint32_t sourceKey,
                     uint32_t colour, uint32_t colourLevel);

// Fill `rect` (target coordinates) with a colour: the draw module's fill in software. The plain
// form needs the rectangle inside the target; the Clip form clips it.
bool FillRect(const SurfaceView& target, const PixelRect& rect, uint32_t colour);
// Whether a pixel of rect (inside the image) equals the colour key as the keyed copy compares
// it; true as well for an unusable view or a layout the test does not know, so that a false
// answer always means no pixel is left out by a keyed copy.
bool HasKeyPixel(const SurfaceView& image, const PixelRect& rect, uint32_t key);

bool FillRectClip(const SurfaceView& target, const PixelRect& clip, const PixelRect& rect,
                  uint32_t colour);

// Translucent fill: T 0 draws nothing, 256 or more is FillRect, otherwise each pixel becomes
// (d * (256 - T) + C * T) >> 8.
bool TranslucentFill(const SurfaceView& target, const PixelRect& rect, uint32_t colour,
                     uint32_t colourLevel);
bool TranslucentFillClip(const SurfaceView& target, const PixelRect& clip, const PixelRect& rect,
                         uint32_t colour, uint32_t colourLevel);

// Coverage blend (text glyphs): the part `coverageRect` of the 8-bit coverage map is put at
// (x, y); a = 0 skips, a = 255 writes C, otherwise d + (((C - d) * a) >> 8). The colour is
// converted with PixelFormat::convertCoverageColour. The map must be usable (as MaskView) and
// coverageRect inside it for the plain form.
bool CoverageBlend(const SurfaceView& target, int32_t x, int32_t y, const MaskView& coverage,
                   const PixelRect& coverageRect, uint32_t colour);
bool CoverageBlendClip(const SurfaceView& target, const PixelRect& clip, int32_t x, int32_t y,
                       const MaskView& coverage, const PixelRect& coverageRect, uint32_t colour);

enum class RotateMode : uint8_t {
    sharp,   // nearest pixel
    smooth,  // bilinear over four neighbours, mostly transparent samples skipped
};

// Rotation of sourceRect (w x h) about its centre by `degrees` (the sprite's angle A; the picture
// is turned by A in screen coordinates, y down), drawn centred on (x + w / 2, y + h / 2). Always
// clipped to the target. Key pixels are transparent; with a usable mask (image coordinates) the
// sample is blended through the mask byte as in MaskBlend (0 leaves the target unchanged).
// Pixel centres are mapped, so quarter turns move every pixel exactly. Fails on mismatched or
// undrawable formats and when sourceRect is not inside the source image.
bool Rotate(const SurfaceView& target, int32_t x, int32_t y, const SurfaceView& source,
            const PixelRect& sourceRect, int32_t degrees, uint32_t sourceKey, const MaskView* mask,
            RotateMode mode);

// Stretched copy of sourceRect onto destRect, each destination pixel the area-weighted average
// of the source area it covers (a halftone stretch). No colour key. The destination is clipped
// to the target; the source rectangle must lie inside the source image. Fails when the formats
// differ (as a stretch between images of different depths does), when sourceRect is outside the
// source, when destRect is wider or taller than INT32_MAX, or when scratch memory (a few rows of
// the visible width) cannot be had. Empty rectangles (including reversed ones) draw
// nothing and succeed.
bool StretchCopy(const SurfaceView& target, const PixelRect& destRect, const SurfaceView& source,
                 const PixelRect& sourceRect);

}  // namespace tov
