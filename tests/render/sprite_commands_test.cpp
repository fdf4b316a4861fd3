// Tests of the sprite commands, written as small scripts over the native draw module.
#include <gtest/gtest.h>

#include <string>

#include "base/host.h"
#include "render/composition.h"
#include "render/sprite_commands.h"
#include "render/sprite_tree.h"
#include "support/render_fixture.h"
#include "support/script_harness.h"

namespace tov {
namespace {

// Runs sprite commands as script text and checks what they leave in the sprite tree, the images
// and the composed screen. Each test, or each case of a loop, builds its own SpriteScript, so no
// sprite carries over, while scripts run in turn on one SpriteScript see the sprites made before.
// A test mostly runs a setup script, looks its sprites up by name, then runs more commands and
// reads the fields again through the same pointers. A refused command shows up as a false result
// of run.
constexpr uint32_t kKey = 0x00FF00;

// A script harness with the sprite commands over a 32 x 32 screen, and two pictures: "red.bmp"
// (8 x 8, red with a key-coloured left column) and "blue.bmp" (4 x 4 blue).
struct SpriteScript {
    testing::ScriptHarness h;
    testing::RenderFixture f{32, 32, 32};
    // Bound to the fixture's state, so f has to be declared before it: members are initialised in
    // declaration order. On destruction the order is reversed, so h, whose state r.script points
    // to, outlives the fixture.
    RenderState& r = f.state();

