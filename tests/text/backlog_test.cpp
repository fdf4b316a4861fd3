// Tests of the backlog ring: the bytes after known sequences of writes (wraps and overwritten
// oldest data included), the walk back with its clamping, the page laid out from it, and the
// backlog's commands SetBackLog and UnRag run as scripts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/host.h"
#include "script/variables.h"
#include "support/text_window_fixture.h"
#include "text/backlog.h"
#include "text/text_state.h"

namespace tov {
namespace {

// The ring spelt legibly: '.' 0x00, 'N' 0x0A, 'W' 0x0D, 'V' 0x09; other bytes as they are.
std::string spelt(const Backlog& b) {
    // The loop runs over the full capacity instead of stopping at a zero, because zero bytes are
    // part of the ring's structure.
    std::string out;
    for (uint32_t i = 0; i < b.capacity; ++i) {
        const uint8_t c = b.data()[i];
        out += c == 0 ? '.' : c == 0x0A ? 'N' : c == 0x0D ? 'W' : c == 0x09 ? 'V' : char(c);
    }
    return out;
}

// One write: 't' appendText, 'l' appendLine, 'e' the line end ("", 1), 'v' a voice mark.
struct Op {
    char kind;
    const char* text;
};

void apply(Backlog& b, const std::vector<Op>& ops) {
    for (const Op& op : ops) {
        // The copy ends at the first zero of op.text, so a zero byte cannot be given in an Op's
        // text; the line end has its own kind instead.
        const std::string t = op.text;
        switch (op.kind) {
            case 't':
                b.appendText(t.data(), t.size());
                break;
            case 'l':
                b.appendLine(t.data(), t.size());
                break;
            case 'e':
                // The length of 1 takes in the literal's terminating zero, and that zero byte is
                // what ends the line.
                b.appendText("", 1);
                break;
            case 'v':
                b.addVoice(t);
                break;
        }
    }
}

// The expected state after the operations, with write as the index where the next text goes. The
// bytes there tell whether a line is open: "ab.NN" with write 2 has a zero at write, while the
// finished "abc.NN" with write 4 has 0x0A there.
struct RingCase {
    const char* name;
    std::vector<Op> ops;
    const char* bytes;  // the 16 bytes of the ring
    uint32_t write;
};

// Compares the entire ring, stale bytes included, after each sequence. A voice record reads 0x09,
// a byte of 0x20 plus the name's length, the name and a zero, so "v1" gives the quote character
// 0x22 and "v" gives '!' 0x21.
TEST(BacklogRing, KnownSequencesGiveKnownBytes) {
    // A record needs its text plus three bytes, a zero and two 0x0A, so 16 bytes hold at most 13
    // of text. In the surviving-record case "ghi" ends with write at 11, and "jklm" would need 11
    // + 7 = 18 bytes. It goes to the start instead, 0x0D marks the wrap at 11, and "ghi" stays
    // readable from 7. In the last case twelve letters are kept, as a thirteenth byte would split
    // the two-byte character.
    const RingCase cases[] = {
        {"cleared", {}, "N...............", 0},
        {"open line", {{'t', "ab"}}, "ab.NN...........", 2},
        {"open line goes on", {{'t', "ab"}, {'t', "c"}}, "abc.NN..........", 3},
        {"line end leaves an empty open line", {{'t', "ab"}, {'e', ""}}, "ab..NN..........", 3},
        {"whole line", {{'l', "abc"}}, "abc.NN..........", 4},
        {"voice after a line end", {{'t', "ab"}, {'e', ""}, {'v', "v1"}}, "ab.V\"v1.NN......", 8},
        {"voice inside a line ends the line first",
         {{'t', "ab"}, {'v', "v"}},
         "ab.V!v.NN.......",
         7},
        {"wrap without an open line, the old data all overwritten",
         {{'l', "abcdef"}, {'l', "ghijklm"}},
         "ghijklm.NN......",
         8},
        {"wrap without an open line: the oldest record survives behind a 0x0A",
         {{'l', "abcdef"}, {'l', "ghi"}, {'l', "jklm"}},
         "jklm.NNghi.W....",
         5},
        {"wrap carries the open line to the start",
         {{'l', "abcdef"}, {'t', "ghij"}, {'t', "kl"}, {'t', "mn"}},
         "ghijklmn.NN.....",
         8},
        {"wrap that leaves nothing whole of the old data drops the wrap mark",
         {{'l', "abcdefgh"}, {'t', "ij"}, {'t', "kl"}, {'t', "m"}},
         "ijklm.N.........",
         5},
        {"one open line over the whole ring is ended where it is",
         {{'t', "abcdefghij"}, {'t', "klm"}, {'t', "no"}},
         "no.N...........N",
         2},
        {"a voice mark in a line at the end of the ring: the line ends, carried, first",
         {{'l', "abcdefgh"}, {'t', "ijkl"}, {'v', "v"}},
         "ijkl.V!v.NN.....",
         9},
        {"structure bytes inside text become blanks", {{'l', "a\nb\rc\td"}}, "a b c d.NN......", 8},
        {"a line longer than the ring keeps what fits, whole characters only",
         {{'l', "abcdefghijkl\x82\xa0xyz"}},
         "abcdefghijkl.NN.",
         13},
    };
    for (const RingCase& c : cases) {
        Backlog b;
        // Each case gets a new ring, so bytes left by one sequence cannot show up in the
        // expectation of the next.
        ASSERT_TRUE(b.init(16));
        apply(b, c.ops);
        EXPECT_EQ(spelt(b), c.bytes) << c.name;
        EXPECT_EQ(b.write, c.write) << c.name;
        // Index 16 lies one past the capacity and must stay zero, so that a string read from the
        // last record cannot run on beyond the buffer.
        EXPECT_EQ(b.data()[16], 0) << c.name << ": the guard byte stays 0";
    }
}

TEST(BacklogRing, ManyWrapsKeepTheStructureAndTheNewestLines) {
    Backlog b;
    ASSERT_TRUE(b.init(64));
    for (int i = 0; i < 500; ++i) {
        // The tail of zero to six letters varies the record length, so that wraps fall at many
        // different offsets in the 64 bytes.
        const std::string line = "line" + std::to_string(i) + std::string(i % 7, 'x');
        if (i % 5 == 0) b.addVoice("v" + std::to_string(i));
        // Writing each line in two pieces makes the second extend an open line, which also has to
        // be carried along when the ring wraps between them.
        b.appendText(line.data(), 3);
        b.appendText(line.data() + 3, line.size() - 3);
        b.appendText("", 1);
        ASSERT_EQ(b.data()[64], 0);
        ASSERT_LT(b.write, 64u);
        ASSERT_EQ(b.data()[b.write + 1], 0x0A) << "after " << i;
    }
    int32_t scroll = 0;
    const uint32_t p = b.findLineBack(2, &scroll);
    EXPECT_EQ(scroll, 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data()) + p), "line498x");
}

