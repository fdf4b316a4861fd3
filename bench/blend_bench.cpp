// Speed of the blending kernels beside memcpy of the same frame and pixman's nearest operation,
// with the ratios printed at the end of the run.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "render/blend/blend.h"

namespace {

using tov::MaskView;
using tov::PixelFormat;
using tov::PixelRect;
using tov::SurfaceView;

// Runs each blending kernel over images of random pixels and, where pixman has a comparable
// operation, runs that on images built from the same seeds. registerAll makes one benchmark per
// operation, frame size and depth through addBench, which owns the images and calls a small body
// in the timed loop. The benchmark names carry the pairing: RatioReporter stores times by name and
// later finds the pixman and memcpy partners by rebuilding their names. A new operation must
// therefore use the same name part on both sides, or its ratio is silently left out.
constexpr uint32_t kKey = 0x00FF00;

struct Size {
    int32_t width, height;
};

const Size kSizes[] = {{1280, 720}, {640, 480}};
const int kDepths[] = {16, 24, 32};

// A depth other than 16 or 24 falls through to the 32-bit format, here and in pixmanFormatFor.
PixelFormat formatFor(int depth) {
    return depth == 16   ? PixelFormat::rgb565()
           : depth == 24 ? PixelFormat::bgr24()
                         : PixelFormat::xrgb8888();
}

// Has to describe the same bytes as formatFor. Pixman names its channels from the high bits down,
// so on a little-endian machine r8g8b8 lies in memory as blue, green, red, which is bgr24.
pixman_format_code_t pixmanFormatFor(int depth) {
    return depth == 16 ? PIXMAN_r5g6b5 : depth == 24 ? PIXMAN_r8g8b8 : PIXMAN_x8r8g8b8;
}

// An image with random pixels (one in sixteen the key colour), usable by both libraries.
struct Image {
    // Held as 32-bit words because pixman takes its pixels as uint32_t and wants rows that start
    // on a word.
    std::vector<uint32_t> storage;
    SurfaceView view;
    pixman_image_t* pix = nullptr;

    Image(int32_t w, int32_t h, int depth, uint32_t seed) {
        view.format = formatFor(depth);
        view.width = w;
        view.height = h;
        // Rounds the row up to whole words: 5 pixels of 24 bits take 15 bytes and get a pitch of
        // 16.
        view.pitch = (w * (depth / 8) + 3) / 4 * 4;
        storage.resize(static_cast<size_t>(view.pitch) * h / 4);
        // The view and the pixman image both point into storage, so it must not be resized after
        // this.
        view.pixels = reinterpret_cast<uint8_t*>(storage.data());
        std::mt19937 rng(seed);
        // The key is converted once to the pixel layout of this depth, as the loop below writes
        // raw pixels.
        const uint32_t key = view.format.convertColour(kKey);
        for (int32_t y = 0; y < h; ++y) {
            for (int32_t x = 0; x < w; ++x) {
                const uint32_t v = rng() % 16 == 0 ? key : rng() & view.format.channelBits();
                // Copies the low 2, 3 or 4 bytes of v, which suits little-endian order; a 24-bit
                // pixel need not lie on an aligned address, so it cannot be stored as a word.
                std::memcpy(view.row(y) + x * (depth / 8), &v, depth / 8);
            }
        }
        // Pixman only borrows the pixels here. The destructor drops the image first, and storage
        // is freed after it as a member.
        pix = pixman_image_create_bits(pixmanFormatFor(depth), w, h, storage.data(), view.pitch);
    }
    ~Image() { pixman_image_unref(pix); }
    // A copy would unref the same pixman image twice, and its view would point into the other
    // object's storage.
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
};

// An 8-bit map with soft random values; as a pixman a8 image too.
struct Map {
    std::vector<uint32_t> storage;
    MaskView view;
    pixman_image_t* pix = nullptr;

