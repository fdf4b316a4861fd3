// Tests of the sprite tree: creation and re-creation, the layer rules, state changes, moves,
// queries, hit tests, the missing picture and freeing.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/allocation.h"
#include "base/host.h"
#include "render/actions.h"
#include "render/composition.h"
#include "render/frame_entry.h"
#include "render/sprite_tree.h"
#include "script/script_state.h"
#include "support/render_fixture.h"

namespace tov {
namespace {

using testing::RenderFixture;

// Values are 0xRRGGBB. kGreenKey is the one the hit tests look through: a picture pixel of that
// value does not count as part of the sprite.
constexpr uint32_t kRed = 0xFF0000, kBlue = 0x0000FF, kGreenKey = 0x00FF00, kWhite = 0xFFFFFF;

// Makes a sprite from a rectangle alone, with no picture name; such a sprite has no image, so a
// later reload from a file returns 0. A name already in the tree re-creates that sprite instead of
// adding one. The result is null on failure, so callers check it before use.
Sprite* colourSprite(RenderState& r, const char* name, const char* parent, uint32_t layer,
                     Rect rect = {0, 0, 4, 4}) {
    return CreateSprite(r, name, parent, layer, 0, 0, "", &rect, 0, load_option::Colour);
}

// Copies the names out in list order, so a failed comparison prints names rather than addresses.
std::vector<std::string> order(const std::vector<Sprite*>& list) {
    std::vector<std::string> names;
    for (const Sprite* s : list) names.emplace_back(s->name);
    return names;
}

TEST(SpriteTree, LayerOptionsPlaceSpritesInTheirLists) {
    RenderFixture f;
    RenderState& r = f.state();
    colourSprite(r, "plain1", "", 0);
    colourSprite(r, "back1", "", sprite_flag::LayerBack);
    colourSprite(r, "back2", "", sprite_flag::LayerBack);
    colourSprite(r, "midB1", "", sprite_flag::LayerMiddleBack);
    colourSprite(r, "midB2", "", sprite_flag::LayerMiddleBack);
    // The list now reads back2, back1, midB2, midB1, plain1. midF1 goes in after midB1 and midF2
    // after midF1, so both land ahead of plain1 although it is older.
    colourSprite(r, "midF1", "", sprite_flag::LayerMiddleFront);
    colourSprite(r, "midF2", "", sprite_flag::LayerMiddleFront);
    // With two layer bits set the sprite is appended like a plain one, after plain1; plain2 then
    // follows it.
    colourSprite(r, "two", "", sprite_flag::LayerBack | sprite_flag::LayerMiddleFront);
    colourSprite(r, "plain2", "", 0);
    // BACK goes to the front (newest first); MIDDLE_B directly after the last BACK sprite (so a
    // newer one lies below older ones); MIDDLE_F after the last layered sprite; two layer bits
    // count as none.
    EXPECT_EQ(order(r.topLevel),
              (std::vector<std::string>{"back2", "back1", "midB2", "midB1", "midF1", "midF2",
                                        "plain1", "two", "plain2"}));
}

TEST(SpriteTree, EmptyParentAndMainAreTopLevelIntoTheScreen) {
    RenderFixture f;
    RenderState& r = f.state();
    Sprite* a = colourSprite(r, "a", "", 0);
    // No sprite called "Main" was made. The word itself is accepted as a parent and gives the same
    // result as an empty name, with a null parent pointer.
    Sprite* b = colourSprite(r, "b", "Main", 0);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->target, &r.screen);
    EXPECT_EQ(b->target, &r.screen);
    EXPECT_EQ(a->parent, nullptr);
    EXPECT_EQ(b->parent, nullptr);
    EXPECT_EQ(r.topLevel.size(), 2u);
    // Names are exact: "main" is a sprite name like any other, and there is none.
    EXPECT_EQ(colourSprite(r, "c", "main", 0), nullptr);
    EXPECT_EQ(FindSprite(r, "A"), nullptr);
}

TEST(SpriteTree, ChildTargetsFollowDrawMe) {
    RenderFixture f;
    RenderState& r = f.state();
    // The picture has to be registered with the fixture before a sprite asks for it by name.
    f.addPicture("win.bmp", 8, 8, [](int, int) { return kWhite; });
    // The null rectangle works because the picture file supplies the size; with load_option::New
    // and no file, a null rectangle makes the creation fail.
    Sprite* win = CreateSprite(r, "win", "", 0, 0, 0, "win.bmp", nullptr, sprite_flag::DrawMe,
                               load_option::File);
    Sprite* plain = CreateSprite(r, "plain", "", 0, 0, 0, "win.bmp", nullptr, 0, load_option::File);
    ASSERT_TRUE(win && plain);
    Sprite* inWin = colourSprite(r, "inWin", "win", 0);
    Sprite* inPlain = colourSprite(r, "inPlain", "plain", 0);
    ASSERT_TRUE(inWin && inPlain);
    // A child draws into its parent's image only when the parent has DrawMe. The child of "plain"
    // draws straight to the screen although its parent has an image too.
    EXPECT_EQ(inWin->target, win->image);
    EXPECT_EQ(inPlain->target, &r.screen);
    EXPECT_EQ(win->children.size(), 1u);
    // A DRAWME image with a picture file is marked as such.
    EXPECT_TRUE(win->image->imageFlags & kImageDrawMeSource);
}

TEST(SpriteTree, ReCreationWithFileLoadsIntoTheSharedImage) {
    RenderFixture f;
    RenderState& r = f.state();
    f.addPicture("one.bmp", 4, 4, [](int, int) { return kRed; });
    f.addPicture("two.bmp", 6, 2, [](int, int) { return kBlue; });
    Sprite* a = CreateSprite(r, "a", "", 0, 0, 0, "one.bmp", nullptr, 0, load_option::Default);
    // The picture argument "a" is the name of a sprite here, not of a file. With
    // load_option::Default it makes b share a's image, which then counts two references.
    Sprite* b = CreateSprite(r, "b", "", 0, 0, 0, "a", nullptr, 0, load_option::Default);
    ASSERT_TRUE(a && b);
    ASSERT_EQ(a->image, b->image);
    EXPECT_EQ(a->image->refCount, 2u);
    SpriteImage* shared = a->image;
    // The name exists, so this re-creates the sprite in the same record. The new file is loaded
    // into the image it already holds, and b sees the change without being touched.
    Sprite* again = CreateSprite(r, "a", "", 0, 5, 6, "two.bmp", nullptr, 0, load_option::Default);
    EXPECT_EQ(again, a);
    EXPECT_EQ(a->image, shared);
    EXPECT_EQ(shared->refCount, 2u);
    EXPECT_EQ(shared->width(), 6);
    // Column 5 exists only in the new 6 by 2 picture, not in the old 4 by 4 one, so reading blue
    // there through b shows that the shared image was resized and refilled.
    EXPECT_EQ(f.colourAt(*b->image, 5, 1), kBlue);
    EXPECT_EQ(a->x, 5);
    // Re-creation must not enter the sprite in the list a second time.
    EXPECT_EQ(r.topLevel.size(), 2u);
}

TEST(SpriteTree, FailedReCreationPutsTheSpriteBack) {
    RenderFixture f;
    RenderState& r = f.state();
    // "first" and "last" stand on both sides of "keep", so a sprite put back at the wrong place in
    // the list would show up in the order check.
    colourSprite(r, "first", "", 0);
    Sprite* keep = colourSprite(r, "keep", "", 0);
    Sprite* child = colourSprite(r, "child", "keep", 0);
    colourSprite(r, "last", "", 0);
    ASSERT_TRUE(keep && child);
    // Set by hand to a value the calls below do not pass. They all ask for position 0, 0, so a
    // failed call that kept its new position would be noticed.
    keep->x = 7;
    // A missing parent, a cycle and a missing rectangle for a new picture all fail.
    EXPECT_EQ(colourSprite(r, "keep", "nobody", 0), nullptr);
    // "child" already lies under "keep", so making it the parent would close a loop; the next line
    // tries the shortest loop, a sprite under itself.
    EXPECT_EQ(colourSprite(r, "keep", "child", 0), nullptr);
    EXPECT_EQ(colourSprite(r, "keep", "keep", 0), nullptr);
    EXPECT_EQ(CreateSprite(r, "keep", "", 0, 0, 0, "", nullptr, 0, load_option::New), nullptr);
    EXPECT_EQ(order(r.topLevel), (std::vector<std::string>{"first", "keep", "last"}));
    EXPECT_EQ(keep->x, 7);
    EXPECT_EQ(keep->children.size(), 1u);
    EXPECT_EQ(FindSprite(r, "keep"), keep);
}

TEST(SpriteTree, MissingPictureGetsABrightPlaceholderAndTheFlag) {
    RenderFixture f;
    RenderState& r = f.state();
    ScriptState script;
    // The missing picture is also reported in the script's status, which is reached through this
    // pointer, so it is set before the sprite is created.
    r.script = &script;
    const Rect rect{0, 0, 3, 2};
    Sprite* s = CreateSprite(r, "s", "", 0, 0, 0, "none.bmp", &rect, 0, load_option::Default);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(r.missingPicture);
    EXPECT_TRUE(script.status & kStatusMissingPicture);
    // Column 2, row 1 is the last pixel of the 3 by 2 rectangle, so the fill has to reach the far
    // corner.
    const uint32_t c = f.colourAt(*s->image, 2, 1);
    EXPECT_EQ(c, r.missingColour);
    // Takes the three colour bytes one at a time, low byte first; each must be at least half of
    // full brightness.
    for (int shift : {0, 8, 16}) EXPECT_GE((c >> shift) & 0xFF, 128u) << shift;
    EXPECT_EQ(s->image->width(), 3);
    // Without a rectangle there is nothing to show.
    EXPECT_EQ(CreateSprite(r, "t", "", 0, 0, 0, "none.bmp", nullptr, 0, load_option::Default),
              nullptr);
}

TEST(SpriteTree, ReloadSharesOrLoadsAndFillsWhenMissing) {
    RenderFixture f;
    RenderState& r = f.state();
    f.addPicture("one.bmp", 4, 4, [](int, int) { return kRed; });
    Sprite* a = CreateSprite(r, "a", "", 0, 0, 0, "one.bmp", nullptr, 0, load_option::Default);
    const Rect rect{0, 0, 4, 4};
    // An empty picture name with load_option::New and a rectangle gives b a blank image of its
    // own, which the reload below is to replace.
    Sprite* b = CreateSprite(r, "b", "", 0, 0, 0, "", &rect, 0, load_option::New);
    ASSERT_TRUE(a && b);
    // A copy of the name is needed because the reload frees the blank image, and the name is
    // looked up afterwards.
    const std::string blank = b->image->name;
    EXPECT_EQ(ReloadSprite(r, "b", "a", load_option::Sprite), 1);
    EXPECT_EQ(b->image, a->image);
    EXPECT_EQ(a->image->refCount, 2u);
    EXPECT_EQ(r.images.count(blank), 0u) << "the blank image lost its only owner";
    // A missing file still counts as success: the existing image is filled with the placeholder
    // colour and no rectangle is needed. The result is 0 only for the two cases below, an unknown
    // sprite and a sprite without an image.
    EXPECT_EQ(ReloadSprite(r, "a", "gone.bmp", load_option::File), 1);
    EXPECT_TRUE(r.missingPicture);
    EXPECT_EQ(f.colourAt(*a->image, 0, 0), r.missingColour);
    EXPECT_EQ(ReloadSprite(r, "nobody", "one.bmp", load_option::File), 0);
    ASSERT_NE(colourSprite(r, "c", "", 0), nullptr);
    EXPECT_EQ(ReloadSprite(r, "c", "one.bmp", load_option::File), 0) << "no image to load into";
}

TEST(SpriteTree, StateSetterRecursesAndHidePendingMarksDescendants) {
    RenderFixture f;
    RenderState& r = f.state();
    Sprite* g = CreateGroupSprite(r, "g", "", 0, 0, 0);
    Sprite* c = colourSprite(r, "c", "g", 0);
    Sprite* d = colourSprite(r, "d", "c", 0);
    ASSERT_TRUE(g && c && d);
    // The last argument is the state to set, and it reaches children and grandchildren alike.
    SetSpriteState(r, g, 1, 1);
    EXPECT_TRUE(g->shown && c->shown && d->shown);
    EXPECT_TRUE(d->flags & sprite_flag::ShownMirror);
    SetSpriteState(r, g, 1, 2);
    // shown holds the state number, not just true or false. State 2 still counts as set, yet it
    // clears ShownMirror, which state 1 had turned on.
    EXPECT_EQ(d->shown, 2);
    EXPECT_FALSE(d->flags & sprite_flag::ShownMirror);
    SetSpriteState(r, g, 1, 1);
    // Cleared by hand so that finding Changed again below can only be the work of HideSprite.
    c->flags &= ~sprite_flag::Changed;
    d->flags &= ~sprite_flag::Changed;
    // Hiding takes two steps. This call leaves HidePending on the named sprite alone and Changed
    // on everything below it; shown drops to 0 only when UpdateSprites runs.
    HideSprite(r, g);
    EXPECT_TRUE(g->flags & sprite_flag::HidePending);
    EXPECT_FALSE(c->flags & sprite_flag::HidePending);
    EXPECT_TRUE(c->flags & sprite_flag::Changed);
    EXPECT_TRUE(d->flags & sprite_flag::Changed);
    // The update of the next frame carries the hide out.
    UpdateSprites(r);
    EXPECT_EQ(g->shown, 0);
    EXPECT_FALSE(g->flags & sprite_flag::HidePending);
    // d was never given a pending hide of its own, yet it stops being visible once its ancestor g
    // is hidden.
    EXPECT_FALSE(IsSpriteVisible(d));
}

TEST(SpriteTree, MovesRecordTheOldAreaAndFollowAReference) {
    RenderFixture f;
    RenderState& r = f.state();
    Sprite* p = colourSprite(r, "p", "", 0, {0, 0, 10, 10});
    Sprite* c = colourSprite(r, "c", "p", 0, {0, 0, 4, 3});
    Sprite* other = colourSprite(r, "o", "", 0);
    ASSERT_TRUE(p && c && other);
    // The parent is placed by writing its fields, after the child was made, so the child's
    // position on the screen now starts from 100, 50.
    p->x = 100;
    p->y = 50;
    ShowSprite(r, c);
    c->flags &= ~sprite_flag::Changed;
    // With the sprite as its own reference, the offsets are relative to where it stands; 0, 0 is
    // no move and must set no flags.
    MoveSprite(r, c, c, 0, 0);
    EXPECT_FALSE(c->flags & (sprite_flag::Moved | sprite_flag::Changed)) << "same place";
    MoveSprite(r, c, c, 5, 6);
    EXPECT_TRUE(c->flags & sprite_flag::Moved);
    EXPECT_TRUE(c->flags & sprite_flag::Changed);
    // The recorded area is in the sprite's own coordinates: 4 and 3 are the right and bottom edges
    // of its rectangle, without the parent's 100, 50.
    EXPECT_EQ(c->oldRect.right, 4);
    EXPECT_EQ(c->oldRect.bottom, 3);
    other->x = 20;
    other->y = 30;
    // The place is reckoned from the other sprite's origin: 20 + 1 and 30 + 2 give 21, 32 on the
    // screen. Stored relative to the parent at 100, 50, x becomes 21 - 100 = -79.
    MoveSprite(r, c, other, 1, 2);
    int32_t ax = 0, ay = 0;
    SpriteOrigin(r, c, &ax, &ay);
    EXPECT_EQ(ax, 21);
    EXPECT_EQ(ay, 32);
    EXPECT_EQ(c->x, -79);
    // The rectangle setter records the old area only when something changes.
    c->flags &= ~(sprite_flag::Moved | sprite_flag::Changed);
    SetSpriteRect(r, c, c->rect);
    EXPECT_FALSE(c->flags & (sprite_flag::Moved | sprite_flag::Changed));
    // Only the rectangle changes here, not the position, and that alone is enough to set Moved.
    SetSpriteRect(r, c, {1, 1, 3, 3});
    EXPECT_TRUE(c->flags & sprite_flag::Moved);
}

TEST(SpriteTree, HitTestsWalkTopDownAndLookAtPixels) {
    RenderFixture f;
    RenderState& r = f.state();
    // "top" is red with a key-coloured left half.
    f.addPicture("top.bmp", 8, 8, [](int x, int) { return x < 4 ? kGreenKey : kRed; });
    f.addPicture("low.bmp", 8, 8, [](int, int) { return kBlue; });
    // The creation order matters: a later sprite lies above an earlier one, so from the bottom up
    // the stack is low, top, cursor.
    Sprite* low = CreateSprite(r, "low", "", 0, 0, 0, "low.bmp", nullptr, sprite_flag::Select,
                               load_option::File);
    Sprite* top = CreateSprite(r, "top", "", 0, 0, 0, "top.bmp", nullptr, 0, load_option::File);
    Sprite* cursor = CreateSprite(r, "cur", "", 0, 0, 0, "low.bmp", nullptr, sprite_flag::Select,
                                  load_option::File);
    ASSERT_TRUE(low && top && cursor);
    for (Sprite* s : {low, top, cursor}) ShowSprite(r, s);
    // The last argument is a sprite to leave out of the search. Column 6 is in the red half of
    // "top", so the walk ends there; with null, as in the last of these checks, the cursor sprite
    // itself is found.
    EXPECT_EQ(HitTestOpaque(r, 6, 2, cursor), top);
    EXPECT_EQ(HitTestOpaque(r, 1, 2, cursor), low) << "key pixel: the sprite below";
    EXPECT_EQ(HitTestOpaque(r, 20, 20, cursor), nullptr);
    EXPECT_EQ(HitTestOpaque(r, 6, 2, nullptr), cursor);
    // Selectable: top has no SELECT, the cursor is never hit.
    EXPECT_EQ(HitTestSelectable(r, 6, 2, cursor), low);
    // State 0 hides "low", the only candidate left: "top" lacks Select and the cursor sprite is
    // left out, so the result is null.
    SetSpriteState(r, low, 1, 0);
    EXPECT_EQ(HitTestSelectable(r, 6, 2, cursor), nullptr);
}

TEST(SpriteTree, ChildrenAreHitInParentCoordinatesAndMaskLevelsRead) {
    RenderFixture f;
    RenderState& r = f.state();
    Sprite* g = CreateGroupSprite(r, "g", "", 0, 10, 10);
    Sprite* c = colourSprite(r, "c", "g", 0, {0, 0, 5, 5});
    ASSERT_TRUE(g && c);
    c->flags |= sprite_flag::Select;
    // With the group at 10, 10 the child now covers screen columns 12 to 16 and rows 10 to 14.
    // Column 12 is therefore its first one and column 11 just misses it.
    c->x = 2;
    SetSpriteState(r, g, 1, 1);
    EXPECT_EQ(HitTestSelectable(r, 12, 10, nullptr), c);
    EXPECT_EQ(HitTestSelectable(r, 11, 10, nullptr), nullptr);

    f.addPicture("pic.bmp", 4, 4, [](int, int) { return kWhite; });
    // Placed at 0, 20 inside the group at 10, 10, so its top left corner is at 10, 30 on the
    // screen.
    Sprite* m = CreateSprite(r, "m", "g", 0, 0, 20, "pic.bmp", nullptr, 0, load_option::File);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(MaskLevelAt(r, m, 10, 30), 0) << "no mask";
    SpriteMask* mask = NewMask(r, 4, 4);
    ASSERT_NE(mask, nullptr);
    // The bytes are stored row by row, so this is row 1, column 2. On the screen that is 10 + 2 =
    // 12 and 30 + 1 = 31, the point read below.
    mask->bytes[1 * 4 + 2] = 77;
    AttachMask(r, m->image, mask);
    // Attaching gives the image its own hold on the mask, so the creator's hold can be given up
    // here and the mask is still readable afterwards.
    ReleaseMask(r, mask);
    EXPECT_EQ(MaskLevelAt(r, m, 12, 31), 77);
    // Screen column 14 is column 4 of the sprite, the first one past its width of 4: the right
    // edge is not part of the rectangle.
    EXPECT_EQ(MaskLevelAt(r, m, 14, 31), 0) << "outside the rect";
}

TEST(SpriteTree, BusyLooksAtShownSpritesOnly) {
    RenderFixture f;
    RenderState& r = f.state();
    Sprite* g = CreateGroupSprite(r, "g", "", 0, 0, 0);
    Sprite* c = colourSprite(r, "c", "g", 0);
    ASSERT_TRUE(g && c);
    // The flag is set by hand while both sprites are still hidden, so at first it must not count.
    c->flags |= 0x800;
    EXPECT_FALSE(AnySpriteBusy(r));
    // Unlike SetSpriteState, ShowSprite does not reach the children: c stays hidden and its flag
    // is still passed over.
    ShowSprite(r, g);
    EXPECT_FALSE(AnySpriteBusy(r)) << "the child is hidden";
    c->shown = 1;
    EXPECT_TRUE(AnySpriteBusy(r));
}

TEST(SpriteTree, DeletingFreesImagesAndPointers) {
    RenderFixture f;
    RenderState& r = f.state();
    f.addPicture("pic.bmp", 4, 4, [](int, int) { return kWhite; });
    Sprite* a =
        CreateSprite(r, "a", "", 0, 0, 0, "pic.bmp", nullptr, sprite_flag::Back, load_option::File);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(a->backImage, nullptr);
    // b is a child of a and shares a's picture, so the count of two images below is that picture
    // plus a's back image.
    CreateSprite(r, "b", "a", 0, 0, 0, "a", nullptr, 0, load_option::Sprite);
    // Deleting must also clear pointers kept outside the tree, or the hover state would lead to a
    // freed record.
    r.hoveredSprite = a;
    EXPECT_EQ(r.images.size(), 2u);
    DeleteAllSprites(r);
    EXPECT_TRUE(r.images.empty());
    EXPECT_TRUE(r.sprites.empty());
    EXPECT_TRUE(r.names.empty());
    EXPECT_EQ(r.hoveredSprite, nullptr);
    EXPECT_EQ(r.screen.refCount, 0u);
}

TEST(SpriteTree, ImagesAreReusedOrSharedAndPooled) {
    RenderFixture f;
    RenderState& r = f.state();
    SpriteImage* a = CreateImage(r, 4, 4, 32, nullptr);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(std::string(a->name).substr(2), "SCREEN");
    // References are counted by the caller: CreateImage hands back a record without an owner, and
    // this makes it one.
    AddImageRef(a);
    EXPECT_EQ(CreateImage(r, 8, 2, 32, a), a) << "one owner: the record is reused";
    EXPECT_EQ(a->width(), 8);
    // Reuse used up the old owner's reference, so whoever takes the record must add one again. The
    // two calls below bring the count to 2, and the next CreateImage takes it down to 1.
    EXPECT_EQ(a->refCount, 0u);
    AddImageRef(a);
    AddImageRef(a);
    SpriteImage* b = CreateImage(r, 2, 2, 32, a);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(b, a) << "two owners: a new record, the old one loses a reference";
    EXPECT_EQ(a->refCount, 1u);
    // A zero width and a depth of 12 are both refused with null.
    EXPECT_EQ(CreateImage(r, 0, 5, 32, nullptr), nullptr);
    EXPECT_EQ(CreateImage(r, 5, 5, 12, nullptr), nullptr);

    SpriteImage* w1 = AcquireWorkImage(r, 10, 10, 32);
    ASSERT_NE(w1, nullptr);
    // A work image has no release call of its own: state 0 marks its slot as free for the next
    // request.
    w1->state = 0;  // given back
    // The free slot is 10 by 10 and the request 20 by 5. Each side keeps the larger value, giving
    // 20 by 10, so growing never shrinks the other side.
    SpriteImage* w2 = AcquireWorkImage(r, 20, 5, 32);
    EXPECT_EQ(w2, w1) << "the free slot is taken and grown";
    EXPECT_EQ(w2->width(), 20);
    EXPECT_EQ(w2->height(), 10);
    // The 20 by 10 image would be large enough, but it has not been given back, so a second slot
    // is added.
    SpriteImage* w3 = AcquireWorkImage(r, 4, 4, 32);
    EXPECT_NE(w3, w2) << "all in use: the pool grows";
    EXPECT_EQ(r.workImages.size(), 2u);
    EXPECT_EQ(RestoreWorkImages(r, 1), 1);
    EXPECT_NE(w3->surface.handle, 0u);
    ReleaseWorkImages(r);
    EXPECT_TRUE(r.workImages.empty());
}

TEST(SpriteTree, FrameEntriesAndThePresentationPort) {
    RenderFixture f;
    RenderState& r = f.state();
    ScriptState script;
    r.script = &script;
    Sprite* cursor = colourSprite(r, "cursor", "", 0);
    Sprite* button = colourSprite(r, "button", "", 0);
    ASSERT_TRUE(cursor && button);
    cursor->flags |= sprite_flag::Select;
    button->flags |= sprite_flag::Select;
    ShowSprite(r, button);
    ShowCursorSprite(r, cursor, true);
    // At 1, 1 the cursor sprite covers the point 2, 2 together with the button, so the hit test
    // below really has to pass over it.
    PlaceCursorSprite(r, cursor, 1, 1);
    EXPECT_EQ(cursor->x, 1);
    // HitTestPointer gets no sprite to skip as an argument; it takes it from the script state, so
    // this must be set first.
    script.cursorSprite = cursor;
    EXPECT_EQ(HitTestPointer(r, 2, 2), button) << "the cursor sprite is never hit";
    EXPECT_TRUE(SpriteHasHoverFlag(button));
    EXPECT_EQ(ComposeFrame(r), 1);
    SpritePresentation presentation(r);
    presentation.hideCursorSprite(cursor);
    // Hiding through the presentation port is deferred too: it only leaves the pending mark.
    EXPECT_TRUE(cursor->flags & sprite_flag::HidePending);
    EXPECT_FALSE(presentation.anySpriteBusy());
    presentation.resetPresentation();
    EXPECT_TRUE(button->flags & sprite_flag::Changed) << "every top-level sprite is drawn anew";
    EXPECT_EQ(RestoreDisplay(r, 1), 1);
    DeleteSpriteTree(r, cursor);
    EXPECT_EQ(script.cursorSprite, nullptr) << "a freed pointer sprite is forgotten";
}

// A reset followed by the same scene: the names lead to the new records, parents resolve by
// name again, nothing of the old scene stays reachable, and the screen is drawn whole.
TEST(SpriteTree, AResetSceneIsMadeAgainUnderTheSameNames) {
    RenderFixture f;
    RenderState& r = f.state();
    f.addPicture("pic.bmp", 4, 4, [](int, int) { return kWhite; });
    // An ASSERT that fails inside the lambda leaves only the lambda, and the test goes on after
    // it. The lambda must return void for these macros to compile.
    auto scene = [&] {
        ASSERT_NE(CreateGroupSprite(r, "g", "", 0, 1, 1), nullptr);
        ASSERT_NE(CreateSprite(r, "a", "g", 0, 0, 0, "pic.bmp", nullptr, 0, load_option::File),
                  nullptr);
        ASSERT_NE(colourSprite(r, "b", "g", sprite_flag::LayerBack), nullptr);
        ASSERT_NE(colourSprite(r, "c", "", 0), nullptr);
        ShowSprite(r, FindSprite(r, "g"));
        ShowSprite(r, FindSprite(r, "c"));
    };
    scene();
    ASSERT_EQ(ComposeFrame(r), 1);
    // The image count of the first scene is the yardstick: a rising count in a later round would
    // mean images left over from a reset.
    const size_t images = r.images.size();
    for (int round = 0; round < 3; ++round) {
        DeleteAllSprites(r);
        EXPECT_TRUE(r.sprites.empty() && r.names.empty() && r.topLevel.empty());
        EXPECT_TRUE(r.images.empty());
        EXPECT_EQ(r.screen.refCount, 0u);
        for (const char* name : {"g", "a", "b", "c"}) EXPECT_EQ(FindSprite(r, name), nullptr);
        scene();
        EXPECT_EQ(r.sprites.size(), 4u);
        EXPECT_EQ(r.images.size(), images);
        Sprite* g = FindSprite(r, "g");
        ASSERT_NE(g, nullptr);
        // b comes first although it was made after a, because LayerBack puts it at the front of
        // its parent's list; the layer rules hold among children as well.
        EXPECT_EQ(order(g->children), (std::vector<std::string>{"b", "a"}));
        EXPECT_EQ(FindSprite(r, "a")->parent, g);
        EXPECT_EQ(order(r.topLevel), (std::vector<std::string>{"g", "c"}));
        // Read just before composing, so that exactly one more whole frame can be checked,
        // whatever was counted in earlier rounds.
        const uint64_t whole = r.framesWhole;
        ASSERT_EQ(ComposeFrame(r), 1);
        EXPECT_EQ(r.framesWhole, whole + 1) << "round " << round;
    }
}

// Freeing a group frees its whole subtree at once: the names, the images, the trigger lists and
// every action step that named one of them; the sprites outside it keep all of theirs.
TEST(SpriteTree, DeletingAGroupForgetsItsWholeSubtree) {
    RenderFixture f;
    RenderState& r = f.state();
    Sprite* g = CreateGroupSprite(r, "g", "", 0, 0, 0);
    ASSERT_NE(g, nullptr);
    char name[16];
    for (int i = 0; i < 50; ++i) {
        std::snprintf(name, sizeof name, "c%d", i);
        // c0 to c4 and each later multiple of five go directly under the group, 14 in all; the
        // other 36 go under c0, which exists by then because it is made first. The subtree is thus
        // two levels deep.
        Sprite* c = colourSprite(r, name, i % 5 == 0 ? "g" : (i < 5 ? "g" : "c0"), 0);
        ASSERT_NE(c, nullptr);
        // Passing true makes the trigger list when there is none. Together with the one for "keep"
        // this gives the 51 lists counted below; the group has none.
        ASSERT_NE(SpriteTriggers(r, *c, true), nullptr);
    }
    Sprite* keep = colourSprite(r, "keep", "", 0);
    ASSERT_NE(SpriteTriggers(r, *keep, true), nullptr);
    Action* act = FindOrMakeAction(r, "act");
    // The steps name a grandchild, an outsider and a direct child, and all three also name c33 as
    // their second sprite, so both pointers of a step are tested.
    for (Sprite* s : {FindSprite(r, "c7"), keep, FindSprite(r, "c0")}) {
        ActionStep step;
        step.kind = step_kind::SpriteState;
        step.sprite = s;
        step.other = FindSprite(r, "c33");
        act->steps.push_back(step);
    }
    EXPECT_EQ(r.actions->lists.size(), 51u);
    DeleteSpriteTree(r, g);
    EXPECT_EQ(r.sprites.size(), 1u);
    EXPECT_EQ(r.names.size(), 1u);
    EXPECT_EQ(FindSprite(r, "c33"), nullptr);
    EXPECT_EQ(FindSprite(r, "keep"), keep);
    ASSERT_EQ(r.actions->lists.size(), 1u);
    EXPECT_EQ(r.actions->lists[0].get(), keep->actions);
    EXPECT_EQ(order(r.topLevel), (std::vector<std::string>{"keep"}));
    // Steps that named a freed sprite stay in the action with null pointers, so code that runs an
    // action must expect null in both fields.
    ASSERT_EQ(act->steps.size(), 3u);
    EXPECT_EQ(act->steps[0].sprite, nullptr);
    EXPECT_EQ(act->steps[1].sprite, keep);
    EXPECT_EQ(act->steps[2].sprite, nullptr);
    for (const ActionStep& step : act->steps) EXPECT_EQ(step.other, nullptr);
    EXPECT_EQ(r.screen.refCount, 1u) << "only keep still draws into the screen";
}

// A new sprite whose name cannot be registered (no memory for a larger index) fails and is
// freed again: no unnamed record stays in the tree holding the screen.
TEST(SpriteTree, ASpriteThatCannotBeNamedIsNotLeftBehind) {
    RenderFixture f;
    RenderState& r = f.state();
    char name[16];
    for (int i = 0; i < 32; ++i) {  // the index is then as full as it may get
        std::snprintf(name, sizeof name, "s%d", i);
        ASSERT_NE(colourSprite(r, name, "", 0), nullptr);
    }
    const uint32_t screenRefs = r.screen.refCount;
    // Cleared first, so that the value 1 found below comes from the failure provoked here.
    host().fatalError = 0;
    failAllocationsAfter(0);
    // Between the two failAllocationsAfter calls only EXPECT is used. A failing ASSERT would leave
    // the test at once, with allocations still failing for the tests that follow.
    EXPECT_EQ(colourSprite(r, "one-too-many", "", 0), nullptr);
    EXPECT_NE(colourSprite(r, "s3", "", 0), nullptr) << "re-creation needs no room";
    failAllocationsAfter(-1);
    EXPECT_EQ(host().fatalError, 1);
    host().fatalError = 0;
    EXPECT_EQ(r.sprites.size(), 32u);
    EXPECT_EQ(r.topLevel.size(), 32u);
    // The failed sprite had the screen as its target, so a reference it kept would show as one too
    // many here.
    EXPECT_EQ(r.screen.refCount, screenRefs);
    EXPECT_EQ(FindSprite(r, "one-too-many"), nullptr);
    // The same name works once memory is available again, so the failed attempt left nothing
    // behind that blocks it.
    EXPECT_NE(colourSprite(r, "one-too-many", "", 0), nullptr);
}

}  // namespace
}  // namespace tov
