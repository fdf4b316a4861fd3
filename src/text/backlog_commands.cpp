// The backlog's script commands SetBackLog and UnRag (the BackLog view is in backlog_view.cpp).
#include <cmath>
#include <string>

#include "base/name_table.h"
#include "render/blend/cosine_table.h"
#include "render/render_state.h"
#include "render/sprite_tree.h"
#include "script/arguments.h"
#include "script/command_table.h"
#include "script/script_state.h"
#include "script/variables.h"
#include "text/backlog_commands.h"
#include "text/text_state.h"

namespace tov {

namespace {

bool isWord(const std::string& text, const char* word) {
    return compareNames(text.c_str(), word) == 0;
}

// A variable's number as an integer (floats truncated); false for text.
bool integerOf(const VariableRecord& r, int32_t* out) {
    // Text is the one case that returns false. A float that is not finite, or whose magnitude
    // reaches 2147483648, still returns true but gives 0, because converting it to int32_t would
    // be undefined.
    const Value& v = r.value;
    switch (v.type) {
        case kTypeNone:
        case kTypeFlag:
        case kTypeInt:
            *out = v.type == kTypeNone ? 0 : v.i;
            return true;
        case kTypeFloat:
        case kTypeDouble: {
            const double d = v.type == kTypeFloat ? v.f : v.d;
            *out = std::isfinite(d) && std::fabs(d) < 2147483648.0 ? static_cast<int32_t>(d) : 0;
            return true;
        }
        default:
            return false;
    }
}

}  // namespace

int CmdSetBackLog(CommandContext& context) {
    ScriptState& st = context.script;
    std::string keyword, name;
    if (!GetArgRaw(st, keyword, 64) || !GetArgString(st, name, 64)) return kCommandFailed;
    // Any other keyword is accepted and ignored. The voice record goes in ahead of the line still
    // to come, since a voice belongs to the text record after it.
    if (context.text && isWord(keyword, "SOUND")) context.text->backlog.addVoice(name);
    return kCommandFinished;
}

// Turns the point held in two variables back by the sprite's angle, about the sprite's centre, and
// stores it in the same variables. With centre (100, 100), angle 90 and point (100, 150), cosine 0
// and sine -1 give (150, 100).
int CmdUnRag(CommandContext& context) {
    ScriptState& st = context.script;
    std::string xName, yName, spriteName;
    if (!GetArgRaw(st, xName, 64) || !GetArgRaw(st, yName, 64) || !GetArgRaw(st, spriteName, 261) ||
        !context.render)
        return kCommandFailed;
    VariableRecord* xv = FindVariable(st, xName);
    VariableRecord* yv = FindVariable(st, yName);
    Sprite* sprite = FindSprite(*context.render, spriteName.c_str());
    // Refusing text here is what lets the integerOf results go unchecked below.
    if (!xv || !yv || !sprite || xv->value.type == kTypeString || yv->value.type == kTypeString)
        return kCommandFailed;
    const int32_t angle = sprite->reRect.left;
    // Without rotation the variables stay untouched, so a float keeps its fraction.
    if (angle == 0) return kCommandFinished;
    int32_t ox = 0, oy = 0;
    SpriteOrigin(*context.render, sprite, &ox, &oy);
    // 64-bit sums keep the centre and the differences from overflowing.
    const int64_t cx = int64_t{ox} + sprite->width() / 2;
    const int64_t cy = int64_t{oy} + sprite->height() / 2;
    int32_t x = 0, y = 0;
    integerOf(*xv, &x);
    integerOf(*yv, &y);
    const TableSinCos sc = tableSinCos(normaliseDegrees(-int64_t{angle}));
    const double dx = static_cast<double>(x - cx), dy = static_cast<double>(y - cy);
    auto whole = [](double v) {
        return v > 2147483647.0    ? INT32_MAX
               : v < -2147483648.0 ? INT32_MIN
                                   : static_cast<int32_t>(v);
    };
    // Narrowing to float first rounds 49.9999999 to 50, which truncation would otherwise make 49.
    // Only the offset is truncated, towards the centre.
    const int32_t nx = whole(std::trunc(static_cast<float>(dx * sc.cosine - dy * sc.sine)) + cx);
    const int32_t ny = whole(std::trunc(static_cast<float>(dy * sc.cosine + dx * sc.sine)) + cy);
    AssignInt(st, *xv, nx);
    AssignInt(st, *yv, ny);
    return kCommandFinished;
}

}  // namespace tov
