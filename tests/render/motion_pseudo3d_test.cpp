// Tests of the pseudo-3D motions: the angles and the cubic at known times, the end states, the
// takeover of a rotation by its slowing, the group's list order, finishing and stopping, bad
// values, the stored records, and golden frames of a card turning and moving.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/host.h"
#include "render/actions.h"
#include "render/composition.h"
#include "render/motion.h"
#include "render/motion_pseudo3d.h"
#include "render/pseudo3d.h"
#include "render/sprite_commands.h"
#include "render/sprite_tree.h"
#include "support/golden_frames.h"
#include "support/render_fixture.h"
#include "support/script_harness.h"

namespace tov {
namespace {

// A 48 x 32 screen at one time unit per frame with a 24 x 18 card "c" in pseudo-3D mode.
struct Card {
    testing::ScriptHarness h;
    testing::RenderFixture f{32, 48, 32};
    RenderState& r = f.state();
    Pseudo3D projection{r};

    Card() {
        RegisterSpriteCommands(h.state.commands);
        RegisterPseudo3DCommands(h.state.commands);
        h.context.render = &r;
        r.script = &h.state;
        r.ports.projection = &projection;
        InstallActions(r, h.state);
        host().frameTimer.appSpeed = 1.0f;
        f.addPicture("bg.bmp", 48, 32, [](int x, int y) {
            return static_cast<uint32_t>((x * 5) << 16 | (y * 7) << 8 | (200 - x * 3));
        });
        f.addPicture("card.bmp", 24, 18, [](int x, int y) {
            if (x == 0 || y == 0 || x == 23 || y == 17) return 0xFFFFFFu;
            return static_cast<uint32_t>((255 - x * 9) << 16 | (40 + y * 11) << 8 | 0x30);
        });
    }
    // Runs script lines after the card is made (with `place` as its SetSprF3D); false when a
    // command failed.
    bool run(const std::string& script, const std::string& place = "#SetSprF3D(c,0)\n") {
        host().fatalError = 0;
        if (!h.start("#SetSprite(bg,,FORWORD,0,0,bg.bmp,Default,DISPON)\n"
                     "#SetSprite(c,,FORWORD,0,0,card.bmp,Default,DISPON)\n" +
                     place + script))
            return false;
        h.run();
        return host().fatalError == 0;
    }
    // Runs more script lines on the scene as it stands.
    bool more(const std::string& script) {
        host().fatalError = 0;
        if (!h.start(script)) return false;
        h.run();
        return host().fatalError == 0;
    }
    Sprite* card() { return FindSprite(r, "c"); }
    Transform& t() { return *projection.transform(*card(), false); }
    void frames(int n) {
        for (int i = 0; i < n; ++i) ASSERT_EQ(ComposeFrame(r), 1);
    }
    Motion* group() { return GroupMotionOf(*card()); }
    bool moving() {
        MotionList* list = MotionsOf(*card());
        return list && !list->motions.empty();
    }
};

bool same(const Vec4& a, const Vec4& b, double tolerance = 0) {
    return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance &&
           std::fabs(a.z - b.z) <= tolerance;
}

bool same(const Matrix4& a, const Matrix4& b, double tolerance = 0) {
    for (int i = 0; i < 4; ++i)
        if (!same(a.row[i], b.row[i], tolerance)) return false;
    return true;
}

// base turned by degrees about the axis through (A, 1) x base and (B, 1) x base.
Matrix4 turned(const Matrix4& base, const Vec4& a, const Vec4& b, double degrees) {
    Matrix4 m = base;
    EXPECT_TRUE(RotateAboutAxis(m, TransformPoint(a, base), TransformPoint(b, base), degrees));
    return m;
}

TEST(Pseudo3DMotion, RotationAnglesAfterEachStep) {
    struct Case {
        const char* name;
        const char* motion;
        std::vector<float> angles;  // after each frame
        bool ends;                  // the motion ended with the last frame, keeping its turn
    };
    const Case cases[] = {
        // rate 2.5: 2.5 t for t < 4, then the top speed 10 for ever.
        {"accelerating", "#SetSprMtn(c,F3DROLLON|DISPON,0,12,0,0,12,18,0,4,10)",
         {2.5f, 7.5f, 15.0f, 25.0f, 35.0f, 45.0f}, false},
        // No acceleration time: the top speed after 0.1; above 360 the angle comes round.
        {"full speed", "#SetSprMtn(c,F3DROLLON|DISPON,0,12,0,0,12,18,0,0,100)",
         {100.0f, 200.0f, 300.0f, 40.0f, 140.0f}, false},
        // With the word the angle goes down (from 360) and the motion ends at its time.
        {"ending", "#SetSprMtn(c,F3DROLLON|DISPON,0,12,0,0,12,18,0,4,10,BACK)",
         {357.5f, 352.5f, 345.0f, 345.0f}, true},
        // A delay of 1.5 takes all of the first frame and half of the second.
        {"delayed", "#SetSprMtn(c,F3DROLLON|DISPON,1.5,12,0,0,12,18,0,0,10)",
         {0.0f, 5.0f, 15.0f}, false},
    };
    const Vec4 a{12, 0, 0, 0}, b{12, 18, 0, 0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Card k;
        ASSERT_TRUE(k.run(c.motion, "#SetSprF3D(c,ANGLE,20,0,0,1,1,1,4,3,0,0)\n"));
        const Matrix4 base = k.t().base;
        for (size_t i = 0; i < c.angles.size(); ++i) {
            k.frames(1);
            SCOPED_TRACE(i);
            EXPECT_EQ(RotationAngleOf(*k.card()), c.angles[i]);
            EXPECT_TRUE(same(k.t().current, turned(base, a, b, c.angles[i]), 1e-12));
        }
        if (c.ends) {
            EXPECT_TRUE(same(k.t().base, k.t().current)) << "the turn is kept in base";
            k.frames(1);
            EXPECT_TRUE(same(k.t().current, turned(base, a, b, c.angles.back()), 1e-12));
            k.frames(1);
            EXPECT_FALSE(k.moving()) << "the empty group ends a frame later";
            EXPECT_FALSE(k.card()->has(sprite_flag::MotionsRun));
        } else {
            EXPECT_TRUE(same(k.t().base, base)) << "a running turn leaves base alone";
            EXPECT_TRUE(k.moving());
        }
    }
}

TEST(Pseudo3DMotion, QuarterTurnAboutAnUprightAxis) {
    // The axis runs from B up to A: a quarter turn swings the X axis into the depth.
    Card k;
    ASSERT_TRUE(k.run("#SetSprMtn(c,F3DROLLON|DISPON,0,0,0,0,0,1,0,0,90)"));
    k.frames(1);
    const Matrix4& m = k.t().current;
    EXPECT_TRUE(same(m.row[0], {0, 0, -1, 0}, 1e-15));
    EXPECT_TRUE(same(m.row[1], {0, 1, 0, 0}, 1e-15));
    EXPECT_TRUE(same(m.row[2], {1, 0, 0, 0}, 1e-15));
    // Seen edge-on the card projects to a thin strip at its left edge.
    const Rect p = k.t().projectedRect;
    EXPECT_LE(p.right - p.left, 3);
    EXPECT_EQ(p.top, -1);
    EXPECT_EQ(p.bottom, 24) << "its far edge is seen smaller, its near edge at full size";
}

TEST(Pseudo3DMotion, TheAreaRepaintedIsWhereTheCardIs) {
    // The projection is kept relative to the sprite's position: the covered area is placed there.
    Card k;
    ASSERT_TRUE(k.run("#SetSprite(c,,FORWORD,10,5,card.bmp,Default,DISPON)\n#SetSprF3D(c,0)\n"));
    const Rect area = CoveredArea(k.r, k.card());
    EXPECT_EQ(area.left, 9);
    EXPECT_EQ(area.top, 4);
    EXPECT_EQ(area.right, 35);
    EXPECT_EQ(area.bottom, 24);
    // Each frame of a move repaints the card's old and new places, so that nothing is left.
    ASSERT_TRUE(k.more("#SetSprMtn(c,F3DMOVE|DISPON,0,0,0,0,0,0,0,12,6,0,0,0,0,3)"));
    for (int i = 0; i < 4; ++i) {
        k.frames(1);
        const std::vector<uint32_t> partial = k.f.colours(k.r.screen);
        // The same state drawn whole: no step, nothing remembered of the last frame.
        k.card()->flags &= ~sprite_flag::MotionsRun;
        k.r.lastDrawn.clear();
        k.frames(1);
        k.card()->flags |= sprite_flag::MotionsRun;
        EXPECT_TRUE(partial == k.f.colours(k.r.screen)) << "frame " << i;
    }
}

TEST(Pseudo3DMotion, CubicPositionsAtKnownTimes) {
    struct Case {
        const char* name;
        const char* place;
        const char* motion;
        std::vector<Vec4> positions;  // of base and current after each frame, before 0.98
        double tolerance;             // exact where the values are exact in single precision
    };
    const Case cases[] = {
        // From the base position (0, 0, 0) to (100, 50, 0) at rest at both ends:
        // a = -2 P1, b = 3 P1; at u = 1/4, 1/2, 3/4, 1.
        {"at rest", "#SetSprF3D(c,0)\n",
         "#SetSprMtn(c,F3DMOVE|DISPON,0,0,0,0,0,0,0,100,50,0,0,0,0,4)",
         {{15.625, 7.8125, 0, 0}, {50, 25, 0, 0}, {84.375, 42.1875, 0, 0}, {100, 50, 0, 0}},
         1e-12},
        // A start tangent only: a = V0, b = -2 V0, c = V0 with P0 = P1 = 0; at u = 1/2 that is
        // 1/8 - 1/2 + 1/2.
        {"tangent", "#SetSprF3D(c,0)\n",
         "#SetSprMtn(c,F3DMOVE|DISPON,0,0,0,0,8,0,16,0,0,0,0,0,0,2)",
         {{1, 0, 2, 0}, {0, 0, 0, 0}}, 1e-12},
        // Relative to base: the position (10, 20, 0) x 0.98 is added to P0 and P1.
        {"relative", "#SetSprF3D(c,ANGLE,0,0,0,1,1,1,10,20,0,0)\n",
         "#SetSprMtn(c,F3DMOVE|DISPON,0,0,0,0,0,0,0,10,0,0,0,0,0,1)",
         {{19.8, 19.6, 0, 0}}, 1e-5},
        // A duration of 0 puts the card at the end point at once.
        {"no time", "#SetSprF3D(c,0)\n", "#SetSprMtn(c,F3DMOVE|DISPON,0,1,2,3,0,0,0,4,5,6,0,0,0,0)",
         {{4, 5, 6, 0}}, 1e-12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Card k;
        ASSERT_TRUE(k.run(c.motion, c.place));
        const Matrix4 axes = k.t().base;
        for (size_t i = 0; i < c.positions.size(); ++i) {
            SCOPED_TRACE(i);
            k.frames(1);
            const Vec4& want = c.positions[i];
            const Vec4 scaled{want.x * 0.98, want.y * 0.98, want.z * 0.98, 0};
            EXPECT_TRUE(same(k.t().base.row[3], scaled, c.tolerance))
                << k.t().base.row[3].x << " " << k.t().base.row[3].y << " "
                << k.t().base.row[3].z;
            EXPECT_TRUE(same(k.t().current.row[3], scaled, c.tolerance));
            EXPECT_EQ(k.t().base.row[3].w, 1.0);
            for (int row = 0; row < 3; ++row)
                EXPECT_TRUE(same(k.t().current.row[row], axes.row[row]));
        }
        EXPECT_TRUE(k.moving()) << "the finished move is freed at the next frame";
        k.frames(2);
        EXPECT_FALSE(k.moving());
    }
}

TEST(Pseudo3DMotion, TheSlowingTakesOverTheTurn) {
    const Vec4 a{12, 0, 0, 0}, b{12, 18, 0, 0};
    {
        // Only the rotation about the same axis is taken over.
        Card k;
        ASSERT_TRUE(k.run("#SetSprMtn(c,F3DROLLON|DISPON,0,12,0,0,12,18,0,0,10)"
                          "#SetSprMtn(c,F3DROLLON,0,0,0,0,0,0,5,0,10)"));
        const Matrix4 base = k.t().base;
        k.frames(3);
        ASSERT_EQ(k.group()->group.size(), 2u);
        // Both turned 30 degrees, each about its axis placed by base.
        Matrix4 both = base;
        ASSERT_TRUE(RotateAboutAxis(both, TransformPoint(a, base), TransformPoint(b, base), 30));
        ASSERT_TRUE(RotateAboutAxis(both, TransformPoint({0, 0, 0, 0}, base),
                                    TransformPoint({0, 0, 5, 0}, base), 30));
        EXPECT_TRUE(same(k.t().current, both, 1e-9));
        ASSERT_TRUE(k.more("#SetSprMtn(c,F3DROLLOFF,0,12,0,0,12,18,0,4,8)"));
        k.frames(1);
        Motion* g = k.group();
        ASSERT_EQ(g->group.size(), 3u);
        EXPECT_EQ(g->group[0]->kind, motion_kind::EndNow);
        EXPECT_EQ(g->group[1]->kind, motion_kind::F3DRollOn);
        EXPECT_EQ(g->group[2]->angle, 40.0f) << "the angle the rotation reached this frame";
        k.frames(1);
        EXPECT_EQ(k.group()->group.size(), 2u) << "the ended rotation is freed";
    }
    Card k;
    ASSERT_TRUE(k.run("#SetSprMtn(c,F3DROLLON|DISPON,0,12,0,0,12,18,0,0,10)"));
    const Matrix4 base = k.t().base;
    k.frames(3);
    ASSERT_TRUE(k.more("#SetSprMtn(c,F3DROLLOFF,0,12,0,0,12,18,0,4,8)"));
    // The first step takes over at 40 and turns nothing itself; then the speed is 8 - 2 t and
    // the angle goes down by it: 36, 34; at t = 4 it stops where it stands and keeps the turn.
    k.frames(1);
    EXPECT_EQ(RotationAngleOf(*k.card()), 40.0f);
    const float angles[] = {36.0f, 34.0f, 34.0f};
    for (float angle : angles) {
        k.frames(1);
        EXPECT_EQ(RotationAngleOf(*k.card()), angle);
    }
    EXPECT_TRUE(same(k.t().base, turned(base, a, b, 34), 1e-9));
    EXPECT_TRUE(same(k.t().current, k.t().base));
    k.frames(1);
    EXPECT_FALSE(k.moving());
    EXPECT_TRUE(same(k.t().current, turned(base, a, b, 34), 1e-9)) << "drawn at its last angle";
}

TEST(Pseudo3DMotion, TheGroupKeepsMovesFirst) {
    Card k;
    ASSERT_TRUE(k.run("#SetSprMtn(c,STRAIGHT,0,0,0,5,5,10)"
                      "#SetSprMtn(c,F3DROLLON,0,1,0,0,0,0,0,1,1)"
                      "#SetSprMtn(c,F3DMOVE,0,0,0,0,0,0,0,1,0,0,0,0,0,1)"
                      "#SetSprMtn(c,F3DROLLOFF,0,2,0,0,0,0,0,1,1)"
                      "#SetSprMtn(c,F3DMOVE,0,0,0,0,0,0,0,2,0,0,0,0,0,1)"
                      "#SetSprMtn(c,TIMER,0)"));
    MotionList* list = MotionsOf(*k.card());
    ASSERT_NE(list, nullptr);
    std::vector<uint16_t> kinds;
    for (auto& m : list->motions) kinds.push_back(m->kind);
    EXPECT_EQ(kinds, (std::vector<uint16_t>{motion_kind::Straight, motion_kind::Group,
                                            motion_kind::Timer}));
    Motion* g = k.group();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->duration, 10.0f);
    std::vector<uint16_t> inner;
    for (auto& m : g->group) inner.push_back(m->kind);
    EXPECT_EQ(inner, (std::vector<uint16_t>{motion_kind::F3DMove, motion_kind::F3DMove,
                                            motion_kind::F3DRollOn, motion_kind::F3DRollOff}));
    EXPECT_EQ(g->group[0]->cubic[3].x, 0.0) << "the newest move is first";
    EXPECT_EQ(g->group[0]->cubic[0].x, -4.0);
}

TEST(Pseudo3DMotion, TheGroupNeverEndsByTime) {
    Card k;
    ASSERT_TRUE(k.run("#SetSprMtn(c,F3DROLLON|DISPON,0,12,0,0,12,18,0,0,1)"));
    k.frames(25);
    EXPECT_TRUE(k.moving());
    EXPECT_LT(k.group()->elapsed, 10.0f);
    EXPECT_EQ(RotationAngleOf(*k.card()), 25.0f);
}

TEST(Pseudo3DMotion, FinishingBringsEachToItsEnd) {
    Card k;
    ASSERT_TRUE(k.run("#SetSprMtn(c,F3DMOVE|DISPON,0,0,0,0,0,0,0,10,20,0,0,0,0,8)"
                      "#SetSprMtn(c,F3DROLLON|DISPON,0,12,0,0,12,18,0,0,10)"
                      "#SetSprMtn(c,F3DROLLON|NOSTOP,0,0,0,0,0,0,5,0,10)"));
    k.frames(2);
    FinishAllMotions(k.r);
    // The move stands at its end point, the first rotation keeps the 20 degrees it reached.
    Matrix4 want = Matrix4::identity();
    want.row[3] = {10 * 0.98, 20 * 0.98, 0, 1};
    want = turned(want, {12, 0, 0, 0}, {12, 18, 0, 0}, 20);
    EXPECT_TRUE(same(k.t().base, want, 1e-9));
    ASSERT_NE(k.group(), nullptr) << "the NOSTOP rotation goes on";
    ASSERT_EQ(k.group()->group.size(), 1u);
    EXPECT_TRUE(k.group()->group[0]->options & motion_option::NoStop);
    EXPECT_TRUE(k.card()->has(sprite_flag::Moved));
}

TEST(Pseudo3DMotion, StoppingAndReleasingFreeTheGroup) {
    const char* stops[] = {"#SpriteSwitch(c,MTNOFF)", "#SetSprF3D(c,RELEASE)", ""};
    for (const char* stop : stops) {
        SCOPED_TRACE(stop);
        Card k;
        ASSERT_TRUE(k.run("#SetSprMtn(c,F3DROLLON|DISPON,0,12,0,0,12,18,0,0,10)"
                          "#SetSprMtn(c,F3DMOVE|DISPON,0,0,0,0,0,0,0,10,20,0,0,0,0,8)"));
        k.frames(2);
        if (*stop) {
            ASSERT_TRUE(k.more(stop));
            EXPECT_FALSE(k.moving());
        } else {
            DeleteSpriteTree(k.r, k.card());
            EXPECT_EQ(k.card(), nullptr);
        }
        k.frames(2);
    }
}

// Script literals are single precision: 1e39 is past them, 1e30 is not.
const std::string kPastFloats = "1" + std::string(39, '0') + ".0";
const std::string kHuge = "1" + std::string(30, '0') + ".0";
const std::string kLargest = "3" + std::string(38, '0') + ".0";  // twice it is past them

TEST(Pseudo3DMotion, BadValuesAreRefused) {
    const std::string refused[] = {
        "#SetSprMtn(c,F3DROLLON,0,1,2,3,1,2,3,1,10)",        // A == B: no axis
        "#SetSprMtn(c,F3DROLLOFF,0,0,0,0,0,0,0,1,10)",       // A == B
        "#SetSprMtn(c,F3DROLLON,0,(0.0/0.0),0,0,0,1,0,1,10)",  // not a number
        "#SetSprMtn(c,F3DROLLON,0,1,0,0,0,0,0,1,(0.0/0.0))",
        "#SetSprMtn(c,F3DROLLON,0,1,0,0,0,0,0,1," + kPastFloats + ")",  // an endless speed
        "#SetSprMtn(c,F3DROLLON,0,1,0,0,0,0,0," + kPastFloats + ",1)",  // or time
        "#SetSprMtn(c,F3DROLLON,0,1,0,0,0,0,0,-1,1)",        // a negative time
        "#SetSprMtn(c,F3DROLLON,0,1,0,0,0,0,0,1)",           // no speed
        "#SetSprMtn(c,F3DMOVE,0,0,0,0,0,0,0,1,1,1,0,0,0)",   // no duration
        "#SetSprMtn(c,F3DMOVE,0,0,0,0,0,0,0,1,1,1,0,0,0,-2)",
        // A cubic beyond single precision, a delay past it.
        "#SetSprMtn(c,F3DMOVE,0,0,0,0," + kLargest + ",0,0,1,1,1," + kLargest + ",0,0,1)",
        "#SetSprMtn(c,F3DMOVE," + kPastFloats + ",0,0,0,0,0,0,1,1,1,0,0,0,1)",
    };
    for (const std::string& bad : refused) {
        SCOPED_TRACE(bad);
        Card k;
        EXPECT_FALSE(k.run(bad + "\n#n=1")) << "the script stops at the command";
        EXPECT_FALSE(k.moving());
    }
    // Without a transform there is nothing to turn.
    Card plain;
    EXPECT_FALSE(plain.run("#SetSprMtn(c,F3DROLLON,0,1,0,0,0,0,0,1,1)", ""));
    EXPECT_EQ(plain.card()->motions, nullptr);
}

TEST(Pseudo3DMotion, HugeSpeedsAndZeroTimesStaySound) {
    // A speed a float can hold but no angle can keep: the angle stays in 0 ... 360 at once.
    Card fast;
    ASSERT_TRUE(fast.run("#SetSprMtn(c,F3DROLLON|DISPON,0,12,0,0,12,18,0,0," + kHuge + ")"));
    for (int i = 0; i < 4; ++i) {
        fast.frames(1);
        const float angle = RotationAngleOf(*fast.card());
        EXPECT_TRUE(angle >= 0.0f && angle <= 360.0f) << angle;
        for (const Vec4& row : fast.t().current.row)
            EXPECT_TRUE(std::isfinite(row.x) && std::isfinite(row.y) && std::isfinite(row.z));
    }
    // A slowing over no time stops at once where the turn stands.
    Card stop;
    ASSERT_TRUE(stop.run("#SetSprMtn(c,F3DROLLON|DISPON,0,12,0,0,12,18,0,0,30)"));
    stop.frames(2);
    ASSERT_TRUE(stop.more("#SetSprMtn(c,F3DROLLOFF,0,12,0,0,12,18,0,0,50)"));
    stop.frames(2);
    EXPECT_EQ(RotationAngleOf(*stop.card()), 90.0f);
    EXPECT_TRUE(same(stop.t().base, turned(Matrix4::identity(), {12, 0, 0, 0}, {12, 18, 0, 0}, 90),
                     1e-9));
    stop.frames(2);
    EXPECT_FALSE(stop.moving());
}

TEST(Pseudo3DMotion, AnglesComeRoundAsRepeatedTurnsWould) {
    struct Case {
        float angle, by;
        bool up;
        float want;
    };
    const Case cases[] = {
        {350, 20, true, 10},       {340, 20, true, 360},  {350, 370, true, 360},
        {10, 20, false, 350},      {20, 20, false, 0},    {10, 730, false, 0},
        {-5, 1, true, -4},         {365, -10, false, 375},  // only the side it moves to is wrapped
        {1, 1e-10f, false, 1},     {0, 1e-10f, false, 360.0f},
        {10, INFINITY, true, 10},  // a turn that is not finite keeps the angle
    };
    for (const Case& c : cases)
        EXPECT_EQ(TurnAngle(c.angle, c.by, c.up), c.want) << c.angle << " " << c.by << " " << c.up;
}

TEST(Pseudo3DMotion, RecordsKeepTheLayoutAndTheGroups) {
    Card k;
    ASSERT_TRUE(k.run("#SetSprMtn(c,STRAIGHT,0,0,0,5,5,10)"
                      "#SetSprMtn(c,F3DROLLON,0,1,2,3,4,5,6.5,2,8,BACK)"
                      "#SetSprMtn(c,F3DMOVE,0,1,2,3,0,0,0,4,5,6,0,0,0,3)"));
    MotionList* list = MotionsOf(*k.card());
    const std::vector<const Motion*> order = StoredMotionOrder(*list);
    ASSERT_EQ(order.size(), 4u);
    EXPECT_EQ(order[1]->kind, motion_kind::Group);
    std::vector<std::array<uint8_t, kMotionRecordSize>> stored(order.size());
    for (size_t i = 0; i < order.size(); ++i) WriteMotionRecord(*order[i], stored[i].data());

    // The rotation: roll state, speeds and angle as ROLLON has them, then A and B as doubles.
    const uint8_t* roll = stored[3].data();
    EXPECT_EQ(roll[4], motion_kind::F3DRollOn);
    EXPECT_EQ(roll[16], 0x4);
    float top = 0, rate = 0;
    std::memcpy(&top, roll + 20, 4);
    std::memcpy(&rate, roll + 28, 4);
    EXPECT_EQ(top, 8.0f);
    EXPECT_EQ(rate, 4.0f);
    double az = 0, bz = 0;
    std::memcpy(&az, roll + 16 + 24 + 16, 8);
    std::memcpy(&bz, roll + 16 + 56 + 16, 8);
    EXPECT_EQ(az, 3.0);
    EXPECT_EQ(bz, 6.5);
    // The move's d (its start point) is the last of its four coefficients.
    double dx = 0;
    std::memcpy(&dx, stored[2].data() + 16 + 96, 8);
    EXPECT_EQ(dx, 1.0);
    float duration = 0;
    std::memcpy(&duration, stored[2].data() + 148, 4);
    EXPECT_EQ(duration, 3.0f);

    std::vector<std::unique_ptr<Motion>> read;
    for (auto& record : stored) read.push_back(std::make_unique<Motion>(ReadMotionRecord(record.data())));
    MotionList back;
    RestoreStoredMotions(back, std::move(read));
    ASSERT_EQ(back.motions.size(), 2u);
    ASSERT_EQ(back.motions[1]->kind, motion_kind::Group);
    ASSERT_EQ(back.motions[1]->group.size(), 2u);
    const Motion& move = *back.motions[1]->group[0];
    const Motion& turn = *back.motions[1]->group[1];
    EXPECT_EQ(move.kind, motion_kind::F3DMove);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(same(move.cubic[i], order[2]->cubic[i]));
    EXPECT_EQ(turn.rollState, 0x4);
    EXPECT_TRUE(same(turn.axisA, {1, 2, 3, 0}));
    EXPECT_TRUE(same(turn.axisB, {4, 5, 6.5, 0}));

    // A group keeps running whatever time its record holds.
    std::memset(stored[1].data() + 144, 0xFF, 8);
    const Motion group = ReadMotionRecord(stored[1].data());
    EXPECT_EQ(group.kind, motion_kind::Group);
    EXPECT_EQ(group.duration, 10.0f);
    EXPECT_EQ(group.elapsed, 0.0f);
    // A damaged value makes a motion that ends; a rotation without its group gets one.
    std::memset(stored[3].data() + 16 + 24, 0xFF, 8);  // NaN
    EXPECT_EQ(ReadMotionRecord(stored[3].data()).kind, motion_kind::EndNow);
    MotionList lone;
    std::vector<std::unique_ptr<Motion>> one;
    one.push_back(std::make_unique<Motion>(ReadMotionRecord(stored[2].data())));
    RestoreStoredMotions(lone, std::move(one));
    ASSERT_EQ(lone.motions.size(), 1u);
    EXPECT_EQ(lone.motions[0]->kind, motion_kind::Group);
    EXPECT_EQ(lone.motions[0]->group.size(), 1u);
}

// Golden frames: the card turning about its upright middle line, moving, and both at once.
TEST(Pseudo3DMotionGolden, CardAtFixedFrames) {
    struct Scene {
        const char* name;
        const char* script;
        int frames;
    };
    const Scene scenes[] = {
        {"turn", "#SetSprMtn(c,F3DROLLON|DISPON,0,12,0,0,12,18,0,2,30)", 3},
        {"move", "#SetSprMtn(c,F3DMOVE|DISPON,0,0,0,0,0,0,0,16,8,20,0,0,0,4)", 2},
        {"turn_and_move",
         "#SetSprMtn(c,F3DROLLON|DISPON,0,12,0,0,12,18,0,0,25)"
         "#SetSprMtn(c,F3DMOVE|DISPON,0,0,0,0,0,0,0,16,8,0,0,0,0,4)",
         3},
    };
    for (const Scene& sc : scenes) {
        SCOPED_TRACE(sc.name);
        Card k;
        ASSERT_TRUE(k.run(sc.script, "#SetSprF3D(c,ANGLE|FILTER,0,0,0,1,1,1,6,6,0,0)\n"));
        k.frames(sc.frames);
        testing::expectGoldenFrame(std::string("p3d_motion_") + sc.name + "_32",
                                   k.f.colours(k.r.screen), 48, 32);
    }
}

}  // namespace
}  // namespace tov
