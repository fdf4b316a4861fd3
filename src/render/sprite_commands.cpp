// The sprite commands: argument reading, option words and the handlers.
#include "render/sprite_commands.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/name_table.h"
#include "config/configuration.h"
#include "config/text_scan.h"
#include "render/action_commands.h"
#include "render/actions.h"
#include "render/blend/blend.h"
#include "render/motion.h"
#include "render/motion_commands.h"
#include "render/picture.h"
#include "render/render_state.h"
#include "render/sprite_image.h"
#include "render/sprite_tree.h"
#include "script/arguments.h"
#include "script/command_table.h"
#include "script/expression.h"
#include "script/script_state.h"
#include "script/variables.h"

namespace tov {

namespace {

// Counts the terminating zero, so a word of up to 63 bytes fits Sprite::name and
// SpriteImage::name, which are 64 bytes each.
constexpr size_t kWordSize = 64;
constexpr size_t kTextSize = 256;

// Searches for the keyword anywhere inside the word, so one argument can carry several options: a
// word holding both DISPON and BENOT answers true for each. A new keyword must therefore not be
// part of another one tested on the same word. The copy into a std::string supplies the
// terminating zero that a string_view does not promise.
bool has(std::string_view word, const char* keyword) {
    const std::string w(word);
    return findTextNoCase(w.c_str(), keyword) != nullptr;
}

// Compares the whole word, unlike has(), so it suits arguments that are exactly one choice, such
// as CLIENT or NULL.
bool sameWord(const std::string& a, const char* b) {
    return compareNames(a.c_str(), b) == 0;
}

// A word (raw, quotes removed, at most 63 bytes). With allowEmpty an empty argument is taken as
// the empty word (the getters leave an empty argument unread).
bool word(ScriptState& s, std::string& out, bool allowEmpty = false) {
    if (GetArgRaw(s, out, kWordSize)) return true;
    // A cursor of npos, or one at the end of the buffer, means that no argument is left. That
    // counts as missing even when an empty word is allowed.
    if (!allowEmpty || s.argCursor == std::string::npos || s.argCursor >= s.argBuffer.size())
        return false;
    const char c = s.argBuffer[s.argCursor];
    // Only a separator or line end right at the cursor makes an empty argument. Anything else is
    // text that GetArgRaw refused, and it stays unread.
    if (c != ',' && c != ':' && c != ';' && c != '\n') return false;
    // Steps over the separator so that the next getter starts at the following argument. With
    // "A,,B" and the cursor at index 2, the second comma is consumed and the cursor becomes 3.
    // Stepping past the last byte gives npos instead of an index outside the buffer.
    s.argCursor = s.argCursor + 1 < s.argBuffer.size() ? s.argCursor + 1 : std::string::npos;
    out.clear();
    return true;
}

bool text(ScriptState& s, std::string& out) {
    return GetArgString(s, out, kTextSize) != 0;
}

bool number(ScriptState& s, int32_t* out) {
    return GetArgInt(s, out) != 0;
}

// The outcomes are kept apart because the commands differ in which they accept: SetSprite refuses
// MessageSize, SetSprRect resolves it through the content port, and ReRectDraw lets the source
// rectangle be missing.
enum class RectArg { Missing, Given, Default, MessageSize };

// Translates the codes of GetArgRect: 1 is four given numbers, 2 the default, 4 the message size,
// and other values count as missing. *out is written for Given alone, so a caller that accepts
// Default or MessageSize must fill in the rectangle itself.
RectArg rectangle(ScriptState& s, Rect* out) {
    int32_t four[4] = {};
    switch (GetArgRect(s, four)) {
        case 1:
            *out = {four[0], four[1], four[2], four[3]};
            return RectArg::Given;
        case 2:
            return RectArg::Default;
        case 4:
            return RectArg::MessageSize;
        default:
            return RectArg::Missing;
    }
}

// Assigns name := value by evaluating "<name>=<value text>", as a script assignment would.
// A missing variable is created first, as the assignment commands do.
void assignByExpression(ScriptState& s, const std::string& name, const std::string& valueText) {
    // Creates a missing variable among the normal variables before the expression runs. If it
    // cannot be created, nothing is assigned and the caller is not told, so the Get commands still
    // finish.
    if (!FindVariable(s, name) && !FindOrCreateVariable(s.normalVariables, name)) return;
    Value ignored;
    EvaluateExpression(s, name + "=" + valueText, &ignored);
}

// The image that ClearSprite, ClearScreen and SwapScreen act on.
SpriteImage* workingImage(Sprite* sprite) {
    // While a sprite is prepared for an effect, its new scene lives in the back image, so clearing
    // or swapping must act there and leave the shown picture alone. The result can be null, which
    // callers have to check.
    return sprite->has(sprite_flag::EffectReady) ? sprite->backImage : sprite->image;
}

// Shared body of ClearSprite and ClearScreen. The colour argument is optional; without it the
// image is filled with its surface's own colour key.
int clearCommand(CommandContext& context, bool wholeImage) {
    ScriptState& s = context.script;
    RenderState& r = *context.render;
    std::string name;
    if (!word(s, name)) return kCommandFailed;
    Sprite* sprite = FindSprite(r, name.c_str());
    if (!sprite) return kCommandFailed;
    SpriteImage* image = workingImage(sprite);
    if (!image) return kCommandFailed;
    int32_t colour = 0;
    const uint32_t fill =
        number(s, &colour) ? static_cast<uint32_t>(colour) : image->surface.colorKey;
    if (wholeImage) {
        FillImage(r, image, fill);
    } else {
        // Works on a copy, since intersectRect narrows its argument and the sprite's rect must
        // stay as it is. On a 640 x 480 image a rect reaching from x 600 to 700 is filled from 600
        // to 640. Without any overlap nothing is filled, yet the sprite is still marked changed
        // and the command finishes.
        Rect area = sprite->rect;
        if (intersectRect(area, image->fullRect())) FillImage(r, image, fill, &area);
    }
    MarkSpriteChanged(r, sprite);
    return kCommandFinished;
}

}  // namespace

// Keywords add up: a word with GROUP and MIDDLE_B gives 0x20 | 0x20000000 = 0x20000020. ZSORT
// comes back through the pointer because it is stored in Sprite::zsort and has no flag bit; pass
// null when it is of no interest. BACK means the back layer here, but sprite_flag::Back in
// SpriteOptionsOf.
uint32_t LayerOptionsOf(std::string_view w, bool* zsort) {
    uint32_t flags = 0;
    if (has(w, "GROUP")) flags |= sprite_flag::Group;
    if (has(w, "MIDDLE_F")) flags |= sprite_flag::LayerMiddleFront;
    if (has(w, "MIDDLE_B")) flags |= sprite_flag::LayerMiddleBack;
    if (has(w, "BACK")) flags |= sprite_flag::LayerBack;
    if (zsort) *zsort = has(w, "ZSORT");
    return flags;
}

uint32_t SpriteOptionsOf(std::string_view w) {
    uint32_t flags = 0;
    // DISPON has no flag of its own. It travels as Changed, which CmdSetSprite tests on the
    // finished sprite to decide whether to show it.
    if (has(w, "DISPON")) flags |= sprite_flag::Changed;
    if (has(w, "CLIP")) flags |= sprite_flag::Clip;
    if (has(w, "SELECT")) flags |= sprite_flag::Select;
    if (has(w, "EFFECTONLY")) flags |= sprite_flag::EffectOnly;
    if (has(w, "DRAWME")) flags |= sprite_flag::DrawMe;
    if (has(w, "CLEARME")) flags |= sprite_flag::ClearMe;
    if (has(w, "BACK")) flags |= sprite_flag::Back;
    // Tiling brings clipping with it: TILE alone gives 0x100000 | 0x4 = 0x100004.
    if (has(w, "TILE")) flags |= sprite_flag::Tile | sprite_flag::Clip;
    return flags;
}

// A word without a known keyword gives 0. That differs from leaving the word out, where most
// callers substitute load_option::Default.
uint32_t LoadOptionsOf(std::string_view w) {
    uint32_t o = 0;
    if (has(w, "FILE")) o |= load_option::File;
    if (has(w, "SPRITE")) o |= load_option::Sprite;
    if (has(w, "NEW")) o |= load_option::New;
    if (has(w, "CLEARBLACK")) o |= load_option::ClearBlack;
    if (has(w, "CLEARNULL")) o |= load_option::ClearNull;
    if (has(w, "MASK")) o |= load_option::Mask;
    if (has(w, "TRANCE")) o |= load_option::Translucent;
    if (has(w, "NOTEREA")) o |= load_option::NoPicture;
    if (has(w, "COLOR")) o |= load_option::Colour;
    if (has(w, "MUST")) o |= load_option::Must;
    return o;
}

// Follows the pattern of the other handlers: fail without a render state, read the arguments
// strictly in script order, and return kCommandFailed as soon as a required one is missing. The
// parent may be empty; the layer word may not.
int CmdSetSprite(CommandContext& context) {
    if (!context.render) return kCommandFailed;
    ScriptState& s = context.script;
    RenderState& r = *context.render;
    std::string name, parent, layerWord;
    int32_t x = 0, y = 0;
    if (!word(s, name) || !word(s, parent, true) || !word(s, layerWord) || !number(s, &x) ||
        !number(s, &y))
        return kCommandFailed;
    bool zsort = false;
    const uint32_t layer = LayerOptionsOf(layerWord, &zsort);
    Sprite* sprite = nullptr;
    // A group has no picture, so the source, rectangle, sprite options and load options are read
    // only in the other branch.
    if (layer & sprite_flag::Group) {
        sprite = CreateGroupSprite(r, name.c_str(), parent.c_str(), layer, x, y);
    } else {
        std::string source, spriteWord, loadWord;
        Rect rect{};
        if (!word(s, source, true)) return kCommandFailed;
        const RectArg kind = rectangle(s, &rect);
        // "MSGSIZE" names the text area of a text sprite, which a sprite being made has not.
        if (kind == RectArg::Missing || kind == RectArg::MessageSize) return kCommandFailed;
        if (!word(s, spriteWord)) return kCommandFailed;
        // The load word is the last argument and may be left out.
        const uint32_t load = word(s, loadWord) ? LoadOptionsOf(loadWord) : load_option::Default;
        sprite = CreateSprite(r, name.c_str(), parent.c_str(), layer, x, y, source.c_str(),
                              kind == RectArg::Given ? &rect : nullptr, SpriteOptionsOf(spriteWord),
                              load);
        if (sprite && sprite->has(sprite_flag::Changed)) ShowSprite(r, sprite);
    }
    if (!sprite) return kCommandFailed;
    // Set after creation, for groups and plain sprites alike, since neither creation call takes
    // the sort setting.
    sprite->zsort = zsort ? 1 : 0;
    return kCommandFinished;
}

int CmdReLoadSprite(CommandContext& context) {
    if (!context.render) return kCommandFailed;
    ScriptState& s = context.script;
    RenderState& r = *context.render;
    std::string name, source, loadWord;
    if (!word(s, name) || !text(s, source)) return kCommandFailed;
    const uint32_t load = word(s, loadWord) ? LoadOptionsOf(loadWord) : load_option::Default;
    if (!ReloadSprite(r, name.c_str(), source.c_str(), load)) return kCommandFailed;
    // ReloadSprite works by name and its result is only tested here, so the record is looked up
    // again to mark it for redrawing.
    MarkSpriteChanged(r, FindSprite(r, name.c_str()));
    return kCommandFinished;
}

// Takes any number of name and option pairs. Each pair is applied before the next is read, so an
// unknown sprite or a missing option word fails the command but leaves the earlier pairs in
// effect. A call without a single pair fails as well.
int CmdSpriteSwitch(CommandContext& context) {
    if (!context.render) return kCommandFailed;
    ScriptState& s = context.script;
    RenderState& r = *context.render;
    int pairs = 0;
    std::string name, options;
    while (text(s, name)) {
        Sprite* sprite = FindSprite(r, name.c_str());
        if (!sprite || !word(s, options)) return kCommandFailed;
        // BENOT skips a switch that would not change the shown state. SOON writes the shown byte
        // directly instead of going through ShowSprite or HideSprite.
        const bool benot = has(options, "BENOT"), soon = has(options, "SOON");
        if (has(options, "DISPON") && (!benot || sprite->shown != 1)) {
            if (soon)
                sprite->shown = 1;
            else
                ShowSprite(r, sprite);
        }
        // Tested after DISPON and not as its alternative, so a word holding both ends with the
        // sprite hidden.
        if (has(options, "DISPOFF") && (!benot || sprite->shown == 1)) {
            if (soon)
                sprite->shown = 0;
            else
                HideSprite(r, sprite);
        }
        // Without an attached animation ANMON does nothing, so AnimationRuns is not set for a
        // sprite that has nothing to run. ANMOFF clears the flag in either case and calls
        // SwitchAnimation only when there is an animation.
        if (has(options, "ANMON") && sprite->has(sprite_flag::AnimationAttached)) {
            sprite->flags |= sprite_flag::AnimationRuns;
            SwitchAnimation(*sprite, true);
        }
        if (has(options, "ANMOFF")) {
            sprite->flags &= ~sprite_flag::AnimationRuns;
            if (sprite->has(sprite_flag::AnimationAttached)) SwitchAnimation(*sprite, false);
        }
        if (has(options, "MTNON")) sprite->flags |= sprite_flag::MotionsRun;
        if (has(options, "MTNOFF")) {
            StopMotions(*sprite);
            sprite->flags &= ~sprite_flag::MotionsRun;
        }
        if (has(options, "SELECTON")) sprite->flags |= sprite_flag::Select;
        if (has(options, "SELECTOFF")) sprite->flags &= ~sprite_flag::Select;
        // Runs once per pair, after all its options were applied, so the triggers meet the sprite
        // in its final state.
        FireSpriteTriggers(r, *sprite, 0);
        ++pairs;
    }
    return pairs > 0 ? kCommandFinished : kCommandFailed;
}

int CmdSetSprPos(CommandContext& context) {
    if (!context.render) return kCommandFailed;
    ScriptState& s = context.script;
    std::string name;
    int32_t x = 0, y = 0;
    if (!text(s, name) || !number(s, &x) || !number(s, &y)) return kCommandFailed;
    Sprite* sprite = FindSprite(*context.render, name.c_str());
    if (!sprite) return kCommandFailed;
    MoveSprite(*context.render, sprite, sprite, x, y);
    return kCommandFinished;
}

int CmdClearSprite(CommandContext& context) {
    // Fills just the part of the working image that lies under the sprite's rect.
    return context.render ? clearCommand(context, false) : kCommandFailed;
}

int CmdClearScreen(CommandContext& context) {
    // Fills the whole working image, including parts outside the sprite's rect that other sprites
    // may draw from.
    return context.render ? clearCommand(context, true) : kCommandFailed;
}

int CmdSwapScreen(CommandContext& context) {
    if (!context.render) return kCommandFailed;
    ScriptState& s = context.script;
    std::string nameA, nameB;
    if (!word(s, nameA) || !word(s, nameB)) return kCommandFailed;
    Sprite* a = FindSprite(*context.render, nameA.c_str());
    Sprite* b = FindSprite(*context.render, nameB.c_str());
    if (!a || !b) return kCommandFailed;
    // Each side picks its own working image, so the back image of a prepared sprite can trade
    // places with the shown image of another.
    SpriteImage* ia = workingImage(a);
    SpriteImage* ib = workingImage(b);
    if (!ia || !ib) return kCommandFailed;
    if (ia != ib) {
        // Everything but the name, the state and the count changes places.
        std::swap(ia->imageFlags, ib->imageFlags);
        std::swap(ia->source, ib->source);
        std::swap(ia->sourceName, ib->sourceName);
        std::swap(ia->surface, ib->surface);
        std::swap(ia->mask, ib->mask);
    }
    // The shown states change places even when both sprites share one image and there are no
    // contents to swap.
    std::swap(a->shown, b->shown);
    return kCommandFinished;
}

int CmdSetSprTrance(CommandContext& context) {
    if (!context.render) return kCommandFailed;
    ScriptState& s = context.script;
    std::string name;
    int32_t level = 0;
    if (!word(s, name) || !number(s, &level)) return kCommandFailed;
    Sprite* sprite = FindSprite(*context.render, name.c_str());
    if (!sprite) return kCommandFailed;
    // The unsigned comparison also catches negative levels: -1 becomes 0xFFFFFFFF and switches
    // translucency off, as 257 does. Levels 0 to 256 switch it on, 256 included.
    if (static_cast<uint32_t>(level) <= 256) {
        sprite->level = static_cast<uint32_t>(level);
        // Translucency is the lowest mode bit, so it combines with the base mode: Copy 0 becomes
        // 1, Mask 2 becomes 3 and ColourScale 0x10 becomes 0x11.
        sprite->mode |= draw_mode::Translucent;
    } else {
        sprite->mode &= ~draw_mode::Translucent;
    }
    MarkSpriteChanged(*context.render, sprite);
    return kCommandFinished;
}

int CmdSetSprRect(CommandContext& context) {
    if (!context.render) return kCommandFailed;
    ScriptState& s = context.script;
    RenderState& r = *context.render;
    std::string name, source, loadWord;
    Rect rect{};
    if (!text(s, name)) return kCommandFailed;
    Sprite* sprite = FindSprite(r, name.c_str());
    if (!sprite) return kCommandFailed;
    const RectArg kind = rectangle(s, &rect);
    if (kind == RectArg::Missing) return kCommandFailed;
    // The text area is asked for before a reload, and a sprite for which the content port reports
    // none fails here with its picture untouched.
    if (kind == RectArg::MessageSize && !r.ports.content->area(*sprite, &rect))
        return kCommandFailed;
    // The source is optional; without it only the rect changes. The sprite pointer stays valid
    // across the reload because sprite records never move.
    if (text(s, source)) {
        const uint32_t load = word(s, loadWord) ? LoadOptionsOf(loadWord) : load_option::Default;
        if (!ReloadSprite(r, name.c_str(), source.c_str(), load)) return kCommandFailed;
    }
    // Resolved after the reload on purpose of order: the default is whatever rect the sprite has
    // by then, not the one it had when the command began.
    if (kind == RectArg::Default) rect = sprite->rect;
    SetSpriteRect(r, sprite, rect);
    return kCommandFinished;
}

int CmdGetSprPos(CommandContext& context) {
    if (!context.render) return kCommandFailed;
    ScriptState& s = context.script;
    RenderState& r = *context.render;
    std::string name, mode, varX, varY;
    if (!text(s, name) || !word(s, mode) || !word(s, varX) || !word(s, varY)) return kCommandFailed;
    Sprite* sprite = FindSprite(r, name.c_str());
    if (!sprite) return kCommandFailed;
    int32_t x = 0, y = 0;
    // CLIENT gives the stored x and y. MSGNEXT gives the next character position and fails for a
    // sprite that is no message window. Other words fall through to SpriteOrigin.
    if (sameWord(mode, "CLIENT")) {
        x = sprite->x;
        y = sprite->y;
    } else if (sameWord(mode, "MSGNEXT")) {
        if (!sprite->has(sprite_flag::MessageWindow) ||
            !r.ports.content->nextCharPosition(*sprite, &x, &y))
            return kCommandFailed;
    } else {
        SpriteOrigin(r, sprite, &x, &y);
    }
    // "=0%d": a negative value reads as a subtraction from zero.
    if (!sameWord(varX, "NULL")) assignByExpression(s, varX, "0" + std::to_string(x));
    // With y = -12 the value text is "0-12" and the expression "name=0-12" stores -12. Passing
    // NULL as the variable name skips that coordinate.
    if (!sameWord(varY, "NULL")) assignByExpression(s, varY, "0" + std::to_string(y));
    return kCommandFinished;
}

int CmdGetOnSpriteName(CommandContext& context) {
    if (!context.render) return kCommandFailed;
    ScriptState& s = context.script;
    std::string var;
    int32_t x = 0, y = 0;
    if (!word(s, var) || !number(s, &x) || !number(s, &y)) return kCommandFailed;
    Sprite* hit = HitTestOpaque(*context.render, x, y, s.cursorSprite);
    // A miss hands over the text NULL in place of a name, so the variable does not keep the result
    // of an earlier call.
    assignByExpression(s, var, hit ? std::string(hit->name) : std::string("NULL"));
    return kCommandFinished;
}

int CmdSetSprColor(CommandContext& context) {
    if (!context.render) return kCommandFailed;
    ScriptState& s = context.script;
    RenderState& r = *context.render;
    std::string name, keyword;
    if (!text(s, name)) return kCommandFailed;
    Sprite* sprite = FindSprite(r, name.c_str());
    if (!sprite) return kCommandFailed;
    // The result is ignored because a missing keyword means the same as an empty one: no colour
    // mode.
    word(s, keyword, true);
    uint32_t flagBits = 0, modeBits = 0;
    // The first match wins, in the order OVER, LIGHT, COLOR. The modes exclude each other, so at
    // most one pair of bits is chosen.
    if (has(keyword, "OVER")) {
        flagBits = sprite_flag::ColourOver;
        modeBits = draw_mode::ColourOver;
    } else if (has(keyword, "LIGHT")) {
        flagBits = sprite_flag::ColourLight;
        modeBits = draw_mode::ColourLight;
    } else if (has(keyword, "COLOR")) {
        flagBits = sprite_flag::ColourScale;
        modeBits = draw_mode::ColourScale;
    }
    // Clears the whole colour field before a new mode goes in. The flag values overlap: ColourOver
    // 0x1000 left in place and joined by ColourLight 0x2000 would read as ColourScale 0x3000.
    auto reset = [sprite] {
        sprite->flags &= ~sprite_flag::ColourBits;
        sprite->mode &= ~draw_mode::ColourBits;
    };
    // On a sprite with a picture, no colour keyword removes the colour mode, and no colour
    // argument is needed.
    if (flagBits == 0 && sprite->image) {
        reset();
        MarkSpriteChanged(r, sprite);
        return kCommandFinished;
    }
    int32_t colour = 0, level = 256;
    if (!number(s, &colour)) return kCommandFailed;
    // Assigned again on failure, so the default of 256 does not depend on what the getter left in
    // level.
    if (!number(s, &level)) level = 256;
    if (sprite->image) {
        reset();
        // Colour and level are stored in reRect.right and reRect.bottom, so they overwrite those
        // two edges of a stretch or tile rectangle.
        sprite->setColour(static_cast<uint32_t>(colour));
        sprite->setColourLevel(static_cast<uint32_t>(level));
        // Level 0 keeps the colour and level on record but leaves the colour mode off, since
        // reset() has just cleared it.
        if (level != 0) {
            sprite->flags |= flagBits;
            sprite->mode |= modeBits;
        }
    } else {
        sprite->setColour(static_cast<uint32_t>(colour));
        sprite->setColourLevel(static_cast<uint32_t>(level));
        // A sprite without a picture uses the level for translucency. The limit differs from
        // SetSprTrance: 256 is opaque here. The unsigned comparison makes negative levels opaque
        // too.
        if (static_cast<uint32_t>(level) < 256)
            sprite->mode |= draw_mode::Translucent;
        else
            sprite->mode &= ~draw_mode::Translucent;
    }
    MarkSpriteChanged(r, sprite);
    return kCommandFinished;
}

int CmdSetSprReRect(CommandContext& context) {
    if (!context.render) return kCommandFailed;
    ScriptState& s = context.script;
    RenderState& r = *context.render;
    std::string name, loadText;
    Rect rect{};
    if (!text(s, name)) return kCommandFailed;
    Sprite* sprite = FindSprite(r, name.c_str());
    // Any sprite with a picture can be stretched.
    if (!sprite || !sprite->image) return kCommandFailed;
    const RectArg kind = rectangle(s, &rect);
    if (kind == RectArg::Given) {
        sprite->reRect = rect;
        // Assigned, not combined, so translucency and colour mode bits set earlier are dropped.
        sprite->mode = draw_mode::Stretch;
    } else if (kind == RectArg::Default) {
        // The default form ends stretching and builds a plain mode from the option words; without
        // any the mode is 0, Copy.
        const uint32_t load = text(s, loadText) ? LoadOptionsOf(loadText) : 0;
        // NOTEREA goes before COLOR, and either one overrules the rest. Otherwise TRANCE adds 1
        // and MASK adds 2, so both together give 3, MaskTranslucent.
        if (load & load_option::NoPicture)
            sprite->mode = draw_mode::NoPicture;
        else if (load & load_option::Colour)
            sprite->mode = draw_mode::Fill;
        else
            sprite->mode = ((load & load_option::Translucent) ? 1u : 0u) |
                           ((load & load_option::Mask) ? 2u : 0u);
    } else {
        return kCommandFailed;
    }
    MarkSpriteChanged(r, sprite);
    return kCommandFinished;
}

int CmdSetSprTileRect(CommandContext& context) {
    if (!context.render) return kCommandFailed;
    ScriptState& s = context.script;
    std::string name;
    Rect rect{};
    if (!text(s, name)) return kCommandFailed;
    Sprite* sprite = FindSprite(*context.render, name.c_str());
    // Refuses sprites without the Tile flag, because for them reRect holds a stretch destination,
    // a colour or rotation values instead.
    if (!sprite || !sprite->has(sprite_flag::Tile)) return kCommandFailed;
    const RectArg kind = rectangle(s, &rect);
    if (kind == RectArg::Given)
        sprite->reRect = rect;
    else if (kind == RectArg::Default)
        sprite->reRect = sprite->rect;
    else
        return kCommandFailed;
    MarkSpriteChanged(*context.render, sprite);
    return kCommandFinished;
}

int CmdReRectDraw(CommandContext& context) {
    if (!context.render) return kCommandFailed;
    ScriptState& s = context.script;
    RenderState& r = *context.render;
    std::string destName, sourceName;
    Rect destRect{}, sourceRect{};
    if (!text(s, destName)) return kCommandFailed;
    Sprite* dest = FindSprite(r, destName.c_str());
    if (!dest || !dest->image) return kCommandFailed;
    const RectArg destKind = rectangle(s, &destRect);
    if (destKind == RectArg::Missing || destKind == RectArg::MessageSize) return kCommandFailed;
    if (destKind == RectArg::Default) destRect = dest->rect;
    if (!text(s, sourceName)) return kCommandFailed;
    SpriteImage* from = nullptr;
    // The exact name WindowScreen selects the screen image before any sprite is looked up. The
    // whole screen is then the source, and no source rectangle is read.
    if (sourceName == "WindowScreen") {
        from = &r.screen;
        sourceRect = r.screen.fullRect();
    } else {
        Sprite* source = FindSprite(r, sourceName.c_str());
        if (!source || !source->image) return kCommandFailed;
        from = source->image;
        const RectArg sourceKind = rectangle(s, &sourceRect);
        if (sourceKind == RectArg::MessageSize) return kCommandFailed;
        // A missing source rectangle is treated like the default here, so it may be left off the
        // end of the command.
        if (sourceKind != RectArg::Given) sourceRect = source->rect;
    }
    // Both images must have the same pixel depth; this is checked before either is locked.
    if (from->surface.bitsPerPixel != dest->image->surface.bitsPerPixel) return kCommandFailed;
    // Both lock objects live until the function returns, so the views stay usable during the copy
    // and the early returns need no clean-up of their own.
    ImageLock target(r, *dest->image);
    ImageLock origin(r, *from);
    if (!target.ok() || !origin.ok()) return kCommandFailed;
    const PixelRect d{destRect.left, destRect.top, destRect.right, destRect.bottom};
    const PixelRect o{sourceRect.left, sourceRect.top, sourceRect.right, sourceRect.bottom};
    if (!StretchCopy(target.view, d, origin.view, o)) return kCommandFailed;
    MarkSpriteChanged(r, dest);
    return kCommandFinished;
}

int CmdSetSprMsk(CommandContext& context) {
    if (!context.render) return kCommandFailed;
    ScriptState& s = context.script;
    RenderState& r = *context.render;
    std::string name, source;
    Rect rect{};
    if (!word(s, name)) return kCommandFailed;
    Sprite* sprite = FindSprite(r, name.c_str());
    if (!sprite || !sprite->image) return kCommandFailed;
    const RectArg kind = rectangle(s, &rect);
    if (kind == RectArg::Missing || kind == RectArg::MessageSize || !text(s, source))
        return kCommandFailed;
    SpriteImage* image = sprite->image;
    // The source is tried as a sprite name first, and a picture file is loaded only when no sprite
    // has that name. From a sprite the existing mask is attached as a whole and the rectangle
    // plays no part.
    if (Sprite* from = FindSprite(r, source.c_str())) {
        if (!from->image || !from->image->mask) return kCommandFailed;
        AttachMask(r, image, from->image->mask);
        MarkSpriteChanged(r, sprite);
        return kCommandFinished;
    }
    if (!MaskFromPicture(r, image, source.c_str(), kind == RectArg::Given ? &rect : nullptr))
        return kCommandFailed;
    MarkSpriteChanged(r, sprite);
    return kCommandFinished;
}

int CmdSetMaskSelectSprite(CommandContext& context) {
    if (!context.render) return kCommandFailed;
    ScriptState& s = context.script;
    RenderState& r = *context.render;
    std::string name, variable;
    if (!word(s, name) || !word(s, variable)) return kCommandFailed;
    Sprite* sprite = FindSprite(r, name.c_str());
    if (!sprite) return kCommandFailed;
    // The variable is set to 0, or created with 0, before the sprite is registered. If creation
    // fails, the previous selection sprite and variable remain in force.
    VariableRecord* record = FindVariable(s, variable);
    if (record) {
        AssignInt(s, *record, 0);
    } else {
        Value zero;
        zero.setInt(0);
        if (!CreateVariable(s, s.normalVariables, variable, zero)) return kCommandFailed;
    }
    r.maskSelectSprite = sprite;
    // snprintf ends the copy with a zero and cuts a name that is longer than the field.
    std::snprintf(r.maskSelectVariable, sizeof r.maskSelectVariable, "%s", variable.c_str());
    return kCommandFinished;
}

int CmdSetCursol(CommandContext& context) {
    ScriptState& s = context.script;
    if (!context.render) return kCommandFailed;
    RenderState& r = *context.render;
    std::string name;
    if (!GetArgRaw(s, name, 64)) return kCommandFailed;
    if (compareNames(name.c_str(), "NULL") == 0) {
        // The old cursor sprite keeps its shown state; it is only no longer moved.
        s.cursorHotX = s.cursorHotY = 0;
        s.cursorSprite = nullptr;
        return kCommandFinished;
    }
    Sprite* sprite = FindSprite(r, name.c_str());
    if (!sprite) return kCommandFailed;
    int32_t hx = 0, hy = 0;
    // Each hot spot coordinate is optional and falls back to 0.
    if (!GetArgDecimal(s, &hx)) hx = 0;
    if (!GetArgDecimal(s, &hy)) hy = 0;
    // The hot spot is kept in 16 bits, so it should stay within -32768 to 32767.
    s.cursorHotX = static_cast<int16_t>(hx);
    s.cursorHotY = static_cast<int16_t>(hy);
    // Hides the sprite being replaced. Naming the current cursor sprite again skips this and just
    // updates the hot spot.
    if (s.cursorSprite && s.cursorSprite != sprite) HideSprite(r, s.cursorSprite);
    s.cursorSprite = sprite;
    // While the system cursor flag is set, the sprite is recorded as the cursor but kept hidden.
    // Without a drawFlags pointer the flag counts as clear and the sprite is shown.
    if (r.drawFlags && (*r.drawFlags & kDrawFlagSystemCursor))
        HideSprite(r, sprite);
    else
        ShowSprite(r, sprite);
    return kCommandFinished;
}

void RegisterSpriteCommands(CommandTable& commands) {
    struct Entry {
        const char* name;
        CommandHandler handler;
    };
    // A new sprite command needs a row here to be reachable; the string is the name under which
    // its handler is set in the command table.
    static const Entry kEntries[] = {
        {"SetSprite", &CmdSetSprite},
        {"ReLoadSprite", &CmdReLoadSprite},
        {"SpriteSwitch", &CmdSpriteSwitch},
        {"SetSprPos", &CmdSetSprPos},
        {"ClearSprite", &CmdClearSprite},
        {"ClearScreen", &CmdClearScreen},
        {"SwapScreen", &CmdSwapScreen},
        {"SetSprTrance", &CmdSetSprTrance},
        {"SetSprRect", &CmdSetSprRect},
        {"GetSprPos", &CmdGetSprPos},
        {"GetOnSpriteName", &CmdGetOnSpriteName},
        {"SetSprColor", &CmdSetSprColor},
        {"SetSprReRect", &CmdSetSprReRect},
        {"SetSprTileRect", &CmdSetSprTileRect},
        {"ReRectDraw", &CmdReRectDraw},
        {"SetSprMsk", &CmdSetSprMsk},
        {"SetMaskSelectSprite", &CmdSetMaskSelectSprite},
        {"SetCursol", &CmdSetCursol},
    };
    for (const Entry& e : kEntries) commands.SetCommandHandler(e.name, e.handler);
    // The action and motion commands are installed along with these, so the caller needs just this
    // one call for the three groups.
    RegisterActionCommands(commands);
    RegisterMotionCommands(commands);
}

}  // namespace tov
