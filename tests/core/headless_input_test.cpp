// The headless runner's input script and answer list.
#include <gtest/gtest.h>

#include "core/headless_input.h"
#include "core/run_options.h"

namespace tov {
namespace {

using platform::EventType;

// The script lines are deliberately out of frame order, and mix a CRLF ending, a comment, a blank
// line and a last line without a newline. Parsing has to turn them into one list ordered by frame.
TEST(HeadlessInput, LinesBecomeTimedEvents) {
    InputScript input;
    std::string error;
    ASSERT_TRUE(
        input.parse("# a comment\n"
                    "10 click 100 200\r\n"
                    "\n"
                    "3 key KEYSPACE\n"
                    "4 hold KEYCTRL 30\n"
                    "5 move 7 8\n"
                    "6 rclick\n"
                    "7 wheel -120\n"
                    "8 menu 40013\n"
                    "9 click\n"
                    "12 tap 1 2\n"
                    "13 hold KEYSPACE 0\n"
                    "14 rtap",
                    &error))
        << error;
    // Events of the same frame keep the order of their script lines. At frame 10 the press from
    // "10 click" therefore comes before the release from "9 click", which stands later in the
    // script. A click or key releases one frame after its press, and a hold after its count, so
    // KEYCTRL goes down at 4 and up at 4 + 30 = 34. A click without coordinates adds no MouseMove.
    struct Want {
        uint64_t frame;
        EventType type;
        int key, button, x, y, value;
    } want[] = {
        {3, EventType::KeyDown, 0x20, 0, 0, 0, 0},
        {4, EventType::KeyUp, 0x20, 0, 0, 0, 0},
        {4, EventType::KeyDown, 0x11, 0, 0, 0, 0},
        {5, EventType::MouseMove, 0, 0, 7, 8, 0},
        {6, EventType::MouseDown, 0, 2, 0, 0, 0},
        {7, EventType::MouseUp, 0, 2, 0, 0, 0},
        {7, EventType::MouseWheel, 0, 0, 0, 0, -120},
        {8, EventType::Menu, 0, 0, 0, 0, 40013},
        {9, EventType::MouseDown, 0, 1, 0, 0, 0},
        {10, EventType::MouseMove, 0, 0, 100, 200, 0},
        {10, EventType::MouseDown, 0, 1, 0, 0, 0},
        {10, EventType::MouseUp, 0, 1, 0, 0, 0},
        {11, EventType::MouseUp, 0, 1, 0, 0, 0},
        // A tap and a hold of 0 frames press and release inside one frame.
        {12, EventType::MouseMove, 0, 0, 1, 2, 0},
        {12, EventType::MouseDown, 0, 1, 0, 0, 0},
        {12, EventType::MouseUp, 0, 1, 0, 0, 0},
        {13, EventType::KeyDown, 0x20, 0, 0, 0, 0},
        {13, EventType::KeyUp, 0x20, 0, 0, 0, 0},
        {14, EventType::MouseDown, 0, 2, 0, 0, 0},
        {14, EventType::MouseUp, 0, 2, 0, 0, 0},
        {34, EventType::KeyUp, 0x11, 0, 0, 0, 0},
    };
    // Stops the test on a length mismatch, because the loop indexes both lists by the same i.
    ASSERT_EQ(input.events.size(), std::size(want));
    for (size_t i = 0; i < std::size(want); ++i) {
        const ScheduledEvent& got = input.events[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(got.frame, want[i].frame);
        EXPECT_EQ(got.event.type, want[i].type);
        EXPECT_EQ(got.event.key, want[i].key);
        EXPECT_EQ(got.event.button, want[i].button);
        EXPECT_EQ(got.event.x, want[i].x);
        EXPECT_EQ(got.event.y, want[i].y);
        EXPECT_EQ(got.event.value, want[i].value);
    }
    // Delivery takes what is due, in order, once.
    std::vector<platform::WindowEvent> due;
    // take() appends to the vector without clearing it, so the sizes are running totals: one event
    // up to frame 3, then seven more up to frame 8. Asking for frame 8 again adds nothing, and
    // finished() stays false while the events from frame 9 on are still waiting.
    input.take(3, &due);
    EXPECT_EQ(due.size(), 1u);
    input.take(8, &due);
    EXPECT_EQ(due.size(), 8u);
    input.take(8, &due);
    EXPECT_EQ(due.size(), 8u);
    EXPECT_FALSE(input.finished());
    input.take(1000, &due);
    EXPECT_TRUE(input.finished());
}

// A drag spreads over three frames: press at 6, move at 7, release at 8. The press brings no move
// of its own, so the button goes down wherever the pointer already is, which is why a move line
// comes first.
TEST(HeadlessInput, DragHoldsTheButtonWhileMoving) {
    InputScript input;
    std::string error;
    ASSERT_TRUE(input.parse("5 move 10 10\n6 drag 40 30\n", &error)) << error;
    ASSERT_EQ(input.events.size(), 4u);
    EXPECT_EQ(input.events[1].frame, 6u);
    EXPECT_EQ(input.events[1].event.type, EventType::MouseDown);
    EXPECT_EQ(input.events[2].frame, 7u);
    EXPECT_EQ(input.events[2].event.type, EventType::MouseMove);
    EXPECT_EQ(input.events[2].event.x, 40);
    EXPECT_EQ(input.events[3].frame, 8u);
    EXPECT_EQ(input.events[3].event.type, EventType::MouseUp);
    // A drag needs both coordinates.
    EXPECT_FALSE(input.parse("1 drag 3\n", &error));
}

// Among the refused lines are a negative frame, a frame number too large for 64 bits, missing or
// surplus arguments and an unknown key name. A negative value is refused for menu, although wheel
// accepts one.
TEST(HeadlessInput, BadLinesAreRefusedWithTheLineNumber) {
    const char* bad[] = {
        "x click",      "1",
        "1 jump",       "1 click 5",
        "1 move 5",     "1 key KEYNOPE",
        "1 key",        "1 hold KEY_A x",
        "1 hold KEY_A", "1 wheel",
        "1 menu -3",    "1 menu x",
        "-1 click",     "99999999999999999999 click",
        "1 rclick 3 4", "1 move a b",
        "1 rtap 3 4",   "1 tap 5",
    };
    for (const char* line : bad) {
        InputScript input;
        std::string error;
        const std::string text = std::string("1 click\n") + line + "\n";
        EXPECT_FALSE(input.parse(text, &error)) << line;
        // rfind with position 0 can only match at the start, so this is a prefix test.
        EXPECT_EQ(error.rfind("line 2:", 0), 0u) << line << " -> " << error;
        EXPECT_TRUE(input.events.empty());
    }
}

// Names match exactly, including case, and an unknown one gives -1. The function keys are
// consecutive, so KEYF12 is 0x70 + 11 = 0x7B, while KEY_0 gives the character code of the digit.
TEST(HeadlessInput, KeyNamesFollowTheKeyClickList) {
    EXPECT_EQ(keyCodeForName("KEYF1"), 0x70);
    EXPECT_EQ(keyCodeForName("KEYF12"), 0x7B);
    EXPECT_EQ(keyCodeForName("KEYLMENU"), 0xA4);
    EXPECT_EQ(keyCodeForName("KEY_0"), '0');
    EXPECT_EQ(keyCodeForName("KEYUNDERLINE"), 223);
    EXPECT_EQ(keyCodeForName("KEYTENENTER"), 0x0D);
    EXPECT_EQ(keyCodeForName("keyf1"), -1);
    EXPECT_EQ(keyCodeForName(""), -1);
}

TEST(HeadlessInput, AnswerListsParseInOrder) {
    std::vector<platform::Answer> answers;
    std::string error;
    ASSERT_TRUE(parseAnswers("yes,no,text:名前,ok,cancel", &answers, &error)) << error;
    ASSERT_EQ(answers.size(), 5u);
    EXPECT_EQ(answers[0].kind, platform::Answer::Kind::Yes);
    EXPECT_EQ(answers[1].kind, platform::Answer::Kind::No);
    EXPECT_EQ(answers[2].kind, platform::Answer::Kind::Text);
    // The text after the colon is given in UTF-8 and stored as Shift-JIS.
    EXPECT_EQ(answers[2].text, platform::utf8ToSjis("名前"));
    EXPECT_EQ(answers[3].kind, platform::Answer::Kind::Ok);
    EXPECT_EQ(answers[4].kind, platform::Answer::Kind::Cancel);
    EXPECT_TRUE(parseAnswers("", &answers, &error));
    // The vector still held the five answers from before, so a parse replaces the contents instead
    // of adding to them.
    EXPECT_TRUE(answers.empty());
    EXPECT_FALSE(parseAnswers("yes,maybe", &answers, &error));
    EXPECT_NE(error.find("maybe"), std::string::npos);
    // A trailing comma leaves an answer with no name, which fails the whole list.
    EXPECT_FALSE(parseAnswers("yes,", &answers, &error));
}

}  // namespace
}  // namespace tov