// The walk goes count + scroll records back, and any shortfall is taken off scroll. For count 13
// and scroll 2 it wants 15 records but finds two, so scroll becomes 2 - 13 = -11. With count 1 and
// scroll -1 the sum is 0, which gives the write position and leaves scroll alone.
TEST(BacklogRing, WalkingBackStopsAtTheOldestRecord) {
    Backlog b;
    ASSERT_TRUE(b.init(16));
    apply(b, {{'l', "abcdef"}, {'l', "ghi"}, {'l', "jklm"}});  // "jklm.NNghi.W...."
    struct Walk {
        int32_t count, scroll;
        uint32_t at;
        int32_t scrollAfter;
    } walks[] = {
        {0, 0, 5, 0},   // nothing back: the write position
        {1, 0, 0, 0},   // the newest record
        {2, 0, 7, 0},   // across the wrap to the older data
        {3, 0, 7, -1},  // beyond the oldest: clamped there, scroll pulled back by one
        {13, 2, 7, -11}, {1, -1, 5, -1},
    };
    for (const Walk& w : walks) {
        int32_t scroll = w.scroll;
        EXPECT_EQ(b.findLineBack(w.count, &scroll), w.at) << w.count << "," << w.scroll;
        EXPECT_EQ(scroll, w.scrollAfter) << w.count << "," << w.scroll;
    }
}

using test::TextBench;

// The page as "line|line|..." and its voices by slot.
std::string pageOf(const TextWindow& w) {
    std::string out;
    // Line ends are zero bytes in the window's buffer, so the text has to be walked by length and
    // not as a C string.
    for (uint32_t i = 0; i < w.length; ++i) out += w.buffer[i] ? w.buffer[i] : '|';
    return out;
}

