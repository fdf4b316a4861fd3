// SetSprMtn and SetSprAnm: building motions and animations from their arguments.
#include "render/motion_commands.h"

#include <cmath>
#include <new>
#include <string>

#include "base/host.h"
#include "config/text_scan.h"
#include "render/actions.h"
#include "render/motion.h"
#include "render/render_state.h"
#include "render/sprite_ports.h"
#include "render/sprite_tree.h"
#include "render/transform.h"
#include "script/arguments.h"
#include "script/command_table.h"
#include "script/script_state.h"

namespace tov {

namespace {

// Plain substring search, so one script word can carry a kind and several options at once. It also
// means a short keyword matches inside a longer one, which is why the order of tests matters
// wherever keywords overlap.
bool contains(const std::string& w, const char* keyword) {
    return findTextNoCase(w.c_str(), keyword) != nullptr;
}

// Limits on what an animation may hold, far beyond what a game uses.
constexpr int32_t kMaxSequences = 256;
// This limit holds per sequence, so the two limits together allow up to 256 * 4096 = 1048576
// frames. Both are checked before the vectors are resized, so a wild count in a script cannot
// cause a huge allocation.
constexpr int32_t kMaxFrames = 4096;

struct KindWord {
    const char* word;
    uint16_t kind;
};
// Searched in this order; a later match replaces an earlier one ("F3DROLLON" is not ROLLON).
constexpr KindWord kKinds[] = {
    {"STRAIGHT", motion_kind::Straight},
    {"ACCELL", motion_kind::Accel},
    {"SIN", motion_kind::Sin},
    {"QUAKE", motion_kind::Quake},
    {"BLINK", motion_kind::Blink},
    {"TIMER", motion_kind::Timer},
    {"ROLLON", motion_kind::RollOn},
    {"ROLLOFF", motion_kind::RollOff},
    {"TURN", motion_kind::Turn},
    {"COLOR", motion_kind::Colour},
    {"F3DROLLON", motion_kind::F3DRollOn},
    {"F3DROLLOFF", motion_kind::F3DRollOff},
    {"F3DMOVE", motion_kind::F3DMove},
};

struct OptionWord {
    const char* word;
    uint16_t bit;
};
// Unlike the kinds, matches here add up: a word containing both DISPON and FADEIN gives options
// 0x5. ONACTION and OFFACTION are absent because they come as a separate word after the kind's
// arguments.
constexpr OptionWord kOptions[] = {
    {"DISPON", motion_option::DispOn},     {"TIMES", motion_option::Times},
    {"FADEIN", motion_option::FadeIn},     {"FADEOUT", motion_option::FadeOut},
    {"TILELOOP", motion_option::TileLoop}, {"QUARITY", motion_option::Quality},
    {"FROMTHIS", motion_option::FromThis}, {"NOSTOP", motion_option::NoStop},
};

// Only the low 16 bits are kept, without a range check: 40000 becomes -25536. On a failed read
// *out keeps its old value.
bool i16(ScriptState& s, int16_t* out) {
    int32_t v = 0;
    if (!GetArgInt(s, &v)) return false;
    *out = static_cast<int16_t>(v);
    return true;
}

// Optional arguments: a failed read puts the cursor back, so that a following ONACTION or
// OFFACTION word is still there (a getter consumes an argument it cannot convert).
bool optFloat(ScriptState& s, float* out) {
    const size_t at = s.argCursor;
    if (GetArgFloat(s, out)) return true;
    s.argCursor = at;
    return false;
}

bool optInt(ScriptState& s, int32_t* out) {
    const size_t at = s.argCursor;
    if (GetArgInt(s, out)) return true;
    s.argCursor = at;
    return false;
}

// Peeks at the next argument and puts the cursor back whatever it finds. The roll kinds use it to
// tell their optional direction word from the start of an action clause, which CmdSetSprMtn must
// still be able to read.
bool actionWordNext(ScriptState& s) {
    const size_t at = s.argCursor;
    std::string w;
    const bool got = GetArgRaw(s, w, 64) != 0;
    s.argCursor = at;
    return got && (contains(w, "ONACTION") || contains(w, "OFFACTION"));
}

// All four values must be present even with FROMTHIS, where the start point read here is then
// overwritten by the sprite's position.
bool points(ScriptState& s, Motion& m) {
    return i16(s, &m.x0) && i16(s, &m.y0) && i16(s, &m.x1) && i16(s, &m.y1);
}

// A duration must be a positive finite number.
bool duration(ScriptState& s, float* out) {
    return GetArgFloat(s, out) && std::isfinite(*out) && *out > 0;
}

// Velocity and acceleration of one ACCELL axis; false when an overshoot cannot be reached
// within the duration.
bool accelAxis(float s0, float s1, float h, float T, float* v, float* a) {
    *v = *a = 0;
    // No distance and no overshoot: the axis stands still, with v and a left at 0. This is a
    // success, and it also keeps D from being 0 below.
    if (h == 0 && s0 == s1) return true;
    // D is the signed distance from s0 to the turning point of s(t) = s0 + v t - a t^2. A positive
    // h passes s1 by h before coming back; a negative h first backs away from s1 by |h|. With h =
    // 0 the turning point is s1 itself.
    float D;
    if (h >= 0)
        D = s0 <= s1 ? s1 + h - s0 : s1 - h - s0;
    else
        D = s0 <= s1 ? h : -h;
    if (D == 0) return false;
    // The curve turns at distance v^2 / (4a) = D and must be at s1 at time T, which gives v T = 2
    // (D +- sqrt(D (D - (s1 - s0)))). The root of larger magnitude is taken, so the turn comes
    // before T. Example: s0 = 0, s1 = 100, h = 80, T = 2 gives D = 180, r = 120, v = 300, a = 125;
    // at t = 2 the position is 600 - 500 = 100.
    const float product = (s0 - s1 + D) * D;
    if (product < 0) return false;
    const float r = std::sqrt(product);
    *v = D > 0 ? 2 * (D + r) / T : 2 * (D - r) / T;
    if (*v == 0) return false;
    *a = *v * *v / D * 0.25f;
    // The turning point lies at v / (2a) = 2D / v, 1.2 in the example above. Without overshoot it
    // falls exactly on T, where rounding could push it just past, so that case is not tested.
    if (h != 0) {
        const float peak = 2 * D / *v;
        if (!(peak >= 0 && peak <= T)) return false;
    }
    return true;
}

// Converting an out-of-range float to an integer is undefined, so the bounds come first. The
// comparisons are negated so that NaN, for which every comparison is false, is caught too and
// gives -32768.
int16_t clamp16(float v) {
    if (!(v > -32768.0f)) return -32768;
    if (!(v < 32767.0f)) return 32767;
    return static_cast<int16_t>(v);
}

// Writes *out only when all three coordinates are read and finite; w is set to 0.
bool point(ScriptState& s, Vec4* out) {
    double x = 0, y = 0, z = 0;
    if (!GetArgDouble(s, &x) || !GetArgDouble(s, &y) || !GetArgDouble(s, &z)) return false;
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) return false;
    *out = {x, y, z, 0};
    return true;
}

// A number kept in single precision: false when it is not finite there.
bool single(ScriptState& s, float* out) {
    double v = 0;
    if (!GetArgDouble(s, &v)) return false;
    *out = static_cast<float>(v);
    return std::isfinite(v) && std::isfinite(*out);
}

// The pseudo-3D kinds' values (Motion's axis points and roll values, or the cubic); false when
// one is missing, not finite, a time is negative, or the axis has no length.
bool pseudo3DArguments(ScriptState& s, Sprite& sprite, const Transform& t, Motion& m) {
    if (m.kind == motion_kind::F3DMove) {
        Vec4 p0, v0, p1, v1;
        float T = 0;
        if (!point(s, &p0) || !point(s, &v0) || !point(s, &p1) || !point(s, &v1) ||
            !single(s, &T) || T < 0)
            return false;
        // The script's points are relative to the translation row of the sprite's base transform,
        // so both end points are shifted by it. The velocities v0 and v1 are differences and stay
        // as given.
        const Vec4& at = t.base.row[3];
        p0 = {p0.x + at.x, p0.y + at.y, p0.z + at.z, 0};
        p1 = {p1.x + at.x, p1.y + at.y, p1.z + at.z, 0};
        auto combine = [](double kp0, const Vec4& a, double kp1, const Vec4& b, double kv0,
                          const Vec4& c, double kv1, const Vec4& d) {
            return Vec4{kp0 * a.x + kp1 * b.x + kv0 * c.x + kv1 * d.x,
                        kp0 * a.y + kp1 * b.y + kv0 * c.y + kv1 * d.y,
                        kp0 * a.z + kp1 * b.z + kv0 * c.z + kv1 * d.z, 0};
        };
        // Hermite form with u from 0 to 1: the curve is p0 at u = 0 and p1 at u = 1, with slopes
        // v0 and v1 there. For p0 = 0, p1 = 10 and zero slopes, a = -20 and b = 30, so u = 0.5
        // gives -2.5 + 7.5 = 5.
        m.cubic[0] = combine(2, p0, -2, p1, 1, v0, 1, v1);
        m.cubic[1] = combine(-3, p0, 3, p1, -2, v0, -1, v1);
        m.cubic[2] = v0;
        m.cubic[3] = p0;
        // The curve is evaluated in single precision: its coefficients must fit there.
        for (const Vec4& c : m.cubic)
            for (double v : {c.x, c.y, c.z})
                if (!std::isfinite(static_cast<float>(v))) return false;
        // A duration of 0 puts the sprite at the end point at the first step.
        m.duration = T;
        return true;
    }
    float time = 0, speed = 0;
    if (!point(s, &m.axisA) || !point(s, &m.axisB) || !single(s, &time) || !single(s, &speed) ||
        time < 0)
        return false;
    // A turn needs an axis: two distinct points.
    if (m.axisA.x == m.axisB.x && m.axisA.y == m.axisB.y && m.axisA.z == m.axisB.z) return false;
    m.axisA.w = m.axisB.w = 0;
    m.topSpeed = speed;
    m.duration = time;
    // The speed gained per unit of time, reaching topSpeed after time. A time of 0 would divide by
    // zero, and a tiny one can overflow to infinity; both end up with rate 0.
    m.rate = time == 0 ? 0 : speed / time;
    if (!std::isfinite(m.rate)) m.rate = 0;
    if (m.kind == motion_kind::F3DRollOn) {
        std::string word;
        // The word's presence alone matters, not its text: any word other than an action word
        // makes the angle shrink (0x4), and none makes it grow (0x2).
        const bool ends = !actionWordNext(s) && GetArgRaw(s, word, 64) != 0;
        m.rollState = ends ? 0x4 : 0x2;
        if (time == 0) m.duration = 0.1f;
    } else {
        m.rollState = 0;
        // A roll-off starts from the angle the sprite has now. That angle is read from a rectangle
        // word holding float bits, so the value may not be a finite number and is then replaced by
        // 0.
        m.angle = RotationAngleOf(sprite);
        if (!std::isfinite(m.angle)) m.angle = 0;
    }
    return true;
}

// The kind's arguments; false when one is missing or out of range.
bool kindArguments(ScriptState& s, RenderState& r, Sprite& sprite, Motion& m, float* delay) {
    // These two kinds read nothing at all, not even a delay, so the caller's delay stays 0 and
    // they start at once.
    if (m.kind == motion_kind::Quake || m.kind == motion_kind::Blink) return true;
    if (!GetArgFloat(s, delay) || !std::isfinite(*delay)) return false;
    // Clamping to exactly 0 matters: CmdSetSprMtn compares the delay with 0 to decide whether the
    // initial state is applied immediately.
    if (*delay < 0) *delay = 0;
    const bool fromThis = (m.options & motion_option::FromThis) != 0;
    switch (m.kind) {
        case motion_kind::Straight:
        case motion_kind::Accel: {
            if (!points(s, m) || !duration(s, &m.duration)) return false;
            if (fromThis) {
                m.x0 = static_cast<int16_t>(sprite.x);
                m.y0 = static_cast<int16_t>(sprite.y);
                // Already at the target: the fade bits are dropped here, before CmdSetSprMtn looks
                // at them, so the sprite is neither made translucent nor given a fade level for
                // this motion.
                if (m.x0 == m.x1 && m.y0 == m.y1)
                    m.options &= ~(motion_option::FadeIn | motion_option::FadeOut);
            }
            const float T = m.duration;
            int32_t hx = 0, hy = 0;
            float end = 0;
            if (m.kind == motion_kind::Straight) {
                m.vx = (m.x1 - m.x0) / T;
                m.vy = (m.y1 - m.y0) / T;
                optFloat(s, &end);
            } else {
                // The overshoots are positional: hy is tried only after hx was read, so a single
                // integer here is hx and not the end time.
                if (optInt(s, &hx)) optInt(s, &hy);
                if (!accelAxis(m.x0, m.x1, static_cast<float>(hx), T, &m.vx, &m.ax) ||
                    !accelAxis(m.y0, m.y1, static_cast<float>(hy), T, &m.vy, &m.ay))
                    return false;
                optFloat(s, &end);
            }
            // An end time no later than T is ignored. STRAIGHT has zero acceleration, so 0 to 100
            // in T = 2 with end 3 moves x1 to 150. For ACCELL the same numbers give v = 100, a =
            // 25 and x1 = 300 - 225 = 75, since the curve has turned back by then. T itself must
            // not change before this point, as v and a were computed from it.
            if (std::isfinite(end) && end > T) {
                // The sprite runs on past the end point along the same curve.
                m.duration = end;
                m.x1 = clamp16(m.x0 + m.vx * end - m.ax * end * end);
                m.y1 = clamp16(m.y0 + m.vy * end - m.ay * end * end);
            }
            return true;
        }
        case motion_kind::Sin: {
            if (!points(s, m) || !duration(s, &m.duration)) return false;
            if (fromThis) {
                m.x0 = static_cast<int16_t>(sprite.x);
                m.y0 = static_cast<int16_t>(sprite.y);
            }
            float unused = 0;
            // Up to three further numbers are accepted and dropped. They still have to be
            // consumed, or a following ONACTION or OFFACTION word would not be the next argument.
            for (int i = 0; i < 3 && optFloat(s, &unused); ++i) {
            }
            return true;
        }
        case motion_kind::Timer:
            m.duration = 1.0f;
            return true;
        case motion_kind::RollOn:
        case motion_kind::RollOff: {
            float time = 0, speed = 0;
            if (!GetArgFloat(s, &time) || !GetArgFloat(s, &speed) || !std::isfinite(time) ||
                !std::isfinite(speed) || time < 0)
                return false;
            std::string direction;
            // As with the pseudo-3D rolls, any word that is not an action word selects the
            // shrinking direction; its text is not examined.
            const bool shrinks = !actionWordNext(s) && GetArgRaw(s, direction, 64) != 0;
            m.rollState = shrinks ? 0x4 : 0x2;
            m.topSpeed = speed;
            if (time == 0) {
                m.duration = 0.1f;
                m.rate = 0;
            } else {
                m.duration = time;
                m.rate = speed / time;
            }
            return true;
        }
        case motion_kind::Turn: {
            float period = 0;
            if (!i16(s, &m.wx) || !i16(s, &m.wy) || !duration(s, &period)) return false;
            m.duration = period;
            // At this rate wx is covered in half a period: wx = 100 and period 2 give rx = 100,
            // with the quarter marks at 0.5 and 1.5.
            m.rx = 2.0f * m.wx / period;
            m.ry = 2.0f * m.wy / period;
            m.quarter = period * 0.25f;
            m.threeQuarters = period * 0.75f;
            return true;
        }
        case motion_kind::Colour: {
            uint32_t colour = 0;
            if (!GetArgHex(s, &colour) || !GetArgInt(s, &m.levelFrom) ||
                !GetArgInt(s, &m.levelTo) || !duration(s, &m.duration))
                return false;
            // Only the low 24 bits are kept; a top byte given in the script is dropped.
            m.colour = colour & 0xFFFFFF;
            return true;
        }
        case motion_kind::F3DRollOn:
        case motion_kind::F3DRollOff:
        case motion_kind::F3DMove: {
            // These turn and move the pseudo-3D transform: a sprite without one has nothing
            // for them to act on.
            const Transform* t = r.ports.projection->transform(sprite, false);
            return t && pseudo3DArguments(s, sprite, *t, m);
        }
        // EndNow and Group have no keyword in kKinds, so a script cannot ask for them. A kind
        // added to kKinds needs a case here, or the command fails for it.
        default:
            return false;
    }
}

// Fills the animation strictly in argument order: the sequence count, then for each sequence its
// frame count and frames. A false return can leave it partly filled, so the caller must discard
// it.
bool readAnimation(ScriptState& s, RenderState& r, const std::string& options, Animation& a) {
    if (contains(options, "ANMON")) a.options |= 0x1;
    if (contains(options, "ONETIME")) a.options |= 0x2;
    int32_t sequences = 0;
    if (!GetArgInt(s, &sequences) || sequences <= 0 || sequences > kMaxSequences) return false;
    a.sequences.resize(static_cast<size_t>(sequences));
    for (AnimationSequence& q : a.sequences) {
        int32_t frames = 0;
        if (!GetArgInt(s, &frames) || frames <= 0 || frames > kMaxFrames) return false;
        q.frames.resize(static_cast<size_t>(frames));
        for (AnimationFrame& f : q.frames) {
            // Each frame starts with seven integers: duration, hot spot x and y, and the four
            // values of the rectangle in the order of Rect's members.
            int32_t v[7] = {};
            for (int32_t& x : v)
                if (!GetArgInt(s, &x)) return false;
            f.duration = static_cast<int16_t>(v[0]);
            f.hotX = static_cast<int16_t>(v[1]);
            f.hotY = static_cast<int16_t>(v[2]);
            f.rect = {v[3], v[4], v[5], v[6]};
            std::string kind, parameter;
            if (!GetArgRaw(s, kind, 64)) return false;
            // Here the first match wins, the reverse of the kind table. ACTION_B therefore has to
            // be tested before ACTION, which is contained in it.
            if (contains(kind, "SOUND"))
                f.kind = 0x1;
            else if (contains(kind, "NEXTANM"))
                f.kind = 0x4;
            else if (contains(kind, "RANDOMCOUNT"))
                f.kind = 0x8;
            else if (contains(kind, "ACTION_B"))
                f.kind = 0x2000;
            else if (contains(kind, "ACTION"))
                f.kind = 0x1000;
            // A word matching no keyword leaves kind 0, a frame without an effect. Neither it nor
            // RANDOMCOUNT has a parameter, and reading one would swallow the next frame's
            // duration.
            if (f.kind == 0 || f.kind == 0x8) continue;
            if (!GetArgRaw(s, parameter, 64)) return false;
            if (f.kind == 0x1) f.name = parameter;
            if (f.kind == 0x4) {
                int32_t index = 0;
                // The index is checked against the announced count, not the sequences read so far,
                // so a frame may point forward to a later sequence.
                if (!ScanDecimal(parameter, &index) || index < 0 || index >= sequences)
                    return false;
                f.parameter = static_cast<uint32_t>(index);
            }
            if (f.kind & 0x3000) {
                f.action = FindAction(r, parameter);
                if (!f.action) return false;
            }
        }
    }
    return true;
}

}  // namespace

