// The motion steps, finishing and stopping, the animation steps and the motion record.
#include "render/motion.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "base/host.h"
#include "render/actions.h"
#include "render/motion_pseudo3d.h"
#include "render/render_state.h"
#include "render/sprite.h"
#include "render/sprite_ports.h"
#include "render/sprite_tree.h"
#include "script/script_state.h"

namespace tov {

namespace {

// An internal option bit: the motion has been stepped once (its ONACTION has run).
constexpr uint16_t kStarted = 0x1000;

// A group's elapsed time goes back to 0 on reaching this value, before complete() compares it, so
// a group stays in the "still running" branch. It ends only by becoming EndNow.
constexpr float kGroupDuration = 10.0f;

// The script's speed factor times the time of the application's frame timer. StepMotions reads it
// once, so one sprite's motions advance by the same step within a pass.
float timeStep(const RenderState& state) {
    return state.actions->speed * host().frameTimer.appSpeed;
}

// Converting a float outside the int32_t range is undefined behaviour, so such values are clamped
// first. The tests are negated so that NaN, which fails every comparison, leaves at the first line
// with INT32_MIN.
int32_t trunc32(float v) {
    if (!(v > -2147483648.0f)) return INT32_MIN;
    if (!(v < 2147483648.0f)) return INT32_MAX;
    return static_cast<int32_t>(v);
}

// A motion with both fade bits set counts as neither fading in nor fading out.
bool fadesIn(const Motion& m) {
    return (m.options & (motion_option::FadeIn | motion_option::FadeOut)) == motion_option::FadeIn;
}
bool fadesOut(const Motion& m) {
    return (m.options & (motion_option::FadeIn | motion_option::FadeOut)) == motion_option::FadeOut;
}

// The kinds with a start point, to which ApplyInitialState puts the sprite.
bool isPath(uint16_t kind) {
    return kind == motion_kind::Straight || kind == motion_kind::Accel || kind == motion_kind::Sin;
}

// Call it before the sprite changes, so that oldRect takes in the area about to be left; a
// finishing move calls it a second time for the area reached.
void markCovered(RenderState& state, Sprite& s) {
    unionRect(s.oldRect, CoveredArea(state, &s));
    s.flags |= sprite_flag::Moved;
}

void runMotionAction(RenderState& state, Motion& m, uint16_t which) {
    if ((m.options & which) && m.action) RunAction(state, *m.action);
}

// In rollState, bit 0x1 means for RollOn that top speed is reached and for RollOff that the
// slowing has begun; bit 0x2 picks the direction. While speeding up, rate 2 at elapsed 4 gives
// speed 8. Once the duration is reached, elapsed is held at 0, so with a positive duration
// complete() does not end the motion: it turns at top speed until a RollOff ends it.
void stepRoll(RenderState& state, Sprite& s, Motion& m) {
    markCovered(state, s);
    if (m.kind == motion_kind::RollOn) {
        if (!(m.rollState & 0x1)) {
            if (m.elapsed < m.duration) {
                m.speed = m.rate * m.elapsed;
            } else {
                m.elapsed = 0;
                m.rollState |= 0x1;
                m.speed = m.topSpeed;
            }
        } else {
            m.speed = m.topSpeed;
            m.elapsed = 0;
        }
    } else {
        // First step of the slowing: it starts from the angle the sprite shows now, so the picture
        // does not jump. The RollOn motions are only marked here; they are freed when stepOne next
        // reaches them, which keeps the list unchanged while StepMotions walks it.
        if (!(m.rollState & 0x1)) {
            m.rollState |= 0x1;
            m.angle = static_cast<float>(s.reRect.left);
            // The slowing takes over from every running ROLLON of the sprite.
            if (MotionList* list = MotionsOf(s))
                for (auto& other : list->motions)
                    if (other->kind == motion_kind::RollOn) other->kind = motion_kind::EndNow;
        }
        // With topSpeed 20, rate 2 and duration 10, the speed is 12 at elapsed 4 and 0 from
        // elapsed 10 on. Setting elapsed to the duration lets complete() end the motion.
        if (m.elapsed < m.duration) {
            m.speed = m.topSpeed - m.rate * m.elapsed;
        } else {
            m.speed = 0;
            m.elapsed = m.duration;
        }
    }
    // During a step, increment holds the time this step covers, so speed 12 and increment 0.5 turn
    // the sprite by 6 degrees.
    const float turn = m.speed * m.increment;
    if (m.rollState & 0x2) {
        m.angle += turn;
        m.angle = std::fmod(m.angle, 360.0f);
    } else {
        // fmod keeps the sign of its first argument, so a backward turn can leave a negative
        // angle: 5 - 10 gives -5, which becomes 355.
        m.angle -= turn;
        m.angle = std::fmod(m.angle, 360.0f);
        if (m.angle < 0) m.angle += 360.0f;
    }
    // The sprite takes whole degrees only. The fraction stays in m.angle, so a slow turn of 0.25
    // degrees a step still adds up.
    s.reRect.left = trunc32(m.angle);
    MarkSpriteChanged(state, &s);
}

// A zigzag over one period: up from 0, down through 0 to the opposite peak, and back to 0. With
// period 8, rate 5 and width 20 the offset is 5 at t = 1, 10 at 2, 0 at 4, -10 at 6 and -5 at 7.
// The pieces join without a jump when width is rate * period / 2.
int16_t turnOffset(float t, float period, float rate, int16_t width) {
    if (t < period * 0.25f) return static_cast<int16_t>(trunc32(rate * t));
    if (t < period * 0.75f) return static_cast<int16_t>(trunc32(width - rate * t));
    return static_cast<int16_t>(trunc32(-((period - t) * rate)));
}

void stepTurn(RenderState& state, Sprite& s, Motion& m) {
    const float period = m.duration;
    // Whole periods are taken off, so with a positive duration the swing does not end by time. A
    // duration of 0 skips the loop, which would not finish otherwise, and complete() then ends the
    // motion.
    if (period > 0)
        while (m.elapsed >= period) m.elapsed -= period;
    markCovered(state, s);
    const int16_t nx = turnOffset(m.elapsed, period, m.rx, m.wx);
    const int16_t ny = turnOffset(m.elapsed, period, m.ry, m.wy);
    // The offset of the last step is taken off before the new one is added, so whatever else moved
    // the sprite in between is kept: x 105 with old offset 5 and new offset 10 becomes 110. This
    // relies on ox and oy holding exactly what was added last.
    s.x = wrapAdd(wrapSub(s.x, m.ox), nx);
    s.y = wrapAdd(wrapSub(s.y, m.oy), ny);
    m.ox = nx;
    m.oy = ny;
    MarkSpriteChanged(state, &s);
}

// The group whose motion is being stepped: its list and the sprite's transform.
struct GroupFrame {
    // Both pointers are borrowed for one stepOne call. Motions in the sprite's own list are
    // stepped with a null GroupFrame instead.
    Transform* transform;
    std::vector<std::unique_ptr<Motion>>* list;
};

// Moves the sprite to where the motion stands at m.elapsed, which stepOne has already advanced. A
// kind ends itself by setting elapsed to its duration; complete(), called next, then does the
// finishing.
void stepKind(RenderState& state, Sprite& s, Motion& m, GroupFrame* in) {
    const float t = m.elapsed;
    if (IsPseudo3DMotion(m.kind)) {
        // Outside a group (a damaged saved list) such a motion has nothing to move: it ends.
        if (in)
            StepPseudo3DMotion(s, m, *in->transform, *in->list);
        else
            m.elapsed = m.duration;
        return;
    }
    switch (m.kind) {
        case motion_kind::Straight:
        case motion_kind::Accel:
            // The position is worked out from the start point and the total time, not from the
            // last position, so truncation errors do not add up. For Accel with x0 10, vx 6, ax
            // 0.5 and t 4 this gives 10 + 24 - 8 = 26. At the end nothing is moved here:
            // FinishMotion puts the sprite exactly on x1, y1.
            if (t < m.duration) {
                float x = m.x0 + m.vx * t, y = m.y0 + m.vy * t;
                if (m.kind == motion_kind::Accel) {
                    x -= m.ax * t * t;
                    y -= m.ay * t * t;
                }
                MoveSprite(state, &s, &s, trunc32(x), trunc32(y));
            } else {
                m.elapsed = m.duration;
            }
            break;
        // A timer's waiting time is its start delay, which stepOne uses up before coming here, so
        // the first real step ends it.
        case motion_kind::Timer:
            m.elapsed = m.duration;
            break;
        case motion_kind::RollOn:
        case motion_kind::RollOff:
            stepRoll(state, s, m);
            break;
        case motion_kind::Turn:
            stepTurn(state, s, m);
            break;
        default:
            break;
    }
}

// Completion: false when the motion has ended.
bool complete(RenderState& state, Sprite& s, Motion& m) {
    // While time is left, the fade level follows the share of the duration passed. With fadeLevel
    // 200 at elapsed 2 of 8, the part is 50: a fade-in shows 50, a fade-out 150.
    if (m.elapsed < m.duration) {
        const float share = m.duration > 0 ? m.elapsed / m.duration : 1.0f;
        if (fadesIn(m) || fadesOut(m)) {
            const uint32_t part =
                static_cast<uint32_t>(trunc32(static_cast<float>(m.fadeLevel) * share));
            s.level = fadesIn(m) ? part : m.fadeLevel - part;
            MarkSpriteChanged(state, &s);
        }
        return true;
    }
    // repeats counts the further runs, so 2 means three runs in total. Between runs the motion
    // goes back to its start state; FinishMotion and the end action wait for the last run.
    if ((m.options & motion_option::Times) && m.repeats > 0) {
        --m.repeats;
        m.elapsed = 0;
        ApplyInitialState(state, s, m);
        return true;
    }
    // The sprite is hidden only after FinishMotion, so the end action still runs before the
    // faded-out sprite goes.
    FinishMotion(state, s, m);
    if (fadesOut(m)) HideSprite(state, &s);
    return false;
}

// Brings v into 0 to size, where size itself is left as it is: for size 100, 250 becomes 50, -30
// becomes 70 and 100 stays 100. A size of 0 or less returns v unchanged, which avoids a division
// by zero and an endless loop.
int32_t wrapInto(int32_t v, int32_t size) {
    if (size <= 0) return v;
    if (v > size) v %= size;
    while (v < 0) v += size;
    return v;
}

// The sprite's area in the update pass's coordinates joins the dirty rectangle.
void addArea(RenderState& state, Sprite& s, Rect& dirty, int32_t ox, int32_t oy) {
    unionRectOffset(dirty, ox, oy, CoveredArea(state, &s));
}

// g is only compared as an address and not read, so it may already have been freed.
bool groupStillThere(Sprite& s, const Motion* g) {
    MotionList* list = MotionsOf(s);
    if (!list) return false;
    for (const auto& m : list->motions)
        if (m.get() == g) return true;
    return false;
}

// Declared ahead because stepGroup and stepOne call each other.
bool stepOne(RenderState& state, Sprite& s, Motion& m, float dt, Rect& dirty, int32_t ox,
             int32_t oy, GroupFrame* in);

// The group's step: current := base, then its motions in order; finished ones are freed, and an
// empty group ends at its next step. false when the group itself went away meanwhile.
bool stepGroup(RenderState& state, Sprite& s, Motion& g, float dt, Rect& dirty, int32_t ox,
               int32_t oy) {
    // The area is added here as it was before the motions and again after them, so both the place
    // left and the place reached are redrawn.
    addArea(state, s, dirty, ox, oy);
    Transform* t = state.ports.projection->transform(s, false);
    if (!t) {
        // Without its transform (an attached record of another kind) nothing can move.
        g.group.clear();
        g.kind = motion_kind::EndNow;
        return true;
    }
    // The step starts again from base each time, so the motions set their full effect up to now
    // rather than add to the last frame's result.
    BeginMotionFrame(*t);
    for (size_t i = 0; i < g.group.size();) {
        Motion* m = g.group[i].get();
        GroupFrame in{t, &g.group};
        const bool goesOn = stepOne(state, s, *m, dt, dirty, ox, oy, &in);
        // An action run by the motion may have removed the group. Then g, its list and m may be
        // gone, and nothing below may touch them.
        if (!groupStillThere(s, &g)) return false;
        if (goesOn) {
            ++i;
            continue;
        }
        // The slot is erased only if it still holds this motion, since an action may have changed
        // the list. i stays as it is, because the next motion moves into the freed slot.
        if (i < g.group.size() && g.group[i].get() == m)
            g.group.erase(g.group.begin() + static_cast<long>(i));
    }
    // Only the kind changes here. The group is still in the sprite's list, and stepOne ends it at
    // the next step.
    if (g.group.empty()) g.kind = motion_kind::EndNow;
    MarkSpriteChanged(state, &s);
    addArea(state, s, dirty, ox, oy);
    return true;
}

// One motion's step; false when it has ended (or, for a group, no longer exists: the callers
// find the motion again before they free it).
bool stepOne(RenderState& state, Sprite& s, Motion& m, float dt, Rect& dirty, int32_t ox,
             int32_t oy, GroupFrame* in) {
    // Tested before the delay, so a motion marked to end does not first wait for its start.
    if (m.kind == motion_kind::EndNow) {
        FinishMotion(state, s, m);
        return false;
    }
    // Between steps, increment is the delay still to wait; during a step it is the time the step
    // covers. With delay 30 and dt 20, the first call leaves 10 and returns; the second starts the
    // motion with 20 - 10 = 10 as its first time step.
    if (m.increment <= 0) {
        m.increment = dt;
        // A motion without a delay starts at once: its ONACTION runs on the first step.
        if (!(m.options & kStarted)) {
            // Since increment is back at 0 after each step, later steps come through here too; the
            // bit keeps the start action from running again. It is part of options, so it is saved
            // and loaded with the motion record.
            m.options |= kStarted;
            runMotionAction(state, m, motion_option::OnAction);
        }
    } else if (dt < m.increment) {
        m.increment -= dt;
        return true;
    } else {
        // Only the time beyond the delay counts for the motion, so its start does not depend on
        // how long the frames are.
        m.increment = dt - m.increment;
        m.options |= kStarted;
        runMotionAction(state, m, motion_option::OnAction);
    }
    m.elapsed += m.increment;
    // Subtracting the duration rather than setting 0 keeps the overshoot: elapsed 9 plus 3 with
    // duration 10 goes on at 2.
    if ((m.options & motion_option::TileLoop) && m.duration > 0 && m.elapsed >= m.duration)
        m.elapsed -= m.duration;
    if (m.kind == motion_kind::Group) {
        // The group never ends by time.
        if (m.elapsed >= kGroupDuration) m.elapsed = 0;
        // After false, m may no longer exist, so this returns without reading it.
        if (!stepGroup(state, s, m, dt, dirty, ox, oy)) return false;
    } else {
        stepKind(state, s, m, in);
    }
    const bool goesOn = complete(state, s, m);
    // The time is used up. At 0 the next step takes its whole dt and does not wait again.
    m.increment = 0;
    // A looping tile starts over after one image width or height. The wrap can move the sprite a
    // whole image in one step, so the whole target is marked for redrawing.
    if (goesOn && (m.options & motion_option::TileLoop) && s.image) {
        s.x = wrapInto(s.x, s.image->width());
        s.y = wrapInto(s.y, s.image->height());
        if (s.target) unionRect(dirty, s.target->fullRect());
    }
    return goesOn;
}

// Brings the group's motions to their end states (those with NOSTOP stay when keepNoStop) and
// frees them; what they reached is kept in base.
void finishGroup(RenderState& state, Sprite& s, Motion& g, bool keepNoStop) {
    // The ending motions are moved into a local list before anything is finished. Their end
    // actions may then change the sprite's motions without freeing the ones still being worked on
    // here.
    markCovered(state, s);
    std::vector<std::unique_ptr<Motion>> ending;
    std::vector<std::unique_ptr<Motion>> staying;
    for (auto& m : g.group) {
        if (keepNoStop && (m->options & motion_option::NoStop))
            staying.push_back(std::move(m));
        else
            ending.push_back(std::move(m));
    }
    g.group = std::move(staying);
    // The end states are applied in list order to a fresh copy of base and then written back to
    // base. Without KeepCurrent the next BeginMotionFrame would throw them away.
    if (Transform* t = state.ports.projection->transform(s, false)) {
        BeginMotionFrame(*t);
        for (auto& m : ending) FinishPseudo3DMotion(*m, *t);
        KeepCurrent(*t);
    }
    // The actions run after the transform is settled, so they find the sprite in its final place.
    for (auto& m : ending) FinishMotion(state, s, *m);
    markCovered(state, s);
}

// Children are finished before their parent. Motions with NoStop are stepped over and stay in the
// list, so i moves on for them, while a finished motion is erased and i stays.
void finishTree(RenderState& state, Sprite& s) {
    for (Sprite* c : s.children) finishTree(state, *c);
    MotionList* list = MotionsOf(s);
    if (!list) return;
    for (size_t i = 0; i < list->motions.size();) {
        Motion& m = *list->motions[i];
        if (m.options & motion_option::NoStop) {
            ++i;
            continue;
        }
        if (m.kind == motion_kind::Group) {
            finishGroup(state, s, m, true);
            // The end actions run by finishGroup may have freed the list, so it is fetched again
            // before use.
            list = MotionsOf(s);
            if (!list) return;
            // The address is compared before m.group is read, as the group itself may be gone. A
            // group that still holds NoStop motions stays.
            if (i < list->motions.size() && list->motions[i].get() == &m && !m.group.empty()) {
                ++i;
                continue;
            }
        } else {
            FinishMotion(state, s, m);
        }
        list = MotionsOf(s);
        if (!list) return;
        if (i < list->motions.size())
            list->motions.erase(list->motions.begin() + static_cast<long>(i));
    }
    // The flag goes only when no motion is left; a NoStop motion keeps the sprite running.
    if (list->motions.empty()) s.flags &= ~sprite_flag::MotionsRun;
}

// Null when the sequence or its frame index is out of range, so callers can use the result without
// checking the indexes themselves.
const AnimationFrame* currentFrame(const Animation& a) {
    if (a.currentSequence >= a.sequences.size()) return nullptr;
    const AnimationSequence& q = a.sequences[a.currentSequence];
    if (q.current < 0 || static_cast<size_t>(q.current) >= q.frames.size()) return nullptr;
    return &q.frames[static_cast<size_t>(q.current)];
}

// Bit 0x8 of kind makes the time random, from d / 2 up to d / 2 + d - 1: a duration of 100 gives
// 50 to 149. Without a script the random part is 0, giving 50. A negative duration counts as 0,
// and the test for 0 also guards the division.
float frameTime(RenderState& state, const AnimationFrame& f) {
    const int32_t d = f.duration > 0 ? f.duration : 0;
    if (!(f.kind & 0x8) || d == 0) return static_cast<float>(d);
    const uint32_t r = state.script ? static_cast<uint32_t>(state.script->random()) : 0;
    return static_cast<float>(static_cast<int32_t>(r % static_cast<uint32_t>(d)) + d / 2);
}

}  // namespace

// The sprite holds its list as an untyped pointer, null while it has none. Fetch it again after
// running an action, which may have replaced or freed it.
MotionList* MotionsOf(Sprite& sprite) {
    return static_cast<MotionList*>(sprite.motions);
}

// The list is made with the first motion. When that allocation fails, the result is false and the
// motion is freed with the parameter. MotionsRun is not set here.
bool AppendMotion(Sprite& sprite, std::unique_ptr<Motion> motion) {
    MotionList* list = MotionsOf(sprite);
    if (!list) {
        list = new (std::nothrow) MotionList;
        if (!list) return false;
        sprite.motions = list;
    }
    list->motions.push_back(std::move(motion));
    return true;
}

// A group already marked EndNow has lost its kind and is not found, so a new motion does not join
// a group about to be freed.
Motion* GroupMotionOf(Sprite& sprite) {
    if (MotionList* list = MotionsOf(sprite))
        for (auto& m : list->motions)
            if (m->kind == motion_kind::Group) return m.get();
    return nullptr;
}

// A sprite's pseudo-3D motions share one group, made here with the first of them. As moves go to
// the front, two added as A, then B are stepped B, then A.
bool AddPseudo3DMotion(Sprite& sprite, std::unique_ptr<Motion> motion) {
    if (Motion* g = GroupMotionOf(sprite)) {
        // Moves go first: a move sets current's axes from base, which would undo a turn made
        // before it in the same frame.
        if (motion->kind == motion_kind::F3DMove)
            g->group.insert(g->group.begin(), std::move(motion));
        else
            g->group.push_back(std::move(motion));
        return true;
    }
    auto g = std::unique_ptr<Motion>(new (std::nothrow) Motion);
    if (!g) return false;
    g->kind = motion_kind::Group;
    g->duration = kGroupDuration;
    g->group.push_back(std::move(motion));
    return AppendMotion(sprite, std::move(g));
}

// Steps the sprite's own list; the motions inside a group are stepped by stepGroup. The list is
// fetched again on each turn, so a motion appended by an action is stepped in the same pass. The
// result tells whether any motion is left.
bool StepMotions(RenderState& state, Sprite& sprite, Rect& dirty, int32_t ox, int32_t oy) {
    const float dt = timeStep(state);
    for (size_t i = 0;;) {
        MotionList* list = MotionsOf(sprite);
        if (!list || i >= list->motions.size()) break;
        Motion* m = list->motions[i].get();
        const bool goesOn = stepOne(state, sprite, *m, dt, dirty, ox, oy, nullptr);
        // The motion's actions may have changed the list; find the motion again.
        list = MotionsOf(sprite);
        if (!list) break;
        if (goesOn) {
            ++i;
            continue;
        }
        // m is only compared here, not read, as it may have been freed. The index stays, since the
        // following motion takes over the slot.
        if (i < list->motions.size() && list->motions[i].get() == m)
            list->motions.erase(list->motions.begin() + static_cast<long>(i));
    }
    MotionList* list = MotionsOf(sprite);
    return list && !list->motions.empty();
}

// Also used by complete() to start a repeat, so it must bring back what the last run changed. The
// fade levels are set last and so win over the level that RollOn sets.
void ApplyInitialState(RenderState& state, Sprite& s, Motion& m) {
    if (isPath(m.kind)) MoveSprite(state, &s, &s, m.x0, m.y0);
    if (m.kind == motion_kind::RollOn || m.kind == motion_kind::RollOff) {
        if (m.kind == motion_kind::RollOn) s.level = 0;
        s.mode = (m.options & motion_option::Quality) ? 0x101 : 0x100;
    }
    if (m.kind == motion_kind::Colour) {
        s.setColour(m.colour);
        s.setColourLevel(static_cast<uint32_t>(m.levelFrom));
    }
    if (fadesIn(m)) s.level = 0;
    if (fadesOut(m)) s.level = m.fadeLevel;
    MarkSpriteChanged(state, &s);
}

// Puts the sprite in the motion's end state however far it got, so it serves both a motion that
// ran out and one cut short. A group finishes its inner motions too, here including those with
// NoStop.
void FinishMotion(RenderState& state, Sprite& s, Motion& m) {
    switch (m.kind) {
        case motion_kind::Straight:
        case motion_kind::Accel:
        case motion_kind::Sin:
            markCovered(state, s);
            m.elapsed = m.duration;
            MoveSprite(state, &s, &s, m.x1, m.y1);
            markCovered(state, s);
            break;
        case motion_kind::Timer:
            m.elapsed = m.duration;
            break;
        case motion_kind::RollOn:
        case motion_kind::RollOff:
            markCovered(state, s);
            m.elapsed = m.duration;
            break;
        case motion_kind::Group:
            finishGroup(state, s, m, false);
            break;
        case motion_kind::Colour:
            // The end level decides the drawing mode: 0 removes the colour bits, 1 to 255, such as
            // 128, sets Translucent, and 256 or more clears Translucent because the colour then
            // covers fully.
            s.setColourLevel(static_cast<uint32_t>(m.levelTo));
            if (m.levelTo == 0)
                s.mode &= ~draw_mode::ColourBits;
            else if (m.levelTo < 256)
                s.mode |= draw_mode::Translucent;
            else
                s.mode &= ~draw_mode::Translucent;
            break;
        default:
            break;
    }
    if (fadesIn(m)) s.level = m.fadeLevel;
    if (fadesOut(m)) s.level = 0;
    MarkSpriteChanged(state, &s);
    // Last, so that the action sees the finished sprite, and because it may free the motion: m is
    // not used after it.
    runMotionAction(state, m, motion_option::OffAction);
}

// Unlike FinishMotion, this runs no end actions and leaves the sprite as it is. MotionsRun is left
// to the caller. Deleting a null list does nothing.
void StopMotions(Sprite& sprite) {
    delete MotionsOf(sprite);
    sprite.motions = nullptr;
}

// Goes by index and reads the size on each turn, because end actions may change the top-level list
// during the walk.
void FinishAllMotions(RenderState& state) {
    for (size_t i = 0; i < state.topLevel.size(); ++i) finishTree(state, *state.topLevel[i]);
}

// extra is untyped and shared with other records, so the cast is valid only while
// AnimationAttached is set. The flag and the pointer must be changed together.
Animation* AnimationOf(Sprite& sprite) {
    return sprite.has(sprite_flag::AnimationAttached) ? static_cast<Animation*>(sprite.extra)
                                                      : nullptr;
}

const Animation* AnimationOf(const Sprite& sprite) {
    return sprite.has(sprite_flag::AnimationAttached) ? static_cast<const Animation*>(sprite.extra)
                                                      : nullptr;
}

void FreeAnimation(Sprite& sprite) {
    // extra may hold another subsystem's record (a message window): only an animation goes.
    Animation* a = AnimationOf(sprite);
    if (!a) return;
    int32_t hx = 0, hy = 0;
    // The current frame's hot spot is part of the sprite's position and must be taken off while
    // the animation still exists: x 110 with hotX 10 goes back to 100.
    AnimationHotSpot(sprite, &hx, &hy);
    sprite.x = wrapSub(sprite.x, hx);
    sprite.y = wrapSub(sprite.y, hy);
    delete a;
    sprite.extra = nullptr;
    sprite.flags &= ~(sprite_flag::AnimationAttached | sprite_flag::AnimationRuns);
}

// The animation must have at least one sequence, and its first sequence at least one frame. An
// earlier animation is freed first, so its hot spot is off the position before the new one is
// added.
void AttachAnimation(RenderState& state, Sprite& sprite, std::unique_ptr<Animation> animation) {
    FreeAnimation(sprite);
    animation->owner = &sprite;
    animation->currentSequence = 0;
    for (AnimationSequence& q : animation->sequences) q.current = 0;
    const AnimationFrame& f = animation->sequences[0].frames[0];
    sprite.x = wrapAdd(sprite.x, f.hotX);
    sprite.y = wrapAdd(sprite.y, f.hotY);
    unionRectAt(sprite.oldRect, sprite.x, sprite.y, sprite.rect);
    sprite.flags |= sprite_flag::Moved;
    sprite.rect = f.rect;
    animation->sequences[0].timeLeft = static_cast<float>(f.duration);
    // Read before release(), after which the unique_ptr is empty. Bit 0x1 of the options starts
    // the animation at once; otherwise its first frame just stands.
    const bool runs = (animation->options & 0x1) != 0;
    sprite.extra = animation.release();
    sprite.flags |= sprite_flag::AnimationAttached;
    if (runs) sprite.flags |= sprite_flag::AnimationRuns;
    MarkSpriteChanged(state, &sprite);
}

// A sequence out of range changes nothing; a frame out of range selects frame 0, so the sequence
// must not be empty. The animation must be the one attached to the sprite, as AnimationHotSpot
// looks it up there.
void SelectFrame(Sprite& sprite, Animation& a, uint32_t sequence, int16_t frame) {
    if (sequence >= a.sequences.size()) return;
    int32_t hx = 0, hy = 0;
    // The old hot spot has to come off before currentSequence and current change, as it is read
    // through them. With x 110, old hotX 10 and new hotX 4 the sprite ends at 104.
    AnimationHotSpot(sprite, &hx, &hy);
    sprite.x = wrapSub(sprite.x, hx);
    sprite.y = wrapSub(sprite.y, hy);
    a.currentSequence = sequence;
    AnimationSequence& q = a.sequences[sequence];
    q.current = frame >= 0 && static_cast<size_t>(frame) < q.frames.size() ? frame : 0;
    const AnimationFrame& f = q.frames[static_cast<size_t>(q.current)];
    q.timeLeft = static_cast<float>(f.duration);
    sprite.x = wrapAdd(sprite.x, f.hotX);
    sprite.y = wrapAdd(sprite.y, f.hotY);
    sprite.rect = f.rect;
}

// Switching on goes back to the first frame. Switching off does so only with option 0x2; otherwise
// the current frame stays. AnimationRuns is not touched here.
void SwitchAnimation(Sprite& sprite, bool on) {
    Animation* a = AnimationOf(sprite);
    if (!a) return;
    if (on || (a->options & 0x2)) SelectFrame(sprite, *a, 0, 0);
    sprite.flags |= sprite_flag::Changed;
}

// Only the source rectangle is set again from the current frame; position and remaining time stay.
void RestoreAnimation(Sprite& sprite) {
    if (const Animation* a = AnimationOf(sprite))
        if (const AnimationFrame* f = currentFrame(*a)) sprite.rect = f->rect;
}

// Gives 0, 0 without an animation or a valid frame, so callers can subtract the result without a
// test.
void AnimationHotSpot(const Sprite& sprite, int32_t* x, int32_t* y) {
    const Animation* a = AnimationOf(sprite);
    const AnimationFrame* f = a ? currentFrame(*a) : nullptr;
    *x = f ? f->hotX : 0;
    *y = f ? f->hotY : 0;
}

// Goes on by one frame at most per call. If a long step leaves timeLeft at 0 or below even after
// the new frame's time is added, the next call moves on again.
void StepAnimation(RenderState& state, Sprite& s, Rect& dirty, int32_t ox, int32_t oy) {
    Animation* a = AnimationOf(s);
    if (!a || a->currentSequence >= a->sequences.size()) return;
    AnimationSequence& q = a->sequences[a->currentSequence];
    q.timeLeft -= timeStep(state);
    if (q.timeLeft > 0 || q.frames.empty()) return;
    const AnimationFrame& old = q.frames[static_cast<size_t>(q.current)];
    // Added before position and rectangle change, so the old frame's area is redrawn; the new
    // frame's area follows below.
    unionRectAt(dirty, wrapAdd(s.x, ox), wrapAdd(s.y, oy), s.rect);
    if ((old.kind & 0x2000) && old.action) RunAction(state, *old.action);
    // The action may have replaced the animation.
    if (AnimationOf(s) != a) return;
    // With option 0x2 the sequence plays once: the flag is cleared and the last frame stays in
    // view, its hot spot still part of the position.
    const bool last = static_cast<size_t>(q.current) + 1 >= q.frames.size();
    if (last && (a->options & 0x2)) {
        s.flags &= ~sprite_flag::AnimationRuns;
        return;
    }
    s.x = wrapSub(s.x, old.hotX);
    s.y = wrapSub(s.y, old.hotY);
    const bool next = (old.kind & 0x4) != 0;
    const uint32_t nextSequence = old.parameter;
    // The sequence being left is moved on too, or back to 0 after its last frame. A later jump
    // back to it therefore goes on after the frame that jumped away.
    q.current = last ? 0 : static_cast<int16_t>(q.current + 1);
    // Bit 0x4 of the old frame jumps to the sequence in its parameter, which goes on at its own
    // current frame. A number out of range stays in this sequence.
    if (next && nextSequence < a->sequences.size()) a->currentSequence = nextSequence;
    AnimationSequence& now = a->sequences[a->currentSequence];
    const AnimationFrame& f = now.frames[static_cast<size_t>(now.current)];
    s.x = wrapAdd(s.x, f.hotX);
    s.y = wrapAdd(s.y, f.hotY);
    s.rect = f.rect;
    // Added rather than assigned, so time overrun is made up: with 5 left and a step of 8,
    // timeLeft is -3, and a next frame of 20 in the same sequence gets 17.
    now.timeLeft += frameTime(state, f);
    unionRectAt(dirty, wrapAdd(s.x, ox), wrapAdd(s.y, oy), s.rect);
    s.flags |= sprite_flag::Changed;
    // Comes last because the action may replace the animation, and f with it. A start action takes
    // the place of the frame's sound.
    if ((f.kind & 0x1000) && f.action)
        RunAction(state, *f.action);
    else if ((f.kind & 0x1) && !f.name.empty())
        state.ports.sound->soundStep(f.name, true);
}

namespace {

// The bytes are written lowest first by shifting, so the record is the same on any processor.
void put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
// Stores the float's bit pattern; memcpy reads it without breaking the aliasing rules, and getF
// reverses it exactly.
void putF(uint8_t* p, float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    put32(p, v);
}
uint16_t get16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t get32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
float getF(const uint8_t* p) {
    const uint32_t v = get32(p);
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}

}  // namespace

// A record has 16 bytes common to the kinds, the data of the kind from 16, and elapsed and
// duration at 144 and 148. ReadMotionRecord uses the same offsets, so both must change together.
// The motion's action is not written.
void WriteMotionRecord(const Motion& m, uint8_t out[kMotionRecordSize]) {
    // Bytes a kind does not use stay 0, so equal motions give equal records.
    std::memset(out, 0, kMotionRecordSize);
    putF(out, m.increment);
    put16(out + 4, m.kind);
    put16(out + 6, m.options);
    put32(out + 8, m.repeats);
    put32(out + 12, m.fadeLevel);
    uint8_t* d = out + 16;
    switch (m.kind) {
        case motion_kind::Straight:
        case motion_kind::Accel:
        case motion_kind::Sin:
            // Coordinates take 16 bits and are read back as signed: -5 is stored as 0xFFFB and
            // comes back as -5. Values outside -32768 to 32767 would not survive.
            put16(d, static_cast<uint16_t>(m.x0));
            put16(d + 2, static_cast<uint16_t>(m.y0));
            put16(d + 4, static_cast<uint16_t>(m.x1));
            put16(d + 6, static_cast<uint16_t>(m.y1));
            if (m.kind != motion_kind::Sin) {
                putF(d + 8, m.vx);
                putF(d + 12, m.vy);
            }
            if (m.kind == motion_kind::Accel) {
                putF(d + 16, m.ax);
                putF(d + 20, m.ay);
            }
            break;
        case motion_kind::RollOn:
        case motion_kind::RollOff:
            put16(d, m.rollState);
            putF(d + 4, m.topSpeed);
            putF(d + 8, m.speed);
            putF(d + 12, m.rate);
            putF(d + 16, m.angle);
            break;
        case motion_kind::Turn:
            put16(d, static_cast<uint16_t>(m.ox));
            put16(d + 2, static_cast<uint16_t>(m.oy));
            put16(d + 4, static_cast<uint16_t>(m.wx));
            put16(d + 6, static_cast<uint16_t>(m.wy));
            putF(d + 8, m.rx);
            putF(d + 12, m.ry);
            putF(d + 16, m.quarter);
            putF(d + 20, m.threeQuarters);
            break;
        case motion_kind::Colour:
            put32(d, m.colour);
            put32(d + 4, static_cast<uint32_t>(m.levelFrom));
            put32(d + 8, static_cast<uint32_t>(m.levelTo));
            break;
        case motion_kind::F3DRollOn:
        case motion_kind::F3DRollOff:
        case motion_kind::F3DMove:
            WritePseudo3DKindData(m, d);
            break;
        default:
            // The group's list pointer is not stored: its motions follow its record.
            break;
    }
    putF(out + 144, m.elapsed);
    putF(out + 148, m.duration);
}

// The reverse of WriteMotionRecord, but with checks, since stored values may be damaged. What
// cannot run is turned into a motion that ends, so the reader has no failure result.
Motion ReadMotionRecord(const uint8_t in[kMotionRecordSize]) {
    Motion m;
    m.increment = getF(in);
    m.kind = get16(in + 4);
    m.options = get16(in + 6);
    m.repeats = get32(in + 8);
    // A translucency is at most 256 (full); a stored one past it would reach the sprite's level.
    m.fadeLevel = std::min<uint32_t>(get32(in + 12), 256);
    const uint8_t* d = in + 16;
    switch (m.kind) {
        case motion_kind::Straight:
        case motion_kind::Accel:
        case motion_kind::Sin:
            m.x0 = static_cast<int16_t>(get16(d));
            m.y0 = static_cast<int16_t>(get16(d + 2));
            m.x1 = static_cast<int16_t>(get16(d + 4));
            m.y1 = static_cast<int16_t>(get16(d + 6));
            if (m.kind != motion_kind::Sin) {
                m.vx = getF(d + 8);
                m.vy = getF(d + 12);
            }
            if (m.kind == motion_kind::Accel) {
                m.ax = getF(d + 16);
                m.ay = getF(d + 20);
            }
            break;
        case motion_kind::RollOn:
        case motion_kind::RollOff:
            m.rollState = get16(d);
            m.topSpeed = getF(d + 4);
            m.speed = getF(d + 8);
            m.rate = getF(d + 12);
            m.angle = getF(d + 16);
            break;
        case motion_kind::Turn:
            m.ox = static_cast<int16_t>(get16(d));
            m.oy = static_cast<int16_t>(get16(d + 2));
            m.wx = static_cast<int16_t>(get16(d + 4));
            m.wy = static_cast<int16_t>(get16(d + 6));
            m.rx = getF(d + 8);
            m.ry = getF(d + 12);
            m.quarter = getF(d + 16);
            m.threeQuarters = getF(d + 20);
            break;
        case motion_kind::Colour:
            m.colour = get32(d);
            m.levelFrom = static_cast<int32_t>(get32(d + 4));
            m.levelTo = static_cast<int32_t>(get32(d + 8));
            break;
        case motion_kind::F3DRollOn:
        case motion_kind::F3DRollOff:
        case motion_kind::F3DMove:
            if (!ReadPseudo3DKindData(m, d)) {
                // Values that cannot turn or move anything: the motion ends at its next step.
                m.kind = motion_kind::EndNow;
                m.rollState = 0;
                m.topSpeed = m.speed = m.rate = m.angle = 0;
                m.axisA = m.axisB = Vec4{};
                for (Vec4& c : m.cubic) c = Vec4{};
            }
            break;
        default:
            // A kind no build runs ends at its next step.
            if (m.kind > motion_kind::F3DMove || m.kind == 0) m.kind = motion_kind::EndNow;
            break;
    }
    m.elapsed = getF(in + 144);
    m.duration = getF(in + 148);
    // An infinite elapsed would keep stepTurn's loop running for ever, since taking off a period
    // does not make it smaller.
    if (!std::isfinite(m.elapsed)) m.elapsed = 0;
    // An infinite duration would not be reached. With 0 the motion ends at its first real step.
    if (!std::isfinite(m.duration) || m.duration < 0) m.duration = 0;
    // A group runs until its motions are done, whatever its stored time says.
    if (m.kind == motion_kind::Group) {
        m.duration = kGroupDuration;
        if (!(m.elapsed >= 0 && m.elapsed < kGroupDuration)) m.elapsed = 0;
    }
    // An infinite delay would not run out, and NaN would pass both delay tests in stepOne and
    // spoil elapsed.
    if (!std::isfinite(m.increment)) m.increment = 0;
    return m;
}

}  // namespace tov