TEST(BacklogPage, LaysOutFourteenRecordsWithTheirVoices) {
    TextBench bench;
    TextWindow& log = bench.window(400, 400);
    Backlog& b = bench.text.backlog;
    b.clear();
    int32_t scroll = 0;
    // Even an empty backlog returns 1, so the result alone does not tell whether there was
    // anything to show.
    ASSERT_EQ(RenderBacklogPage(b, log, nullptr, &scroll), 1);
    EXPECT_EQ(pageOf(log), "") << "a backlog that never received text shows an empty page";

    // Six records come from this: two voices and four texts. The page asks for thirteen back,
    // seven too many, hence the scroll of -7. A voice takes no line of its own but fills the slot
    // of the text after it, so "two" lands in slot 3 with "d".
    apply(b, {{'v', "one"}, {'l', "a"}, {'l', "b"}, {'l', "c"}, {'v', "two"}, {'t', "d"}});
    scroll = 0;
    ASSERT_EQ(RenderBacklogPage(b, log, nullptr, &scroll), 1);
    EXPECT_EQ(pageOf(log), "a|b|c|d|");
    EXPECT_EQ(log.lineIndex, 3);
    EXPECT_EQ(log.shown, log.length) << "the whole page is revealed";
    EXPECT_STREQ(b.voices[0], "one") << "the voice belongs to the record after it";
    EXPECT_STREQ(b.voices[1], "") << "only to the first of two text records";
    EXPECT_STREQ(b.voices[3], "two");
    EXPECT_EQ(scroll, -7) << "six records (voices count) where thirteen were asked back";

    // Ends the open "d", so that L0 starts a record of its own instead of continuing that line.
    b.appendText("", 1);

    for (int i = 0; i < 30; ++i) {
        const std::string line = "L" + std::to_string(i);
        b.appendLine(line.data(), line.size());
    }
    scroll = 0;
    RenderBacklogPage(b, log, nullptr, &scroll);
    EXPECT_EQ(pageOf(log), "L17|L18|L19|L20|L21|L22|L23|L24|L25|L26|L27|L28|L29|")
        << "thirteen back from a finished line: no open line at the end";
    // There are now 6 + 30 = 36 records. Going back 13 + 20 = 33 skips the first three, the voice
    // "one", "a" and "b", so the page starts at "c".
    scroll = 20;
    RenderBacklogPage(b, log, nullptr, &scroll);
    EXPECT_EQ(scroll, 20);
    EXPECT_EQ(pageOf(log).substr(0, 7), "c|d|L0|") << "twenty records older";
    EXPECT_STREQ(b.voices[1], "two");
    // The furthest useful scroll is 36 - 13 = 23; the 100 asked for here is cut down to that.
    scroll = 100;
    RenderBacklogPage(b, log, nullptr, &scroll);
    EXPECT_EQ(scroll, 23) << "beyond the oldest the page stays and scroll is pulled back";
    EXPECT_EQ(pageOf(log).substr(0, 6), "a|b|c|");
}

// A Shift-JIS lead byte claims the byte after it. Left at the end of a line, it would swallow the
// line end and run into the next record, so the layout has to leave it out while keeping the
// complete character on the second line.
TEST(BacklogPage, AStrayLeadByteAtALineEndIsDropped) {
    TextBench bench;
    TextWindow& log = bench.window(400, 400);
    Backlog& b = bench.text.backlog;
    b.clear();
    b.appendLine("ab\x82", 3);
    b.appendLine("\x82\xa0", 2);
    int32_t scroll = 0;
    RenderBacklogPage(b, log, nullptr, &scroll);
    EXPECT_EQ(pageOf(log), "ab|\x82\xa0|");
}

TEST(BacklogNoteFeed, TheMessageWindowWritesTheRingAndOtherWindowsDoNot) {
    TextBench bench;
    TextWindow& other = bench.window(400, 100);
    TextWindow& message = bench.messageWindow(400, 100);
    Backlog& b = bench.text.backlog;
    b.clear();
    // Goes to the window that is not the message window first. If it reached the ring, "x" would
    // stand at the start, where the message text is expected.
    AppendText(other, test::sjis("x").c_str());
    ShowAllText(other);
    AppendText(message, test::sjis("あい").c_str());
    ShowAllText(message);
    NewLine(message, 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data())), test::sjis("あい"));
    // A zero at write shows that NewLine closed the text and opened an empty line; a finished
    // record without an open line would have 0x0A there.
    EXPECT_EQ(b.data()[b.write], 0);
    EXPECT_EQ(b.data()[b.write + 1], 0x0A);
}

