// The blending routines: checks, clipping, key conversion and dispatch to the kernel variant.
#include "render/blend/blend.h"

#include <algorithm>
#include <atomic>

#include "render/blend/blend_kernels.h"
#include "render/blend/blend_variant.h"
#include "render/blend/cosine_table.h"

namespace tov {

namespace blend_detail {

// Chooses the column of the kernel tables. 24-bit formats are taken as blue-green-red without
// looking at their masks, 16-bit ones must equal one of two known formats or go to the generic
// kernels, and any other depth is handled as 32-bit.
Layout layoutOf(const PixelFormat& f) {
    if (f.bitsPerPixel == 24) return kBgr24;
    if (f.bitsPerPixel == 16) {
        if (f == PixelFormat::rgb565()) return kRgb565;
        if (f == PixelFormat::rgb555()) return kRgb555;
        return kGeneric16;
    }
    const uint32_t bytes[3] = {0xFF, 0xFF00, 0xFF0000};
    // Counts the channels whose mask is exactly one whole byte of the low three. Masks 0xFF0000,
    // 0xFF00 and 0xFF give 3 in whatever order the channels have them; a ten-bit mask such as
    // 0x3FF00000 matches none, so the count stays below 3 and the format is generic.
    int found = 0;
    for (uint32_t m : {f.redMask, f.greenMask, f.blueMask}) {
        found += std::count(std::begin(bytes), std::end(bytes), m) == 1 ? 1 : 0;
    }
    return found == 3 ? kBytes32 : kGeneric32;
}

namespace {

// Asks the processor at run time; on other architectures the answer is false, which leaves the
// portable kernels.
bool avx2Available() {
#if defined(__x86_64__) || defined(__i386__)
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

// The compiler's test includes the system's support for the wider registers.
bool avx512Available() {
#if defined(__x86_64__) || defined(__i386__)
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
#else
    return false;
#endif
}

// The table in use, shared by all callers. Null means that nothing has been chosen yet, and the
// first use fills it in.
std::atomic<const KernelTable*> active{nullptr};

}  // namespace

// Detects the variant on first use and remembers it. Threads that find null together work out the
// same table from the same processor, so it does not matter whose store comes last.
const KernelTable& activeKernels() {
    const KernelTable* t = active.load(std::memory_order_acquire);
    if (t == nullptr) {
        // The widest set is tested first, because a processor with AVX-512 passes the AVX2 test
        // too.
        t = avx512Available() ? &kAvx512Kernels
            : avx2Available() ? &kAvx2Kernels
                              : &kPortableKernels;
        active.store(t, std::memory_order_release);
    }
    return *t;
}

}  // namespace blend_detail

bool blendVariantSupported(BlendVariant variant) {
    switch (variant) {
        case BlendVariant::portable:
            return true;
        case BlendVariant::avx2:
            return blend_detail::avx2Available();
        case BlendVariant::avx512:
            return blend_detail::avx512Available();
    }
    // Reached only by a value outside the enumerators, which counts as unsupported.
    return false;
}

// Recognises the variant by the address of its table. Going through activeKernels means that
// asking before any drawing triggers the detection instead of finding null.
BlendVariant activeBlendVariant() {
    const blend_detail::KernelTable* t = &blend_detail::activeKernels();
    if (t == &blend_detail::kAvx512Kernels) return BlendVariant::avx512;
    if (t == &blend_detail::kAvx2Kernels) return BlendVariant::avx2;
    return BlendVariant::portable;
}

// Overrides the detected choice for every later call. An unsupported variant is refused before the
// store, so the previous choice stays and no kernel with unknown instructions can be reached.
bool selectBlendVariant(BlendVariant variant) {
    if (!blendVariantSupported(variant)) return false;
    const blend_detail::KernelTable* t =
        variant == BlendVariant::avx512 ? &blend_detail::kAvx512Kernels
        : variant == BlendVariant::avx2 ? &blend_detail::kAvx2Kernels
                                        : &blend_detail::kPortableKernels;
    blend_detail::active.store(t, std::memory_order_release);
    return true;
}

namespace {

using namespace blend_detail;

// The level at which a blend is complete. Levels from here up take an opaque routine and level 0
// is settled without a blend, so the level-dependent blend kernels only see 1 to 255.
constexpr uint32_t kFull = 256;

// Where a rectangle of source pixels lands: its source rectangle and destination corner, both
// known to lie inside their images.
struct Placement {
    // The source rectangle also gives the size on the target, since these copies are one to one.
    PixelRect src;
    int32_t dx = 0;
    int32_t dy = 0;
};

// Bad arguments and empty results are kept apart: fail makes the public routine return false,
// while nothing makes it return true without drawing.
enum class Place { fail, nothing, draw };

// Right and bottom edges are exclusive, so a rectangle that shares its edges with the bounds is
// inside.
bool inside(const PixelRect& r, const PixelRect& bounds) {
    return r.left >= bounds.left && r.top >= bounds.top && r.right <= bounds.right &&
           r.bottom <= bounds.bottom;
}

// Places sourceRect at (x, y). Without a clip both rectangles must lie inside their bounds;
// with one the destination is cut to the clip (and the target) and the source to its bounds.
// `limit` further cuts the source (a mask) without failing the plain form.
Place place(const PixelRect& targetBounds, const PixelRect* clip, int32_t x, int32_t y,
            const PixelRect& sourceBounds, const PixelRect& sourceRect, const PixelRect* limit,
            Placement& out) {
    // Tested before the bounds, so an empty rectangle succeeds even when it lies outside the
    // image.
    if (sourceRect.empty()) return Place::nothing;
    // The arithmetic is 64-bit because a corner plus a width, or the distance between two far
    // corners, can exceed 32 bits.
    int64_t sl = sourceRect.left, st = sourceRect.top, sr = sourceRect.right,
            sb = sourceRect.bottom;
    int64_t dl = x, dt = y;
    // Cuts the source and moves the destination corner by the same amount, so the remaining pixels
    // land where they would have. With a bound of 0, sl = -3 and dl = 10 become 0 and 13. The
    // shift must be added before sl changes, as it is computed from the old value.
    auto cutSource = [&](const PixelRect& b) {
        if (sl < b.left) dl += b.left - sl, sl = b.left;
        if (st < b.top) dt += b.top - st, st = b.top;
        sr = std::min<int64_t>(sr, b.right);
        sb = std::min<int64_t>(sb, b.bottom);
    };
    if (clip == nullptr) {
        // The unclipped form cuts nothing here: one pixel outside the source or the target fails
        // the whole call.
        const int64_t dr = dl + (sr - sl), db = dt + (sb - st);
        if (sl < sourceBounds.left || st < sourceBounds.top || sr > sourceBounds.right ||
            sb > sourceBounds.bottom || dl < targetBounds.left || dt < targetBounds.top ||
            dr > targetBounds.right || db > targetBounds.bottom) {
            return Place::fail;
        }
    } else {
        // Joining the clip with the target first means that a clip larger than the target is
        // harmless and the target needs no test of its own below.
        const PixelRect c = intersectRects(*clip, targetBounds);
        if (c.empty()) return Place::nothing;
        // Cutting the destination on the left skips as many source columns: with c.left = 20, dl =
        // 15 and sl = 0, the copy starts at source column 5 and target column 20.
        if (dl < c.left) sl += c.left - dl, dl = c.left;
        if (dt < c.top) st += c.top - dt, dt = c.top;
        // Must follow the left and top cuts, since the room is measured from the corrected corner.
        // Continuing the example with c.right = 50 and sr = 40, sr becomes min(40, 5 + 30) = 35.
        sr = std::min<int64_t>(sr, sl + (c.right - dl));
        sb = std::min<int64_t>(sb, st + (c.bottom - dt));
        // Can come last without leaving the clip: the corner only moves right or down, by as much
        // as the source start does, and the far edge never moves outwards.
        cutSource(sourceBounds);
    }
    // Runs after the failure test, so a mask smaller than the source rectangle narrows the drawing
    // instead of failing it.
    if (limit != nullptr) cutSource(*limit);
    // The cuts can leave the edges crossed when nothing overlaps, hence the comparison by order
    // and not by equality. It also comes before the casts, so only coordinates inside the images
    // are narrowed.
    if (sr <= sl || sb <= st) return Place::nothing;
    out.src = {static_cast<int32_t>(sl), static_cast<int32_t>(st), static_cast<int32_t>(sr),
               static_cast<int32_t>(sb)};
    out.dx = static_cast<int32_t>(dl);
    out.dy = static_cast<int32_t>(dt);
    return Place::draw;
}

// Fills in the destination side and the size only; source, mask, keys, colour and level are added
// by the caller as its kernel needs them.
Job makeJob(const SurfaceView& target, const Placement& p) {
    Job j;
    // Pointer-sized, so that the column offset is multiplied in the width of an address.
    const intptr_t bpp = target.format.bytesPerPixel();
    j.dst = target.row(p.dy) + p.dx * bpp;
    j.dstPitch = target.pitch;
    j.width = p.src.right - p.src.left;
    j.height = p.src.bottom - p.src.top;
    j.format = target.format;
    return j;
}

void attachSource(Job& j, const SurfaceView& source, const Placement& p) {
    j.src =
        source.row(p.src.top) + p.src.left * static_cast<intptr_t>(source.format.bytesPerPixel());
    j.srcPitch = source.pitch;
}

// The mask is indexed with the source's coordinates, one element per pixel, so source and mask
// pixels stay paired after clipping.
void attachMask(Job& j, const MaskView& mask, const Placement& p) {
    j.mask = mask.row(p.src.top) + p.src.left;
    j.maskStride = mask.stride;
}

// The formats must be equal because one layout picks the kernel for both surfaces, and keys
// converted to the target's format are compared with source pixels.
bool sameDrawableFormats(const SurfaceView& target, const SurfaceView& source) {
    return target.usable() && source.usable() && target.format == source.format;
}

// Op picks the row and the pixel layout the column. The job must already be clipped, as no bounds
// are tested from here on.
void run(Op op, const Job& j) {
    activeKernels().rect[op][layoutOf(j.format)](j);
}

// The shared body of the routines that copy from a source surface.
struct SourceCall {
    // References and pointers to the caller's arguments, valid only during the call. A null clip
    // asks for the strict placement, a null mask for an unmasked copy.
    const SurfaceView& target;
    const PixelRect* clip;
    int32_t x, y;
    const SurfaceView& source;
    const PixelRect& sourceRect;
    const MaskView* mask;
};

// Result: false on failure; otherwise `draw` says whether `job` is ready to run.
bool prepare(const SourceCall& c, Job& job, bool& draw) {
    // Set before any return, because the callers leave their flag uninitialised and read it after
    // every successful call.
    draw = false;
    if (!sameDrawableFormats(c.target, c.source)) return false;
    if (c.mask != nullptr && !c.mask->usable()) return false;
    Placement p;
    // Kept in a local because place receives its address; without a mask the empty rectangle is
    // never passed.
    const PixelRect maskRect = c.mask ? c.mask->fullRect() : PixelRect{};
    const Place r = place(c.target.fullRect(), c.clip, c.x, c.y, c.source.fullRect(), c.sourceRect,
                          c.mask ? &maskRect : nullptr, p);
    if (r == Place::fail) return false;
    // Success with draw still false: the job is unset and must not be run.
    if (r == Place::nothing) return true;
    job = makeJob(c.target, p);
    attachSource(job, c.source, p);
    if (c.mask != nullptr) attachMask(job, *c.mask, p);
    draw = true;
    return true;
}

bool keyedCopy(const SourceCall& c, uint32_t sourceKey) {
    Job j;
    bool draw;
    if (!prepare(c, j, draw)) return false;
    if (!draw) return true;
    // Converted once per job, so the kernel can compare raw pixels. The target's format serves for
    // the source as well, since prepare has required them to be equal.
    j.srcKey = c.target.format.convertColour(sourceKey);
    run(kKeyedCopy, j);
    return true;
}

bool translucentCopy(const SourceCall& c, uint32_t sourceKey, uint32_t targetKey, uint32_t level) {
    // At the full level the target no longer shows through, so the target key is dropped and the
    // plain keyed copy does the work.
    if (level >= kFull) return keyedCopy(c, sourceKey);
    Job j;
    bool draw;
    if (!prepare(c, j, draw)) return false;
    // Level 0 draws nothing, but it is tested after prepare so that bad arguments still return
    // false.
    if (!draw || level == 0) return true;
    j.srcKey = c.target.format.convertColour(sourceKey);
    j.dstKey = c.target.format.convertColour(targetKey);
    j.level = level;
    run(kTranslucent, j);
    return true;
}

bool maskBlend(const SourceCall& c, uint32_t sourceKey) {
    Job j;
    bool draw;
    if (!prepare(c, j, draw)) return false;
    if (!draw) return true;
    j.srcKey = c.target.format.convertColour(sourceKey);
    run(kMaskBlend, j);
    return true;
}

bool maskTranslucent(const SourceCall& c, uint32_t sourceKey, uint32_t level) {
    // A full level leaves the mask as the only weight, which is what maskBlend does.
    if (level >= kFull) return maskBlend(c, sourceKey);
    Job j;
    bool draw;
    if (!prepare(c, j, draw)) return false;
    if (!draw || level == 0) return true;
    j.srcKey = c.target.format.convertColour(sourceKey);
    j.level = level;
    run(kMaskTranslucent, j);
    return true;
}

bool colourScale(const SourceCall& c, uint32_t sourceKey, uint32_t colour, uint32_t level) {
    // With no share of the colour, the source is copied unchanged, still honouring its key.
    if (level == 0) return keyedCopy(c, sourceKey);
    Job j;
    bool draw;
    if (!prepare(c, j, draw)) return false;
    if (!draw) return true;
    j.colour = c.target.format.convertColour(colour);
    // At the full level nothing of the source's colours remains to be mixed, so the placed area
    // goes to the fill kernel as a plain colour.
    if (level >= kFull) {
        run(kFill, j);
        return true;
    }
    j.srcKey = c.target.format.convertColour(sourceKey);
    j.level = level;
    run(kColourScale, j);
    return true;
}

// Fills share one placement: the rectangle is its own source, in target coordinates.
bool fill(const SurfaceView& target, const PixelRect* clip, const PixelRect& rect, uint32_t colour,
          uint32_t level) {
    if (!target.usable()) return false;
    Placement p;
    const PixelRect bounds = target.fullRect();
    // The source bounds depend on the clip. Without one they are the target's, so a rectangle
    // reaching outside fails; with one they are the rectangle itself, so only the clip cuts. A
    // fill of columns 10 to 30 under a clip of 15 to 25 gives source and destination both starting
    // at 15, with width 10.
    const Place r =
        place(bounds, clip, rect.left, rect.top, clip ? rect : bounds, rect, nullptr, p);
    if (r == Place::fail) return false;
    if (r == Place::nothing || level == 0) return true;
    Job j = makeJob(target, p);
    j.colour = target.format.convertColour(colour);
    j.level = level;
    // The opaque fill is a separate kernel; the blending one only gets levels below 256.
    run(level >= kFull ? kFill : kTranslucentFill, j);
    return true;
}

// The map takes the source's role in the placement but is attached as the mask, since the only
// colour drawn is the given one.
bool coverage(const SurfaceView& target, const PixelRect* clip, int32_t x, int32_t y,
              const MaskView& map, const PixelRect& mapRect, uint32_t colour) {
    if (!target.usable() || !map.usable()) return false;
    Placement p;
    const Place r = place(target.fullRect(), clip, x, y, map.fullRect(), mapRect, nullptr, p);
    if (r == Place::fail) return false;
    if (r == Place::nothing) return true;
    Job j = makeJob(target, p);
    attachMask(j, map, p);
    // Coverage has its own colour conversion; the other routines' convertColour does not replace
    // it.
    j.colour = target.format.convertCoverageColour(colour);
    run(kCoverage, j);
    return true;
}

// Division rounding towards minus infinity, where C++ rounds towards zero: -3 / 2 gives q = -1
// with a remainder, the signs differ, and the result is -2. Positions left of or above the origin
// need this to fall into the right pixel.
int64_t floorDiv(int64_t a, int64_t b) {
    const int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

}  // namespace

// The strict form: the source rectangle must lie inside the source and its copy inside the target,
// or nothing is drawn and the result is false.
bool KeyedCopy(const SurfaceView& target, int32_t x, int32_t y, const SurfaceView& source,
               const PixelRect& sourceRect, uint32_t sourceKey) {
    return keyedCopy({target, nullptr, x, y, source, sourceRect, nullptr}, sourceKey);
}

// Errs towards true: an unusable image, another layout or a rectangle outside the image all count
// as having a key pixel. Only false is a definite answer, and an empty rectangle inside the image
// gives it.
bool HasKeyPixel(const SurfaceView& image, const PixelRect& rect, uint32_t key) {
    if (!image.usable() || layoutOf(image.format) != kBytes32) return true;
    if (rect.left < 0 || rect.top < 0 || rect.right > image.width || rect.bottom > image.height)
        return true;
    const uint32_t k = image.format.convertColour(key);
    for (int32_t y = rect.top; y < rect.bottom; ++y) {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(image.pixels + y * image.pitch);
        // Or-ed over the row, so that the loop has no early exit and vectorises.
        uint32_t found = 0;
        // Only the low 24 bits are compared, as this layout keeps its three channels there and the
        // top byte may hold anything.
        for (int32_t x = rect.left; x < rect.right; ++x) found |= (row[x] & 0xFFFFFF) == k;
        if (found) return true;
    }
    return false;
}

// The clipped form: parts outside the clip, the target or the source are cut off, and a copy that
// is cut away entirely still returns true.
bool KeyedCopyClip(const SurfaceView& target, const PixelRect& clip, int32_t x, int32_t y,
                   const SurfaceView& source, const PixelRect& sourceRect, uint32_t sourceKey) {
    return keyedCopy({target, &clip, x, y, source, sourceRect, nullptr}, sourceKey);
}

bool TranslucentCopy(const SurfaceView& target, int32_t x, int32_t y, const SurfaceView& source,
                     const PixelRect& sourceRect, uint32_t sourceKey, uint32_t targetKey,
                     uint32_t level) {
    return translucentCopy({target, nullptr, x, y, source, sourceRect, nullptr}, sourceKey,
                           targetKey, level);
}

bool TranslucentCopyClip(const SurfaceView& target, const PixelRect& clip, int32_t x, int32_t y,
                         const SurfaceView& source, const PixelRect& sourceRect, uint32_t sourceKey,
                         uint32_t targetKey, uint32_t level) {
    return translucentCopy({target, &clip, x, y, source, sourceRect, nullptr}, sourceKey, targetKey,
                           level);
}

bool MaskBlend(const SurfaceView& target, int32_t x, int32_t y, const SurfaceView& source,
               const PixelRect& sourceRect, const MaskView& mask, uint32_t sourceKey) {
    return maskBlend({target, nullptr, x, y, source, sourceRect, &mask}, sourceKey);
}

// The mask's own size cuts the drawing in addition to the clip.
bool MaskBlendClip(const SurfaceView& target, const PixelRect& clip, int32_t x, int32_t y,
                   const SurfaceView& source, const PixelRect& sourceRect, const MaskView& mask,
                   uint32_t sourceKey) {
    return maskBlend({target, &clip, x, y, source, sourceRect, &mask}, sourceKey);
}

bool MaskTranslucent(const SurfaceView& target, int32_t x, int32_t y, const SurfaceView& source,
                     const PixelRect& sourceRect, const MaskView& mask, uint32_t sourceKey,
                     uint32_t level) {
    return maskTranslucent({target, nullptr, x, y, source, sourceRect, &mask}, sourceKey, level);
}

bool MaskTranslucentClip(const SurfaceView& target, const PixelRect& clip, int32_t x, int32_t y,
                         const SurfaceView& source, const PixelRect& sourceRect,
                         const MaskView& mask, uint32_t sourceKey, uint32_t level) {
    return maskTranslucent({target, &clip, x, y, source, sourceRect, &mask}, sourceKey, level);
}

bool ColourScale(const SurfaceView& target, int32_t x, int32_t y, const SurfaceView& source,
                 const PixelRect& sourceRect, uint32_t sourceKey, uint32_t colour,
                 uint32_t colourLevel) {
    return colourScale({target, nullptr, x, y, source, sourceRect, nullptr}, sourceKey, colour,
                       colourLevel);
}

bool ColourScaleClip(const SurfaceView& target, const PixelRect& clip, int32_t x, int32_t y,
                     const SurfaceView& source, const PixelRect& sourceRect, uint32_t sourceKey,
                     uint32_t colour, uint32_t colourLevel) {
    return colourScale({target, &clip, x, y, source, sourceRect, nullptr}, sourceKey, colour,
                       colourLevel);
}

bool FillRect(const SurfaceView& target, const PixelRect& rect, uint32_t colour) {
    return fill(target, nullptr, rect, colour, kFull);
}

bool FillRectClip(const SurfaceView& target, const PixelRect& clip, const PixelRect& rect,
                  uint32_t colour) {
    return fill(target, &clip, rect, colour, kFull);
}

bool TranslucentFill(const SurfaceView& target, const PixelRect& rect, uint32_t colour,
                     uint32_t colourLevel) {
    return fill(target, nullptr, rect, colour, colourLevel);
}

bool TranslucentFillClip(const SurfaceView& target, const PixelRect& clip, const PixelRect& rect,
                         uint32_t colour, uint32_t colourLevel) {
    return fill(target, &clip, rect, colour, colourLevel);
}

bool CoverageBlend(const SurfaceView& target, int32_t x, int32_t y, const MaskView& coverageMap,
                   const PixelRect& coverageRect, uint32_t colour) {
    return coverage(target, nullptr, x, y, coverageMap, coverageRect, colour);
}

bool CoverageBlendClip(const SurfaceView& target, const PixelRect& clip, int32_t x, int32_t y,
                       const MaskView& coverageMap, const PixelRect& coverageRect,
                       uint32_t colour) {
    return coverage(target, &clip, x, y, coverageMap, coverageRect, colour);
}

// Draws by walking the target and looking up the source for each pixel, which leaves no holes in
// the turned picture. The source rectangle must lie inside its image, while the turned picture is
// simply cut at the target's edges.
bool Rotate(const SurfaceView& target, int32_t x, int32_t y, const SurfaceView& source,
            const PixelRect& sourceRect, int32_t degrees, uint32_t sourceKey, const MaskView* mask,
            RotateMode mode) {
    if (!sameDrawableFormats(target, source)) return false;
    if (mask != nullptr && !mask->usable()) return false;
    if (sourceRect.empty()) return true;
    if (!inside(sourceRect, source.fullRect())) return false;
    const int64_t w = sourceRect.width(), h = sourceRect.height();

    // The picture turns by the angle; destination points are mapped back by its inverse, the
    // turn by -A (the same mapping that un-rotates a pointer position).
    const TableSinCos sc = tableSinCos(-int64_t{degrees});
    // Sine and cosine become 16.16 fixed point, so 0.5 is 32768.
    const int32_t cs = static_cast<int32_t>(sc.cosine * 65536.0f);
    const int32_t sn = static_cast<int32_t>(sc.sine * 65536.0f);

    // Work in doubled coordinates so that the centres (left + w / 2 exactly) and the pixel
    // centres are integers. The bounding box of the turned corners gets a pixel of margin; the
    // per-row spans decide exactly which pixels sample the picture.
    const int64_t cx2 = 2 * int64_t{x} + w, cy2 = 2 * int64_t{y} + h;
    int64_t minX = INT64_MAX, maxX = INT64_MIN, minY = INT64_MAX, maxY = INT64_MIN;
    // The corners relative to the centre are half the size away, which is plain w and h in doubled
    // coordinates.
    for (int64_t px : {-w, w}) {
        for (int64_t py : {-h, h}) {
            const int64_t tx = px * cs + py * sn;  // forward turn, transposed mapping
            const int64_t ty = -px * sn + py * cs;
            minX = std::min(minX, tx), maxX = std::max(maxX, tx);
            minY = std::min(minY, ty), maxY = std::max(maxY, ty);
        }
    }
    // Turns doubled 16.16 values into whole pixels. For x = 10, w = 5, cs = 65536 and sn = 0, cx2
    // is 25, the edges come to 20 / 2 = 10 and 30 / 2 = 15, and the margins make the box 9 to 17.
    const int64_t unit = 2 * 65536;
    PixelRect box;
    const int64_t bl = floorDiv(cx2 * 65536 + minX, unit) - 1;
    const int64_t bt = floorDiv(cy2 * 65536 + minY, unit) - 1;
    const int64_t br = floorDiv(cx2 * 65536 + maxX, unit) + 2;
    const int64_t bb = floorDiv(cy2 * 65536 + maxY, unit) + 2;
    box.left = static_cast<int32_t>(std::max<int64_t>(bl, 0));
    box.top = static_cast<int32_t>(std::max<int64_t>(bt, 0));
    box.right = static_cast<int32_t>(std::min<int64_t>(br, target.width));
    box.bottom = static_cast<int32_t>(std::min<int64_t>(bb, target.height));
    if (box.empty()) return true;

    RotateJob j;
    const intptr_t bpp = target.format.bytesPerPixel();
    j.dst = target.row(box.top) + box.left * bpp;
    j.dstPitch = target.pitch;
    // The image's first pixel, not the rectangle's corner: u0 and v0 are positions in the whole
    // image, and the rectangle is passed separately as the limits of sampling.
    j.src = source.pixels;
    j.srcPitch = source.pitch;
    // A null mask means unmasked, while a mask without pixels hides everything; the two must not
    // be merged.
    if (mask != nullptr && mask->width > 0 && mask->height > 0) {
        j.mask = mask->bytes;
        j.maskStride = mask->stride;
        j.maskWidth = mask->width;
        j.maskHeight = mask->height;
    } else if (mask != nullptr) {
        return true;  // an empty mask is 0 everywhere
    }
    j.left = sourceRect.left, j.top = sourceRect.top;
    j.right = sourceRect.right, j.bottom = sourceRect.bottom;
    j.boxWidth = box.right - box.left;
    j.boxHeight = box.bottom - box.top;
    // The centre of the box's first pixel relative to the picture's centre, doubled: the added 1
    // is half a pixel.
    const int64_t ox2 = 2 * int64_t{box.left} + 1 - cx2;
    const int64_t oy2 = 2 * int64_t{box.top} + 1 - cy2;
    const int64_t sx2 = 2 * int64_t{sourceRect.left} + w, sy2 = 2 * int64_t{sourceRect.top} + h;
    // The source position of that first pixel in 16.16. In the example above with a source left of
    // 0, ox2 = 19 - 25 = -6 and u0 = 5 * 32768 - 3 * 65536 = -32768, half a pixel left of the
    // picture. Target column 10 is one step further, at 0.5, the centre of source column 0.
    j.u0 = sx2 * 32768 + floorDiv(ox2 * cs - oy2 * sn, 2);
    j.v0 = sy2 * 32768 + floorDiv(ox2 * sn + oy2 * cs, 2);
    // Smooth sampling moves both positions back by half a pixel: a sample at the centre of source
    // pixel 0 goes from 0.5 to 0, so its weight falls wholly on that pixel.
    if (mode == RotateMode::smooth) {
        // Bilinear weights count from the centres of the four neighbours.
        j.u0 -= 0x8000;
        j.v0 -= 0x8000;
    }
    // By the formulas above, one pixel to the right adds cs to u and sn to v; one row down
    // subtracts sn from u and adds cs to v.
    j.cosStep = cs;
    j.sinStep = sn;
    j.srcKey = target.format.convertColour(sourceKey);
    j.format = target.format;
    const Layout l = layoutOf(target.format);
    if (mode == RotateMode::smooth) {
        activeKernels().rotateSmooth[l](j);
    } else {
        activeKernels().rotateSharp[l](j);
    }
    return true;
}

// Scales the source rectangle to the destination rectangle, which may reach outside the target; no
// key is applied.
bool StretchCopy(const SurfaceView& target, const PixelRect& destRect, const SurfaceView& source,
                 const PixelRect& sourceRect) {
    if (!sameDrawableFormats(target, source)) return false;
    if (destRect.empty() || sourceRect.empty()) return true;
    if (!inside(sourceRect, source.fullRect())) return false;
    // The sizes are 64-bit because a rectangle from a large negative to a large positive edge is
    // wider than the job's 32-bit fields. The source needs no such test, as it lies inside its
    // image.
    if (destRect.width() > INT32_MAX || destRect.height() > INT32_MAX) return false;
    const PixelRect visible = intersectRects(destRect, target.fullRect());
    if (visible.empty()) return true;
    StretchJob j;
    const intptr_t bpp = target.format.bytesPerPixel();
    j.dst = target.row(visible.top) + visible.left * bpp;
    j.dstPitch = target.pitch;
    // The target's bytes per pixel serve for the source too, as the formats are equal.
    j.src = source.row(sourceRect.top) + sourceRect.left * bpp;
    j.srcPitch = source.pitch;
    j.srcWidth = static_cast<int32_t>(sourceRect.width());
    j.srcHeight = static_cast<int32_t>(sourceRect.height());
    // The full destination size is passed, not the visible one, so cutting at the target's edge
    // does not change the scale. A destination starting at -10 with width 40 has offsetX 10 and
    // clipWidth 30 on a wide enough target, and the ratio still uses 40.
    j.destWidth = static_cast<int32_t>(destRect.width());
    j.destHeight = static_cast<int32_t>(destRect.height());
    j.offsetX = visible.left - destRect.left;
    j.offsetY = visible.top - destRect.top;
    j.clipWidth = visible.right - visible.left;
    j.clipHeight = visible.bottom - visible.top;
    j.format = target.format;
    // The stretch kernel reports success itself, unlike the other kernels, and its result must be
    // passed on.
    return activeKernels().stretch[layoutOf(target.format)](j);
}

}  // namespace tov
