// The SDL backend's dialogs on a real display: a dialog drawn in the game window, typed into
// with synthesized text and key events, closed with Enter; a message box drawn the same way.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#if __has_include(<SDL2/SDL_events.h>)
#include <SDL2/SDL_events.h>  // the event record only; SDL itself is reached through Library
#define TOV_TEST_SDL_EVENTS 1
#endif

#include "platform/platform.h"
#include "support/platform_sdl_skip.h"

namespace tov::platform {
namespace {

#ifdef TOV_TEST_SDL_EVENTS

constexpr int kW = 320, kH = 240;

struct Sdl {
    std::unique_ptr<Library> library = Library::open("libSDL2-2.0.so.0");
    int (*push)(SDL_Event*) = nullptr;
    Sdl() {
        if (library) push = reinterpret_cast<int (*)(SDL_Event*)>(library->symbol("SDL_PushEvent"));
    }
    void text(const char* utf8) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        std::snprintf(e.text.text, sizeof e.text.text, "%s", utf8);
        push(&e);
    }
    void key(SDL_Scancode code, SDL_Keycode sym) {
        for (Uint32 type : {Uint32{SDL_KEYDOWN}, Uint32{SDL_KEYUP}}) {
            SDL_Event e{};
            e.type = type;
            e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
            e.key.keysym.scancode = code;
            e.key.keysym.sym = sym;
            push(&e);
        }
    }
};

// Lets the new window's own events (exposure, focus) pass before the test's keys arrive.
void settle(Backend& backend) {
    for (int i = 0; i < 20; ++i) {
        WindowEvent e;
        while (backend.pollEvent(&e)) {
        }
        sleepMs(10);
    }
}

// Writes the window's pixels as a PPM beside the tests, for a person to look at.
void keepScreenshot(const std::vector<uint32_t>& pixels, int w, int h, const char* name) {
    std::string out = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    for (uint32_t p : pixels) {
        out.push_back(static_cast<char>(p >> 16));
        out.push_back(static_cast<char>(p >> 8));
        out.push_back(static_cast<char>(p));
    }
    writeFileAtomic(std::string(TOV_BINARY_DIR) + "/" + name, out.data(), out.size());
}

// Types through the timer: the text, a Backspace, a screenshot, then Enter. A tick comes after
// a frame at most, and the edit field takes its focus a frame after it asks for it: typing at
// the first tick, which a slow first frame lets come at once, could land before that.
struct Typist final : DialogHandler {
    Typist(Backend& b, Sdl& s) : backend(b), sdl(s) {}
    void ticked(Dialog& d) override {
        switch (++ticks) {
            case 2:
                sdl.text("太郎x");
                break;
            case 4:
                sdl.key(SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE);
                break;
            case 7:
                shot = backend.readWindow(&pixels, &w, &h);
                sdl.key(SDL_SCANCODE_RETURN, SDLK_RETURN);
                break;
            case 60:
                d.end(99);  // Enter never arrived
                break;
            default:
                break;
        }
    }
    void edited(Dialog& d, int id) override { ++edits; }
    void clicked(Dialog& d, int id) override {
        clickedId = id;
        if (id == kDialogOk) typed = d.control(1005)->text;
        DialogHandler::clicked(d, id);
    }
    Backend& backend;
    Sdl& sdl;
    int ticks = 0, edits = 0, clickedId = 0;
    std::string typed;
    bool shot = false;
    std::vector<uint32_t> pixels;
    int w = 0, h = 0;
};

Dialog nameDialog() {
    Dialog d;
    d.title = utf8ToSjis("名前の入力");
    d.width = 160;
    d.height = 50;
    d.timerMs = 40;
    DialogControl edit;
    edit.kind = DialogControl::Kind::Edit;
    edit.id = 1005;
    edit.x = 7;
    edit.y = 7;
    edit.width = 146;
    edit.height = 14;
    edit.maxBytes = 16;
    DialogControl ok;
    ok.kind = DialogControl::Kind::Button;
    ok.id = kDialogOk;
    ok.text = "OK";
    ok.defaultButton = true;
    ok.x = 50;
    ok.y = 30;
    ok.width = 50;
    ok.height = 14;
    DialogControl cancel = ok;
    cancel.id = kDialogCancel;
    cancel.text = utf8ToSjis("キャンセル");
    cancel.defaultButton = false;
    cancel.x = 104;
    d.controls = {edit, ok, cancel};
    return d;
}

TEST(DialogSdl, ADialogInTheWindowTakesTypedTextAndEnter) {
    SDL_BACKEND_OR_SKIP(backend);
    Sdl sdl;
    ASSERT_TRUE(sdl.push);
    ASSERT_TRUE(backend->openWindow({"dialog", kW, kH}));
    settle(*backend);
    std::vector<uint32_t> frame(kW * kH, 0x204060u);
    backend->present({frame.data(), kW, kH, kW});

    Dialog d = nameDialog();
    Typist typist(*backend, sdl);
    EXPECT_EQ(backend->runDialog(d, typist), kDialogOk);
    EXPECT_EQ(typist.clickedId, kDialogOk) << "Enter pressed the default button";
    EXPECT_EQ(sjisToUtf8(typist.typed), "太郎") << "the text typed, less the Backspace";
    EXPECT_GE(typist.edits, 2);

    ASSERT_TRUE(typist.shot);
    keepScreenshot(typist.pixels, typist.w, typist.h, "dialog_sdl.ppm");
    // The dialog covers the middle of the picture; the corners still show the game.
    int covered = 0;
    for (int y = kH / 2 - 20; y < kH / 2 + 20; ++y)
        for (int x = kW / 2 - 60; x < kW / 2 + 60; ++x)
            if (typist.pixels[static_cast<size_t>(y) * typist.w + x] != 0x204060u) ++covered;
    EXPECT_GT(covered, 120 * 40 / 2);
    EXPECT_EQ(typist.pixels[0], 0x204060u);
    EXPECT_EQ(typist.pixels[static_cast<size_t>(typist.h) * typist.w - 1], 0x204060u);
}

TEST(DialogSdl, AMessageBoxIsDrawnInTheWindowAndEscapeGivesTheSafeAnswer) {
    SDL_BACKEND_OR_SKIP(backend);
    Sdl sdl;
    ASSERT_TRUE(sdl.push);
    ASSERT_TRUE(backend->openWindow({"box", kW, kH}));
    settle(*backend);
    // A box whose key never arrives is closed after a while, so the test fails rather than hangs.
    std::atomic<bool> done{false};
    std::thread watchdog([&] {
        for (int i = 0; i < 1000 && !done; ++i) sleepMs(10);
        if (!done) {
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            sdl.push(&quit);
        }
    });
    sdl.key(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE);
    EXPECT_EQ(backend->messageBox(utf8ToSjis("終了しますか？"), utf8ToSjis("終了"), 4), kAnswerNo);
    sdl.key(SDL_SCANCODE_RETURN, SDLK_RETURN);
    EXPECT_EQ(backend->messageBox("a", "b", 4), kAnswerYes) << "Enter: the default button";
    done = true;
    watchdog.join();
}

// A box asked for by another thread is drawn in the window by the window's thread at its next
// poll (the game thread asks while the main thread serves the window).
TEST(DialogSdl, ABoxOfAnotherThreadIsShownByTheWindowsThread) {
    SDL_BACKEND_OR_SKIP(backend);
    Sdl sdl;
    ASSERT_TRUE(sdl.push);
    ASSERT_TRUE(backend->openWindow({"thread", kW, kH}));
    settle(*backend);
    struct Shared {
        std::atomic<int> answer{-1};
    };
    auto shared = std::make_shared<Shared>();
    Backend* b = backend.get();
    std::thread asker([shared, b] { shared->answer = b->messageBox("q", "c", 4); });
    // Enter is pressed from a third thread, while the window's thread shows the box.
    std::thread presser([shared, &sdl] {
        for (int i = 0; i < 20 && shared->answer < 0; ++i) {
            sleepMs(250);
            if (shared->answer < 0) sdl.key(SDL_SCANCODE_RETURN, SDLK_RETURN);
        }
    });
    // The window's thread polls, as the main loop does.
    for (int i = 0; i < 500 && shared->answer < 0; ++i) {
        WindowEvent e;
        backend->waitEvent(&e, 10);
    }
    presser.join();
    if (shared->answer < 0) {
        // The box went elsewhere and waits for a person: no test can end it.
        asker.detach();
        FAIL() << "the box of the other thread was not shown in the window";
    }
    asker.join();
    EXPECT_EQ(shared->answer.load(), kAnswerYes);
}

#endif

}  // namespace
}  // namespace tov::platform