TEST(BacklogCommands, SetBackLogMarksAVoiceAndUnRagTurnsAPoint) {
    TextBench bench;
    bench.text.backlog.clear();
    Sprite* s = bench.addSprite("rot", 100, 40);
    s->x = 10;
    s->y = 20;
    // The turning angle in degrees. The sprite's centre is (10 + 100 / 2, 20 + 40 / 2) = (60, 40),
    // so the point (70, 40), ten to the right, ends ten above the centre at (60, 30).
    s->reRect.left = 90;
    bench.addSprite("flat", 10, 10);
    ASSERT_TRUE(
        bench.harness.start("#SetBackLog(sound,\"v001\")\n#SetBackLog(MUSIC,\"m\")\n"
                            "#SetNumber(x=70,y=40)\n#UnRag(x,y,rot)\n"
                            "#SetNumber(a=3,c=4)\n#UnRag(a,c,flat)\n#ScriptEnd\n"));
    bench.run(10);
    EXPECT_EQ(host().fatalError, 0);
    const Backlog& b = bench.text.backlog;
    // The explicit length of 8 is needed because the record contains a zero. '$' is 0x24, that is
    // 0x20 plus the four letters of the name. The 0x0A in the last place shows that no second
    // record followed.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data()), 8),
              std::string("\x09$v001\0\n", 8))
        << "one voice record; other keywords do nothing";
    ScriptState& st = bench.harness.state;
    // Centre (60, 40); (70, 40) turned by -90 degrees.
    EXPECT_EQ(FindVariable(st, "x")->value.i, 60);
    EXPECT_EQ(FindVariable(st, "y")->value.i, 30);
    EXPECT_EQ(FindVariable(st, "a")->value.i, 3) << "angle 0 leaves the point";
    EXPECT_EQ(FindVariable(st, "c")->value.i, 4);
}

TEST(BacklogCommands, MissingArgumentsFail) {
    // In turn: a voice mark without a name, a sprite that does not exist, and a variable holding a
    // symbol where a number is needed. Each must stop the script with fatal error 2.
    for (const char* script : {"#SetBackLog(SOUND)\n", "#UnRag(x,y,nosuch)\n",
                               "#SetNumber(t=0,y=1)\n#SetSymbol(t,abc)\n#UnRag(t,y,rot)\n"}) {
        TextBench bench;
        bench.addSprite("rot", 10, 10);
        ASSERT_TRUE(bench.harness.start(std::string(script) + "#ScriptEnd\n"));
        bench.run(5);
        EXPECT_EQ(host().fatalError, 2) << script;
    }
}

}  // namespace
}  // namespace tov

