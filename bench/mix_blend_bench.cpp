// Speed of the built-in cross-fade step and of the native draw module's Flip, beside memcpy.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "base/host.h"
#include "plugin/mix_blend.h"
#include "plugin/native_draw.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

std::vector<uint8_t> noise(size_t size, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(size);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
    return bytes;
}

// One MixBlend step at a level between the ends: every second row is mixed.
void mixBlendStep(benchmark::State& state) {
    const int bpp = static_cast<int>(state.range(0));
    const uint32_t pitch = static_cast<uint32_t>((kWidth * bpp / 8 + 3) & ~3);
    const size_t size = static_cast<size_t>(pitch) * kHeight;
    std::vector<uint8_t> old = noise(size, 1), fresh = noise(size, 2), dst(size);
    for (auto _ : state) {
        tov::mixBlend(dst.data(), pitch, {old.data(), pitch, 0x00FF00},
                      {fresh.data(), pitch, 0x00FF00}, kWidth, kHeight, bpp, 128, nullptr);
        benchmark::DoNotOptimize(dst.data());
    }
    // Half the rows per step.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(size / 2));
}
BENCHMARK(mixBlendStep)->Name("plugin/mixblend/640x480")->Arg(16)->Arg(24)->Arg(32);

void frameCopy(benchmark::State& state) {
    const size_t size = static_cast<size_t>(kWidth) * kHeight * 4;
    std::vector<uint8_t> src = noise(size, 3), dst(size);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), size);
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
}
BENCHMARK(frameCopy)->Name("plugin/memcpy/640x480x32");

// The native module's Flip: the screen surface converted to 0x00RRGGBB and presented to the
// headless backend (which copies it into its frame buffer). The second argument 1 changes a
// pixel before every Flip; 0 flips an unchanged screen, as while a game waits for a click.
void nativeFlip(benchmark::State& state) {
    const int bpp = static_cast<int>(state.range(0));
    tov::resetHost();
    auto backend = tov::platform::createHeadlessBackend();
    tov::platform::WindowSetup setup;
    setup.clientWidth = kWidth;
    setup.clientHeight = kHeight;
    backend->openWindow(setup);
    tov::host().backend = backend.get();
    tov::DrawSystemEntry entry;
    tov::installNativeDrawSystem(entry);
    tov::abi::DrawInitRecord record{};
    record.requestFlags = tov::abi::kDrawDepthBits | 0x100 | 0x400;
    record.bitCount = static_cast<uint16_t>(bpp);
    entry.Init_DrawSystem(&record);
    tov::abi::DrawSurface screen{};
    screen.width = kWidth;
    screen.height = kHeight;
    entry.Control(&screen, tov::abi::kDrawOpCreateScreen);
    std::vector<uint8_t> pixels = noise(static_cast<size_t>(screen.pitch) * kHeight, 4);
    screen.data = pixels.data();
    entry.Control(&screen, tov::abi::kDrawOpUpload);
    screen.data = nullptr;
    tov::abi::Rect32 whole{0, 0, kWidth, kHeight};
    screen.data = &whole;
    entry.Control(&screen, tov::abi::kDrawOpLock);
    auto* first = static_cast<uint8_t*>(screen.data);
    entry.Control(&screen, tov::abi::kDrawOpUnlock);
    screen.data = nullptr;
    const bool change = state.range(1) != 0;
    for (auto _ : state) {
        if (change) ++*first;
        benchmark::DoNotOptimize(entry.Flip());
    }
    entry.ReleaseData(&screen);
    tov::releaseDrawSystem(entry);
    tov::resetHost();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(nativeFlip)
    ->Name("plugin/native_flip/640x480")
    ->ArgNames({"bpp", "changed"})
    ->ArgsProduct({{16, 24, 32}, {0, 1}});

}  // namespace
BENCHMARK_MAIN();
