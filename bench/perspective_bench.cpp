// Speed of the perspective drawing of a pseudo-3D sprite beside pixman's projective transform of
// the same picture, and of one step of every transition of our effect module.
//
// Run: taskset -c 2 build/bench/perspective_bench --benchmark_repetitions=5
// The counter "pixman_x" is pixman's time over ours for the same frame, measured alternately in
// the same loop (above 1 is faster than pixman).
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

#include "plugin/abi.h"
#include "render/perspective.h"
#include "render/transform.h"

extern "C" {
// Times the engine's perspective drawing against pixman on an equal scene, and the single steps of
// the transition effects. The sprite benchmark derives one projective map from a turned transform,
// converts it to pixman's form, and draws both versions in each iteration on separate but
// identical backgrounds. The transition benchmark goes through the effect module's C interface:
// names first, then InitEffect, whose flags decide which surfaces and mask are supplied, then
// Effect until it returns 0 and the effect is set up again.
int32_t InitEffect(tov::abi::EffectParams* p);
int32_t Effect(tov::abi::EffectParams* p);
const char* const* GetDllNames(uint32_t* count);
}

namespace tov {
namespace {

constexpr int kScreenW = 1280, kScreenH = 720, kSide = 400;

// Owns a 32-bit picture filled with a repeatable pattern. With seed 1, the pixel at x = 10, y = 4
// has red 71, green 21 and blue 14.
struct Frame {
    std::vector<uint32_t> pixels;
    int width, height;
    Frame(int w, int h, uint32_t seed) : pixels(static_cast<size_t>(w) * h), width(w), height(h) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                pixels[static_cast<size_t>(y) * w + x] =
                    ((x * 7 + seed) & 0xFF) << 16 | ((y * 5 + seed) & 0xFF) << 8 | ((x ^ y) & 0xFF);
    }
    // The view borrows the pixel memory, so the Frame must outlive it. The pitch is in bytes, four
    // per pixel.
    SurfaceView view() {
        SurfaceView v;
        v.pixels = reinterpret_cast<uint8_t*>(pixels.data());
        v.pitch = width * 4;
        v.width = width;
        v.height = height;
        v.format = PixelFormat::xrgb8888();
        return v;
    }
};

// A 400 x 400 sprite turned 30 degrees about the y axis, in the middle of the screen.
Transform turned() {
    Transform t;
    // 440 and 160 are the margins that centre a 400-pixel square: (1280 - 400) / 2 and (720 - 400)
    // / 2.
    SetTransformAngles(t.base, {0, 30, 0}, {1, 1, 1}, {440 / 0.98, 160 / 0.98, 0}, {});
    t.current = t.base;
    // The camera's first two values are the middle of the 1280 x 720 screen.
    t.camera = {640, 360, -1000, 0};
    ProjectBounds(t, kSide, kSide);
    return t;
}

void BM_Perspective(benchmark::State& state) {
    const bool filter = state.range(0) != 0;
    // The peer frame has the same size and seed as the screen, so both renderers start from the
    // same background without touching each other's pixels.
    Frame screen(kScreenW, kScreenH, 1), picture(kSide, kSide, 90), peer(kScreenW, kScreenH, 1);
    const Transform t = turned();
    PerspectiveMap map;
    if (!MakePerspectiveMap(t, &map)) {
        state.SkipWithError("no map");
        return;
    }
    PerspectiveDraw d;
    d.area = {t.projectedRect.left, t.projectedRect.top, t.projectedRect.right,
              t.projectedRect.bottom};
    d.rect = {0, 0, kSide, kSide};
    // No pixel of the picture has this value. Blue is 0 only where x and y agree modulo 256, but
    // red 0 needs 170 there and green 255 needs 33.
    d.sourceKey = 0x00FF00;
    d.filter = filter;

    // pixman maps destination points to source points with the same projective matrix; its
    // sample point is the pixel centre, ours the corner, hence the half-pixel shift.
    pixman_f_transform f;
    const double m[3][3] = {
        {map.uA, map.uB, map.uC}, {map.vA, map.vB, map.vC}, {map.dA, map.dB, map.dC}};
    // Multiplying a projective matrix by a constant does not change where it maps points, as the
    // factor cancels in the division. Dividing by the largest entry brings all of them into -1 to
    // 1, which suits pixman's 16.16 fixed-point matrix.
    double largest = 0;
    for (auto& row : m)
        for (double v : row) largest = std::max(largest, std::fabs(v));
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) f.m[i][j] = m[i][j] / largest;
    // Must come before the conversion to fixed point. For a row 2, 0, 10 the constant becomes 9,
    // and pixman's sample at x = 3.5 gives 2 * 3.5 + 9 = 16, the same as 2 * 3 + 10 at the corner.
    for (int i = 0; i < 3; ++i) f.m[i][2] -= 0.5 * (f.m[i][0] + f.m[i][1]);
    pixman_transform transform;
    pixman_transform_from_pixman_f_transform(&transform, &f);
    // pixman uses the given memory directly and does not own it, so picture and peer must live
    // until the images are released below.
    pixman_image_t* src =
        pixman_image_create_bits(PIXMAN_x8r8g8b8, kSide, kSide, picture.pixels.data(), kSide * 4);
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_x8r8g8b8, kScreenW, kScreenH,
                                                   peer.pixels.data(), kScreenW * 4);
    pixman_image_set_transform(src, &transform);
    pixman_image_set_filter(src, filter ? PIXMAN_FILTER_BILINEAR : PIXMAN_FILTER_NEAREST, nullptr,
                            0);
    // Samples outside the picture count as transparent, so with the OVER operator the background
    // stays visible around the turned sprite.
    pixman_image_set_repeat(src, PIXMAN_REPEAT_NONE);
    // pixman gets its rectangle from the caller, so the sprite's bounds are cut to the screen
    // here.
    const PixelRect a = intersectRects(d.area, {0, 0, kScreenW, kScreenH});

    double ours = 0, theirs = 0;
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        DrawPerspective(screen.view(), picture.view(), map, d);
        const auto t1 = Clock::now();
        // The source position is also a.left, a.top because the transform expects screen
        // coordinates; 0, 0 would draw the sprite from the wrong place.
        pixman_image_composite32(PIXMAN_OP_OVER, src, nullptr, dst, a.left, a.top, 0, 0, a.left,
                                 a.top, static_cast<int>(a.width()), static_cast<int>(a.height()));
        const auto t2 = Clock::now();
        ours += std::chrono::duration<double>(t1 - t0).count();
        theirs += std::chrono::duration<double>(t2 - t1).count();
        // Reports our time alone, as the iteration also contains pixman's drawing.
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        benchmark::DoNotOptimize(screen.pixels.data());
        benchmark::DoNotOptimize(peer.pixels.data());
    }
    // If pixman took 3 ms in total and ours 1.5 ms, this is 2.
    state.counters["pixman_x"] = ours > 0 ? theirs / ours : 0;
    pixman_image_unref(src);
    pixman_image_unref(dst);
}
// Argument 0 samples the nearest pixel and 1 filters bilinearly. Manual time is needed for the
// value given to SetIterationTime to be used.
BENCHMARK(BM_Perspective)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("filter")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// One step of a transition over a 1280 x 720 x 32 frame, restarted whenever it ends.
void BM_TransitionStep(benchmark::State& state) {
    const uint16_t index = static_cast<uint16_t>(state.range(0));
    uint32_t count = 0;
    const char* const* names = GetDllNames(&count);
    if (index >= count) {
        state.SkipWithError("no such effect");
        return;
    }
    state.SetLabel(names[index]);
    Frame shown(kScreenW, kScreenH, 1), old(kScreenW, kScreenH, 1), fresh(kScreenW, kScreenH, 77);
    // The record is a header followed by one grey byte per pixel. Storage in 64-bit units aligns
    // the header, and adding 7 rounds the size up to whole units.
    std::vector<uint64_t> maskRecord((sizeof(abi::EffectMask) + kScreenW * kScreenH + 7) / 8);
    auto* mask = reinterpret_cast<abi::EffectMask*>(maskRecord.data());
    abi::PixelFormatRecord format{};
    format.bitCount = 32;
    *mask = {static_cast<int16_t>(kScreenW),
             static_cast<int16_t>(kScreenH),
             0x1002,
             1,
             &format,
             static_cast<uint32_t>(kScreenW * kScreenH)};
    auto* grey = const_cast<uint8_t*>(abi::effectMaskBytes(mask));
    // A diamond-shaped ramp from 0 in the middle to 255 in the corner at 0, 0, where the distance
    // is 640 + 360 = 1000. No pixel lies further away, so the value fits a byte.
    for (int y = 0; y < kScreenH; ++y)
        for (int x = 0; x < kScreenW; ++x)
            grey[static_cast<size_t>(y) * kScreenW + x] =
                static_cast<uint8_t>((std::abs(x - 640) + std::abs(y - 360)) * 255 / 1000);
    abi::EffectParams p{};
    // Sets the effect up from a zeroed record. The shown frame is not restored, so a new run
    // begins on whatever the last one left there.
    auto start = [&] {
        p = {};
        p.nameIndex = index;
        p.param1 = 60;
        p.bitsPerPixel = 32;
        p.width = kScreenW;
        p.height = kScreenH;
        p.speed = 1.0f;
        // Has to run before the surfaces are chosen, because the flags tested below were zeroed
        // above and are filled in by this call.
        InitEffect(&p);
        p.shownPixels = shown.pixels.data();
        p.shownPitch = kScreenW * 4;
        // An effect that needs the saved copy gets the old picture second and the new one third;
        // the others get the new picture second.
        if (p.flags & abi::kEffectNeedsSavedCopy) {
            p.secondPixels = old.pixels.data();
            p.thirdPixels = fresh.pixels.data();
            p.secondPitch = p.thirdPitch = kScreenW * 4;
        } else {
            p.secondPixels = fresh.pixels.data();
            p.secondPitch = kScreenW * 4;
        }
        p.mask = (p.flags & abi::kEffectNeedsMask) ? mask : nullptr;
    };
    start();
    for (auto _ : state) {
        // A result of 0 ends the transition. The set-up for the next run is kept out of the time,
        // but the ending step itself counts as an iteration.
        if (Effect(&p) == 0) {
            state.PauseTiming();
            start();
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(shown.pixels.data());
    }
}
// Both ends are included, so this covers the nine effects 0 to 8; an index the module does not
// have is reported as an error.
BENCHMARK(BM_TransitionStep)->DenseRange(0, 8)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tov

BENCHMARK_MAIN();