// Arguments come as sprite name, kind and options in one word, the repeat count if TIMES is set,
// the kind's own values, and optionally ONACTION or OFFACTION with an action name. The motion is
// built apart from the sprite, whose fields this function changes only once every argument has
// been accepted.
int CmdSetSprMtn(CommandContext& context) {
    if (!context.render) return kCommandFailed;
    ScriptState& s = context.script;
    RenderState& r = *context.render;
    std::string name, kindWord;
    if (!GetArgRaw(s, name, 64) || !GetArgRaw(s, kindWord, 64)) return kCommandFailed;
    Sprite* sprite = FindSprite(r, name.c_str());
    if (!sprite) return kCommandFailed;
    auto m = std::unique_ptr<Motion>(new (std::nothrow) Motion);
    if (!m) {
        host().fatalError = 1;
        return kCommandFailed;
    }
    for (const KindWord& k : kKinds)
        if (contains(kindWord, k.word)) m->kind = k.kind;
    if (m->kind == 0) return kCommandFailed;
    for (const OptionWord& o : kOptions)
        if (contains(kindWord, o.word)) m->options |= o.bit;
    if (m->options & motion_option::Times) {
        int32_t repeats = 0;
        if (!GetArgInt(s, &repeats)) return kCommandFailed;
        // A negative count becomes 0; cast directly it would turn into a number of about four
        // billion.
        m->repeats = repeats > 0 ? static_cast<uint32_t>(repeats) : 0;
    }
    float delay = 0;
    if (!kindArguments(s, r, *sprite, *m, &delay)) return kCommandFailed;
    std::string word;
    // The clause is optional, and a word that is neither keyword is ignored. Once a keyword is
    // there, however, a missing or unknown action name fails the whole command.
    if (GetArgRaw(s, word, 64)) {
        const bool on = contains(word, "ONACTION"), off = !on && contains(word, "OFFACTION");
        if (on || off) {
            std::string actionName;
            if (!GetArgRaw(s, actionName, 64)) return kCommandFailed;
            m->action = FindAction(r, actionName);
            if (!m->action) return kCommandFailed;
            m->options |= on ? motion_option::OnAction : motion_option::OffAction;
        }
    }
    // Until the motion starts, increment holds the remaining delay rather than a frame's advance.
    m->increment = delay;
    const uint16_t fades = m->options & (motion_option::FadeIn | motion_option::FadeOut);
    if (fades) sprite->mode |= draw_mode::Translucent;
    // Exactly one of the two fades must be set; with both, fadeLevel stays 0. A sprite level of 0
    // is recorded as 256.
    if (fades == motion_option::FadeIn || fades == motion_option::FadeOut)
        m->fadeLevel = sprite->level ? sprite->level : 256;
    if (m->kind == motion_kind::RollOn || m->kind == motion_kind::RollOff) {
        // This assigns the whole mode instead of adding bits, so anything set in it earlier is
        // replaced.
        sprite->mode = (m->options & motion_option::Quality) ? 0x101 : 0x100;
        const double w = sprite->width(), h = sprite->height();
        // The diagonal is the side of a square that holds the image at any angle: 300 by 400 gives
        // 500.
        sprite->reRect.top = static_cast<int32_t>(std::sqrt(w * w + h * h));
    }
    // Ownership moves into the sprite's list or group below. The plain pointer remains usable
    // because those hold unique_ptrs, so the Motion itself stays put when a vector grows. It must
    // not be used if adding failed.
    Motion* raw = m.get();
    const bool added = IsPseudo3DMotion(raw->kind) ? AddPseudo3DMotion(*sprite, std::move(m))
                                                   : AppendMotion(*sprite, std::move(m));
    if (!added) {
        host().fatalError = 1;
        return kCommandFailed;
    }
    if (delay == 0) {
        // The area the sprite covers now is added to oldRect before ApplyInitialState runs;
        // afterwards the position or look may differ and the old area would no longer be known. A
        // projected rectangle is relative to the sprite, hence the offset.
        if (sprite->shown == 1) {
            Rect projected;
            if ((sprite->mode & draw_mode::PseudoThreeD) &&
                r.ports.projection->projectedRect(*sprite, &projected)) {
                offsetRect(projected, sprite->x, sprite->y);
                unionRect(sprite->oldRect, projected);
            } else {
                unionRectAt(sprite->oldRect, sprite->x, sprite->y, sprite->rect);
            }
            sprite->flags |= sprite_flag::Moved;
        }
        ApplyInitialState(r, *sprite, *raw);
    }
    if (raw->options & motion_option::DispOn) sprite->flags |= sprite_flag::MotionsRun;
    return kCommandFinished;
}