namespace tov {

// Flattens the tree for storing: a list A, G, B whose group G holds g1 and g2 gives A, G, g1, g2,
// B. The pointers are borrowed and hold only while the list's motions exist.
std::vector<const Motion*> StoredMotionOrder(const MotionList& list) {
    std::vector<const Motion*> order;
    for (const auto& m : list.motions) {
        order.push_back(m.get());
        if (m->kind == motion_kind::Group)
            for (const auto& inner : m->group) order.push_back(inner.get());
    }
    return order;
}

// Rebuilds the tree from the flat order: a pseudo-3D motion goes to the latest group before it, so
// A, G, g1, g2, B becomes A, G with g1 and g2, B. They are appended as stored, not through
// AddPseudo3DMotion, which would reverse the moves.
void RestoreStoredMotions(MotionList& list, std::vector<std::unique_ptr<Motion>> read) {
    Motion* group = nullptr;
    for (auto& m : read) {
        if (!IsPseudo3DMotion(m->kind)) {
            // The address is taken before the motion is moved into the list. Moving a unique_ptr
            // does not move the object, so the pointer stays good.
            if (m->kind == motion_kind::Group) group = m.get();
            list.motions.push_back(std::move(m));
            continue;
        }
        // A pseudo-3D motion with no group before it gets a new one, which the following ones then
        // share until another group is read.
        if (!group) {
            auto made = std::make_unique<Motion>();
            made->kind = motion_kind::Group;
            made->duration = kGroupDuration;
            group = made.get();
            list.motions.push_back(std::move(made));
        }
        group->group.push_back(std::move(m));
    }
}

}  // namespace tov