    // Links the two halves in both directions: commands find the sprites through the context's
    // render pointer, and the render state finds the script through r.script. Both must be set
    // before the first script runs.
    SpriteScript() {
        RegisterSpriteCommands(h.state.commands);
        h.context.render = &r;
        r.script = &h.state;
        f.addPicture("red.bmp", 8, 8, [](int x, int) { return x == 0 ? kKey : 0xFF0000u; });
        f.addPicture("blue.bmp", 4, 4, [](int, int) { return 0x0000FFu; });
    }
    // Runs the script to its end; true when it ended without a command error.
    bool run(const std::string& script) {
        // The error lives in the shared host, not in this object. Without the reset, an error left
        // by an earlier script would make this run report failure too.
        host().fatalError = 0;
        // A script that cannot be started gives the same false as one that fails on the way.
        if (!h.start(script)) return false;
        h.run();
        return host().fatalError == 0;
    }
    Sprite* sprite(const char* name) { return FindSprite(r, name); }
};

// The scripts show the argument order: name, parent, layer, x, y, picture, rectangle, state
// options, load options. The rectangle is either the one word Default or four numbers, so the
// options after it move along accordingly.
TEST(SpriteCommands, SetSpriteCreatesWithItsOptions) {
    SpriteScript s;
    // The order of the commands matters: pane needs win as its parent, and look needs both its
    // parent grp and the picture of bg.
    ASSERT_TRUE(
        s.run("#SetSprite(bg,,FORWORD,1,2,red.bmp,Default,DISPON)\n"
              "#SetSprite(win,Main,MIDDLE_F,0,0,NULL,0,0,-10,-6,DRAWME|CLIP,NEW|CLEARBLACK)\n"
              "#SetSprite(grp,,GROUP|ZSORT,5,5)\n"
              "#SetSprite(pane,win,BACK,1,1,NULL,0,0,4,4,SELECT,COLOR)\n"
              "#SetSprite(look,grp,FORWORD,0,0,bg,Default,TILE,SPRITE|TRANCE|MASK)\n"));
    Sprite* bg = s.sprite("bg");
    Sprite* win = s.sprite("win");
    Sprite* grp = s.sprite("grp");
    Sprite* pane = s.sprite("pane");
    Sprite* look = s.sprite("look");
    ASSERT_TRUE(bg && win && grp && pane && look);
    EXPECT_EQ(bg->shown, 1);
    EXPECT_EQ(bg->x, 1);
    EXPECT_EQ(bg->y, 2);
    EXPECT_EQ(bg->rect.right, 8);
    // Without DISPON among its options a sprite starts hidden.
    EXPECT_EQ(win->shown, 0);
    EXPECT_EQ(win->rect.right, 10) << "a negative third value is a width";
    EXPECT_EQ(win->image->width(), 10);
    // Pixel 9,5 is the last one of the 10 x 6 image, so the clearing reached the far corner.
    EXPECT_EQ(s.f.colourAt(*win->image, 9, 5), 0u) << "CLEARBLACK";
    EXPECT_EQ(win->flags & (sprite_flag::DrawMe | sprite_flag::Clip),
              sprite_flag::DrawMe | sprite_flag::Clip);
    EXPECT_TRUE(grp->isGroup());
    EXPECT_EQ(grp->zsort, 1);
    EXPECT_EQ(pane->parent, win);
    // win has DRAWME, so its child draws into win's own image and not into the screen.
    EXPECT_EQ(pane->target, win->image);
    EXPECT_EQ(pane->mode, draw_mode::Fill);
    // A COLOR sprite is a plain fill: it has a rectangle and a mode but owns no picture.
    EXPECT_EQ(pane->image, nullptr);
    // With SPRITE the picture argument is the name of a sprite, and the image record itself is
    // shared instead of copied.
    EXPECT_EQ(look->image, bg->image);
    EXPECT_EQ(look->mode, 3u);
    EXPECT_TRUE(look->has(sprite_flag::Tile | sprite_flag::Clip));
    EXPECT_EQ(look->target, &s.r.screen) << "a group's child draws into the group's target";
}

TEST(SpriteCommands, SetSpriteFailures) {
    // The cases in order: the state options are left out; the parent does not exist; the picture
    // is missing and Default gives no size to fall back on; MSGSIZE is used with a picture; the
    // arguments end after x.
    for (const char* script : {
             "#SetSprite(a,,FORWORD,0,0,red.bmp,Default)",
             "#SetSprite(a,nobody,FORWORD,0,0,red.bmp,Default,DISPON)",
             "#SetSprite(a,,FORWORD,0,0,none.bmp,Default,DISPON)",
             "#SetSprite(a,,FORWORD,0,0,x,MSGSIZE,DISPON)",
             "#SetSprite(a,,FORWORD,0)",
         }) {
        SCOPED_TRACE(script);
        // Built anew for each case, so the lookup below cannot find a sprite left by the case
        // before.
        SpriteScript s;
        EXPECT_FALSE(s.run(script));
        EXPECT_EQ(s.sprite("a"), nullptr);
    }
}

// The arguments are pairs of a sprite and its options, applied from left to right. Options are
// joined with a bar and read without regard to case, as the lower-case words for b show.
TEST(SpriteCommands, SpriteSwitchPairs) {
    SpriteScript s;
    ASSERT_TRUE(
        s.run("#SetSprite(a,,FORWORD,0,0,red.bmp,Default,DISPON)\n"
              "#SetSprite(b,,FORWORD,0,0,blue.bmp,Default,0)\n"));
    Sprite* a = s.sprite("a");
    Sprite* b = s.sprite("b");
    ASSERT_TRUE(a && b);
    // Cleared by hand so that the check below sees only what the next script does.
    a->flags &= ~sprite_flag::Changed;
    ASSERT_TRUE(s.run("#SpriteSwitch(a,DISPON|BENOT,b,dispon|selecton|MTNON)"));
    EXPECT_FALSE(a->flags & sprite_flag::Changed) << "BENOT on a shown sprite changes nothing";
    EXPECT_EQ(b->shown, 1);
    EXPECT_TRUE(b->flags & sprite_flag::Select);
    EXPECT_TRUE(b->flags & sprite_flag::MotionsRun);
    ASSERT_TRUE(s.run("#SpriteSwitch(a,DISPOFFSOON,b,DISPOFF|SELECTOFF|MTNOFF)"));
    EXPECT_EQ(a->shown, 0) << "SOON hides at once";
    EXPECT_FALSE(a->flags & sprite_flag::HidePending);
    // Without SOON the hide is only marked; shown stays 1 until the update of a frame carries it
    // out.
    EXPECT_EQ(b->shown, 1);
    EXPECT_TRUE(b->flags & sprite_flag::HidePending);
    EXPECT_FALSE(b->flags & (sprite_flag::Select | sprite_flag::MotionsRun));
    // A bad pair fails; the pairs before it stay applied.
    EXPECT_FALSE(s.run("#SpriteSwitch(a,DISPON,nobody,DISPON)"));
    // The SOON pair above had hidden a, so shown being 1 here proves that the first pair was
    // applied.
    EXPECT_EQ(a->shown, 1);
    // A name without its options is an incomplete pair, and an empty list is refused as well.
    EXPECT_FALSE(s.run("#SpriteSwitch(a)"));
    EXPECT_FALSE(s.run("#SpriteSwitch()"));
}

TEST(SpriteCommands, PositionsTranslucencyAndRectangles) {
    SpriteScript s;
    ASSERT_TRUE(
        s.run("#SetSprite(g,,GROUP,10,20)\n"
              "#SetSprite(a,g,FORWORD,0,0,red.bmp,Default,DISPON)\n"
              "#SetSprPos(a,-5,3)\n"
              "#GetSprPos(a,CLIENT,cx,cy)\n"
              "#GetSprPos(a,SCREEN,sx,NULL)\n"
              "#SetSprTrance(a,256)\n"));
    EXPECT_EQ(s.h.show("cx"), "i:-5");
    EXPECT_EQ(s.h.show("cy"), "i:3");
    // The screen position adds the parent's: a stands at -5 in a group at x 10, which gives 5.
    EXPECT_EQ(s.h.show("sx"), "i:5");
    // NULL in place of a variable skips that value; no variable of that name is made.
    EXPECT_EQ(s.h.show("NULL"), "<none>");
    Sprite* a = s.sprite("a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->mode, 1u);
    EXPECT_EQ(a->level, 256u);
    // 256 is the highest level that keeps mode 1; one more switches back to mode 0.
    ASSERT_TRUE(s.run("#SetSprTrance(a,257)"));
    EXPECT_EQ(a->mode, 0u);
    EXPECT_EQ(a->level, 256u);
    // Here 100 is stored first and -1 then resets only the mode. That the level is still 100 shows
    // it is kept, not clamped or cleared.
    ASSERT_TRUE(s.run("#SetSprTrance(a,100)#SetSprTrance(a,-1)"));
    EXPECT_EQ(a->mode, 0u);
    EXPECT_EQ(a->level, 100u);
    a->flags &= ~(sprite_flag::Changed | sprite_flag::Moved);
    // For the 8 x 8 picture, Default and 0,0,8,8 are the same rectangle, and a has it already, so
    // neither command may mark the sprite for drawing.
    ASSERT_TRUE(s.run("#SetSprRect(a,Default)#SetSprRect(a,0,0,8,8)"));
    EXPECT_FALSE(a->flags & (sprite_flag::Changed | sprite_flag::Moved)) << "same rectangle";
    ASSERT_TRUE(s.run("#SetSprRect(a,1,2,-3,-4,blue.bmp,FILE)"));
    // Negative values are sizes counted from the left and top edges: 1 + 3 = 4 and 2 + 4 = 6. The
    // bottom lies past the four rows of blue.bmp, so the rectangle is not cut down to the picture.
    EXPECT_EQ(a->rect.right, 4);
    EXPECT_EQ(a->rect.bottom, 6);
    EXPECT_EQ(s.f.colourAt(*a->image, 0, 0), 0x0000FFu) << "reloaded first";
    EXPECT_FALSE(s.run("#SetSprRect(a,MSGSIZE)")) << "not a text sprite";
}

// Both sprites stand at 0,0 and top, created later, lies above. At 3,1 it is red and is found; at
// 0,1 it has its key column.
TEST(SpriteCommands, GetOnSpriteNameReportsTheSpriteUnderAPoint) {
    SpriteScript s;
    ASSERT_TRUE(
        s.run("#SetSprite(low,,FORWORD,0,0,blue.bmp,Default,DISPON)\n"
              "#SetSprite(top,,FORWORD,0,0,red.bmp,Default,DISPON)\n"
              "#GetOnSpriteName(over,3,1)\n"
              "#GetOnSpriteName(under,0,1)\n"
              "#GetOnSpriteName(none,30,30)\n"));
    EXPECT_EQ(s.h.show("over"), "s:top");
    EXPECT_EQ(s.h.show("under"), "s:low") << "the key pixel lets the lower sprite through";
    // Where nothing is hit the variable receives the text NULL; it is not left unset.
    EXPECT_EQ(s.h.show("none"), "s:NULL");
}

TEST(SpriteCommands, ColoursOfImageAndColourSprites) {
    SpriteScript s;
    ASSERT_TRUE(
        s.run("#SetSprite(a,,FORWORD,0,0,red.bmp,Default,DISPON)\n"
              "#SetSprite(c,,FORWORD,0,0,NULL,0,0,4,4,DISPON,COLOR)\n"
              "#SetSprColor(a,COLOR,0x102030,0)\n"
              "#SetSprColor(c,,0x405060,128)\n"));
    Sprite* a = s.sprite("a");
    Sprite* c = s.sprite("c");
    ASSERT_TRUE(a && c);
    EXPECT_EQ(a->mode, 0u) << "level 0 keeps the plain mode";
    EXPECT_EQ(a->colour(), 0x102030u);
    EXPECT_EQ(c->mode, draw_mode::TranslucentFill);
    EXPECT_EQ(c->colourLevel(), 128u);
    // A level that is left out counts as 256, which is why c goes from the translucent fill back
    // to the plain one.
    ASSERT_TRUE(s.run("#SetSprColor(a,OVER,0x102030)#SetSprColor(c,,0x405060)"));
    EXPECT_EQ(a->mode, draw_mode::ColourOver);
    EXPECT_TRUE(a->flags & sprite_flag::ColourOver);
    EXPECT_EQ(a->colourLevel(), 256u);
    EXPECT_EQ(c->mode, draw_mode::Fill);
    ASSERT_TRUE(s.run("#SetSprTrance(a,128)#SetSprColor(a,COLOR,0xFF0000,64)"));
    // The combined mode needs both settings, translucency 128 and colour level 64. NONE below
    // takes away only the colour, so mode 1 of the translucency remains.
    EXPECT_EQ(a->mode, draw_mode::ColourScaleTranslucent);
    ASSERT_TRUE(s.run("#SetSprColor(a,NONE)"));
    EXPECT_EQ(a->mode, 1u);
    EXPECT_FALSE(a->flags & sprite_flag::ColourBits);
    EXPECT_FALSE(s.run("#SetSprColor(c,OVER)")) << "the colour is required";
}

TEST(SpriteCommands, StretchTileAndReRectDraw) {
    SpriteScript s;
    ASSERT_TRUE(
        s.run("#SetSprite(a,,FORWORD,0,0,blue.bmp,Default,DISPON)\n"
              "#SetSprite(t,,FORWORD,0,0,red.bmp,Default,TILE)\n"
              "#SetSprite(d,,FORWORD,0,0,NULL,0,0,8,8,0,NEW)\n"
              "#SetSprReRect(a,0,0,16,16)\n"
              "#SetSprTileRect(t,Default)\n"
              "#ReRectDraw(d,Default,a,Default)\n"));
    Sprite* a = s.sprite("a");
    Sprite* t = s.sprite("t");
    Sprite* d = s.sprite("d");
    ASSERT_TRUE(a && t && d);
    // Any sprite with a picture can be stretched.
    EXPECT_EQ(a->mode, draw_mode::Stretch);
    EXPECT_EQ(a->reRect.right, 16);
    // The tile rectangle is kept in reRect too; Default takes the size of the picture, 8 wide for
    // red.bmp.
    EXPECT_EQ(t->reRect.right, 8);
    // The source is 4 x 4 and d is 8 x 8, so blue at 7,7 means the picture was scaled; a plain
    // copy would end at 3,3.
    EXPECT_EQ(s.f.colourAt(*d->image, 7, 7), 0x0000FFu);
    ASSERT_TRUE(s.run("#SetSprReRect(a,Default,TRANCE)"));
    EXPECT_EQ(a->mode, 1u);
    // WindowScreen is accepted as the source in place of a sprite name, and the source rectangle
    // may be left out.
    ASSERT_TRUE(s.run("#ReRectDraw(d,0,0,8,8,WindowScreen)"));
    EXPECT_FALSE(s.run("#SetSprTileRect(a,0,0,4,4)")) << "not a TILE sprite";
    EXPECT_FALSE(s.run("#ReRectDraw(nobody,Default,a)"));
}

TEST(SpriteCommands, ClearSwapAndMasks) {
    SpriteScript s;
    ASSERT_TRUE(
        s.run("#SetSprite(a,,FORWORD,0,0,red.bmp,2,2,-4,-4,DISPON)\n"
              "#SetSprite(b,,FORWORD,0,0,blue.bmp,Default,0)\n"
              "#ClearSprite(a,0x123456)\n"));
    Sprite* a = s.sprite("a");
    Sprite* b = s.sprite("b");
    ASSERT_TRUE(a && b);
    // The rectangle 2,2,-4,-4 covers pixels 2 to 5 both ways, so 2,2 is its first pixel and 1,1
    // lies just outside.
    EXPECT_EQ(s.f.colourAt(*a->image, 2, 2), 0x123456u);
    EXPECT_EQ(s.f.colourAt(*a->image, 1, 1), 0xFF0000u) << "only the sprite's rect";
    ASSERT_TRUE(s.run("#ClearScreen(b)"));
    EXPECT_EQ(s.f.colourAt(*b->image, 3, 3), kKey) << "default: the image's key";
    SpriteImage* imageA = a->image;
    SpriteImage* imageB = b->image;
    ASSERT_TRUE(s.run("#SwapScreen(a,b)"));
    EXPECT_EQ(a->image, imageA) << "records stay, contents trade places";
    EXPECT_EQ(imageA->width(), 4);
    EXPECT_EQ(imageB->width(), 8);
    // The shown state changes hands along with the contents: a was created with DISPON and b with
    // 0.
    EXPECT_EQ(a->shown, 0);
    EXPECT_EQ(b->shown, 1);

    s.f.addPicture("mask.bmp", 2, 2,
                   [](int x, int y) { return x == 1 && y == 1 ? 0x306090u : 0u; });
    ASSERT_TRUE(s.run("#SetSprMsk(b,Default,mask.bmp)"));
    ASSERT_NE(imageB->mask, nullptr);
    // The mask takes the size of the image, 8 wide since the swap, not that of the 2 x 2 picture
    // it is read from.
    EXPECT_EQ(imageB->mask->width, 8);
    // A mask level is the mean of the three colour channels: (48 + 96 + 144) / 3 = 96.
    EXPECT_EQ(imageB->mask->at(1, 1), (0x30 + 0x60 + 0x90) / 3);
    EXPECT_EQ(imageB->mask->at(5, 5), 0) << "beyond the picture stays 0";
    ASSERT_TRUE(s.run("#SetSprMsk(a,Default,b)"));
    // Given a sprite name, the command attaches that sprite's mask to the second image, so the
    // count is one for each image.
    EXPECT_EQ(a->image->mask, imageB->mask);
    EXPECT_EQ(imageB->mask->refCount, 2);
    // A missing mask picture: a blank mask, and the interpreter reports the missing picture.
    s.r.missingPicture = false;
    EXPECT_FALSE(s.run("#SetSprMsk(b,Default,gone.bmp)"));
    EXPECT_TRUE(s.r.missingPicture);
    // This pixel held 96 before, so 0 shows that the old mask was replaced although the script
    // failed.
    EXPECT_EQ(b->image->mask->at(1, 1), 0) << "a blank mask instead";
}

TEST(SpriteCommands, ReLoadSpriteAndTheAnimationSwitches) {
    SpriteScript s;
    ASSERT_TRUE(
        s.run("#SetSprite(a,,FORWORD,0,0,red.bmp,Default,DISPON)\n"
              "#SetSprite(b,,FORWORD,0,0,blue.bmp,Default,DISPON)\n"
              "#ReLoadSprite(a,blue.bmp)\n"));
    Sprite* a = s.sprite("a");
    Sprite* b = s.sprite("b");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->image->width(), 4);
    EXPECT_NE(a->image, b->image) << "a file is loaded into the sprite's own image";
    EXPECT_TRUE(a->flags & sprite_flag::Changed);
    ASSERT_TRUE(s.run("#ReLoadSprite(a,b,SPRITE)"));
    EXPECT_EQ(a->image, b->image);

    ASSERT_TRUE(s.run("#SpriteSwitch(a,ANMON)"));
    // The command itself succeeds; without an animation there is merely nothing to start.
    EXPECT_FALSE(a->flags & sprite_flag::AnimationRuns) << "no animation attached";
    // Two frames of a 4-wide picture; ANMON restarts at the first, ANMOFF stops.
    ASSERT_TRUE(s.run("#SetSprAnm(a,0,1,2,5,0,0,0,0,2,4,0,5,1,0,2,0,4,4,0)"));
    EXPECT_TRUE(a->flags & sprite_flag::AnimationAttached);
    EXPECT_FALSE(a->flags & sprite_flag::AnimationRuns);
    // Attaching already applies the first frame's rectangle 0,0,2,4, before the animation runs.
    EXPECT_EQ(a->rect.right, 2);
    ASSERT_TRUE(s.run("#SpriteSwitch(a,ANMON)"));
    EXPECT_TRUE(a->flags & sprite_flag::AnimationRuns);
    EXPECT_EQ(a->rect.left, 0);
    ASSERT_TRUE(s.run("#SpriteSwitch(a,ANMOFF)"));
    EXPECT_FALSE(a->flags & sprite_flag::AnimationRuns);
    EXPECT_FALSE(s.run("#ReLoadSprite(nobody,blue.bmp)"));
}

TEST(SpriteCommands, MaskSelectSpriteAndItsVariable) {
    SpriteScript s;
    ASSERT_TRUE(
        s.run("#SetSprite(a,,FORWORD,0,0,red.bmp,Default,DISPON)\n"
              "#SetNumber(hit=5)\n"
              "#SetMaskSelectSprite(a,hit)\n"
              "#SetMaskSelectSprite(a,fresh)\n"));
    EXPECT_EQ(s.r.maskSelectSprite, s.sprite("a"));
    EXPECT_STREQ(s.r.maskSelectVariable, "fresh");
    // Naming a variable sets it to 0, whether it held a value, like hit with 5, or did not exist
    // yet, like fresh.
    EXPECT_EQ(s.h.show("hit"), "i:0");
    EXPECT_EQ(s.h.show("fresh"), "i:0");
    EXPECT_FALSE(s.run("#SetMaskSelectSprite(nobody,v)"));
}

TEST(SpriteCommands, SetCursolPutsASpriteInThePointersPlace) {
    SpriteScript s;
    ASSERT_TRUE(
        s.run("#SetSprite(a,,FORWORD,0,0,red.bmp,Default,DISPON)\n"
              "#SetSprite(b,,FORWORD,0,0,blue.bmp,Default,DISPON)\n"
              "#SetCursol(a,3,-4)\n"));
    EXPECT_EQ(s.h.state.cursorSprite, s.sprite("a"));
    EXPECT_EQ(s.h.state.cursorHotX, 3);
    EXPECT_EQ(s.h.state.cursorHotY, -4);
    EXPECT_EQ(s.sprite("a")->shown, 1);
    ASSERT_TRUE(s.run("#SetCursol(b)\n"));
    EXPECT_TRUE(s.sprite("a")->has(sprite_flag::HidePending))
        << "the cursor sprite it replaces is hidden";
    // A hot spot that is left out becomes 0; the 3 of the cursor sprite before is not kept.
    EXPECT_EQ(s.h.state.cursorHotX, 0);
    ASSERT_TRUE(s.run("#SetCursol(null)\n"));
    EXPECT_EQ(s.h.state.cursorSprite, nullptr);
    EXPECT_FALSE(s.sprite("b")->has(sprite_flag::HidePending))
        << "NULL leaves the old cursor sprite as it was";

    // The render state reads the flags through a pointer, so this value has to stay in scope while
    // the scripts below run.
    const uint32_t systemCursor = 0x10;
    s.r.drawFlags = &systemCursor;
    ASSERT_TRUE(s.run("#SetCursol(a)\n"));
    EXPECT_TRUE(s.sprite("a")->has(sprite_flag::HidePending))
        << "the system pointer is shown instead";
    EXPECT_FALSE(s.run("#SetCursol(nobody)\n"));
    EXPECT_FALSE(s.run("#SetCursol()\n"));
}

TEST(SpriteCommands, ExtremeValuesAreDrawnOrRefusedSafely) {
    for (const char* script : {
             "#SetSprPos(a,2147483647,-2147483648)",
             "#SetSprPos(a,-2147483648,2147483647)#SetSprPos(a,2147483647,2147483647)",
             "#SetSprRect(a,-2147483648,-2147483648,2147483647,2147483647)",
             "#SetSprRect(a,100,100,-2147483647,-5)",
             "#SetSprReRect(a,-2147483648,0,2147483647,9)",
             "#SetSprReRect(a,0,0,30000,30000)",
             "#SetSprTileRect(t,-2147483648,-2147483648,2147483647,2147483647)",
             "#SetSprTileRect(t,5,5,-1,-1)",
             "#SetSprTrance(a,255)#SetSprPos(a,-2147483648,-2147483648)",
             "#SetSprColor(a,COLOR,0xFFFFFFFF,2147483647)#SetSprTrance(a,200)",
             "#SetSprite(n,,FORWORD,0,0,NULL,0,0,2147483647,2147483647,DISPON,NEW)",
             "#SetSprite(n,,FORWORD,0,0,NULL,-2147483648,0,2147483647,5,DISPON,NEW)",
             "#SetSprite(n,,FORWORD,0,0,NULL,0,0,-2147483648,-2147483648,DISPON,COLOR)",
             "#SetSprMsk(a,-2147483648,-2147483648,2147483647,2147483647,red.bmp)",
             "#SetSprMsk(a,30000,30000,1,1,red.bmp)",
             "#ReRectDraw(a,-2147483648,0,2147483647,9,WindowScreen)",
             "#GetOnSpriteName(v,-2147483648,2147483647)",
             "#SetSprite(g,,GROUP,2147483647,2147483647)"
             "#SetSprite(c,g,FORWORD,2147483647,-2147483648,red.bmp,Default,DISPON)"
             "#SpriteSwitch(g,DISPON)#SetSprPos(g,-2147483648,5)",
             "#SetSprite(a,,FORWORD,2147483647,2147483647,red.bmp,Default,DISPON|CLIP)"
             "#SetSprite(c,a,FORWORD,2147483647,5,red.bmp,Default,DISPON)"
             "#SetSprPos(c,-2147483648,-2147483648)",
             "#SetSprite(w,,FORWORD,-2147483648,0,NULL,0,0,8,8,DISPON|DRAWME,NEW)"
             "#SetSprite(c,w,FORWORD,2147483647,0,red.bmp,Default,DISPON)"
             "#SetSprPos(c,-2147483648,3)",
         }) {
        SCOPED_TRACE(script);
        SpriteScript s;
        // The cases rely on these two: a is a shown picture with CLIP, and t has TILE, which
        // SetSprTileRect requires.
        ASSERT_TRUE(
            s.run("#SetSprite(a,,FORWORD,3,3,red.bmp,Default,DISPON|CLIP)\n"
                  "#SetSprite(t,,FORWORD,0,0,blue.bmp,Default,DISPON|TILE)\n"));
        // The result is ignored, since a case may be accepted or refused. What counts is that
        // composing afterwards comes to an end and a still exists.
        s.run(script);
        // Composing once for each mode sends the extreme positions through several ways of
        // drawing, not only the one the script chose.
        for (uint32_t mode : {0u, 1u, 3u, 8u, 0x10u, 0x100u, 0x101u}) {
            if (Sprite* a = s.sprite("a")) {
                a->mode = mode;
                // 45 lies beyond the right edge of the 32-pixel screen, and it turns a narrower
                // reRect inside out, with left greater than right.
                a->reRect.left = 45;
            }
            ComposeFrame(s.r);
        }
        EXPECT_NE(s.sprite("a"), nullptr);
    }
}

TEST(SpriteCommands, ComposedScriptScene) {
    SpriteScript s;
    ASSERT_TRUE(
        s.run("#SetSprite(bg,,FORWORD,0,0,NULL,0,0,32,32,DISPON,COLOR)\n"
              "#SetSprColor(bg,,0x000080)\n"
              "#SetSprite(a,,FORWORD,4,4,red.bmp,Default,DISPON,FILE|TRANCE)\n"
              "#SetSprTrance(a,128)\n"));
    ASSERT_EQ(ComposeFrame(s.r), 1);
    EXPECT_EQ(s.f.screenAt(0, 0), 0x000080u);
    EXPECT_EQ(s.f.screenAt(4, 4), 0x000080u) << "the key column";
    // Level 128 of 256 mixes half of each: red 255 * 128 / 256 is 127, or 0x7F, and the blue 0x80
    // beneath is halved to 0x40.
    EXPECT_EQ(s.f.screenAt(5, 4), 0x7F0040u);
}

}  // namespace
}  // namespace tov
