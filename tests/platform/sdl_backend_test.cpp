// Smoke tests of the SDL backend on a real display: present and read back, letterboxing, waking.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#if __has_include(<SDL2/SDL_events.h>)
#include <SDL2/SDL_events.h>  // the event record only; SDL itself is reached through Library
#define TOV_TEST_SDL_EVENTS 1
#endif

#include "platform/platform.h"
#include "support/platform_sdl_skip.h"

// With the leak checker of sanitizer builds: the D-Bus library that SDL uses keeps a buffer
// that it never frees, which is not ours to mend.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n";
}

namespace tov::platform {
namespace {

constexpr int kW = 64, kH = 48;

uint32_t pattern(int x, int y) {
    return 0x010101u + (static_cast<uint32_t>(x * 3) << 16) + (static_cast<uint32_t>(y * 5) << 8) +
           static_cast<uint32_t>((x * 7) ^ (y * 11)) % 200;
}

std::vector<uint32_t> patternFrame() {
    std::vector<uint32_t> frame(kW * kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) frame[y * kW + x] = pattern(x, y);
    return frame;
}

// Takes events until the window has the wanted size (the display reports it asynchronously),
// then a little longer so that the renderer has seen the change too.
bool waitForWindowSize(Backend& backend, int width, int height) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    auto settled = until;
    while (std::chrono::steady_clock::now() < until) {
        WindowEvent event;
        while (backend.pollEvent(&event)) {
        }
        int w = 0, h = 0;
        backend.windowSize(&w, &h);
        bool sized = w == width && h == height;
        if (sized && settled == until)
            settled = std::chrono::steady_clock::now() + std::chrono::milliseconds(150);
        if (!sized) settled = until;
        if (sized && std::chrono::steady_clock::now() >= settled) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(SdlBackend, PresentsAFrameAndReadsItBack) {
    SDL_BACKEND_OR_SKIP(backend);
    EXPECT_EQ(backend->kind(), BackendKind::Sdl);
    int dw = 0, dh = 0;
    backend->desktopSize(&dw, &dh);
    EXPECT_GT(dw, 0);
    EXPECT_GT(dh, 0);
    WindowSetup setup;
    setup.title = "\x83\x65\x83\x58\x83\x67";  // "テスト" in Shift-JIS
    setup.clientWidth = kW;
    setup.clientHeight = kH;
    ASSERT_TRUE(backend->openWindow(setup));
    EXPECT_TRUE(backend->windowOpen());
    ASSERT_TRUE(waitForWindowSize(*backend, kW, kH));
    std::vector<uint32_t> frame = patternFrame();
    backend->present({frame.data(), kW, kH, kW});
    std::vector<uint32_t> pixels;
    int w = 0, h = 0;
    ASSERT_TRUE(backend->readBack(&pixels, &w, &h));
    EXPECT_EQ(w, kW);
    EXPECT_EQ(h, kH);
    EXPECT_EQ(pixels, frame);
    backend->closeWindow();
    EXPECT_FALSE(backend->windowOpen());
    EXPECT_FALSE(backend->readBack(&pixels, &w, &h));
}

TEST(SdlBackend, ResizedWindowKeepsTheAspectWithBars) {
    SDL_BACKEND_OR_SKIP(backend);
    WindowSetup setup;
    setup.title = "letterbox";
    setup.clientWidth = kW;
    setup.clientHeight = kH;
    ASSERT_TRUE(backend->openWindow(setup));
    std::vector<uint32_t> frame = patternFrame();
    backend->present({frame.data(), kW, kH, kW});
    // Twice as wide: the picture stays 64 x 48 in the middle with 32-pixel bars left and right.
    backend->setWindowSize(2 * kW, kH);
    ASSERT_TRUE(waitForWindowSize(*backend, 2 * kW, kH));
    backend->present({frame.data(), kW, kH, kW});

    std::vector<uint32_t> window;
    int ww = 0, wh = 0;
    ASSERT_TRUE(backend->readWindow(&window, &ww, &wh));
    ASSERT_EQ(ww, 2 * kW);
    ASSERT_EQ(wh, kH);
    for (int y = 0; y < kH; y += 7) {
        EXPECT_EQ(window[y * ww + 0] & 0xFFFFFF, 0u) << "left bar, row " << y;
        EXPECT_EQ(window[y * ww + ww - 1] & 0xFFFFFF, 0u) << "right bar, row " << y;
        for (int x = 0; x < kW; x += 5)
            EXPECT_EQ(window[y * ww + kW / 2 + x] & 0xFFFFFF, pattern(x, y)) << x << "," << y;
    }
    std::vector<uint32_t> pixels;
    int w = 0, h = 0;
    ASSERT_TRUE(backend->readBack(&pixels, &w, &h));
    EXPECT_EQ(w, kW);
    EXPECT_EQ(pixels, frame);

    // Window points map back to the picture; points in the bars clamp to its edge.
    int x = -1, y = -1;
    EXPECT_TRUE(backend->windowToClient(kW / 2 + 10, 20, &x, &y));
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 20);
    EXPECT_FALSE(backend->windowToClient(5, 20, &x, &y));
    EXPECT_EQ(x, 0);
    EXPECT_FALSE(backend->windowToClient(ww - 2, 20, &x, &y));
    EXPECT_EQ(x, kW - 1);

    // Twice as tall instead: scale 1 again with bars above and below.
    backend->setWindowSize(2 * kW, 4 * kH);
    ASSERT_TRUE(waitForWindowSize(*backend, 2 * kW, 4 * kH));
    EXPECT_TRUE(backend->windowToClient(kW, 2 * kH, &x, &y));
    EXPECT_EQ(x, kW / 2);  // scale 2, picture 128 x 96 from row 48
    EXPECT_EQ(y, kH / 2);
    EXPECT_FALSE(backend->windowToClient(kW, 10, &x, &y));
    ASSERT_TRUE(backend->readBack(&pixels, &w, &h));
    EXPECT_EQ(pixels, frame);
}

TEST(SdlBackend, IntegerScaleAndFullScreen) {
    SDL_BACKEND_OR_SKIP(backend);
    WindowSetup setup;
    setup.title = "integer";
    setup.clientWidth = kW;
    setup.clientHeight = kH;
    setup.integerScale = true;
    ASSERT_TRUE(backend->openWindow(setup));
    std::vector<uint32_t> frame = patternFrame();
    // 100 x 48 would allow a scale of 1.56; whole-number scaling keeps 1 with 18-pixel bars.
    backend->setWindowSize(100, kH);
    ASSERT_TRUE(waitForWindowSize(*backend, 100, kH));
    backend->present({frame.data(), kW, kH, kW});
    int x = -1, y = -1;
    EXPECT_TRUE(backend->windowToClient(18 + 10, 20, &x, &y));
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 20);
    std::vector<uint32_t> pixels;
    int w = 0, h = 0;
    ASSERT_TRUE(backend->readBack(&pixels, &w, &h));
    EXPECT_EQ(pixels, frame);

