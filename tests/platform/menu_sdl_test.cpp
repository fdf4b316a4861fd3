// Tests of the game menu bar of the SDL backend on a real display: its place above the picture,
// full screen, and items chosen by simulated clicks.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#if __has_include(<SDL2/SDL_events.h>)
#include <SDL2/SDL_events.h>  // the event record only; SDL itself is reached through Library
#define TOV_TEST_SDL_EVENTS 1
#endif

#include "platform/platform.h"
#include "support/platform_sdl_skip.h"

namespace tov::platform {
namespace {

constexpr int kW = 320, kH = 240;

// Shift-JIS texts of the test menu.
const char* const kGame =
    "\x83\x51\x81\x5B\x83\x80\x83\x81\x83\x6A\x83\x85\x81\x5B";  // ゲームメニュー
const char* const kWindowMode = "\x83\x45\x83\x42\x83\x93\x83\x68\x83\x45";  // ウィンドウ
const char* const kGreyed = "\x89\xE6\x96\xCA\x90\x46\x90\x94";              // 画面色数
const char* const kSettings = "\x90\xDD\x92\xE8";                            // 設定
const char* const kSound = "\x89\xB9";                                       // 音
const char* const kQuit = "\x8F\x49\x97\xB9";                                // 終了

MenuItem command(uint32_t id, const char* text, bool greyed = false, bool checked = false) {
    MenuItem item;
    item.id = id;
    item.text = text;
    item.greyed = greyed;
    item.checked = checked;
    return item;
}

std::vector<MenuItem> testBar() {
    MenuItem sub;
    sub.popup = true;
    sub.text = kSettings;
    sub.children = {command(40051, kSound, false, true)};
    MenuItem separator;
    separator.separator = true;
    MenuItem game;
    game.popup = true;
    game.text = kGame;
    game.children = {command(40013, kWindowMode, false, true), command(40070, kGreyed, true),
                     separator, sub};
    return {game, command(40012, kQuit)};
}

uint32_t pattern(int x, int y) {
    return (static_cast<uint32_t>(x & 0xFF) << 16) | (static_cast<uint32_t>(y & 0xFF) << 8) |
           static_cast<uint32_t>((x * 7) ^ (y * 11)) % 200;
}

std::vector<uint32_t> patternFrame() {
    std::vector<uint32_t> frame(kW * kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) frame[y * kW + x] = pattern(x, y);
    return frame;
}

// Polls a few rounds (the display answers asynchronously), collecting what reaches the game.
std::vector<WindowEvent> pump(Backend& backend, int rounds = 5) {
    std::vector<WindowEvent> events;
    for (int i = 0; i < rounds; ++i) {
        WindowEvent event;
        while (backend.pollEvent(&event)) events.push_back(event);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return events;
}

bool waitForWindowSize(Backend& backend, int width, int height) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < until) {
        pump(backend, 1);
        int w = 0, h = 0;
        backend.windowSize(&w, &h);
        if (w == width && h == height) {
            pump(backend, 10);  // let the renderer see it too
            return true;
        }
    }
    return false;
}

TEST(MenuSdl, BarSitsAboveThePictureInWindowMode) {
    SDL_BACKEND_OR_SKIP(backend);
    backend->setMenu(testBar());  // before the window: it opens with room for the bar
    ASSERT_TRUE(backend->openWindow({"menu", kW, kH}));
    EXPECT_TRUE(backend->menuBarShown());
    const int bar = backend->menuBarHeight();
    EXPECT_GT(bar, 0);
    ASSERT_TRUE(waitForWindowSize(*backend, kW, kH + bar));

    std::vector<uint32_t> frame = patternFrame();
    backend->present({frame.data(), kW, kH, kW});
    std::vector<uint32_t> pixels;
    int w = 0, h = 0;
    ASSERT_TRUE(backend->readBack(&pixels, &w, &h));
    EXPECT_EQ(w, kW);
    EXPECT_EQ(h, kH);
    EXPECT_EQ(pixels, frame);

    std::vector<uint32_t> window;
    ASSERT_TRUE(backend->readWindow(&window, &w, &h));
    ASSERT_EQ(w, kW);
    ASSERT_EQ(h, kH + bar);
    int wrong = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            wrong += (window[(y + bar) * w + x] & 0xFFFFFF) != pattern(x, y);
    EXPECT_EQ(wrong, 0) << "the picture below the bar is changed";
    // The bar is drawn: light with dark text, not the black of an empty window.
    int light = 0, dark = 0;
    for (int y = 0; y < bar; ++y)
        for (int x = 0; x < kW; ++x) {
            uint32_t p = window[y * w + x] & 0xFFFFFF;
            light += ((p >> 8) & 0xFF) > 0xC0;
            dark += ((p >> 8) & 0xFF) < 0x60;
        }
    EXPECT_GT(light, kW * bar / 2);
    EXPECT_GT(dark, 10);

    // Points of the picture map below the bar; the bar itself is outside the picture.
    int x = -1, y = -1;
    EXPECT_TRUE(backend->windowToClient(10, bar + 5, &x, &y));
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 5);
    EXPECT_FALSE(backend->windowToClient(10, bar / 2, &x, &y));
    EXPECT_EQ(y, 0);

