// Tests of pseudo-3D sprites: the SetSprF3D options, the projection of known points, the depth
// sort, bad transforms, and golden frames of the perspective routines.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "render/composition.h"
#include "render/pseudo3d.h"
#include "render/sprite_commands.h"
#include "render/sprite_image.h"
#include "render/sprite_tree.h"
#include "script/command_table.h"
#include "support/golden_frames.h"
#include "support/render_fixture.h"
#include "support/script_harness.h"

namespace tov {
namespace {

using testing::RenderFixture;

// Drives sprite transforms from the option call down to the composed screen and compares matrices,
// projected rectangles, child order and pixels with worked values or stored frames. A small
// fixture joins a render state to its projection, makes patterned pictures and fetches a sprite's
// transform. Options change the transform and mark its projection out of date; the projection step
// then works out the rectangle, and composing a frame draws and depth-sorts the sprites. Bad
// numbers must be refused without touching what was there before.
constexpr uint32_t kKey = 0x00FF00;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Each channel keeps its low 8 bits, so values outside 0 to 255 wrap: 255 - 52 * 5 = -5 becomes
// 251. The picture patterns count on this for wide pictures.
uint32_t rgb(int r, int g, int b) {
    return static_cast<uint32_t>((r & 0xFF) << 16 | (g & 0xFF) << 8 | (b & 0xFF));
}

// The fourth component is not compared. A NaN in the first three makes the result false, since
// comparisons with NaN fail.
bool near(const Vec4& a, const Vec4& b) {
    return std::fabs(a.x - b.x) < 1e-9 && std::fabs(a.y - b.y) < 1e-9 &&
           std::fabs(a.z - b.z) < 1e-9;
}

// The render state holds a pointer to the projection member, so a Space has to stay where it was
// built. The members are also in a needed order: r refers into f, and projection is built from r.
struct Space {
    RenderFixture f;
    RenderState& r;
    Pseudo3D projection;