    EXPECT_FALSE(backend->fullScreen());
    ASSERT_TRUE(backend->setFullScreen(true));
    EXPECT_TRUE(backend->fullScreen());
    int dw = 0, dh = 0;
    backend->desktopSize(&dw, &dh);
    EXPECT_TRUE(waitForWindowSize(*backend, dw, dh));
    backend->present({frame.data(), kW, kH, kW});
    ASSERT_TRUE(backend->readBack(&pixels, &w, &h));
    EXPECT_EQ(pixels, frame);
    ASSERT_TRUE(backend->setFullScreen(false));
    EXPECT_FALSE(backend->fullScreen());
}

TEST(SdlBackend, AudioDevicePullsTheMixFromItsOwnThread) {
    // The dummy driver when the machine has no sound card (as in CI); a real one otherwise.
    if (!environment("SDL_AUDIODRIVER")) setenv("SDL_AUDIODRIVER", "dummy", 0);
    SDL_BACKEND_OR_SKIP(backend);
    struct Counting final : AudioSource {
        std::atomic<int> frames{0};
        void fill(int16_t* samples, int n) override {
            std::fill(samples, samples + 2 * n, 0);
            frames += n;
        }
    } source;
    ASSERT_TRUE(backend->openAudio(&source));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (source.frames < 4096 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    backend->closeAudio();
    EXPECT_GE(source.frames.load(), 4096);
    const int after = source.frames;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(source.frames.load(), after);  // closed: no more calls
}

TEST(SdlBackend, WakeUpEndsAWaitFromAnotherThread) {
    SDL_BACKEND_OR_SKIP(backend);
    ASSERT_TRUE(backend->openWindow({"wake", kW, kH}));
    WindowEvent event;
    while (backend->pollEvent(&event)) {
    }
    std::thread waker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        backend->wakeUp();
    });
    auto start = std::chrono::steady_clock::now();
    // Events from the window's appearance may come first; the wake ends the loop.
    while (backend->waitEvent(&event, 10000)) {
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    waker.join();
    auto before = std::chrono::steady_clock::now();
    EXPECT_FALSE(backend->waitEvent(&event, 30));
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(25));
}