    // Taking the menu away gives the height back and the picture moves up.
    backend->setMenu({});
    EXPECT_FALSE(backend->menuBarShown());
    EXPECT_EQ(backend->menuBarHeight(), 0);
    ASSERT_TRUE(waitForWindowSize(*backend, kW, kH));
    ASSERT_TRUE(backend->readWindow(&window, &w, &h));
    EXPECT_EQ(window[0] & 0xFFFFFF, pattern(0, 0));
    EXPECT_EQ(window[5 * w + 7] & 0xFFFFFF, pattern(7, 5));
}

TEST(MenuSdl, FullScreenShowsTheBarOnlyWhenAsked) {
    SDL_BACKEND_OR_SKIP(backend);
    ASSERT_TRUE(backend->openWindow({"menu", kW, kH}));
    backend->setMenu(testBar());               // the open window grows by the bar
    const int bar = backend->menuBarHeight();  // at scale 1: the bar's height in window pixels
    ASSERT_TRUE(waitForWindowSize(*backend, kW, kH + bar));
    ASSERT_TRUE(backend->setFullScreen(true));
    int dw = 0, dh = 0;
    backend->desktopSize(&dw, &dh);
    ASSERT_TRUE(waitForWindowSize(*backend, dw, dh));
    std::vector<uint32_t> frame = patternFrame();
    backend->present({frame.data(), kW, kH, kW});
    EXPECT_FALSE(backend->menuBarShown());
    // The band is the bar's height in picture pixels at the full-screen scale (less any
    // letterbox bar above the picture).
    const int band = backend->menuBarHeight();
    EXPECT_GE(band, 0);
    EXPECT_LE(band, bar);

    std::vector<uint32_t> hidden, shown;
    int w = 0, h = 0;
    ASSERT_TRUE(backend->readWindow(&hidden, &w, &h));
    backend->setMenuBarVisible(true);
    EXPECT_TRUE(backend->menuBarShown());
    ASSERT_TRUE(backend->readWindow(&shown, &w, &h));
    ASSERT_EQ(hidden.size(), shown.size());
    // Only the top band changes: the bar overlays the picture, which keeps its place.
    int changedTop = 0, changedBelow = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            bool changed = (hidden[y * w + x] & 0xFFFFFF) != (shown[y * w + x] & 0xFFFFFF);
            (y < bar ? changedTop : changedBelow) += changed;
        }
    EXPECT_GT(changedTop, 0);
    EXPECT_EQ(changedBelow, 0);
    std::vector<uint32_t> pixels;
    ASSERT_TRUE(backend->readBack(&pixels, &w, &h));
    EXPECT_EQ(pixels, frame);  // the game's picture itself is untouched

    backend->setMenuBarVisible(false);
    EXPECT_FALSE(backend->menuBarShown());
    ASSERT_TRUE(backend->setFullScreen(false));
    EXPECT_TRUE(backend->menuBarShown());  // window mode: always
    // Back in a window the picture sits below the bar again, whatever size the display gives
    // the window back (without a window manager it may keep the desktop's).
    pump(*backend, 10);
    int ww = 0, wh = 0;
    backend->windowSize(&ww, &wh);
    int x = -1, y = -1;
    EXPECT_FALSE(backend->windowToClient(ww / 2, bar - 1, &x, &y));
    EXPECT_EQ(y, 0);
}