namespace tov {
namespace {

std::string rectOf(const Rect& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
           "," + std::to_string(r.bottom);
}

// Hears the voices the backlog plays again.
struct HeardVoices final : VoiceReplayPort {
    std::vector<std::pair<std::string, float>> played;
    int stops = 0;
    void playVoice(std::string_view name, float volume) override {
        // The name arrives as a view, so it is copied into a string that can still be checked
        // after the call.
        played.emplace_back(std::string(name), volume);
    }
    void stopVoice() override { ++stops; }
};

// "バックログ音声選択": the voice mark's sprite.
const std::string kVoiceMark = test::sjis("バックログ音声選択");

// A bench ready to open the view. The ring holds 33 records: thirty lines and a voice before each
// of L5, L15 and L25. The log window is created first and so sits on the sprite "win0", which one
// of the scripts below names directly.
struct ViewBench : test::TextBench {
    ViewBench() {
        text.voices = &voices;
        hide = addSprite("hide", 10, 10);
        zone = addSprite("zone", 5, 5);
        // The script does not pass this sprite as an argument, so it has to be registered under
        // exactly this name.
        mark = addSprite(kVoiceMark, 5, 5);
        log = &window(400, 400);
        logSprite = log->owner;
        message = &messageWindow(400, 100);
        message->visible = 1;
        text.backlog.clear();
        for (int i = 0; i < 30; ++i) {
            if (i % 10 == 5) text.backlog.addVoice("voice" + std::to_string(i));
            const std::string line = "L" + std::to_string(i);
            text.backlog.appendLine(line.data(), line.size());
        }
        SetFloatVar(harness.state, harness.state.systemVariables, "VOICEVOLUME", 0.75f);
        harness.state.input.clientHeight = 480;
        // Right of the 400 wide log and halfway down the 480 high client area, so the pointer
        // starts on no line and in neither the top nor the bottom zone.
        pointAt(500, 240);
    }
    void pointAt(int x, int y) {
        harness.state.input.pointerX = x;
        harness.state.input.pointerY = y;
    }
    bool start() {
        // After the three sprites come groups of six numbers: four edges of a rectangle for the
        // zone sprite, then two for the cursor's hot spot. The first group serves the top zone,
        // the second the bottom one. done is set only after the command has finished, so it tells
        // that the view closed.
        return harness.start("#BackLog(hide," + std::string(logSprite->name) +
                             ",zone,0,0,10,10,1,1,0,0,20,20,2,2,0,0,30,30,3,3,0,0,40,40,4,4)\n"
                             "#SetNumber(done=1)\n#ScriptEnd\n");
    }
    // Stops early once a frame returns 0, which means the script has ended. The result is that of
    // the last frame run, or 1 when n is 0.
    int frames(int n) {
        int r = 1;
        for (int i = 0; i < n && r != 0; ++i) r = runFrame();
        return r;
    }
    // The conversion stops at the first zero byte, which is the end of the page's first line.
    std::string firstLine() const { return std::string(log->buffer.get()); }
    HeardVoices voices;
    // These point at sprites owned by the bench's render state; nothing here frees them.
    Sprite *hide, *zone, *mark, *logSprite;
    TextWindow *log, *message;
};

TEST(BacklogView, OpensScrollsReplaysAVoiceAndCloses) {
    ViewBench b;
    ASSERT_TRUE(b.start());
    b.frames(3);
    ScriptState& st = b.harness.state;
    EXPECT_NE(st.status & kStatusSelectLocked, 0u) << "selection is locked while it runs";
    EXPECT_EQ(b.message->visible, 0u) << "the message window is not drawn meanwhile";
    EXPECT_EQ(b.hide->shown, 0);
    EXPECT_EQ(b.logSprite->shown, 1);
    EXPECT_EQ(b.logSprite->mode, 5u) << "a log sprite without an image draws as a colour";
    // Of 33 records the first 20 are skipped: L0 to L17 and the voices of L5 and L15.
    EXPECT_EQ(b.firstLine(), "L18") << "the newest page: thirteen records back, a voice counts";

    // Input is keyed by frame number, and harness.frame is the frame about to run, so this has to
    // be set before the call to frames.
    b.harness.keysAt(b.harness.frame, backlog_key::PageUp);
    b.frames(2);
    // Seven records are skipped now, L0 to L5 and one voice, which leaves L6 on top.
    EXPECT_EQ(b.firstLine(), "L6") << "a page of thirteen records older";
    b.harness.keysAt(b.harness.frame, backlog_key::PageUp | backlog_key::Up);
    b.frames(2);
    EXPECT_EQ(b.firstLine(), "L6") << "two keys at once do nothing";
    b.harness.keysAt(b.harness.frame, backlog_key::PageUp);
    b.frames(2);
    EXPECT_EQ(b.firstLine(), "L0") << "clamped at the oldest record";
    // The limit is 33 - 13 = 20 records, and the view counts ten units of scroll for each.
    EXPECT_EQ(b.text.backlogView.scroll, 200.0f) << "scroll pulled back to what is shown";

    st.input.wheel = -1000;
    b.frames(1);
    // The wheel value is set directly in the input state and not for one frame, so the test clears
    // it again itself.
    st.input.wheel = 0;
    b.frames(1);
    EXPECT_EQ(b.firstLine(), "L18") << "the wheel scrolls, not below the newest page";

    // "L25" carries "voice25": slot 7 of the newest page.
    const int lh = b.log->lineHeight;
    ASSERT_GT(lh, 0);
    // The page starts at L18, so L25 is in slot 7. Half a line height more puts the pointer in the
    // middle of that line.
    b.pointAt(10, 7 * lh + lh / 2);
    b.frames(1);
    EXPECT_EQ(b.mark->shown, 1) << "the voice mark shows on a line with a voice";
    EXPECT_EQ(b.mark->y, 7 * lh);
    b.harness.clickAt(b.harness.frame);
    b.frames(1);
    b.harness.clickAt(b.harness.frame);
    b.frames(1);
    ASSERT_EQ(b.voices.played.size(), 2u) << "each click on the line replays the voice";
    EXPECT_EQ(b.voices.played[0].first, "voice25");
    EXPECT_EQ(b.voices.played[0].second, 0.75f);

    // Slot 6 is L24, the line just above the voiced one.
    b.pointAt(10, 6 * lh + lh / 2);
    b.frames(1);
    EXPECT_EQ(b.mark->shown, 0) << "a line without a voice";

    // Button value 2 is the right button. The bench's own click test looks only at bit 0, so this
    // click reaches the view without marking the message window.
    b.harness.clickAt(b.harness.frame, 2);
    EXPECT_EQ(b.frames(4), 0) << "a right click closes and the script goes on to its end";
    EXPECT_EQ(b.harness.var("done")->i, 1);
    EXPECT_EQ(st.status & kStatusSelectLocked, 0u);
    EXPECT_EQ(b.message->visible, 1u);
    EXPECT_EQ(b.hide->shown, 1);
    EXPECT_EQ(b.logSprite->mode, 0u);
    EXPECT_EQ(b.voices.stops, 1) << "the voice stops at the close";
    EXPECT_EQ(host().fatalError, 0);
}

// The pointer stays at x 500 throughout, so only its height chooses the zone. Leaving both zones
// must give back the sprite's first rectangle of 5 x 5, which the view therefore has to remember.
TEST(BacklogView, PageDownOnTheNewestPageClosesAndZonesMoveTheZoneSprite) {
    ViewBench b;
    ASSERT_TRUE(b.start());
    b.frames(3);
    b.pointAt(500, 10);  // the top zone
    b.frames(1);
    EXPECT_EQ(rectOf(b.zone->rect), "0,0,10,10");
    EXPECT_EQ(b.harness.state.cursorHotX, 1);
    b.pointAt(500, 470);  // the bottom zone
    b.frames(1);
    EXPECT_EQ(rectOf(b.zone->rect), "0,0,20,20");
    b.pointAt(500, 240);  // the middle: the rectangle it had
    b.frames(1);
    EXPECT_EQ(rectOf(b.zone->rect), "0,0,5,5");
    b.harness.keysAt(b.harness.frame, backlog_key::PageDown);
    EXPECT_EQ(b.frames(3), 0);
    EXPECT_EQ(b.harness.var("done")->i, 1);
}

TEST(BacklogView, ResetEmptiesTheRingAndBadArgumentsFail) {
    {
        // The inner block ends this bench before the loop creates others, as all of them report
        // through the same host().
        ViewBench b;
        ASSERT_TRUE(b.harness.start("#BackLog(reset)\n#ScriptEnd\n"));
        b.frames(3);
        // The constructor had filled the ring with 33 records. Write position 0 with 0x0A in the
        // first byte is the state of a cleared ring.
        EXPECT_EQ(b.text.backlog.write, 0u);
        EXPECT_EQ(b.text.backlog.data()[0], 0x0A);
        EXPECT_EQ(host().fatalError, 0);
    }
    // In turn: an unknown sprite, a log sprite that carries no text window, and a list that breaks
    // off after five numbers, inside the first group of six.
    for (const char* script : {"#BackLog(nosuch,hide,zone)\n", "#BackLog(hide,zone,zone)\n",
                               "#BackLog(hide,win0,zone,0,0,1,1,1)\n"}) {
        ViewBench b;
        ASSERT_TRUE(b.harness.start(std::string(script) + "#ScriptEnd\n"));
        b.frames(3);
        EXPECT_EQ(host().fatalError, 2) << script;
    }
}

TEST(BacklogView, NoVoiceIsPlayedAtVolumeZero) {
    ViewBench b;
    // Replaces the 0.75 set by the constructor, and does so before the view opens.
    SetFloatVar(b.harness.state, b.harness.state.systemVariables, "VOICEVOLUME", 0.0f);
    ASSERT_TRUE(b.start());
    b.frames(3);
    const int lh = b.log->lineHeight;
    b.pointAt(10, 7 * lh + 1);
    b.frames(1);
    // Shows that the pointer really is on a voiced line. Without this check the empty list below
    // could also come from a click that missed.
    EXPECT_EQ(b.mark->shown, 1) << "the line is marked";
    b.harness.clickAt(b.harness.frame);
    b.frames(1);
    EXPECT_TRUE(b.voices.played.empty());
}

}  // namespace
}  // namespace tov