#ifdef TOV_TEST_SDL_EVENTS
// Pushes SDL events as the display would and checks what the backend makes of them. SDL is the
// library the backend already loaded, reached by name so that the test needs no SDL link.
TEST(SdlBackend, TranslatesKeysAndMouseToTheEngineTerms) {
    SDL_BACKEND_OR_SKIP(backend);
    auto sdl = Library::open("libSDL2-2.0.so.0");
    ASSERT_TRUE(sdl);
    auto push = reinterpret_cast<int (*)(SDL_Event*)>(sdl->symbol("SDL_PushEvent"));
    auto fromId = reinterpret_cast<void* (*)(Uint32)>(sdl->symbol("SDL_GetWindowFromID"));
    ASSERT_TRUE(push && fromId);
    ASSERT_TRUE(backend->openWindow({"events", kW, kH}));
    backend->setWindowSize(2 * kW, kH);  // bars of 32 pixels left and right
    ASSERT_TRUE(waitForWindowSize(*backend, 2 * kW, kH));
    Uint32 windowId = 0;
    for (Uint32 id = 1; id < 1000; ++id)
        if (fromId(id)) windowId = id;  // the newest window is ours
    ASSERT_NE(windowId, 0u);

    auto key = [&](Uint32 type, SDL_Keycode sym, Uint16 mod, Uint8 repeat) {
        SDL_Event e{};
        e.type = type;
        e.key.windowID = windowId;
        e.key.keysym.sym = sym;
        e.key.keysym.mod = mod;
        e.key.repeat = repeat;
        push(&e);
    };
    // Events pushed while a round of polling runs come in the next round (SDL's poll sentinel
    // keeps an endless stream from starving the frame), so a second poll may be needed.
    auto next = [&] {
        WindowEvent out;
        EXPECT_TRUE(backend->pollEvent(&out) || backend->pollEvent(&out));
        return out;
    };
    key(SDL_KEYDOWN, SDLK_a, KMOD_LSHIFT, 0);
    key(SDL_KEYDOWN, SDLK_MENU, 0, 0);  // no key of the engine: dropped
    key(SDL_KEYDOWN, SDLK_F9, KMOD_RCTRL | KMOD_LALT, 1);
    key(SDL_KEYUP, SDLK_KP_ENTER, 0, 0);
    key(SDL_KEYDOWN, SDLK_7, 0, 0);
    WindowEvent e = next();
    EXPECT_EQ(e.type, EventType::KeyDown);
    EXPECT_EQ(e.key, 'A');
    EXPECT_EQ(e.modifiers, 1u);
    e = next();
    EXPECT_EQ(e.key, key::F9);
    EXPECT_TRUE(e.repeat);
    EXPECT_EQ(e.modifiers, 6u);
    e = next();
    EXPECT_EQ(e.type, EventType::KeyUp);
    EXPECT_EQ(e.key, key::Return);
    EXPECT_EQ(next().key, '7');

    SDL_Event m{};
    m.type = SDL_MOUSEBUTTONDOWN;
    m.button.windowID = windowId;
    m.button.button = SDL_BUTTON_RIGHT;
    m.button.x = kW / 2 + 10;  // window pixels
    m.button.y = 20;
    ASSERT_EQ(push(&m), 1);
    m.type = SDL_MOUSEMOTION;
    m.motion.windowID = windowId;
    m.motion.x = 3;  // in the left bar
    m.motion.y = 20;
    ASSERT_EQ(push(&m), 1);
    SDL_Event w{};
    w.type = SDL_MOUSEWHEEL;
    w.wheel.windowID = windowId;
    w.wheel.y = 2;
    w.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
    push(&w);
    e = next();
    EXPECT_EQ(e.type, EventType::MouseDown);
    EXPECT_EQ(e.button, 2);
    EXPECT_EQ(e.x, 10);
    EXPECT_EQ(e.y, 20);
    e = next();
    EXPECT_EQ(e.type, EventType::MouseMove);
    EXPECT_EQ(e.x, 0);  // kept inside the picture
    e = next();
    EXPECT_EQ(e.type, EventType::MouseWheel);
    EXPECT_EQ(e.value, -2);

    SDL_Event q{};
    q.type = SDL_QUIT;
    push(&q);
    EXPECT_EQ(next().type, EventType::Quit);
}
#endif

}  // namespace
}  // namespace tov::platform