    Map(int32_t w, int32_t h, uint32_t seed) {
        const int32_t stride = (w + 3) / 4 * 4;
        storage.resize(static_cast<size_t>(stride) * h / 4);
        auto* bytes = reinterpret_cast<uint8_t*>(storage.data());
        std::mt19937 rng(seed);
        for (int32_t i = 0; i < stride * h; ++i) {
            // About a quarter of the bytes are 0, a quarter are 255 and the remaining half take
            // any value. The row padding is filled as well.
            const uint32_t r = rng() % 4;
            bytes[i] = r == 0 ? 0 : r == 1 ? 255 : static_cast<uint8_t>(rng());
        }
        view = {bytes, stride, w, h};
        pix = pixman_image_create_bits(PIXMAN_a8, w, h, storage.data(), stride);
    }
    ~Map() { pixman_image_unref(pix); }
    Map(const Map&) = delete;
    Map& operator=(const Map&) = delete;
};

// The caller owns the image returned and must unref it.
pixman_image_t* solid(uint16_t alpha, uint16_t grey) {
    const pixman_color_t c{static_cast<uint16_t>(grey * alpha / 0xFFFF),
                           static_cast<uint16_t>(grey * alpha / 0xFFFF),
                           static_cast<uint16_t>(grey * alpha / 0xFFFF), alpha};
    return pixman_image_create_solid_fill(&c);
}

std::string sizeName(const Size& s, int depth) {
    return std::to_string(s.width) + "x" + std::to_string(s.height) + "x" + std::to_string(depth);
}

// What one benchmark does per iteration, given the frame's target, source and map.
using Body = void (*)(Image& target, Image& source, Map& map, const Size& size);

// The body is a plain function pointer, so the lambdas passed in cannot capture anything and get
// all they need as arguments. Size, depth and body are captured by value, because the benchmark
// runs long after registerAll has returned.
void addBench(const std::string& name, const Size& size, int depth, Body body) {
    benchmark::RegisterBenchmark(name.c_str(), [size, depth, body](benchmark::State& state) {
        // Fixed seeds give every operation of one size and depth the same starting pixels. The
        // target is not refilled between iterations, so a blend works on the result of the one
        // before.
        Image target(size.width, size.height, depth, 1);
        Image source(size.width, size.height, depth, 2);
        Map map(size.width, size.height, 3);
        for (auto _ : state) {
            body(target, source, map, size);
            // Makes the compiler treat the written pixels as used, so that no store is dropped.
            benchmark::ClobberMemory();
        }
    })->Unit(benchmark::kMicrosecond);
}

// The order is left, top, right, bottom, with right and bottom just past the last pixel.
PixelRect full(const Size& s) {
    return {0, 0, s.width, s.height};
}

// The rotated picture: 400 x 400 from the source, turned 30 degrees about the frame's centre.
constexpr int32_t kRot = 400;
constexpr int32_t kAngle = 30;

// Draws through a destination box of 565 x 565, the diagonal of the picture (400 x 1.4142, cut to
// a whole number), so that the picture fits at any angle.
void pixmanRotate(Image& t, Image& s, const Size& size, pixman_filter_t filter) {
    pixman_transform_t tr;
    // Destination to source: translate to the picture centre, turn back, translate.
    // Box centre to the origin, turn back, origin to the picture centre (each step is applied
    // after the ones before it).
    const int32_t box = static_cast<int32_t>(kRot * 1.4142);
    // Traced for the box centre, pixel (282, 282): it moves to (0, 0), the turn leaves it there,
    // and the last step puts it at (200, 200), the middle of the picture.
    pixman_transform_init_translate(&tr, pixman_int_to_fixed(-box / 2),
                                    pixman_int_to_fixed(-box / 2));
    const double rad = kAngle * 3.14159265358979 / 180.0;
    // Pixman maps destination to source, hence the negative sine: the turn is the inverse of the
    // one seen on screen. The null argument skips keeping a matrix for the other direction.
    pixman_transform_rotate(&tr, nullptr, pixman_double_to_fixed(std::cos(rad)),
                            pixman_double_to_fixed(-std::sin(rad)));
    pixman_transform_translate(&tr, nullptr, pixman_int_to_fixed(kRot / 2),
                               pixman_int_to_fixed(kRot / 2));
    pixman_image_set_transform(s.pix, &tr);
    pixman_image_set_filter(s.pix, filter, nullptr, 0);
    // With OVER, samples that fall outside the source are transparent and leave the target as it
    // was; SRC would clear those pixels. On a 1280 x 720 frame the box starts at (358, 78).
    pixman_image_composite32(PIXMAN_OP_OVER, s.pix, nullptr, t.pix, 0, 0, 0, 0,
                             size.width / 2 - box / 2, size.height / 2 - box / 2, box, box);
    // Pixman keeps its own copy of the transform with the image, so it is taken off again; a later
    // plain composite of this source would otherwise be turned too.
    pixman_image_set_transform(s.pix, nullptr);
}

void pixmanScale(Image& t, Image& s, const Size& size) {
    pixman_transform_t tr;
    // The factor is 0.5 for a picture twice as large, since the transform leads from destination
    // to source: column 1000 of the frame reads near column 500.
    pixman_transform_init_scale(&tr, pixman_double_to_fixed(0.5), pixman_double_to_fixed(0.5));
    pixman_image_set_transform(s.pix, &tr);
    pixman_image_set_filter(s.pix, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    // The full frame is written from the top left quarter of the source, the same quarter that the
    // stretch body gives to StretchCopy.
    pixman_image_composite32(PIXMAN_OP_SRC, s.pix, nullptr, t.pix, 0, 0, 0, 0, 0, 0, size.width,
                             size.height);
    pixman_image_set_transform(s.pix, nullptr);
}

void registerAll() {
    for (const Size& size : kSizes) {
        for (int depth : kDepths) {
            const std::string sz = sizeName(size, depth);
            // This name has no operation part, as one copy per size and depth serves as the
            // measure for all the others. The length is in bytes, four to a storage word, with row
            // padding included.
            addBench("blend/memcpy/" + sz, size, depth, [](Image& t, Image& s, Map&, const Size&) {
                std::memcpy(t.storage.data(), s.storage.data(), t.storage.size() * 4);
            });
            // Has no pixman partner, so its row shows only the memcpy ratio; masktranslucent and
            // colourscale are the same.
            addBench("blend/ours/keyed/" + sz, size, depth,
                     [](Image& t, Image& s, Map&, const Size& z) {
                         tov::KeyedCopy(t.view, 0, 0, s.view, full(z), kKey);
                     });
            addBench("blend/ours/translucent/" + sz, size, depth,
                     [](Image& t, Image& s, Map&, const Size& z) {
                         tov::TranslucentCopy(t.view, 0, 0, s.view, full(z), kKey, 0xFF00FF, 160);
                     });
            // The pixman call takes no key colour, so it blends the key pixels like any others.
            addBench("blend/pixman/translucent/" + sz, size, depth,
                     [](Image& t, Image& s, Map&, const Size& z) {
                         // 257 is 0x101, so 160 * 257 = 0xA0A0 repeats the 8-bit level in both
                         // bytes of pixman's 16-bit alpha. As a mask only the alpha of this image
                         // counts. Making and freeing it is part of the measured time.
                         pixman_image_t* m = solid(160 * 257, 0xFFFF);
                         pixman_image_composite32(PIXMAN_OP_OVER, s.pix, m, t.pix, 0, 0, 0, 0, 0, 0,
                                                  z.width, z.height);
                         pixman_image_unref(m);
                     });
            addBench("blend/ours/mask/" + sz, size, depth,
                     [](Image& t, Image& s, Map& m, const Size& z) {
                         tov::MaskBlend(t.view, 0, 0, s.view, full(z), m.view, kKey);
                     });
            addBench("blend/pixman/mask/" + sz, size, depth,
                     [](Image& t, Image& s, Map& m, const Size& z) {
                         pixman_image_composite32(PIXMAN_OP_OVER, s.pix, m.pix, t.pix, 0, 0, 0, 0,
                                                  0, 0, z.width, z.height);
                     });
            addBench("blend/ours/masktranslucent/" + sz, size, depth,
                     [](Image& t, Image& s, Map& m, const Size& z) {
                         tov::MaskTranslucent(t.view, 0, 0, s.view, full(z), m.view, kKey, 160);
                     });
            addBench("blend/ours/colourscale/" + sz, size, depth,
                     [](Image& t, Image& s, Map&, const Size& z) {
                         tov::ColourScale(t.view, 0, 0, s.view, full(z), kKey, 0x3060C0, 100);
                     });
            addBench("blend/ours/fill/" + sz, size, depth,
                     [](Image& t, Image&, Map&, const Size& z) {
                         tov::FillRect(t.view, full(z), 0x3060C0);
                     });
            if (depth != 24) {  // pixman fills only 8, 16 and 32 bits
                addBench("blend/pixman/fill/" + sz, size, depth,
                         [](Image& t, Image&, Map&, const Size& z) {
                             // Pixman counts this stride in 32-bit words: a 16-bit row of 1280
                             // pixels has a pitch of 2560 bytes and a stride of 640. The last
                             // argument is a raw pixel and not a colour, so at 16 bits only its
                             // low half, 0x60C0, is written.
                             pixman_fill(t.storage.data(), t.view.pitch / 4,
                                         t.view.format.bitsPerPixel, 0, 0, z.width, z.height,
                                         0x3060C0);
                         });
            }
            addBench("blend/ours/translucentfill/" + sz, size, depth,
                     [](Image& t, Image&, Map&, const Size& z) {
                         tov::TranslucentFill(t.view, full(z), 0x3060C0, 100);
                     });
            addBench("blend/pixman/translucentfill/" + sz, size, depth,
                     [](Image& t, Image&, Map&, const Size& z) {
                         // The colour is premultiplied as pixman expects: alpha is 100 * 257 =
                         // 25700, and grey 0x8080 scaled by it becomes 12900.
                         pixman_image_t* c = solid(100 * 257, 0x8080);
                         pixman_image_composite32(PIXMAN_OP_OVER, c, nullptr, t.pix, 0, 0, 0, 0, 0,
                                                  0, z.width, z.height);
                         pixman_image_unref(c);
                     });
            addBench("blend/ours/coverage/" + sz, size, depth,
                     [](Image& t, Image&, Map& m, const Size& z) {
                         tov::CoverageBlend(t.view, 0, 0, m.view, full(z), 0xF0E0D0);
                     });
            addBench("blend/pixman/coverage/" + sz, size, depth,
                     [](Image& t, Image&, Map& m, const Size& z) {
                         pixman_image_t* c = solid(0xFFFF, 0xE0E0);
                         pixman_image_composite32(PIXMAN_OP_OVER, c, m.pix, t.pix, 0, 0, 0, 0, 0, 0,
                                                  z.width, z.height);
                         pixman_image_unref(c);
                     });
            addBench("blend/ours/rotatesharp/" + sz, size, depth,
                     [](Image& t, Image& s, Map&, const Size& z) {
                         // Centres the unturned 400 x 400 picture: its corner is at (440, 160) on
                         // the large frame and at (120, 40) on the small one.
                         tov::Rotate(t.view, z.width / 2 - kRot / 2, z.height / 2 - kRot / 2,
                                     s.view, {0, 0, kRot, kRot}, kAngle, kKey, nullptr,
                                     tov::RotateMode::sharp);
                     });
            addBench("blend/pixman/rotatesharp/" + sz, size, depth,
                     [](Image& t, Image& s, Map&, const Size& z) {
                         pixmanRotate(t, s, z, PIXMAN_FILTER_NEAREST);
                     });
            addBench("blend/ours/rotatesmooth/" + sz, size, depth,
                     [](Image& t, Image& s, Map&, const Size& z) {
                         tov::Rotate(t.view, z.width / 2 - kRot / 2, z.height / 2 - kRot / 2,
                                     s.view, {0, 0, kRot, kRot}, kAngle, kKey, nullptr,
                                     tov::RotateMode::smooth);
                     });
            addBench("blend/pixman/rotatesmooth/" + sz, size, depth,
                     [](Image& t, Image& s, Map&, const Size& z) {
                         pixmanRotate(t, s, z, PIXMAN_FILTER_BILINEAR);
                     });
            addBench(
                "blend/ours/stretch/" + sz, size, depth,
                [](Image& t, Image& s, Map&, const Size& z) {
                    // Doubles the top left quarter of the source in both directions.
                    tov::StretchCopy(t.view, full(z), s.view, {0, 0, z.width / 2, z.height / 2});
                });
            addBench("blend/pixman/stretch/" + sz, size, depth,
                     [](Image& t, Image& s, Map&, const Size& z) { pixmanScale(t, s, z); });
        }
    }
}

// The reference scene: background, four 400 x 700 characters (two translucent, two masked), a
// translucent 1280 x 200 window and two lines of anti-aliased text, at 1280 x 720 x 32.
void sceneBench(benchmark::State& state) {
    // The images are made once, outside the loop, with a different seed each so that no two hold
    // the same pixels.
    const Size size{1280, 720};
    Image screen(1280, 720, 32, 1), background(1280, 720, 32, 2);
    Image chara(400, 700, 32, 3);
    Map charaMask(400, 700, 4);
    Map glyph(28, 28, 5);
    for (auto _ : state) {
        tov::KeyedCopy(screen.view, 0, 0, background.view, full(size), kKey);
        for (int i = 0; i < 4; ++i) {
            // The figures start at -60, 270, 600 and 930. The first hangs over the left edge and
            // the last ends at 1330, past the right one, which is why the clipping variants are
            // used here.
            const int32_t x = -60 + i * 330;
            if (i % 2 == 0) {
                tov::TranslucentCopyClip(screen.view, full(size), x, 20, chara.view,
                                         {0, 0, 400, 700}, kKey, 0xFF00FF, 200);
            } else {
                tov::MaskBlendClip(screen.view, full(size), x, 20, chara.view, {0, 0, 400, 700},
                                   charaMask.view, kKey);
            }
        }
        // Drawn after the figures and before the text, because each layer blends with what is
        // already on the screen.
        tov::TranslucentFill(screen.view, {0, 520, 1280, 720}, 0x102040, 160);
        for (int line = 0; line < 2; ++line) {
            for (int c = 0; c < 40; ++c) {
                // There is no clip rectangle in this call, so the text has to fit: the last glyph
                // of a line spans 1210 to 1238, and the second line ends at row 628.
                tov::CoverageBlend(screen.view, 40 + c * 30, 560 + line * 40, glyph.view,
                                   {0, 0, 28, 28}, 0xFFFFFF);
            }
        }
        benchmark::ClobberMemory();
    }
}

// Keeps each benchmark's time so that the ratios can be printed after the run.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            // Aggregate rows such as mean or median are left out. Repeated runs share one name, so
            // the last of them stays. The time comes in the unit the benchmark was registered
            // with, and since the table prints microseconds, each one must be registered with that
            // unit.
            if (r.run_type == Run::RT_Iteration)
                times_[r.benchmark_name()] = r.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // The library calls this once all benchmarks have run, so partners are found whatever order
    // they ran in.
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf(
            "\nratios (pixman time / ours: above 1 means ours is faster; "
            "ours / memcpy for copies)\n");
        for (const auto& [name, t] : times_) {
            const std::string prefix = "blend/ours/";
            // rfind from position 0 can match only at the start, so this passes over the pixman
            // and memcpy entries.
            if (name.rfind(prefix, 0) != 0) continue;
            const std::string rest = name.substr(prefix.size());
            // For blend/ours/mask/640x480x16, rest is mask/640x480x16 and sz is 640x480x16, which
            // leads to blend/pixman/mask/640x480x16 and blend/memcpy/640x480x16.
            const std::string sz = rest.substr(rest.find('/') + 1);
            auto peer = times_.find("blend/pixman/" + rest);
            auto copy = times_.find("blend/memcpy/" + sz);
            std::printf("  %-34s %9.1f us", rest.c_str(), t);
            // A partner may be absent, as for the 24-bit fill or when a filter chose only some
            // benchmarks; its column is then omitted. The two ratios run opposite ways: with ours
            // at 200, pixman at 500 and memcpy at 100, the row shows x2.50 and x2.00.
            if (peer != times_.end()) std::printf("   pixman x%.2f", peer->second / t);
            if (copy != times_.end()) std::printf("   memcpy-time x%.2f", t / copy->second);
            std::printf("\n");
        }
    }

  private:
    // Full benchmark name to time; being an ordered map, it also sorts the printed table by name.
    std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
    // Registration has to come before the run, which sees only the benchmarks known by then.
    registerAll();
    // The name follows the pattern of the others, so the scene is also set against the memcpy of
    // the same size.
    benchmark::RegisterBenchmark("blend/ours/scene/1280x720x32", sceneBench)
        ->Unit(benchmark::kMicrosecond);
    benchmark::Initialize(&argc, argv);
    // The reporter has to be handed to the run explicitly, since the library's ready-made main
    // would use its own and print no ratios.
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