#ifdef TOV_TEST_SDL_EVENTS
struct Mouse {
    int (*push)(SDL_Event*) = nullptr;
    Uint32 windowId = 0;

    void move(int x, int y) const {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = windowId;
        e.motion.x = x;
        e.motion.y = y;
        push(&e);
    }
    void button(Uint32 type, int x, int y) const {
        SDL_Event e{};
        e.type = type;
        e.button.windowID = windowId;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = 1;
        e.button.x = x;
        e.button.y = y;
        push(&e);
    }
    // A click as the display delivers it, pumped through a few frames after each step.
    std::vector<WindowEvent> click(Backend& backend, const MenuItemPlace& at) const {
        int x = at.x + at.width / 2, y = at.y + at.height / 2;
        std::vector<WindowEvent> seen;
        for (int step = 0; step < 3; ++step) {
            if (step == 0) move(x, y);
            if (step == 1) button(SDL_MOUSEBUTTONDOWN, x, y);
            if (step == 2) button(SDL_MOUSEBUTTONUP, x, y);
            std::vector<WindowEvent> got = pump(backend, 3);
            seen.insert(seen.end(), got.begin(), got.end());
        }
        return seen;
    }
};

std::vector<int> menuIds(const std::vector<WindowEvent>& events) {
    std::vector<int> ids;
    for (const WindowEvent& e : events)
        if (e.type == EventType::Menu) ids.push_back(e.value);
    return ids;
}

bool anyMouseEvent(const std::vector<WindowEvent>& events) {
    for (const WindowEvent& e : events)
        if (e.type == EventType::MouseDown || e.type == EventType::MouseUp) return true;
    return false;
}

