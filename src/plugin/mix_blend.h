// The built-in screen effect "MixBlend": a cross-fade from the old picture to the new one.
#pragma once

#include <cstdint>

#include "plugin/abi.h"

namespace tov {

// The screen's pixel format that "MixBlend" finds the channels with (set by the screen surface
// set-up; tests set their own). The record is borrowed and must outlive its use; null (the
// default) means 5-6-5 at 16 bits and 8-8-8 at 24 and 32 bits.
void setScreenPixelFormat(const abi::PixelFormatRecord* format);
const abi::PixelFormatRecord* screenPixelFormat();

// One picture of a blend: the first pixel, the row pitch in bytes and the colour key as
// 0x00RRGGBB (converted to the pixel format for the comparison).
struct BlendPicture {
    const uint8_t* pixels;
    uint32_t pitch;
    uint32_t key;
};

// Blends old into fresh at level into dst over width x height pixels of bpp (16, 24 or 32; other
// depths and empty sizes draw nothing). Level 0 or less copies old and 256 or more copies fresh,
// whole rows. In between every second row is treated, starting alternately with the first and
// the second row (a process-wide toggle), and per pixel: a fresh pixel equal to fresh's key or to
// the old pixel keeps the old pixel; an old pixel equal to old's key becomes the fresh pixel
// scaled by level / 256; otherwise each channel becomes old + ((fresh - old) x level >> 8),
// rounding toward minus infinity. dst may be old's or fresh's own memory.
void mixBlend(uint8_t* dst, uint32_t dstPitch, const BlendPicture& old, const BlendPicture& fresh,
              int width, int height, int bpp, int level, const abi::PixelFormatRecord* format);

// Makes the next partial blend start with the first row (tests).
void resetMixBlendRowToggle();

// The three effect exports of "MixBlend" over the parameter record (null is refused with 0).
int32_t TOV_STDCALL mixBlendInitEffect(abi::EffectParams* params);
int32_t TOV_STDCALL mixBlendEffect(abi::EffectParams* params);
int32_t TOV_STDCALL mixBlendEndEffect(abi::EffectParams* params);

}  // namespace tov
