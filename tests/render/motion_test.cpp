// Tests of motions and animations: every kind's path, the options, the end rules, the actions
// at start and end, ActionWait's finishing click, bad arguments, and golden frames of motions
// at fixed frames (regenerated with TOV_REGENERATE_GOLDEN=1, see golden_test.cpp).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/host.h"
#include "platform/platform.h"
#include "render/actions.h"
#include "render/composition.h"
#include "render/motion.h"
#include "render/picture.h"
#include "render/sprite_commands.h"
#include "render/sprite_tree.h"
#include "support/render_fixture.h"
#include "support/script_harness.h"

namespace tov {
namespace {

// Sprite commands over a 48 x 32 screen at one time unit per frame; "p.bmp" is 8 x 8.
struct MotionScript {
    testing::ScriptHarness h;
    testing::RenderFixture f;
    // Members are initialised in the order they are declared, so f must stay above r, which is
    // bound to the state f owns.
    RenderState& r = f.state();

    // The commands need all three links: the command table, the render state in the script
    // context, and the actions that tie that state back to the script's own state.
    explicit MotionScript(int depth = 32) : f(depth, 48, 32) {
        RegisterSpriteCommands(h.state.commands);
        h.context.render = &r;
        InstallActions(r, h.state);
        // The speed lives in the global host, not in the fixture, so a test that wants another
        // speed must set it after building its MotionScript. Building the next one puts it back to
        // 1.
        host().frameTimer.appSpeed = 1.0f;
        // The factors keep each channel within a byte (7 * 30 = 210 here, 47 * 5 = 235 in the
        // background), so no channel spills into its neighbour and each pixel has its own colour.
        f.addPicture("p.bmp", 8, 8, [](int x, int y) {
            return static_cast<uint32_t>((x * 30) << 16 | (y * 30) << 8 | 0x80);
        });
        f.addPicture("bg.bmp", 48, 32, [](int x, int y) {
            return static_cast<uint32_t>((x * 5) << 16 | (y * 7) << 8 | 0x40);
        });
        // Red on the left half and blue on the right, so the two 8 x 8 animation frames cut from
        // it cannot be mistaken for each other.
        f.addPicture("strip.bmp", 16, 8, [](int x, int) { return x < 8 ? 0xFF0000u : 0x0000FFu; });
    }
    // False means either that the script did not start or that it raised a fatal error while
    // running. The error is cleared first, so a test can run a second script on the same sprites.
    // No frame is composed here: motions advance through frames().
    bool run(const std::string& script) {
        host().fatalError = 0;
        if (!h.start(script)) return false;
        h.run();
        return host().fatalError == 0;
    }
    // Looked up afresh on each call, so it gives null once the sprite is deleted instead of a
    // stale pointer.
    Sprite* sprite(const char* name = "s") { return FindSprite(r, name); }
    void frames(int n) {
        for (int i = 0; i < n; ++i) ComposeFrame(r);
    }
    // A missing sprite, one that never had motions and one whose motions have all ended count
    // alike as not moving.
    bool moving(const char* name = "s") {
        Sprite* s = sprite(name);
        return s && s->motions && !MotionsOf(*s)->motions.empty();
    }
    // -1 stands for a variable that does not exist, which keeps it apart from a counter still at
    // 0.
    int32_t n() {
        const Value* v = h.var("n");
        return v ? v->i : -1;
    }
};

constexpr const char* kSprite = "#SetSprite(s,,FORWORD,0,0,p.bmp,Default,DISPON)\n";

TEST(Motion, StraightRunsToItsEndAndOnPastIt) {
    MotionScript m;
    host().frameTimer.appSpeed = 0.5f;
    ASSERT_TRUE(m.run(std::string(kSprite) + "#SetSprMtn(s,STRAIGHT|DISPON,0,0,0,100,0,10)"));
    // Five frames of half a unit make 2.5 of the 10 units, and 100 * 2.5 / 10 = 25.
    m.frames(5);
    EXPECT_EQ(m.sprite()->x, 25) << "after 2.5 units";
    host().frameTimer.appSpeed = 1.0f;
    // Seven whole units bring the time to 9.5, just short of the end. The next frame reaches 10.5,
    // where the straight line would give 105, so the check for 100 shows that the end point is set
    // exactly.
    m.frames(7);
    EXPECT_TRUE(m.moving());
    m.frames(1);
    EXPECT_EQ(m.sprite()->x, 100);
    EXPECT_FALSE(m.moving());
    EXPECT_FALSE(m.sprite()->has(sprite_flag::MotionsRun));

    MotionScript on;
    // The number after the duration is a separate end time: the speed still comes from 100 in 10
    // units, but the motion lasts 20 units and so ends at 200.
    ASSERT_TRUE(on.run(std::string(kSprite) + "#SetSprMtn(s,STRAIGHT|DISPON,0,0,0,100,0,10,20)"));
    on.frames(10);
    EXPECT_EQ(on.sprite()->x, 100) << "it passes the end point";
    on.frames(10);
    EXPECT_EQ(on.sprite()->x, 200);
    EXPECT_FALSE(on.moving());
}

TEST(Motion, AccelArrivesAtRestAndOvershoots) {
    MotionScript m;
    ASSERT_TRUE(m.run(std::string(kSprite) + "#SetSprMtn(s,ACCELL|DISPON,0,0,0,100,0,10)"));
    std::vector<int32_t> xs;
    for (int i = 0; i < 10; ++i) {
        m.frames(1);
        xs.push_back(m.sprite()->x);
    }
    EXPECT_EQ(xs.back(), 100);
    EXPECT_GT(xs[1] - xs[0], xs[9] - xs[8]) << "the last steps are smaller";
    for (size_t i = 1; i < xs.size(); ++i) EXPECT_GE(xs[i], xs[i - 1]);

    MotionScript back;
    // Start and end are both 0, so the whole movement comes from the trailing 10,0. The sprite
    // must swing out to 9 or 10 and be back at exactly 0 in the tenth frame.
    ASSERT_TRUE(back.run(std::string(kSprite) + "#SetSprMtn(s,ACCELL|DISPON,0,0,0,0,0,10,10,0)"));
    int32_t most = 0;
    for (int i = 0; i < 10; ++i) {
        back.frames(1);
        most = std::max(most, back.sprite()->x);
    }
    EXPECT_GE(most, 9);
    EXPECT_LE(most, 10);
    EXPECT_EQ(back.sprite()->x, 0);
}

TEST(Motion, MotionsOfOneSpriteRunSideBySide) {
    MotionScript m;
    ASSERT_TRUE(m.run(std::string(kSprite) + "#SetSprMtn(s,STRAIGHT|DISPON,0,0,0,40,0,4)"
                                             "#SetSprMtn(s,TIMER|FADEIN,0)"));
    // These hold before any frame is composed: the command itself applies the start of the fade,
    // so the sprite cannot flash at full level first.
    EXPECT_EQ(m.sprite()->level, 0u);
    EXPECT_EQ(m.sprite()->mode & 1u, 1u);
    m.frames(1);
    EXPECT_EQ(m.sprite()->x, 10);
    EXPECT_EQ(m.sprite()->level, 256u) << "the timer's fade ended in its one unit";
    m.frames(3);
    EXPECT_EQ(m.sprite()->x, 40);
}

TEST(Motion, DelayRepeatsAndActions) {
    MotionScript m;
    ASSERT_TRUE(m.run(std::string(kSprite) + "#SetNumber(n=0)#SetRunAction(count,NUMBER,n=n+1)"
                                             "#SetSprMtn(s,TIMER|DISPON,5,ONACTION,count)"));
    m.frames(4);
    EXPECT_EQ(m.n(), 0);
    m.frames(1);
    EXPECT_EQ(m.n(), 1) << "in the frame where the delay runs out";
    // Five more frames show that the start action does not fire again.
    m.frames(5);
    EXPECT_EQ(m.n(), 1);

    MotionScript t;
    ASSERT_TRUE(t.run(std::string(kSprite) +
                      "#SetNumber(n=0)#SetRunAction(count,NUMBER,n=n+1)"
                      "#SetSprMtn(s,STRAIGHT|TIMES|DISPON,2,0,0,0,10,0,2,OFFACTION,count)"));
    std::vector<int32_t> xs;
    for (int i = 0; i < 7; ++i) {
        t.frames(1);
        xs.push_back(t.sprite()->x);
    }
    // Three runs of two units; the end action once, at the very end.
    EXPECT_EQ(xs, (std::vector<int32_t>{5, 0, 5, 0, 5, 10, 10}));
    // Frames 2 and 4 end a run and begin the next in the same step, so they show the start, 0, and
    // not the end, 10. The seventh frame comes after the end and must neither move the sprite nor
    // count again.
    EXPECT_EQ(t.n(), 1);
}

TEST(Motion, FadesEndHiddenOrStayShownWhenClickedAway) {
    MotionScript m;
    ASSERT_TRUE(m.run(std::string(kSprite) + "#SetSprMtn(s,TIMER|FADEOUT|DISPON,0)"));
    EXPECT_EQ(m.sprite()->level, 256u);
    m.frames(2);
    EXPECT_EQ(m.sprite()->level, 0u);
    // A fade out that runs to its own end also hides the sprite, unlike the one below that a click
    // cuts short.
    EXPECT_EQ(m.sprite()->shown, 0);

    MotionScript w;
    // The script is started and stepped by hand here, because ActionWait has to be waiting while
    // frames are composed. The click comes long before the 100 units are over, so the final x and
    // level can only come from finishing the motion early.
    w.h.clickAt(2);
    ASSERT_TRUE(w.h.start(std::string(kSprite) +
                          "#SetSprMtn(s,STRAIGHT|FADEOUT|DISPON,0,0,0,30,0,100)"
                          "#SetSprMtn(s,TURN|NOSTOP|DISPON,0,4,0,8)#ActionWait"));
    for (int i = 0; i < 4; ++i) {
        w.h.runFrame();
        w.frames(1);
    }
    Sprite* s = w.sprite();
    EXPECT_EQ(s->level, 0u);
    EXPECT_EQ(s->shown, 1) << "finished, not completed: the sprite stays";
    // The width of 4 given to TURN means 2 to each side, hence the tolerance.
    EXPECT_NEAR(s->x, 30, 2) << "at the end point, swaying";
    ASSERT_TRUE(w.moving()) << "the NOSTOP motion goes on";
    EXPECT_EQ(MotionsOf(*s)->motions.size(), 1u);

    MotionScript here;
    // FROMTHIS starts the path at the sprite's present place, (10, 0), which is also its end. The
    // level of 200 set beforehand tells an untouched sprite from one that a fade has driven, even
    // halfway through the duration.
    ASSERT_TRUE(
        here.run("#SetSprite(s,,FORWORD,10,0,p.bmp,Default,DISPON)"
                 "#SetSprTrance(s,200)#SetSprMtn(s,STRAIGHT|FADEIN|FROMTHIS|DISPON,0,0,0,10,0,4)"));
    here.frames(2);
    EXPECT_EQ(here.sprite()->level, 200u) << "already at the end point: no fade";
}

TEST(Motion, RollOnThenRollOffStopsTurned) {
    MotionScript m;
    ASSERT_TRUE(m.run(std::string(kSprite) + "#SetSprMtn(s,ROLLON|DISPON,0,2,10)"));
    EXPECT_EQ(m.sprite()->mode, 0x100u);
    // The diagonal is 8 * sqrt(2), about 11.3, cut to 11. In this mode reRect carries the numbers
    // of the turned drawing, with the angle in left, and is not a destination rectangle.
    EXPECT_EQ(m.sprite()->reRect.top, 11) << "the diagonal of 8 x 8";
    m.frames(4);
    const int32_t turning = m.sprite()->reRect.left;
    EXPECT_GT(turning, 0);
    // The ROLLON is still running when this is added, so the ROLLOFF has to take over from a
    // sprite already turning and end both motions.
    ASSERT_TRUE(m.run("#SetSprMtn(s,ROLLOFF,0,4,10)"));
    int32_t last = turning;
    for (int i = 0; i < 6; ++i) {
        m.frames(1);
        last = m.sprite()->reRect.left;
    }
    EXPECT_FALSE(m.moving()) << "the ROLLON ended and the ROLLOFF came to rest";
    m.frames(3);
    EXPECT_EQ(m.sprite()->reRect.left, last);
    EXPECT_EQ(m.sprite()->mode, 0x100u) << "drawn turned at its last angle";
}

TEST(Motion, TurnSwaysAroundItsPlace) {
    MotionScript m;
    // The 20 is the full width of the sway and 4 its period: each frame is a quarter turn, giving
    // 20 + 10, 20, 20 - 10, 20, and the second period repeats the first.
    ASSERT_TRUE(
        m.run("#SetSprite(s,,FORWORD,20,0,p.bmp,Default,DISPON)"
              "#SetSprMtn(s,TURN|DISPON,0,20,0,4)"));
    std::vector<int32_t> xs;
    for (int i = 0; i < 8; ++i) {
        m.frames(1);
        xs.push_back(m.sprite()->x);
    }
    EXPECT_EQ(xs, (std::vector<int32_t>{30, 20, 10, 20, 30, 20, 10, 20}));
}

TEST(Motion, TileLoopWrapsInsideTheImage) {
    MotionScript m;
    // The path moves by -2 and +3 a frame. Unwrapped, 25 frames would lead to (-50, 75), so both
    // directions of wrapping are exercised, well past the duration of 10.
    ASSERT_TRUE(
        m.run("#SetSprite(s,,FORWORD,0,0,p.bmp,Default,DISPON|TILE)"
              "#SetSprMtn(s,STRAIGHT|TILELOOP|DISPON,0,0,0,-20,30,10)"));
    for (int i = 0; i < 25; ++i) {
        m.frames(1);
        EXPECT_GE(m.sprite()->x, 0);
        EXPECT_LE(m.sprite()->x, 8);
        EXPECT_GE(m.sprite()->y, 0);
        EXPECT_LE(m.sprite()->y, 8);
    }
    EXPECT_TRUE(m.moving()) << "a tile loop runs on";
}

TEST(Motion, ColourMotionEndsAtItsLevel) {
    MotionScript m;
    // The colour is read as hexadecimal without a prefix; the level then climbs from 0 to 128 in 3
    // units.
    ASSERT_TRUE(m.run(std::string(kSprite) + "#SetSprMtn(s,COLOR|DISPON,0,FF0000,0,128,3)"));
    EXPECT_EQ(m.sprite()->colour(), 0xFF0000u);
    EXPECT_EQ(m.sprite()->colourLevel(), 0u);
    m.frames(3);
    EXPECT_EQ(m.sprite()->colourLevel(), 128u);
    EXPECT_FALSE(m.moving());
}

TEST(Motion, SetSprMtnFailures) {
    for (const char* bad : {
             "#SetSprMtn(nobody,STRAIGHT,0,0,0,1,1,1)",
             "#SetSprMtn(s,NOTHING,0)",
             "#SetSprMtn(s,STRAIGHT,0,0,0,1,1)",     // no duration
             "#SetSprMtn(s,STRAIGHT,0,0,0,1,1,0)",   // duration 0
             "#SetSprMtn(s,STRAIGHT,0,0,0,1,1,-3)",  // negative
             "#SetSprMtn(s,TURN,0,5,5,0)",
             "#SetSprMtn(s,COLOR,0,FF,0,10,0)",
             "#SetSprMtn(s,TIMER,0,ONACTION,noaction)",
             "#SetSprMtn(s,TIMER|TIMES)",
             "#SetSprMtn(s,F3DMOVE,0)",
             "#SetSprAnm(s,ANMON,0)",
             "#SetSprAnm(s,ANMON,1,-2)",
             "#SetSprAnm(s,ANMON,99999,1)",
             "#SetSprAnm(s,ANMON,1,1,5,0,0,0,0,8)",  // runs out midway
             "#SetSprAnm(s,ANMON,1,1,5,0,0,0,0,8,8,NEXTANM,3)",
             "#SetSprAnm(s,ANMON,1,1,5,0,0,0,0,8,8,ACTION,noaction)",
         }) {
        // A fresh fixture for each script keeps one failure from affecting the next. The sprite is
        // created before the bad command, so the checks below can show that a rejected command
        // attaches nothing, even when its arguments fail partway through.
        MotionScript m;
        EXPECT_FALSE(m.run(std::string(kSprite) + bad)) << bad;
        if (Sprite* s = m.sprite()) {
            EXPECT_FALSE(m.moving()) << bad;
            EXPECT_FALSE(s->has(sprite_flag::AnimationAttached)) << bad;
        }
    }
}

TEST(Motion, AnimationsLoopOrStopOnTheirLastFrame) {
    // Two frames of two units each from "strip.bmp", the second with a hot spot of (1, 2).
    const std::string frames = "1,2,2,0,0,0,0,8,8,0,2,1,2,8,0,16,8,0)";
    // After the first two numbers, the second being the count of frames, each frame takes eight:
    // its time, hot spot x and y, the rectangle's four edges, and a last field that is 0 when
    // nothing follows. So 2,1,2,8,0,16,8,0 shows the right half for two units.
    MotionScript loop;
    ASSERT_TRUE(
        loop.run("#SetSprite(s,,FORWORD,10,10,strip.bmp,Default,DISPON)"
                 "#SetSprAnm(s,ANMON," +
                 frames));
    Sprite* s = loop.sprite();
    EXPECT_EQ(s->rect.left, 0);
    int32_t x = 0, y = 0;
    std::vector<int32_t> lefts;
    for (int i = 0; i < 6; ++i) {
        loop.frames(1);
        lefts.push_back(s->rect.left);
        if (s->rect.left == 8) {
            SpriteOrigin(loop.r, s, &x, &y);
            EXPECT_EQ(s->x, 11) << "the hot spot is added to the position";
            EXPECT_EQ(x, 10) << "and taken off the origin";
        }
    }
    // The picture changes in the frame whose time reaches the limit: time 2 already shows the
    // second picture, time 4 is back at the first, and time 6 at the second again.
    EXPECT_EQ(lefts, (std::vector<int32_t>{0, 8, 8, 0, 0, 8}));

    MotionScript once;
    ASSERT_TRUE(
        once.run("#SetSprite(s,,FORWORD,10,10,strip.bmp,Default,DISPON)"
                 "#SetSprAnm(s,ANMON|ONETIME," +
                 frames));
    // Eight units are twice the length of the animation, so a loop would be back at the first
    // picture by now.
    once.frames(8);
    EXPECT_EQ(once.sprite()->rect.left, 8);
    EXPECT_FALSE(once.sprite()->has(sprite_flag::AnimationRuns));
}

TEST(Motion, ASpriteDeletedMidMotionLeavesNothing) {
    MotionScript m;
    ASSERT_TRUE(m.run(std::string(kSprite) + "#SetSprMtn(s,STRAIGHT|DISPON,0,0,0,40,0,10)"
                                             "#SetSprAnm(s,ANMON,1,1,1,0,0,0,0,8,8,0)"));
    m.frames(2);
    // Both a motion and an animation are under way at this point. The frames composed afterwards
    // would run into anything that still referred to the deleted sprite.
    DeleteSpriteTree(m.r, m.sprite());
    m.frames(2);
    EXPECT_EQ(m.sprite(), nullptr);
}

TEST(Motion, MotionRecordsRoundTrip) {
    Motion a;
    a.increment = 1.5f;
    a.kind = motion_kind::Accel;
    a.options = motion_option::FadeIn | motion_option::Times;
    a.repeats = 2;
    a.fadeLevel = 200;
    a.x0 = -3;
    a.y0 = 4;
    a.x1 = 300;
    a.y1 = -7;
    a.vx = 2.5f;
    a.ay = -0.25f;
    a.elapsed = 3.0f;
    a.duration = 9.0f;
    uint8_t bytes[kMotionRecordSize];
    WriteMotionRecord(a, bytes);
    EXPECT_EQ(bytes[4], 2);
    // -3 is stored low byte first as FD FF FF FF, which fixes both the offset and the byte order
    // of the record.
    EXPECT_EQ(bytes[16], 0xFD) << "x0 is the first value of the kind data";
    const Motion b = ReadMotionRecord(bytes);
    EXPECT_EQ(b.kind, a.kind);
    EXPECT_EQ(b.options, a.options);
    EXPECT_EQ(b.repeats, 2u);
    EXPECT_EQ(b.x1, 300);
    EXPECT_EQ(b.y1, -7);
    EXPECT_FLOAT_EQ(b.vx, 2.5f);
    EXPECT_FLOAT_EQ(b.ay, -0.25f);
    EXPECT_FLOAT_EQ(b.duration, 9.0f);
    EXPECT_EQ(b.fadeLevel, 200u);
    bytes[13] = 0x7F;  // a fade level far past full
    // Reading limits the level to 256, the full level, instead of passing the stored number on.
    EXPECT_EQ(ReadMotionRecord(bytes).fadeLevel, 256u);
    // A damaged record never gives a motion that cannot end.
    std::fill(bytes + 144, bytes + 152, 0xFF);
    // No kind has this number. Four bytes of FF read as a float give NaN, and since comparisons
    // with NaN are false, a time like that would never count as reached; reading therefore has to
    // yield a motion that ends at once.
    bytes[4] = 77;
    const Motion c = ReadMotionRecord(bytes);
    EXPECT_EQ(c.kind, motion_kind::EndNow);
    EXPECT_EQ(c.duration, 0.0f);
}

// Golden frames: a scene with one motion, composed for a number of frames.
struct GoldenMotion {
    // Serves as the golden file's name and the trace label, and the name "animation" also selects
    // the strip picture below.
    const char* name;
    const char* script;
    int frames;
};

std::string goldenPath(const std::string& name) {
    return std::string(TOV_SOURCE_DIR) + "/tests/render/golden/motion_" + name + "_32.png";
}

TEST(MotionGolden, FramesAtFixedTimes) {
    // The frame counts stop each motion midway. The straight one, for instance, is at x = 40 * 4 /
    // 10 = 16, and the animation has just switched to its second picture, which has a hot spot of
    // (3, 0).
    const GoldenMotion scenes[] = {
        {"straight", "#SetSprMtn(s,STRAIGHT|DISPON,0,0,4,40,20,10)", 4},
        {"accel", "#SetSprMtn(s,ACCELL|DISPON,0,0,4,40,20,10)", 4},
        {"rotation", "#SetSprMtn(s,ROLLON|DISPON,0,0,15)", 3},
        {"fade", "#SetSprMtn(s,STRAIGHT|FADEIN|DISPON,0,4,4,36,4,8)", 3},
        {"animation", "#SetSprAnm(s,ANMON,1,3,1,0,0,0,0,8,8,0,1,3,0,8,0,16,8,0,1,0,0,0,0,8,8,0)",
         1},
    };
    const auto regenerate = platform::environment("TOV_REGENERATE_GOLDEN");
    for (const GoldenMotion& scene : scenes) {
        SCOPED_TRACE(scene.name);
        MotionScript m;
        const std::string sprite = std::string(scene.name) == "animation"
                                       ? "#SetSprite(s,,FORWORD,12,8,strip.bmp,Default,DISPON)"
                                       : "#SetSprite(s,,FORWORD,12,8,p.bmp,Default,DISPON)";
        ASSERT_TRUE(
            m.run("#SetSprite(bg,,FORWORD,0,0,bg.bmp,Default,DISPON)" + sprite + scene.script));
        m.frames(scene.frames);
        const std::vector<uint32_t> frame = m.f.colours(m.r.screen);
        const std::string path = goldenPath(scene.name);
        // In this mode the composed frame becomes the new golden picture and is not compared, so a
        // passing run says nothing about the drawing.
        if (regenerate && *regenerate == "1") {
            const std::vector<uint8_t> png = EncodePng(frame.data(), 48, 32);
            std::ofstream(path, std::ios::binary)
                .write(reinterpret_cast<const char*>(png.data()),
                       static_cast<std::streamsize>(png.size()));
            continue;
        }
        std::ifstream in(path, std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
        DecodedPicture picture;
        ASSERT_EQ(DecodePng(bytes.data(), bytes.size(), picture), PictureError::None) << path;
        // The loops below use 48 and 32 as fixed limits, so the size must match before any row is
        // read.
        ASSERT_EQ(picture.info.width, 48);
        ASSERT_EQ(picture.info.height, 32);
        // Differences are counted so that a bad scene reports one number instead of up to 1536
        // separate failures.
        int differing = 0;
        for (int y = 0; y < 32; ++y) {
            // The decoded rows run from bottom to top while the composed frame runs from top to
            // bottom, so y = 0 is compared with row 31. The stride steps between rows, since a row
            // may be longer than its pixels.
            const uint8_t* row =
                picture.rows() + size_t{picture.info.stride} * static_cast<size_t>(31 - y);
            for (int x = 0; x < 48; ++x) {
                // The decoded bytes lie in the order blue, green, red and are put together as
                // 0xRRGGBB, the form of the composed frame's colours.
                const uint32_t want =
                    static_cast<uint32_t>(row[x * 3 + 2] << 16 | row[x * 3 + 1] << 8 | row[x * 3]);
                if (frame[static_cast<size_t>(y * 48 + x)] != want) ++differing;
            }
        }
        EXPECT_EQ(differing, 0);
    }
}

}  // namespace
}  // namespace tov
