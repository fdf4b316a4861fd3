// Tests of the headless backend: frame buffer, injected events, waits, scripted message boxes.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"

namespace tov::platform {
namespace {

TEST(MessageBoxType, ButtonsAndDefaultAnswer) {
    const std::tuple<uint32_t, std::vector<int>, int> cases[] = {
        {0x00, {kAnswerOk}, kAnswerOk},
        {0x30, {kAnswerOk}, kAnswerOk},  // icon bits do not change the buttons
        {0x01, {kAnswerOk, kAnswerCancel}, kAnswerOk},
        {0x101, {kAnswerOk, kAnswerCancel}, kAnswerCancel},
        {0x03, {kAnswerYes, kAnswerNo, kAnswerCancel}, kAnswerYes},
        {0x203, {kAnswerYes, kAnswerNo, kAnswerCancel}, kAnswerCancel},
        {0x24, {kAnswerYes, kAnswerNo}, kAnswerYes},
        {0x204, {kAnswerYes, kAnswerNo}, kAnswerYes},  // no third button: the first
        {0x0F, {kAnswerOk}, kAnswerOk},
    };
    for (const auto& [type, buttons, answer] : cases) {
        EXPECT_EQ(messageBoxButtons(type), buttons) << type;
        EXPECT_EQ(defaultAnswer(type), answer) << type;
    }
}

TEST(Headless, MessageBoxesAnswerFromTheScriptThenTheDefault) {
    HeadlessOptions options;
    options.answers = {{Answer::Kind::No, {}}, {Answer::Kind::Cancel, {}}, {Answer::Kind::Yes, {}}};
    auto backend = createHeadlessBackend(options);
    testing::internal::CaptureStderr();
    // "起動エラー" / "%sはすでに起動中です" in Shift-JIS.
    EXPECT_EQ(backend->messageBox("\x82\xA0", "\x8B\x4E\x93\xAE\x83\x47\x83\x89\x81\x5B", 4),
              kAnswerNo);
    EXPECT_EQ(backend->messageBox("b", "c", 1), kAnswerCancel);
    EXPECT_EQ(backend->messageBox("d", "e", 0), kAnswerOk);      // Yes does not fit an OK box
    EXPECT_EQ(backend->messageBox("f", "g", 3), kAnswerYes);     // answers used up: first button
    EXPECT_EQ(backend->messageBox("h", "i", 0x103), kAnswerNo);  // or the default button
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("起動エラー: あ\n"), std::string::npos) << err;
    EXPECT_NE(err.find("c: b\n"), std::string::npos) << err;
    auto shown = shownMessages(*backend);
    ASSERT_EQ(shown.size(), 5u);
    EXPECT_EQ(shown[0], "起動エラー\nあ");
    EXPECT_EQ(shown[4], "i\nh");
}

// Records what a dialog's handler hears.
struct Heard final : DialogHandler {
    std::vector<std::string> events;
    void edited(Dialog& d, int id) override {
        events.push_back("edit " + std::to_string(id) + " " + d.control(id)->text);
    }
    void clicked(Dialog& d, int id) override {
        const DialogControl* c = d.control(id);
        events.push_back(
            "click " + std::to_string(id) +
            (c && c->kind == DialogControl::Kind::Check ? (c->checked ? " on" : " off") : ""));
        DialogHandler::clicked(d, id);
    }
};

Dialog twoFields() {
    Dialog d;
    d.title = "t";
    DialogControl a, b, check, ok;
    a.kind = b.kind = DialogControl::Kind::Edit;
    a.id = 10;
    b.id = 11;
    a.maxBytes = 4;
    b.enabled = false;
    DialogControl c = a;
    c.id = 12;
    check.kind = DialogControl::Kind::Check;
    check.id = 20;
    ok.kind = DialogControl::Kind::Button;
    ok.id = 7;
    ok.defaultButton = true;
    d.controls = {a, b, c, check, ok};
    return d;
}

TEST(Headless, DialogsTakeTheirAnswersInOrderAndCancelWhenTheyRunOut) {
    using K = Answer::Kind;
    auto answer = [](K kind, std::string text = {}, int id = 0) {
        Answer a;
        a.kind = kind;
        a.text = std::move(text);
        a.id = id;
        return a;
    };
    HeadlessOptions options;
    // The first field takes at most 4 bytes: a longer text is cut, never inside a character.
    options.answers = {answer(K::Text, "abc\x82\xa0"), answer(K::Text, "x"),
                       answer(K::Click, {}, 20), answer(K::Ok), answer(K::Text, "y")};
    auto backend = createHeadlessBackend(options);
    Dialog d = twoFields();
    Heard h;
    // Without a default-button handler of its own, OK presses the default button (7), which
    // the default handler does not end on; the dialog then ends when the answers run out.
    EXPECT_EQ(backend->runDialog(d, h), kDialogCancel);
    const std::vector<std::string> expected = {"edit 10 abc", "edit 12 x", "click 20 on", "click 7",
                                               "click 2"};
    EXPECT_EQ(h.events, expected) << "the disabled field is passed over";
    EXPECT_EQ(shownMessages(*backend), std::vector<std::string>{"dialog\nt"});

    HeadlessOptions failing;
    failing.boxesFail = true;
    auto broken = createHeadlessBackend(failing);
    Heard none;
    EXPECT_EQ(broken->runDialog(d, none), kDialogNotShown);
    EXPECT_TRUE(none.events.empty());
    EXPECT_EQ(broken->messageBox("a", "b", 4), kAnswerNotShown);
}

TEST(Headless, PresentIsReadBackAtTheClientSize) {
    auto backend = createHeadlessBackend();
    std::vector<uint32_t> pixels;
    int w = 0, h = 0;
    EXPECT_FALSE(backend->readBack(&pixels, &w, &h));  // no window yet
    const uint32_t early[] = {9, 9};
    backend->present({early, 2, 1, 2});  // nothing to show it in: ignored
    EXPECT_FALSE(backend->openWindow({"t", 0, 480}));
    ASSERT_TRUE(backend->openWindow({"t", 4, 2}));
    EXPECT_TRUE(backend->windowOpen());
    ASSERT_TRUE(backend->readBack(&pixels, &w, &h));
    EXPECT_EQ(pixels, std::vector<uint32_t>(8, 0));
    // A frame with a wider pitch and alpha bits: only the picture, without alpha, is kept.
    const uint32_t frame[] = {1, 2, 3, 4, 99, 0xFF000005, 6, 7, 8, 99};
    backend->present({frame, 4, 2, 5});
    ASSERT_TRUE(backend->readBack(&pixels, &w, &h));
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 2);
    EXPECT_EQ(pixels, (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    // A frame of another size is scaled to the client area.
    const uint32_t half[] = {10, 20};
    backend->present({half, 2, 1, 2});
    backend->readBack(&pixels, &w, &h);
    EXPECT_EQ(pixels, (std::vector<uint32_t>{10, 10, 20, 20, 10, 10, 20, 20}));
    backend->present({nullptr, 4, 2, 4});  // ignored
    backend->present({half, 2, 1, 1});     // pitch shorter than a row: ignored
    backend->readBack(&pixels, &w, &h);
    EXPECT_EQ(pixels[0], 10u);
    backend->closeWindow();
    EXPECT_FALSE(backend->windowOpen());
}

// A frame naming its changed rows (and columns) updates only those when it follows one of its
// size; after a frame of another size (or a new buffer) it is taken whole.
TEST(Headless, PresentTakesOnlyTheChangedRowsOfAFollowingFrame) {
    auto backend = createHeadlessBackend();
    ASSERT_TRUE(backend->openWindow({"t", 2, 3}));
    std::vector<uint32_t> pixels;
    int w = 0, h = 0;
    const uint32_t first[] = {1, 1, 2, 2, 3, 3};
    FrameView view{first, 2, 3, 2, 1, 2};
    backend->present(view);  // the first frame: whole, whatever rows it names
    backend->readBack(&pixels, &w, &h);
    EXPECT_EQ(pixels, (std::vector<uint32_t>{1, 1, 2, 2, 3, 3}));
    const uint32_t second[] = {7, 7, 8, 8, 9, 9};
    view.pixels = second;
    backend->present(view);
    backend->readBack(&pixels, &w, &h);
    EXPECT_EQ(pixels, (std::vector<uint32_t>{1, 1, 8, 8, 3, 3}));
    view.changedTop = 2;
    view.changedBottom = 99;  // clamped to the frame
    backend->present(view);
    backend->readBack(&pixels, &w, &h);
    EXPECT_EQ(pixels, (std::vector<uint32_t>{1, 1, 8, 8, 9, 9}));
    const uint32_t third[] = {4, 5, 4, 5, 4, 5};
    view.pixels = third;
    view.changedTop = 0;
    view.changedLeft = 1;  // and of those rows only the second column
    backend->present(view);
    backend->readBack(&pixels, &w, &h);
    EXPECT_EQ(pixels, (std::vector<uint32_t>{1, 5, 8, 5, 9, 5}));
    view.changedLeft = 0;
    view.pixels = second;
    backend->setClientSize(2, 3);  // a new buffer: the next frame is taken whole
    view.changedTop = view.changedBottom = 0;
    backend->present(view);
    backend->readBack(&pixels, &w, &h);
    EXPECT_EQ(pixels, (std::vector<uint32_t>{7, 7, 8, 8, 9, 9}));
}

TEST(Headless, InjectedEventsComeOutInOrder) {
    auto backend = createHeadlessBackend();
    WindowEvent event;
    EXPECT_FALSE(backend->pollEvent(&event));
    injectEvent(*backend, {EventType::KeyDown, key::Return});
    injectEvent(*backend, {EventType::MouseDown, 0, false, 1, 10, 20});
    ASSERT_TRUE(backend->pollEvent(&event));
    EXPECT_EQ(event.type, EventType::KeyDown);
    EXPECT_EQ(event.key, key::Return);
    ASSERT_TRUE(backend->waitEvent(&event, 0));
    EXPECT_EQ(event.type, EventType::MouseDown);
    EXPECT_EQ(event.x, 10);
    EXPECT_FALSE(backend->pollEvent(&event));
}

TEST(Headless, WaitEventOnTheVirtualClockNeverBlocks) {
    useVirtualClock(true);
    auto backend = createHeadlessBackend();
    WindowEvent event;
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(backend->waitEvent(&event, 1000));
    EXPECT_EQ(nowMs(), 1000u);  // the wait passed in virtual time
    EXPECT_FALSE(backend->waitEvent(&event, kInfinite));
    EXPECT_EQ(nowMs(), 1000u);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
    injectEvent(*backend, {EventType::Quit});
    EXPECT_TRUE(backend->waitEvent(&event, 1000));
    EXPECT_EQ(nowMs(), 1000u);  // an event that is there is taken at once
    useVirtualClock(false);
}

TEST(Headless, WaitEventOnTheRealClockWakesForEventsAndWakeUp) {
    auto backend = createHeadlessBackend();
    WindowEvent event;
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(backend->waitEvent(&event, 30));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(25));
    std::thread injector([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        injectEvent(*backend, {EventType::Expose});
    });
    ASSERT_TRUE(backend->waitEvent(&event, kInfinite));
    EXPECT_EQ(event.type, EventType::Expose);
    injector.join();
    std::thread waker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        backend->wakeUp();
    });
    EXPECT_FALSE(backend->waitEvent(&event, kInfinite));  // woken without an event
    waker.join();
}

}  // namespace
}  // namespace tov::platform