// The new animation is read completely before it replaces the old one. Failures up to the
// allocation leave the old animation in place, while bad frame arguments remove it.
int CmdSetSprAnm(CommandContext& context) {
    if (!context.render) return kCommandFailed;
    ScriptState& s = context.script;
    RenderState& r = *context.render;
    std::string name, options;
    if (!GetArgString(s, name, 256) || !GetArgRaw(s, options, 64)) return kCommandFailed;
    Sprite* sprite = FindSprite(r, name.c_str());
    if (!sprite) return kCommandFailed;
    // extra may hold a message window; only an animation can be replaced.
    if (sprite->extra && !sprite->has(sprite_flag::AnimationAttached)) return kCommandFailed;
    auto a = std::unique_ptr<Animation>(new (std::nothrow) Animation);
    if (!a) {
        host().fatalError = 1;
        return kCommandFailed;
    }
    if (!readAnimation(s, r, options, *a)) {
        // Arguments that run out midway leave the sprite without an animation.
        FreeAnimation(*sprite);
        MarkSpriteChanged(r, sprite);
        return kCommandFailed;
    }
    AttachAnimation(r, *sprite, std::move(a));
    return kCommandFinished;
}

// The handlers keep no state between calls, so registering their plain function addresses is
// enough.
void RegisterMotionCommands(CommandTable& commands) {
    commands.SetCommandHandler("SetSprMtn", &CmdSetSprMtn);
    commands.SetCommandHandler("SetSprAnm", &CmdSetSprAnm);
}

}  // namespace tov
