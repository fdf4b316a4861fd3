// Tests of actions and triggers: keyword groups, comparisons, chains, the global lists, pointer
// events, keyboard navigation, ActionWait and the faults (loops, deletion while running).
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "base/host.h"
#include "render/action_commands.h"
#include "render/actions.h"
#include "render/pointer_events.h"
#include "render/sprite_commands.h"
#include "render/sprite_tree.h"
#include "script/variables.h"
#include "support/render_fixture.h"
#include "support/script_harness.h"

namespace tov {
namespace {

// A harness with the sprite and action commands over a 64 x 48 screen, a picture "p.bmp"
// (8 x 8), and "n" counting what the action "hit" saw.
struct ActionScript {
    // The order of these members matters: r refers to the state inside f, so f must be constructed
    // first.
    testing::ScriptHarness h;
    testing::RenderFixture f{32, 64, 48};
    RenderState& r = f.state();

    // The commands and the render state are hooked up before a script can run, because the sprite
    // commands reach their sprites through the context. The host is shared by the whole process,
    // so the speed is set afresh here.
    ActionScript() {
        RegisterSpriteCommands(h.state.commands);
        h.context.render = &r;
        InstallActions(r, h.state);
        f.addPicture("p.bmp", 8, 8, [](int, int) { return 0xFF0000u; });
        host().frameTimer.appSpeed = 1.0f;
    }
    // Returns false if the script does not start or if it raises a fatal error. The old error is
    // cleared first, since it would otherwise count against this run. Calling it again on the same
    // object keeps the variables, sprites and actions of the earlier script, and a failed run
    // keeps what its earlier commands did.
    bool run(const std::string& script) {
        host().fatalError = 0;
        if (!h.start(script)) return false;
        h.run();
        return host().fatalError == 0;
    }
    Sprite* sprite(const char* name) { return FindSprite(r, name); }
    // A missing "n" gives -1, which no test expects, so it can't be mistaken for a count of zero.
    int32_t n() {
        const Value* v = h.var("n");
        return v ? v->i : -1;
    }
    // One frame of pointer input at (x, y).
    void pointer(int32_t x, int32_t y, bool pressed, bool held, bool moved = true) {
        // The position goes into both the frame and the shared input state, so that readers of
        // either see the same point. Keys, clicks and wheel are left alone: a test sets those in
        // the input state before calling this.
        PointerFrame frame;
        frame.x = x;
        frame.y = y;
        frame.pressed = pressed;
        frame.held = held;
        frame.moved = moved;
        r.actions->input.pointerX = x;
        r.actions->input.pointerY = y;
        RunPointerEvents(r, frame);
    }
};

// Both variables exist before a trigger names them, because SetAction fails on an unknown
// variable. The sprite "s" is shown, selectable and covers pixels 0 to 7 in both directions.
constexpr const char* kSetUp =
    "#SetNumber(n=0)#SetNumber(f=0)#SetRunAction(hit,NUMBER,n=n+1)"
    "#SetSprite(s,,FORWORD,0,0,p.bmp,Default,DISPON|SELECT)\n";

TEST(Actions, SpriteKeywordsWatchTheirEventOrState) {
    struct Case {
        const char* keywords;
        std::function<void(ActionScript&, Sprite&)> stimulus;
        int fired;
    };
    // The event is captured by value because the returned function outlives this call. Event 0
    // stands for no pointer event and serves the state keywords, which are judged by the sprite's
    // fields.
    auto fire = [](uint32_t event) {
        return [event](ActionScript& a, Sprite& s) { FireSpriteTriggers(a.r, s, event); };
    };
    // The state rows write the sprite's fields directly and then evaluate once with event 0. Going
    // through a command such as SpriteSwitch could fire the triggers by itself and spoil the
    // count.
    const Case cases[] = {
        {"SPRCLICK", fire(pointer_event::Click), 1},
        {"SPRCLICK", fire(pointer_event::Enter), 0},
        {"SPROVER", fire(pointer_event::Enter), 1},
        {"SPRNOTOVER", fire(pointer_event::Leave), 1},
        {"SPRDRAG", fire(pointer_event::Drag), 1},
        {"SPRMOVE", [](ActionScript& a, Sprite& s) { MoveSprite(a.r, &s, &s, 3, 3); }, 1},
        // A state trigger holds on every evaluation, not only when the state changes.
        {"SPRON",
         [](ActionScript& a, Sprite& s) {
             FireSpriteTriggers(a.r, s, 0);
             FireSpriteTriggers(a.r, s, 0);
         },
         2},
        {"SPROFF", fire(0), 0},
        {"SPROFF",
         [](ActionScript& a, Sprite& s) {
             s.shown = 0;
             FireSpriteTriggers(a.r, s, 0);
         },
         1},
        {"SPRANMON", fire(0), 0},
        {"SPRANMOFF", fire(0), 1},
        {"SPRANMON",
         [](ActionScript& a, Sprite& s) {
             s.flags |= sprite_flag::AnimationRuns;
             FireSpriteTriggers(a.r, s, 0);
         },
         1},
        {"SPREFCON",
         [](ActionScript& a, Sprite& s) {
             s.effectState = 1;
             FireSpriteTriggers(a.r, s, 0);
         },
         1},
        {"SPRMTNON", fire(0), 0},
        {"SPRMTNOFF", fire(0), 1},
        {"SPRMTNON",
         [](ActionScript& a, Sprite& s) {
             s.flags |= sprite_flag::MotionsRun;
             FireSpriteTriggers(a.r, s, 0);
         },
         1},
    };
    for (const Case& c : cases) {
        ActionScript a;
        // This must be an ASSERT: after a failed script the sprite may not exist, and the stimulus
        // below dereferences it.
        ASSERT_TRUE(a.run(std::string(kSetUp) + "#SetAction(t," + c.keywords + ",s,hit)"))
            << c.keywords;
        c.stimulus(a, *a.sprite("s"));
        EXPECT_EQ(a.n(), c.fired) << c.keywords;
    }
}

// The group is already shown when the trigger is attached, and attaching does not fire. The count
// of 1 therefore comes from the second SpriteSwitch, although it asks for the state the group is
// in already.
TEST(Actions, ShownTriggerIgnoresTheZsortByte) {
    ActionScript a;
    ASSERT_TRUE(
        a.run("#SetNumber(n=0)#SetRunAction(hit,NUMBER,n=n+1)"
              "#SetSprite(g,,GROUP|ZSORT,0,0)#SpriteSwitch(g,DISPON)"
              "#SetAction(t,SPRON,g,hit)#SpriteSwitch(g,DISPON)"));
    EXPECT_EQ(a.n(), 1);
}

TEST(Actions, VariableAndExpressionTriggers) {
    struct Case {
        const char* script;
        int fired;
    };
    // Flag triggers are evaluated on every assignment, not on a change: FLGON fires for 1 and
    // again for 2, and FLGOFF fires for 0 although f was 0 before. NUMTRUE follows the variables
    // in its expression: a=2 gives 2+1=3 and fires, b=5 gives 7 and does not. The UNNEVER row does
    // no reset, so it just shows normal firing.
    const Case cases[] = {
        {"#SetAction(t,FLGON,f,hit)#SetNumber(f=1)#SetNumber(f=2)", 2},
        {"#SetAction(t,FLGON,f,hit)#SetNumber(f=0)", 0},
        {"#SetAction(t,FLGOFF,f,hit)#SetNumber(f=0)#SetNumber(f=3)", 1},
        {"#SetNumber(a=1)#SetNumber(b=1)#SetAction(t,NUMTRUE,a+b==3,hit)#SetNumber(a=2)"
         "#SetNumber(b=5)",
         1},
        // An expression that cannot be evaluated does not hold; nothing breaks.
        {"#SetNumber(a=1)#SetAction(t,NUMTRUE,a+*,hit)#SetNumber(a=2)", 0},
        // Made with UNNEVER, a trigger is not permanent: the reset drops it.
        {"#SetAction(t,FLGON|UNNEVER,f,hit)#SetNumber(f=1)", 1},
    };
    for (const Case& c : cases) {
        ActionScript a;
        ASSERT_TRUE(a.run(std::string(kSetUp) + c.script)) << c.script;
        EXPECT_EQ(a.n(), c.fired) << c.script;
    }
}

TEST(Actions, ComparisonsReadTheirWidth) {
    struct Case {
        uint32_t flags;
        int32_t number;
        uint32_t value;
        bool fires;
    };
    using namespace trigger_flag;
    // The variable is the left operand and the trigger's value the right one, both cut to the
    // width first. 0x1234 as a byte is 0x34. 0x18000 keeps 0x8000 in 16 bits, which is -32768, the
    // same as 0xFFFF8000. As unsigned, -1 is 4294967295 and so not less than 5. The bit tests use
    // AND: 6 & 2 is not zero, 6 & 1 is zero, 6 & 4 is not.
    const Case cases[] = {
        {Equal | Signed32, 5, 5, true},
        {NotEqual | Signed32, 5, 5, false},
        {Greater | Signed32, 9, 8, true},
        {Greater | Signed32, 8, 8, false},
        {Less | Signed8, 0xFF, 0, true},     // -1 as a signed byte
        {Less | Unsigned8, 0xFF, 0, false},  // 255
        {Equal | Unsigned8, 0x1234, 0x34, true},
        {Equal | Signed16, 0x18000, 0xFFFF8000u, true},
        {Greater | Unsigned16, 0xFFFF, 0x7FFF, true},
        {Less | Unsigned32, -1, 5, false},
        {AnyBits | Unsigned32, 6, 2, true},
        {NoBits | Unsigned32, 6, 1, true},
        {NoBits | Unsigned32, 6, 4, false},
    };
    for (const Case& c : cases) {
        ActionScript a;
        ASSERT_TRUE(a.run(kSetUp));
        VariableRecord* f = a.h.state.normalVariables.lookup("f", 1);
        ASSERT_NE(f, nullptr);
        // The number is in place before the trigger joins the list, so the single evaluation is
        // the explicit FireTriggers call below.
        f->value.setInt(c.number);
        TriggerList* list = VariableTriggers(a.r, *f, true);
        auto t = std::make_unique<Trigger>();
        t->flags = c.flags;
        t->watch = Watch::Variable;
        t->value = c.value;
        t->actions.push_back(FindAction(a.r, "hit"));
        // The list takes ownership and t is null afterwards, so the trigger has to be filled in
        // completely before this line.
        list->triggers.push_back(std::move(t));
        FireTriggers(a.r, list, 0, nullptr);
        EXPECT_EQ(a.n(), c.fires ? 1 : 0) << std::hex << c.flags << " " << c.number;
    }
}

// A Changed trigger compares with the value it saw last, so assigning 4 twice counts once. A Once
// trigger leaves the list as soon as it has fired, which happens while that list is being run.
// AssignInt evaluates the variable's triggers itself, so no FireTriggers call is needed.
TEST(Actions, ChangedComparisonFiresOncePerChangeAndOnceTriggersGo) {
    ActionScript a;
    ASSERT_TRUE(a.run(kSetUp));
    VariableRecord* f = a.h.state.normalVariables.lookup("f", 1);
    TriggerList* list = VariableTriggers(a.r, *f, true);
    auto changed = std::make_unique<Trigger>();
    changed->flags = trigger_flag::Changed | trigger_flag::Signed32;
    changed->watch = Watch::Variable;
    changed->actions.push_back(FindAction(a.r, "hit"));
    list->triggers.push_back(std::move(changed));
    auto once = std::make_unique<Trigger>();
    once->flags = trigger_flag::NotEqual | trigger_flag::Signed32 | trigger_flag::Once;
    once->watch = Watch::Variable;
    once->actions.push_back(FindAction(a.r, "hit"));
    list->triggers.push_back(std::move(once));
    AssignInt(a.h.state, *f, 4);  // both: 2
    AssignInt(a.h.state, *f, 4);  // nothing changed, the once trigger is gone
    AssignInt(a.h.state, *f, 5);  // changed: 3
    EXPECT_EQ(a.n(), 3);
    EXPECT_EQ(list->triggers.size(), 1u);
}

TEST(Actions, GlobalListsWatchKeysClicksAndTheWheel) {
    struct Case {
        const char* keywords;
        uint32_t keyWord0;
        uint8_t clicks;
        int32_t wheel;
        int fired;
    };
    // F1 and F12 sit on neighbouring bits, and the name KEYF1 is the beginning of KEYF12, so a key
    // name has to be matched whole. Clicks is a bit mask with 1 for left, 2 for right and 4 for
    // middle. The wheel has to pass 8 in either direction: 9 fires, 8 does not.
    const Case cases[] = {
        {"KEYCLICK|KEYF12", 1u << 21, 0, 0, 1},
        {"KEYCLICK|KEYF12", 1u << 20, 0, 0, 0},  // F1 is not F12
        {"KEYCLICK|KEYF1", 1u << 20, 0, 0, 1},
        {"KEYCLICK|KEYLEFT", 1u << 0, 0, 0, 1},
        {"MOUSELEFTCLICK", 0, 1, 0, 1},
        {"MOUSELEFTCLICK", 0, 2, 0, 0},
        {"MOUSERIGHTCLICK", 0, 2, 0, 1},
        {"MOUSEMIDDLECLICK", 0, 4, 0, 1},
        {"MOUSEUPWHEEL", 0, 0, 9, 1},
        {"MOUSEUPWHEEL", 0, 0, 8, 0},
        {"MOUSEDOWNWHEEL", 0, 0, -9, 1},
        {"MOUSEDOWNWHEEL", 0, 0, -8, 0},
    };
    for (const Case& c : cases) {
        ActionScript a;
        ASSERT_TRUE(a.run(std::string(kSetUp) + "#SetAction(t," + c.keywords + ",hit)"))
            << c.keywords;
        a.r.actions->input.keysDown[0] = c.keyWord0;
        a.r.actions->input.clicks = c.clicks;
        a.r.actions->input.wheel = c.wheel;
        // The input is filled in first because this call evaluates the global lists. The point
        // (60, 40) is on the screen but far from the sprite, so no sprite event mixes in.
        a.pointer(60, 40, false, false, false);
        EXPECT_EQ(a.n(), c.fired) << c.keywords;
    }
    // These names are checked by their code instead of by firing. The key name is found behind
    // KEYCLICK as well as on its own.
    EXPECT_EQ(KeyCodeOf("KEYCLICK|KEYLMENU"), 44u);
    EXPECT_EQ(KeyCodeOf("KEYCLICK|KEY_9"), 60u);
    EXPECT_EQ(KeyCodeOf("KEYUNDERLINE"), 98u);
}

// The trigger sits on the sprite, with the key as an extra condition, and both have to hold in the
// same evaluation. A click without Ctrl does not count later when Ctrl goes down, and Ctrl with an
// Enter event does not count either.
TEST(Actions, AndChainNeedsEveryCondition) {
    ActionScript a;
    ASSERT_TRUE(a.run(std::string(kSetUp) + "#SetAction(t,SPRCLICK|KEYCLICK|KEYCTRL,s,hit)"));
    Sprite& s = *a.sprite("s");
    FireSpriteTriggers(a.r, s, pointer_event::Click);
    EXPECT_EQ(a.n(), 0) << "Ctrl is not held";
    // Bit 8 of the first word is Ctrl. It stays set for both events that follow.
    a.r.actions->input.keysDown[0] = 1u << 8;
    FireSpriteTriggers(a.r, s, pointer_event::Enter);
    EXPECT_EQ(a.n(), 0) << "not a click";
    FireSpriteTriggers(a.r, s, pointer_event::Click);
    EXPECT_EQ(a.n(), 1);
}

TEST(Actions, SetActionFailures) {
    for (const char* bad : {
             "#SetAction(t,SPRCLICK|SPRON,s,hit)",  // two of one group
             "#SetAction(t,MOUSELEFTCLICK|MOUSERIGHTCLICK,hit)",
             "#SetAction(t,FLGON|FLGOFF,f,hit)",
             "#SetAction(t,NOTHING,s,hit)",
             "#SetAction(t,SPRCLICK,nosprite,hit)",
             "#SetAction(t,SPRCLICK,s,noaction)",
             "#SetAction(t,SPRCLICK,s)",  // no action
             "#SetAction(t,FLGON,novariable,hit)",
             "#SetAction(t,KEYCLICK,hit)",  // no key name
             "#SetRunAction(x,SPRON,nosprite)",
             "#SetRunAction(x,BOGUS)",
             "#SetRunAction(x,ACTION,noaction)",
             "#SetRunAction(x,MACRO,nomacro)",
             "#SetRunAction(x,SETSPRITEPOS,s,1)",
         }) {
        // A new script for each line keeps one failure from affecting the next. The set-up alone
        // runs without error, so the failure comes from the added command.
        ActionScript a;
        EXPECT_FALSE(a.run(std::string(kSetUp) + bad)) << bad;
    }
}

// Each action appends a digit to n, which makes the order readable. RunAction(two,one,missing)
// gives 0*10+2=2, then 2*10+1=21, and then fails on the unknown name. SetAction stands before it
// in the script, so the trigger exists even though the run failed.
TEST(Actions, RunActionOrderAndFailure) {
    ActionScript a;
    EXPECT_FALSE(a.run(std::string(kSetUp) +
                       "#SetRunAction(one,NUMBER,n=n*10+1)#SetRunAction(two,NUMBER,n=n*10+2)"
                       "#SetAction(t,SPRCLICK,s,one,two)#RunAction(two,one,missing)"));
    EXPECT_EQ(a.n(), 21) << "the actions before the unknown one ran";
    // Back to zero, so that the click starts a new sequence: 1, then 1*10+2=12.
    a.h.state.normalVariables.lookup("n", 1)->value.setInt(0);
    FireSpriteTriggers(a.r, *a.sprite("s"), pointer_event::Click);
    EXPECT_EQ(a.n(), 12) << "both attached actions, in the order given";
}

// The action refers to both sprites and is reachable from a sprite trigger and from the global key
// list. Sprite deletion therefore has to clear the pointers held by steps, as the action itself
// lives on.
TEST(Actions, DeletingEverySpriteLeavesNoStepOrTriggerOnThem) {
    ActionScript a;
    ASSERT_TRUE(a.run(std::string(kSetUp) +
                      "#SetSprite(b,,FORWORD,20,20,p.bmp,Default,0)"
                      "#SetRunAction(go,SPRON,b,SETSPRITEPOS,s,3,4)#SetAction(t,SPRCLICK,s,go)"
                      "#SetAction(k,KEYCLICK|KEYCTRL,go)"));
    DeleteAllSprites(a.r);
    EXPECT_TRUE(a.r.sprites.empty());
    // The steps and the key trigger stay but point at nothing: running them touches no sprite.
    ASSERT_TRUE(a.run("#SetNumber(n=0)#RunAction(go)#SetNumber(n=1)"));
    // n is 1 only if the script went on past RunAction(go).
    EXPECT_EQ(a.n(), 1);
}

// One action may hold several steps, each a keyword with its operands. Keywords joined by a bar,
// as in the first step, act together on the one sprite.
TEST(Actions, StepsChangeSpritesAndVariables) {
    ActionScript a;
    ASSERT_TRUE(a.run(std::string(kSetUp) +
                      "#SetSprite(b,,FORWORD,20,20,p.bmp,Default,0)"
                      "#SetRunAction(go,SPROFF|SPRSELECTOFF|SPRMTNON,s,SPRON,b,FLAGON,f,"
                      "SETSPRITEPOS,b,30,-2,SETSPRITETRANCE,b,100,SETSPRITECOLORSCALE,s,77)"
                      "#RunAction(go)"));
    Sprite& s = *a.sprite("s");
    Sprite& b = *a.sprite("b");
    EXPECT_FALSE(s.has(sprite_flag::Select));
    EXPECT_TRUE(s.has(sprite_flag::MotionsRun));
    // Hiding may be put off, so either the pending flag or an already cleared shown field is
    // accepted.
    EXPECT_TRUE(s.has(sprite_flag::HidePending) || s.shown == 0);
    EXPECT_EQ(b.shown, 1);
    EXPECT_EQ(a.h.show("f"), "i:1");
    EXPECT_EQ(b.x, 30);
    EXPECT_EQ(b.y, -2);
    EXPECT_EQ(b.level, 100u);
    EXPECT_EQ(b.mode & 1u, 1u);
    EXPECT_EQ(s.colourLevel(), 77u);
    // DelRunAction empties: running it does nothing more.
    ASSERT_TRUE(a.run("#DelRunAction(go)#SetNumber(f=0)#RunAction(go)"));
    // The emptied action can still be run by name without an error, but its FLAGON step is gone,
    // so f keeps the 0 just assigned.
    EXPECT_EQ(a.h.show("f"), "i:0");
}

TEST(Actions, RelativeMoveAndKeepInside) {
    ActionScript a;
    ASSERT_TRUE(a.run(std::string(kSetUp) + "#SetSprite(b,,FORWORD,10,10,p.bmp,Default,DISPON)"
                                            "#SetRunAction(follow,SPRRELMOVE,s,b,2.0,1.0,Default)"
                                            "#SetRunAction(keep,SPREREA,s,0,0,20,20)"));
    Sprite& s = *a.sprite("s");
    Sprite& b = *a.sprite("b");
    // The move must come before "follow" runs, because that step scales how far s has moved. Down
    // the factor is 1.0, so y becomes (4 - 0) * 1 + 10 = 14.
    MoveSprite(a.r, &s, &s, 3, 4);
    RunAction(a.r, *FindAction(a.r, "follow"));
    EXPECT_EQ(b.x, 16);  // (3 - 0) * 2 + 10
    EXPECT_EQ(b.y, 14);
    // The position is written directly to put the sprite outside the area on two sides at once.
    // The whole 8 x 8 sprite has to fit, so the largest x allowed is the right edge less the
    // sprite's width.
    s.x = 50;
    s.y = -5;
    RunAction(a.r, *FindAction(a.r, "keep"));
    EXPECT_EQ(s.x, 12);  // 20 - 8
    EXPECT_EQ(s.y, 0);
}

// Each action appends its own digit to n, so n records which events came and in what order. A
// covers 0 to 7 and B covers 4 to 11, so (6, 6) lies in both.
TEST(Actions, PointerEventsOnOverlappingSprites) {
    ActionScript a;
    ASSERT_TRUE(
        a.run("#SetNumber(n=0)"
              "#SetSprite(A,,FORWORD,0,0,p.bmp,Default,DISPON|SELECT)"
              "#SetSprite(B,,FORWORD,4,4,p.bmp,Default,DISPON|SELECT)"
              "#SetRunAction(a1,NUMBER,n=n*10+1)#SetRunAction(a2,NUMBER,n=n*10+2)"
              "#SetRunAction(b3,NUMBER,n=n*10+3)#SetRunAction(b4,NUMBER,n=n*10+4)"
              "#SetRunAction(b5,NUMBER,n=n*10+5)#SetRunAction(b6,NUMBER,n=n*10+6)"
              "#SetAction(t,SPROVER,A,a1)#SetAction(t,SPRNOTOVER,A,a2)"
              "#SetAction(t,SPROVER,B,b3)#SetAction(t,SPRNOTOVER,B,b4)"
              "#SetAction(t,SPRCLICK,B,b5)#SetAction(t,SPRDRAG,B,b6)"));
    a.pointer(1, 1, false, false);
    EXPECT_EQ(a.n(), 1);
    a.pointer(6, 6, false, false);  // B lies on top of A here
    // The 2 comes before the 3: the old sprite is left before the new one is entered.
    EXPECT_EQ(a.n(), 123);
    a.pointer(6, 6, true, true, false);
    EXPECT_EQ(a.n(), 1235);
    // The press captures B, and later drag events go to it wherever the pointer is.
    EXPECT_EQ(a.r.pressedSprite, a.sprite("B"));
    // Dragged away: the drag goes to the captured sprite, then the hover leaves it.
    a.pointer(30, 30, false, true);
    EXPECT_EQ(a.n(), 123564);
    // The release ends the capture. The pointer is over no sprite now, so no further digit is
    // added.
    a.pointer(30, 30, false, false, false);
    EXPECT_EQ(a.r.pressedSprite, nullptr);
    EXPECT_EQ(a.n(), 123564);
}

// The offset between pointer and sprite is fixed at the press and kept during the drag. The sprite
// started at (0, 0), so it ends at 23 - 3 = 20 and 12 - 2 = 10.
TEST(Actions, DragKeepsTheGrabPoint) {
    ActionScript a;
    ASSERT_TRUE(a.run(std::string(kSetUp) +
                      "#SetRunAction(drag,SPRMOUSEMOVE,s,0,0)#SetAction(t,SPRDRAG,s,drag)"));
    Sprite& s = *a.sprite("s");
    a.pointer(3, 2, true, true);  // grabbed 3, 2 inside the sprite
    a.pointer(23, 12, false, true);
    EXPECT_EQ(s.x, 20);
    EXPECT_EQ(s.y, 10);
}

// Every frame overwrites the variable with one value instead of adding bits to the last one. A
// press is also reported as held by the frame, but the click wins; held shows from the next frame
// on.
TEST(Actions, MaskSelectReport) {
    ActionScript a;
    ASSERT_TRUE(a.run(std::string(kSetUp) + "#SetMaskSelectSprite(s,ev)"));
    a.pointer(2, 2, false, false, false);
    EXPECT_EQ(a.h.show("ev"), "i:131072");  // 0x20000: over it, no button
    a.pointer(3, 2, false, false, true);
    EXPECT_EQ(a.h.show("ev"), "i:196608");  // 0x30000: moving over it
    a.pointer(3, 2, true, true, false);
    EXPECT_EQ(a.h.show("ev"), "i:65536");  // 0x10000: clicked
    a.pointer(3, 2, false, true, false);
    EXPECT_EQ(a.h.show("ev"), "i:262144");  // 0x40000: held
    a.pointer(5, 5, false, true, true);
    EXPECT_EQ(a.h.show("ev"), "i:327680");  // 0x50000: dragged
}

// The order is that of the sprite tree, with children visited in place of their parent's turn. G
// can't be selected itself, yet C1 and C2 below it are reached between A and B.
TEST(Actions, KeyboardNavigationOrder) {
    ActionScript a;
    ASSERT_TRUE(
        a.run("#SetSprite(A,,FORWORD,0,0,p.bmp,Default,DISPON|SELECT)"
              "#SetSprite(G,,FORWORD,20,0,p.bmp,Default,DISPON)"
              "#SetSprite(C1,G,FORWORD,0,10,p.bmp,Default,DISPON|SELECT)"
              "#SetSprite(C2,G,FORWORD,0,20,p.bmp,Default,DISPON|SELECT)"
              "#SetSprite(H,,FORWORD,40,0,p.bmp,Default,SELECT)"
              "#SetSprite(B,,FORWORD,50,0,p.bmp,Default,DISPON|SELECT)"));
    // The hovered sprite is the starting point; with none, the walk starts at the first or the
    // last sprite. The returned point is hit-tested again, which proves that it really lands on
    // the chosen sprite. A negative x means that the walk ran off the end.
    auto step = [&](const char* from, bool next) -> std::string {
        a.r.hoveredSprite = from ? a.sprite(from) : nullptr;
        int32_t x = 0, y = 0;
        if (!(next ? SelectNext(a.r, &x, &y) : SelectPrevious(a.r, &x, &y))) return "none";
        if (x < 0) return "corner";
        a.r.actions->input.pointerX = x;
        Sprite* hit = HitTestSelectable(a.r, x, y, nullptr);
        return hit ? hit->name : "?";
    };
    EXPECT_EQ(step(nullptr, true), "A");
    EXPECT_EQ(step("A", true), "C1");
    EXPECT_EQ(step("C1", true), "C2");
    EXPECT_EQ(step("C2", true), "B") << "the hidden H is passed over";
    // Past the last sprite the walk goes to the corner instead of wrapping round to A. Before the
    // first one it does the same.
    EXPECT_EQ(step("B", true), "corner");
    EXPECT_EQ(step(nullptr, false), "B");
    EXPECT_EQ(step("B", false), "C2");
    EXPECT_EQ(step("C1", false), "A");
    EXPECT_EQ(step("A", false), "corner");
}

// ACTWAITOFF has two roles here: as a step in "go" it ends the wait, and as the keyword of "w" it
// fires when the wait ends. The script can't finish by itself, so it is started and then stepped
// by frames.
TEST(Actions, ActionWaitHoldsUntilAReleaseStep) {
    ActionScript a;
    ASSERT_TRUE(a.h.start(std::string(kSetUp) +
                          "#SetRunAction(go,ACTWAITOFF)#SetAction(t,SPRCLICK,s,go)"
                          "#SetAction(w,ACTWAITOFF,hit)#ActionWait(SELECTOFF)#SetNumber(f=9)"));
    for (int i = 0; i < 5; ++i) a.h.runFrame();
    EXPECT_EQ(a.h.show("f"), "i:0");
    EXPECT_NE(a.h.state.status & kStatusWaiting, 0u);
    // The click is fired directly at the sprite, so the wait ends through the action and not
    // through pointer handling.
    FireSpriteTriggers(a.r, *a.sprite("s"), pointer_event::Click);
    a.h.run(5);
    EXPECT_EQ(a.h.show("f"), "i:9");
    EXPECT_EQ(a.n(), 1) << "the action-wait list ran as the wait ended";
    // SELECTOFF outlasts the wait: the selection is still locked after the script has gone on.
    EXPECT_NE(a.h.state.status & kStatusSelectLocked, 0u);
}

TEST(Actions, ActionsThatRunEachOtherStop) {
    ActionScript a;
    // ACTION needs an action that exists, so x is made first, then y which runs it, and then x is
    // given its step back to y. The run has to succeed: reaching the depth limit cuts the loop off
    // without a fatal error.
    ASSERT_TRUE(a.run(std::string(kSetUp) +
                      "#SetRunAction(x,NUMBER,n=n+1)#SetRunAction(y,ACTION,x)"
                      "#SetRunAction(x,NUMBER,n=n+1,ACTION,y)#RunAction(x)"
                      // Two flags that set each other through their triggers.
                      "#SetNumber(g=0)#SetRunAction(setg,FLAGON,g)#SetRunAction(setf,FLAGON,f)"
                      "#SetAction(t,FLGON,f,setg)#SetAction(t,FLGON,g,setf)#SetNumber(f=1)"));
    EXPECT_GT(a.n(), 0);
    EXPECT_LE(a.n(), kMaxActionDepth);
    // Every nested run must give its level back, even when cut off. A depth left above zero would
    // shorten all later chains.
    EXPECT_EQ(a.r.actions->depth, 0);
}

// A callback that deletes the sprite whose trigger runs it.
struct DeleteSprite final : ActionCallback {
    // Both pointers are borrowed and must be set before run, which dereferences r. After run the
    // victim pointer is dangling.
    RenderState* r = nullptr;
    Sprite* victim = nullptr;
    void run() override { DeleteSpriteTree(*r, victim); }
};

TEST(Actions, ASpriteFreedByItsOwnTriggerIsSafe) {
    ActionScript a;
    ASSERT_TRUE(
        a.run(std::string(kSetUp) + "#SetAction(t,SPRCLICK,s,hit)#SetAction(u,SPRCLICK,s,hit)"));
    Sprite* s = a.sprite("s");
    // The step keeps a plain pointer to this object, so it has to live until the pointer event
    // below has been handled.
    DeleteSprite del;
    del.r = &a.r;
    del.victim = s;
    Action* kill = FindOrMakeAction(a.r, "kill");
    ActionStep step;
    step.kind = step_kind::Callback;
    step.callback = &del;
    kill->steps.push_back(step);
    ActionStep show;
    show.kind = step_kind::SpriteState;
    show.value = 1;
    show.sprite = s;
    kill->steps.push_back(show);  // after the deletion: the step forgot the sprite
    // The words are those a SetAction call would give. The trigger is made last, so it comes after
    // "t" and "u" in the sprite's list.
    ASSERT_EQ(MakeTriggers(a.r, {"k", "SPRCLICK", "s"}, {kill}, nullptr), 1);
    // "t" and "u" fire, then "k" frees the sprite while its list runs.
    a.pointer(2, 2, true, true);
    // The local pointer s is dangling now, so the sprite is looked up by name. The press also has
    // to leave no captured pointer to it.
    EXPECT_EQ(a.sprite("s"), nullptr);
    EXPECT_EQ(a.n(), 2) << "t and u ran before k";
    EXPECT_EQ(a.r.pressedSprite, nullptr);
}

TEST(Actions, RestoreRecordsRecreateNonPermanentTriggers) {
    ActionScript a;
    ASSERT_TRUE(a.run(std::string(kSetUp) +
                      "#SetAction(keep,SPRCLICK,s,hit)#SetAction(gone,SPRCLICK|UNNEVER,s,hit)"
                      "#SetAction(key,KEYCLICK|KEYF12|UNNEVER,hit)"));
    // Triggers made with UNNEVER are the ones collected, so "keep" is not among them. "key" comes
    // first although it was made last, so the records are not in order of creation.
    const std::vector<SavedTrigger> saved = CollectRestoreRecords(a.r);
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(saved[0].actionNames, std::vector<std::string>{"hit"});
    const RestoreRecord first = ReadRestoreRecord(saved[0].record.data());
    EXPECT_STREQ(first.triggerName, "key");
    EXPECT_EQ(first.keywords, 0x82000000u);
    // The records must stand on their own from here on, because the reset destroys the triggers
    // they describe.
    ResetTriggers(a.r);
    FireSpriteTriggers(a.r, *a.sprite("s"), pointer_event::Click);
    EXPECT_EQ(a.n(), 1) << "only the permanent trigger is left";
    for (const SavedTrigger& t : saved) EXPECT_EQ(RestoreTrigger(a.r, t), 1);
    // This click fires "keep" and the restored "gone", so n goes from 1 to 3. The F12 key then
    // adds one more through "key".
    FireSpriteTriggers(a.r, *a.sprite("s"), pointer_event::Click);
    EXPECT_EQ(a.n(), 3);
    a.r.actions->input.keysDown[0] = 1u << 21;
    a.pointer(60, 40, false, false, false);
    EXPECT_EQ(a.n(), 4);
    // Restored triggers are still not permanent, so they are collected again.
    EXPECT_EQ(CollectRestoreRecords(a.r).size(), 2u);
}

// DelAction looks for the name in the list its keywords and operands select. "u" stays because its
// name differs, and the other "t" because it is in the key list.
TEST(Actions, DelActionRemovesByName) {
    ActionScript a;
    ASSERT_TRUE(a.run(std::string(kSetUp) +
                      "#SetAction(t,SPRCLICK,s,hit)#SetAction(u,SPRCLICK,s,hit)"
                      "#SetAction(t,KEYCLICK|KEY_A,hit)#DelAction(t,SPRCLICK,s)"));
    FireSpriteTriggers(a.r, *a.sprite("s"), pointer_event::Click);
    EXPECT_EQ(a.n(), 1);
    EXPECT_EQ(a.r.actions->keyList.triggers.size(), 1u) << "another list's trigger stays";
}

}  // namespace
}  // namespace tov