TEST(MenuSdl, ClickedItemsComeBackAsMenuEvents) {
    SDL_BACKEND_OR_SKIP(backend);
    auto sdl = Library::open("libSDL2-2.0.so.0");
    ASSERT_TRUE(sdl);
    Mouse mouse;
    mouse.push = reinterpret_cast<int (*)(SDL_Event*)>(sdl->symbol("SDL_PushEvent"));
    auto fromId = reinterpret_cast<void* (*)(Uint32)>(sdl->symbol("SDL_GetWindowFromID"));
    ASSERT_TRUE(mouse.push && fromId);
    backend->setMenu(testBar());
    ASSERT_TRUE(backend->openWindow({"menu", kW, kH}));
    for (Uint32 id = 1; id < 1000; ++id)
        if (fromId(id)) mouse.windowId = id;  // the newest window is ours
    ASSERT_NE(mouse.windowId, 0u);
    const int bar = backend->menuBarHeight();
    ASSERT_TRUE(waitForWindowSize(*backend, kW, kH + bar));
    std::vector<uint32_t> frame = patternFrame();
    backend->present({frame.data(), kW, kH, kW});

    // A command item on the bar itself. The pointer over it highlights it at once: the window
    // is drawn again without a new picture from the game.
    MenuItemPlace place;
    ASSERT_TRUE(backend->menuItemPlace(kQuit, &place));
    EXPECT_LT(place.y, bar);
    std::vector<uint32_t> before, hovered;
    int w = 0, h = 0;
    ASSERT_TRUE(backend->readWindow(&before, &w, &h));
    mouse.move(place.x + place.width / 2, place.y + place.height / 2);
    for (const WindowEvent& e : pump(*backend))
        EXPECT_NE(e.type, EventType::MouseMove) << "the pointer over the bar reached the game";
    ASSERT_TRUE(backend->readWindow(&hovered, &w, &h));
    ASSERT_EQ(before.size(), hovered.size());
    int changed = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (before[y * w + x] != hovered[y * w + x]) {
                ++changed;
                EXPECT_LT(y, bar);
            }
    EXPECT_GT(changed, 0);
    std::vector<WindowEvent> seen = mouse.click(*backend, place);
    EXPECT_EQ(menuIds(seen), std::vector<int>{40012});
    EXPECT_FALSE(anyMouseEvent(seen)) << "a click on the bar reached the game";

    // Open the pop-up, then choose an item in it; no new picture is presented meanwhile, so
    // the menu runs on the events alone.
    EXPECT_FALSE(backend->menuItemPlace(kWindowMode, &place));  // closed
    ASSERT_TRUE(backend->menuItemPlace(kGame, &place));
    seen = mouse.click(*backend, place);
    EXPECT_TRUE(menuIds(seen).empty());
    ASSERT_TRUE(backend->menuItemPlace(kWindowMode, &place)) << "the pop-up did not open";
    EXPECT_GE(place.y, bar);
    // The greyed label does nothing and leaves the menu open.
    MenuItemPlace greyed;
    ASSERT_TRUE(backend->menuItemPlace(kGreyed, &greyed));
    seen = mouse.click(*backend, greyed);
    EXPECT_TRUE(menuIds(seen).empty());
    EXPECT_FALSE(anyMouseEvent(seen));
    ASSERT_TRUE(backend->menuItemPlace(kWindowMode, &place));
    seen = mouse.click(*backend, place);
    EXPECT_EQ(menuIds(seen), std::vector<int>{40013});
    EXPECT_FALSE(anyMouseEvent(seen)) << "a click in the open menu reached the game";
    EXPECT_FALSE(backend->menuItemPlace(kWindowMode, &place)) << "the menu stayed open";

    // A sub-menu opens when the pointer rests on it.
    ASSERT_TRUE(backend->menuItemPlace(kGame, &place));
    mouse.click(*backend, place);
    ASSERT_TRUE(backend->menuItemPlace(kSettings, &place));
    mouse.move(place.x + place.width / 2, place.y + place.height / 2);
    pump(*backend, 5);
    ASSERT_TRUE(backend->menuItemPlace(kSound, &place)) << "the sub-menu did not open";
    EXPECT_EQ(menuIds(mouse.click(*backend, place)), std::vector<int>{40051});

    // Escape closes an open menu and does not reach the game.
    ASSERT_TRUE(backend->menuItemPlace(kGame, &place));
    mouse.click(*backend, place);
    ASSERT_TRUE(backend->menuItemPlace(kWindowMode, &place));
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.windowID = mouse.windowId;
    key.key.keysym.sym = SDLK_ESCAPE;
    mouse.push(&key);
    seen = pump(*backend, 5);
    for (const WindowEvent& e : seen) EXPECT_NE(e.type, EventType::KeyDown);
    EXPECT_FALSE(backend->menuItemPlace(kWindowMode, &place));

    // With the menu closed, clicks on the picture go to the game in picture coordinates.
    mouse.move(100, bar + 50);
    mouse.button(SDL_MOUSEBUTTONDOWN, 100, bar + 50);
    mouse.button(SDL_MOUSEBUTTONUP, 100, bar + 50);
    seen = pump(*backend, 5);
    bool down = false;
    for (const WindowEvent& e : seen)
        if (e.type == EventType::MouseDown) {
            down = true;
            EXPECT_EQ(e.x, 100);
            EXPECT_EQ(e.y, 50);
        }
    EXPECT_TRUE(down);
    EXPECT_TRUE(menuIds(seen).empty());
}
#endif

}  // namespace
}  // namespace tov::platform