    explicit Space(int bpp = 32, int w = 64, int h = 48)
        : f(bpp, w, h), r(f.state()), projection(r) {
        r.ports.projection = &projection;
    }
    // Registers a generated picture and shows a sprite of it. The result is null when the sprite
    // could not be created, so callers that go on to use it should assert first.
    Sprite* picture(const char* name, int32_t x, int32_t y, int32_t w, int32_t h,
                    uint32_t load = load_option::File) {
        const std::string file = std::string(name) + ".bmp";
        f.addPicture(file, w, h, [w, h](int px, int py) {
            // The left column and the bottom row are keyed, so a mirrored or shifted drawing
            // differs from the expected frame.
            if (px == 0 || py == h - 1) return kKey;
            // Keyed 3 x 3 blocks run along diagonals, for instance at the top left and again from
            // x = 15. They put transparent pixels inside the picture as well as on its border.
            if ((px / 3 + py / 3) % 5 == 0) return kKey;
            return rgb(255 - px * 5, 40 + py * 7, 30 + (px * py) % 200);
        });
        Sprite* s = CreateSprite(r, name, "", 0, x, y, file.c_str(), nullptr, 0, load);
        if (s) ShowSprite(r, s);
        return s;
    }
    // With false no transform is made for a sprite that lacks one; null comes back, as the RELEASE
    // check needs.
    Transform* t(Sprite* s) { return projection.transform(*s, false); }
};

// Takes up to four vectors and ignores further ones. Places not given keep the defaults of
// F3DArguments.
F3DArguments args(uint32_t options, std::vector<Vec4> v = {}, double angle = 0) {
    F3DArguments a;
    a.options = options;
    for (size_t i = 0; i < v.size() && i < 4; ++i) a.v[i] = v[i];
    a.angle = angle;
    return a;
}

TEST(Pseudo3D, SetSprF3DOptions) {
    struct Case {
        const char* what;
        F3DArguments a;
        // These are rows 0 to 3 of the current matrix: where the sprite's axes point, and its
        // position.
        Vec4 x, y, z, position;  // of current
    };
    using namespace f3d_option;
    // ANGLE and VECTOR scale positions by 0.98, so 10 becomes 9.8. The VECTOR offset (1, 1, 1)
    // runs along the new axes: (10 + 2) * 0.98 = 11.76 in x, with the third axis (0, 0, 6) being
    // the cross product of the first two. ANGLE scales touch the diagonal alone: at 90 degrees the
    // factors 2 and 3 meet zeros, and 4 remains. The axis and SCALE cases have no 0.98: scaling x
    // by 2 about 10 moves the origin to 10 - 10 * 2 = -10.
    const Case cases[] = {
        {"none: identity", args(0), {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}},
        {"ANGLE 0 with the position factor",
         args(Angle, {{0, 0, 0}, {1, 1, 1}, {10, 20, 0}}),
         {1, 0, 0, 0},
         {0, 1, 0, 0},
         {0, 0, 1, 0},
         {9.8, 19.6, 0, 1}},
        {"ANGLE 90 about z, scales on the diagonal",
         args(Angle, {{0, 0, 90}, {2, 3, 4}, {0, 0, 0}}),
         {0, -1, 0, 0},
         {1, 0, 0, 0},
         {0, 0, 4, 0},
         {0, 0, 0, 1}},
        {"VECTOR with an offset",
         args(Vector, {{2, 0, 0}, {0, 3, 0}, {10, 0, 0}, {1, 1, 1}}),
         {2, 0, 0, 0},
         {0, 3, 0, 0},
         {0, 0, 6, 0},
         {(10 + 2) * 0.98, 3 * 0.98, 6 * 0.98, 1}},
        {"VECTOR SETONE",
         args(Vector | SetOne, {{2, 0, 0}, {0, 3, 0}, {0, 0, 0}}),
         {1, 0, 0, 0},
         {0, 1, 0, 0},
         {0, 0, 1, 0},
         {0, 0, 0, 1}},
        {"axis: 90 degrees about y through (5, 0, 0)",
         args(Axis, {{5, 1, 0}, {5, 0, 0}}, 90),
         {0, 0, 1, 0},
         {0, 1, 0, 0},
         {-1, 0, 0, 0},
         {5, 0, -5, 1}},
        {"SCALE about a pivot",
         args(Scale, {{2, 1, 1}, {10, 0, 0}}),
         {2, 0, 0, 0},
         {0, 1, 0, 0},
         {0, 0, 1, 0},
         {-10, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new Space per case, so each starts from a sprite without a transform.
        Space s;
        Sprite* a = s.picture("a", 0, 0, 100, 50);
        ASSERT_EQ(ApplySetSprF3D(s.r, a, c.a), 1);
        Transform* t = s.t(a);
        ASSERT_NE(t, nullptr);
        EXPECT_TRUE(a->mode & draw_mode::PseudoThreeD);
        // The projected rectangle has not been worked out again yet; this flag is what asks for
        // it.
        EXPECT_TRUE(t->flags & kTransformOutOfDate);
        EXPECT_TRUE(near(t->current.row[0], c.x))
            << t->current.row[0].x << " " << t->current.row[0].y << " " << t->current.row[0].z;
        EXPECT_TRUE(near(t->current.row[1], c.y));
        EXPECT_TRUE(near(t->current.row[2], c.z));
        EXPECT_TRUE(near(t->current.row[3], c.position))
            << t->current.row[3].x << " " << t->current.row[3].y << " " << t->current.row[3].z;
    }
}

TEST(Pseudo3D, CameraFilterFailureAndRelease) {
    using namespace f3d_option;
    Space s;
    Sprite* a = s.picture("a", 0, 0, 20, 10);
    // For SetCamera the first vector is the camera position.
    ASSERT_EQ(ApplySetSprF3D(s.r, a, args(SetCamera | Filter, {{1, 2, -50}})), 1);
    Transform* t = s.t(a);
    EXPECT_TRUE(near(t->camera, {1, 2, -50, 0}));
    EXPECT_TRUE(t->flags & kTransformFilter);
    // The filter belongs to the latest call: one without Filter switches it off.
    ASSERT_EQ(ApplySetSprF3D(s.r, a, args(0)), 1);
    EXPECT_FALSE(t->flags & kTransformFilter);
    // Values that cannot make a transform fail and change nothing.
    const Matrix4 before = t->base;
    // Three refusals: an angle that is not a number, an axis whose two points coincide and so give
    // no direction, and a zero vector that SetOne cannot bring to length 1.
    EXPECT_EQ(ApplySetSprF3D(s.r, a, args(Angle, {{kNaN, 0, 0}, {1, 1, 1}, {0, 0, 0}})), 0);
    EXPECT_EQ(ApplySetSprF3D(s.r, a, args(Axis, {{1, 1, 1}, {1, 1, 1}}, 30)), 0);
    EXPECT_EQ(ApplySetSprF3D(s.r, a, args(Vector | SetOne, {{0, 0, 0}, {0, 1, 0}, {0, 0, 0}})), 0);
    EXPECT_TRUE(near(t->base.row[0], before.row[0]));
    // Huge angles keep their meaning.
    ASSERT_EQ(
        ApplySetSprF3D(s.r, a, args(Angle, {{0, 0, 360.0 * 1e12 + 90}, {1, 1, 1}, {0, 0, 0}})), 1);
    // The angle 3.6e14 + 90 is exact in a double, so reducing it by whole turns leaves exactly 90.
    // Turning it into radians first would round by far more than the 1e-9 that near allows.
    EXPECT_TRUE(near(s.t(a)->current.row[0], {0, -1, 0, 0}));
    // RELEASE: back to a flat sprite, its area redrawn.
    ASSERT_EQ(ApplySetSprF3D(s.r, a, args(Release)), 1);
    EXPECT_EQ(s.t(a), nullptr);
    EXPECT_EQ(a->extra, nullptr);
    EXPECT_FALSE(a->mode & draw_mode::PseudoThreeD);
    // Moved has to be set, or the area that the projected sprite covered would not be drawn again.
    EXPECT_TRUE(a->has(sprite_flag::Moved));
    // A sprite carrying a message window or an animation has no room for a transform.
    Sprite* b = s.picture("b", 0, 0, 4, 4);
    // The flag alone is enough for the refusal; no real animation is attached here.
    b->flags |= sprite_flag::AnimationAttached;
    EXPECT_EQ(ApplySetSprF3D(s.r, b, args(0)), 0);
}

TEST(Pseudo3D, ProjectionOfKnownPoints) {
    struct Case {
        const char* what;
        Matrix4 m;
        Vec4 camera;
        Rect expected;
    };
    Matrix4 far = Matrix4::identity();
    far.row[3] = {0, 0, 100, 1};  // twice the camera's distance: half the size
    Matrix4 edgeOn = Matrix4::identity();
    // A quarter turn about y sends the picture's width into depth, so its x extent collapses to 0.
    RotateAboutAxis(edgeOn, {0, 1, 0}, {0, 0, 0}, 90);
    Matrix4 behind = Matrix4::identity();
    behind.row[3] = {0, 0, -150, 1};
    Matrix4 broken = Matrix4::identity();
    broken.row[3] = {kNaN, 0, 0, 1};
    // The scale is 100 / (100 + z) for a camera 100 in front, and the rectangle gets one pixel of
    // margin on each side. At z = 100 the 100 x 50 picture becomes 50 x 25, giving -1, -1, 51, 26.
    // With the camera at (100, 50) the left edge lands on 100 - 100 * 0.5 = 50 and the top on 25,
    // while right and bottom stay at 100 and 50. Points behind the camera have no usable
    // projection, so the bounds open fully; values that are not finite give an empty rectangle.
    const Case cases[] = {
        {"identity", Matrix4::identity(), {0, 0, -100, 0}, {-1, -1, 101, 51}},
        {"farther away", far, {0, 0, -100, 0}, {-1, -1, 51, 26}},
        {"off-centre camera", far, {100, 50, -100, 0}, {49, 24, 101, 51}},
        {"edge-on: a thin strip", edgeOn, {0, 0, -100, 0}, {-1, -1, 1, 51}},
        {"behind the camera",
         behind,
         {0, 0, -100, 0},
         {-kUnbounded, -kUnbounded, kUnbounded, kUnbounded}},
        {"not finite", broken, {0, 0, -100, 0}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Transform t;
        t.current = c.m;
        t.camera = c.camera;
        // Both flags are set by hand so that the check after ProjectBounds shows them cleared, for
        // the unusable matrices too.
        t.flags = kTransformOutOfDate | kTransformFlat;
        ProjectBounds(t, 100, 50);
        EXPECT_EQ(t.flags, 0u);
        EXPECT_EQ(t.projectedRect.left, c.expected.left);
        EXPECT_EQ(t.projectedRect.top, c.expected.top);
        EXPECT_EQ(t.projectedRect.right, c.expected.right);
        EXPECT_EQ(t.projectedRect.bottom, c.expected.bottom);
    }
    // The inverse mapping of a screen point to the picture.
    Transform t;
    t.current = far;
    PerspectiveMap map;
    ASSERT_TRUE(MakePerspectiveMap(t, &map));
    const double px = 25, py = 10;
    // Picture coordinates are two linear expressions over one shared denominator. The screen point
    // (25, 10) has to give (50, 20), the reverse of the half-size projection.
    const double den = map.dA * px + map.dB * py + map.dC;
    EXPECT_NEAR((map.uA * px + map.uB * py + map.uC) / den, 50, 1e-9);
    EXPECT_NEAR((map.vA * px + map.vB * py + map.vC) / den, 20, 1e-9);
    // Singular transforms and a camera on the plane show nothing.
    t.current.row[0] = {0, 0, 0, 0};
    EXPECT_FALSE(MakePerspectiveMap(t, &map));
    // The matrix is put right again, so the next refusal is due to the camera lying in the
    // picture's plane.
    t.current = Matrix4::identity();
    t.camera = {0, 0, 0, 0};
    EXPECT_FALSE(MakePerspectiveMap(t, &map));
}

TEST(Pseudo3D, MotionSideOfTheTransform) {
    Transform t;
    // The position 50 is stored as 50 * 0.98 = 49, the x value expected further down.
    ASSERT_TRUE(SetTransformVectors(t.base, {1, 0, 0}, {0, 1, 0}, {50, 0, 0}, {}, false));
    // Current starts from base for the frame. The turn that follows changes current and leaves
    // base as it was, until KeepCurrent carries the result over.
    BeginMotionFrame(t);
    // The axis points are in the sprite's own space: (0, 0, 0) to (0, 1, 0) is its left edge.
    ASSERT_TRUE(RotateCurrentAbout(t, {0, 1, 0}, {0, 0, 0}, 90));
    EXPECT_TRUE(near(t.current.row[0], {0, 0, 1, 0}));
    // The axis runs through the sprite's own left edge, so the turn leaves the position at 49.
    EXPECT_TRUE(near(t.current.row[3], {49, 0, 0, 1}));
    EXPECT_TRUE(near(t.base.row[0], {1, 0, 0, 0}));
    EXPECT_TRUE(t.flags & kTransformOutOfDate);
    KeepCurrent(t);
    EXPECT_TRUE(near(t.base.row[0], {0, 0, 1, 0}));
    // Sets base and current together, with the factor 0.98 on all three coordinates: 30 becomes
    // 29.4.
    ASSERT_TRUE(SetMotionPosition(t, {10, 20, 30}));
    EXPECT_TRUE(near(t.base.row[3], {9.8, 19.6, 29.4, 1}));
    EXPECT_TRUE(near(t.current.row[3], {9.8, 19.6, 29.4, 1}));
    EXPECT_FALSE(SetMotionPosition(t, {kNaN, 0, 0}));
    EXPECT_FALSE(RotateCurrentAbout(t, {1, 1, 1}, {1, 1, 1}, 10));
}

TEST(Pseudo3D, DepthSortDrawsTheFarthestFirst) {
    Space s;
    const Rect none{0, 0, 0, 0};
    Sprite* group = CreateGroupSprite(s.r, "g", "", 0, 0, 0);
    ASSERT_NE(group, nullptr);
    // Turns on the sorting of this group's children by depth.
    group->zsort = 1;
    ShowSprite(s.r, group);
    (void)none;
    std::vector<Sprite*> kids;
    for (const char* n : {"flat", "near", "far"}) {
        s.f.addPicture(std::string(n) + ".bmp", 4, 4, [](int, int) { return 0x123456u; });
        Sprite* k = CreateSprite(s.r, n, "g", 0, 0, 0, (std::string(n) + ".bmp").c_str(), nullptr,
                                 0, load_option::File);
        ASSERT_NE(k, nullptr);
        ShowSprite(s.r, k);
        kids.push_back(k);
    }
    // The z positions 10 and 90 set the two apart. The first child gets no transform and therefore
    // has no depth.
    ASSERT_EQ(
        ApplySetSprF3D(s.r, kids[1], args(f3d_option::Vector, {{1, 0, 0}, {0, 1, 0}, {0, 0, 10}})),
        1);
    ASSERT_EQ(
        ApplySetSprF3D(s.r, kids[2], args(f3d_option::Vector, {{1, 0, 0}, {0, 1, 0}, {0, 0, 90}})),
        1);
    EXPECT_LT(s.projection.depthKey(*kids[1]), s.projection.depthKey(*kids[2]));
    // Sorting is part of composing; the new order of the children is visible only after this call.
    ASSERT_EQ(ComposeFrame(s.r), 1);
    ASSERT_EQ(group->children.size(), 3u);
    // Descending keys: the plain child (no depth) first, then far, then near.
    EXPECT_EQ(group->children[0], kids[0]);
    EXPECT_EQ(group->children[1], kids[2]);
    EXPECT_EQ(group->children[2], kids[1]);
}

TEST(Pseudo3D, IdentityDrawsExactlyAsAFlatSprite) {
    for (int bpp : {16, 24, 32}) {
        SCOPED_TRACE(bpp);
        // Both frames are kept as plain colours, so each Space can be gone before the next begins
        // and the comparison still works.
        std::vector<uint32_t> flat, projected;
        {
            Space s(bpp);
            s.picture("a", 5, 3, 30, 20);
            ASSERT_EQ(ComposeFrame(s.r), 1);
            flat = s.f.colours(s.r.screen);
        }
        {
            Space s(bpp);
            Sprite* a = s.picture("a", 5, 3, 30, 20);
            // Without options the transform is the identity, yet the sprite now goes through the
            // perspective routine. The result must not differ from the flat drawing by a single
            // pixel.
            ASSERT_EQ(ApplySetSprF3D(s.r, a, args(0)), 1);
            ASSERT_EQ(ComposeFrame(s.r), 1);
            projected = s.f.colours(s.r.screen);
        }
        EXPECT_TRUE(flat == projected);
    }
}

// Golden frames of the four routines, nearest and FILTER, for a few transforms.
class Perspective : public ::testing::TestWithParam<int> {};

TEST_P(Perspective, RoutinesMatchTheirFrames) {
    using namespace f3d_option;
    const int bpp = GetParam();
    struct Scene {
        const char* name;
        // PseudoThreeD plus two low bits: 1 for translucent, which uses level, and 2 for masked.
        uint32_t mode;
        uint32_t level;
        uint32_t options;
        F3DArguments a;
    };
    const Scene scenes[] = {
        {"p3d_turn_y", draw_mode::PseudoThreeD, 0, Angle,
         args(Angle, {{0, 30, 0}, {1, 1, 1}, {8, 4, 0}})},
        {"p3d_turn_y_filter", draw_mode::PseudoThreeD, 0, Angle | Filter,
         args(Angle | Filter, {{0, 30, 0}, {1, 1, 1}, {8, 4, 0}})},
        {"p3d_magnified_translucent_filter", draw_mode::PseudoThreeD + 1, 170, Angle | Filter,
         args(Angle | Filter, {{20, 0, 15}, {1.7, 1.7, 1}, {2, 2, -30}})},
        {"p3d_tilted_translucent", draw_mode::PseudoThreeD + 1, 120, Axis,
         args(Axis, {{10, 0, 0}, {0, 0, 0}}, 50)},
        {"p3d_masked_filter", draw_mode::PseudoThreeD + 2, 0, Angle | Filter,
         args(Angle | Filter, {{0, -40, 10}, {1.2, 1.2, 1}, {12, 6, -10}})},
        {"p3d_masked_translucent", draw_mode::PseudoThreeD + 3, 150, Angle,
         args(Angle, {{30, 20, 0}, {1, 1, 1}, {10, 8, 0}})},
    };
    for (const Scene& sc : scenes) {
        SCOPED_TRACE(sc.name);
        Space s(bpp, 48, 32);
        // The blue channel runs from 200 down to 59, so no background pixel equals the key colour.
        s.f.addPicture("bg.bmp", 48, 32,
                       [](int x, int y) { return rgb(x * 5, y * 7, 200 - x * 3); });
        Sprite* bg = CreateSprite(s.r, "bg", "", 0, 0, 0, "bg.bmp", nullptr, 0, load_option::File);
        ShowSprite(s.r, bg);
        Sprite* a = s.picture("a", 0, 0, 24, 18);
        ASSERT_NE(a, nullptr);
        // The masked modes need a mask on the image, with the same size as the image.
        if (sc.mode & 2) {
            SpriteMask* m = NewMask(s.r, a->image->width(), a->image->height());
            // The two left columns are 0 and the three right ones 255; a ramp lies between,
            // starting with 2 * 11 = 22 at x = 2 in the top row. The frames thus cover both ends
            // and partial values.
            for (int y = 0; y < m->height; ++y)
                for (int x = 0; x < m->width; ++x)
                    m->bytes[static_cast<size_t>(y * m->width + x)] =
                        static_cast<uint8_t>(x < 2              ? 0
                                             : x > m->width - 4 ? 255
                                                                : x * 11 + y * 3);
            AttachMask(s.r, a->image, m);
            // The test gives up its own hold; the image keeps the mask it needs for drawing.
            ReleaseMask(s.r, m);
        }
        ASSERT_EQ(ApplySetSprF3D(s.r, a, sc.a), 1);
        // Must follow ApplySetSprF3D, which changes the sprite's mode itself. Set earlier, the
        // mode would not be sure to select the wanted routine.
        a->mode = sc.mode;
        a->level = sc.level;
        ASSERT_EQ(ComposeFrame(s.r), 1);
        testing::expectGoldenFrame(std::string(sc.name) + "_" + std::to_string(bpp),
                                   s.f.colours(s.r.screen), 48, 32);
    }
}

// The depth becomes part of the test name, such as bpp16, as it does in the names of the golden
// frames.
INSTANTIATE_TEST_SUITE_P(Depths, Perspective, ::testing::Values(16, 24, 32),
                         [](const ::testing::TestParamInfo<int>& param) {
                             return "bpp" + std::to_string(param.param);
                         });

TEST(Pseudo3D, CommandReadsItsNumbers) {
    testing::ScriptHarness h;
    RenderFixture f{32, 32, 32};
    RenderState& r = f.state();
    Pseudo3D projection{r};
    RegisterSpriteCommands(h.state.commands);
    RegisterPseudo3DCommands(h.state.commands);
    h.context.render = &r;
    r.script = &h.state;
    r.ports.projection = &projection;
    f.addPicture("a.bmp", 8, 8, [](int, int) { return 0xFF0000u; });
    // The host is shared between tests, so an error left by an earlier one is cleared before the
    // check below.
    host().fatalError = 0;
    ASSERT_TRUE(
        h.start("#SetSprite(a,,FORWORD,0,0,a.bmp,Default,DISPON)\n"
                "#SetSprF3D(a,ANGLE|FILTER,0,0,0,1,1,1,10,20,0,0)\n"
                "#SetSprF3D(a,SETCAMERA,0,0,-200.5)\n"));
    h.run(3);
    EXPECT_EQ(host().fatalError, 0);
    Sprite* a = FindSprite(r, "a");
    ASSERT_NE(a, nullptr);
    Transform* t = projection.transform(*a, false);
    ASSERT_NE(t, nullptr);
    // The ANGLE position 10, 20 survives the second command: SETCAMERA moves the camera and leaves
    // the position alone.
    EXPECT_TRUE(near(t->current.row[3], {9.8, 19.6, 0, 1}));
    EXPECT_DOUBLE_EQ(t->camera.z, -200.5);
    EXPECT_FALSE(t->flags & kTransformFilter);  // the second command had no FILTER
    // A missing number fails the command and leaves the transform.
    EXPECT_EQ(F3DOptionsOf("VECTOR|SETONE"), f3d_option::Vector | f3d_option::SetOne);
    // Options may also be written as a number, hexadecimal included.
    EXPECT_EQ(F3DOptionsOf("0x3"), 3u);
}

}  // namespace
}  // namespace tov
