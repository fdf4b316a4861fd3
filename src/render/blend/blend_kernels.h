// The row loops behind the blending routines: clipped jobs, pixel layouts and the variant tables.
#pragma once

#include <cstdint>

#include "render/blend/pixel_format.h"

namespace tov::blend_detail {

// How the loops address pixels; every drawable PixelFormat maps to one.
enum Layout : uint8_t {
    kRgb565,     // 16 bits, 5-6-5
    kRgb555,     // 16 bits, 5-5-5
    kGeneric16,  // 16 bits, other masks
    kBgr24,      // 24 bits, bytes blue, green, red
    kBytes32,    // 32 bits, the three masks are the low three bytes in any order
    kGeneric32,  // 32 bits, other masks
    kLayoutCount
};

Layout layoutOf(const PixelFormat& format);

// One rectangle of work, already clipped so that every access lies inside both images.
struct Job {
    uint8_t* dst = nullptr;
    intptr_t dstPitch = 0;
    const uint8_t* src = nullptr;
    intptr_t srcPitch = 0;
    const uint8_t* mask = nullptr;  // mask or coverage bytes for the first pixel
    intptr_t maskStride = 0;
    int32_t width = 0;
    int32_t height = 0;
    uint32_t srcKey = 0;  // converted to the pixel format
    uint32_t dstKey = 0;  // converted to the pixel format
    uint32_t level = 0;   // 1..255 where a level takes part
    uint32_t colour = 0;  // converted to the pixel format
    PixelFormat format;
};

enum Op : uint8_t {
    kKeyedCopy,        // source pixels equal to the key are left out
    kTranslucent,      // level 1..255, target key means an empty pixel
    kMaskBlend,        // mask byte per pixel
    kMaskTranslucent,  // mask byte and level 1..255
    kColourScale,      // colour at level 1..255; key pixels become the scaled colour
    kFill,             // colour
    kTranslucentFill,  // colour at level 1..255
    kCoverage,         // coverage byte per pixel, colour converted for coverage
    kOpCount
};

// A rotation clipped to the target: for each pixel of `box` (target coordinates) the 16.16
// source point is (u0 + col * cosStep - row * sinStep, v0 + col * sinStep + row * cosStep).
struct RotateJob {
    uint8_t* dst = nullptr;  // pixel (box.left, box.top) of the target
    intptr_t dstPitch = 0;
    const uint8_t* src = nullptr;  // pixel (0, 0) of the source image
    intptr_t srcPitch = 0;
    const uint8_t* mask = nullptr;  // byte (0, 0) of the mask, or null
    intptr_t maskStride = 0;
    int32_t maskWidth = 0;
    int32_t maskHeight = 0;
    int32_t left = 0, top = 0, right = 0, bottom = 0;  // source rectangle, inside the image
    int32_t boxWidth = 0;
    int32_t boxHeight = 0;
    int64_t u0 = 0;
    int64_t v0 = 0;
    int32_t cosStep = 0;
    int32_t sinStep = 0;
    uint32_t srcKey = 0;
    PixelFormat format;
};

// A stretch: the visible part (clipWidth x clipHeight, starting at (offsetX, offsetY) inside the
// full destination of destWidth x destHeight) of the source rectangle scaled onto it.
struct StretchJob {
    uint8_t* dst = nullptr;  // first visible destination pixel
    intptr_t dstPitch = 0;
    const uint8_t* src = nullptr;  // first pixel of the source rectangle
    intptr_t srcPitch = 0;
    int32_t srcWidth = 0, srcHeight = 0;
    int32_t destWidth = 0, destHeight = 0;
    int32_t offsetX = 0, offsetY = 0;
    int32_t clipWidth = 0, clipHeight = 0;
    PixelFormat format;
};

using RectKernel = void (*)(const Job&);
using RotateKernel = void (*)(const RotateJob&);
// Returns false when its scratch memory could not be had (nothing is drawn then).
using StretchKernel = bool (*)(const StretchJob&);

struct KernelTable {
    RectKernel rect[kOpCount][kLayoutCount];
    RotateKernel rotateSharp[kLayoutCount];
    RotateKernel rotateSmooth[kLayoutCount];
    StretchKernel stretch[kLayoutCount];
};

// Built for the baseline instruction set of the target.
extern const KernelTable kPortableKernels;
// Built for AVX2; only to be used when the processor has it.
extern const KernelTable kAvx2Kernels;
// Built for AVX-512 F and BW; only to be used when the processor (and the system) has them.
extern const KernelTable kAvx512Kernels;

// The table the routines use now.
const KernelTable& activeKernels();

}  // namespace tov::blend_detail
