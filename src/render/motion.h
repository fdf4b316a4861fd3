// Motions and animations: the records, their per-frame steps, finishing and stopping, and the
// fixed-size motion record that saved games keep.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/rect.h"
#include "render/transform.h"

namespace tov {

struct Action;
struct RenderState;
struct Sprite;

// Motion kinds (Motion::kind).
namespace motion_kind {
inline constexpr uint16_t Straight = 1;
inline constexpr uint16_t Accel = 2;
inline constexpr uint16_t Sin = 3;
inline constexpr uint16_t Quake = 4;
inline constexpr uint16_t Blink = 5;
inline constexpr uint16_t Timer = 6;
inline constexpr uint16_t RollOn = 7;
inline constexpr uint16_t RollOff = 8;
inline constexpr uint16_t EndNow = 9;
inline constexpr uint16_t Turn = 10;
inline constexpr uint16_t Colour = 11;
inline constexpr uint16_t Group = 12;  // made by the engine: holds a sprite's pseudo-3D motions
inline constexpr uint16_t F3DRollOn = 13;
inline constexpr uint16_t F3DRollOff = 14;
inline constexpr uint16_t F3DMove = 15;
}  // namespace motion_kind

inline bool IsPseudo3DMotion(uint16_t kind) {
    return kind >= motion_kind::F3DRollOn && kind <= motion_kind::F3DMove;
}

// Motion options (Motion::options).
namespace motion_option {
inline constexpr uint16_t DispOn = 0x1;
inline constexpr uint16_t Times = 0x2;
inline constexpr uint16_t FadeIn = 0x4;
inline constexpr uint16_t FadeOut = 0x8;
inline constexpr uint16_t TileLoop = 0x10;
inline constexpr uint16_t Quality = 0x20;
inline constexpr uint16_t FromThis = 0x40;
inline constexpr uint16_t NoStop = 0x2000;
inline constexpr uint16_t OnAction = 0x4000;
inline constexpr uint16_t OffAction = 0x8000;
}  // namespace motion_option

struct Motion {
    float increment = 0;  // the start delay still to wait, then the frame's advance
    uint16_t kind = 0;
    uint16_t options = 0;
    uint32_t repeats = 0;
    uint32_t fadeLevel = 0;
    // STRAIGHT, ACCELL, SIN.
    int16_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    float vx = 0, vy = 0, ax = 0, ay = 0;
    // ROLLON, ROLLOFF: 0x1 top speed reached (ROLLOFF: started), 0x2 the angle grows, 0x4 it
    // shrinks.
    uint16_t rollState = 0;
    float topSpeed = 0, speed = 0, rate = 0, angle = 0;
    // TURN.
    int16_t ox = 0, oy = 0, wx = 0, wy = 0;
    float rx = 0, ry = 0, quarter = 0, threeQuarters = 0;
    // COLOR.
    uint32_t colour = 0;
    int32_t levelFrom = 0, levelTo = 0;
    // F3DROLLON, F3DROLLOFF (with the roll values above): the axis points in the sprite's own
    // space. F3DMOVE: the cubic a u^3 + b u^2 + c u + d.
    Vec4 axisA{}, axisB{};
    Vec4 cubic[4]{};
    // The group: the sprite's pseudo-3D motions, moves first.
    std::vector<std::unique_ptr<Motion>> group;
    float elapsed = 0;
    float duration = 0;
    Action* action = nullptr;  // ONACTION or OFFACTION
};

struct MotionList {
    std::vector<std::unique_ptr<Motion>> motions;
};

// One frame of an animation.
struct AnimationFrame {
    int16_t duration = 0;
    int16_t hotX = 0, hotY = 0;
    Rect rect{};
    uint16_t kind = 0;  // 0x1 SOUND, 0x4 NEXTANM, 0x8 RANDOMCOUNT, 0x1000 ACTION, 0x2000 ACTION_B
    uint32_t parameter = 0;
    std::string name;          // SOUND: the sound
    Action* action = nullptr;  // ACTION, ACTION_B
};

struct AnimationSequence {
    float timeLeft = 0;
    int16_t current = 0;
    std::vector<AnimationFrame> frames;
};

// Held in the sprite's extra field while the AnimationAttached flag is set.
struct Animation {
    uint32_t options = 0;  // 0x1 ANMON, 0x2 ONETIME
    std::vector<AnimationSequence> sequences;
    uint32_t currentSequence = 0;
    Sprite* owner = nullptr;
};

// The sprite's motion list (null when it has none).
MotionList* MotionsOf(Sprite& sprite);
// Appends a motion (the list is made on first use); false when memory ran out.
bool AppendMotion(Sprite& sprite, std::unique_ptr<Motion> motion);
// Puts a pseudo-3D motion into the sprite's group motion (made and appended when the sprite has
// none): a move at the front of the group, a rotation at its end. false when memory ran out.
bool AddPseudo3DMotion(Sprite& sprite, std::unique_ptr<Motion> motion);
// The sprite's group motion, or null.
Motion* GroupMotionOf(Sprite& sprite);

// The rotation-angle word of a pseudo-3D sprite (the first word of reRect) holds a 32-bit float.
float RotationAngleOf(const Sprite& sprite);
void SetRotationAngle(Sprite& sprite, float degrees);

// The update pass's step of a shown sprite's motions; false when the list is now empty.
bool StepMotions(RenderState& state, Sprite& sprite, Rect& dirty, int32_t ox, int32_t oy);
// Brings a motion to its end state (and with all, every motion after it).
void FinishMotion(RenderState& state, Sprite& sprite, Motion& motion);
// The initial state of a motion (at creation without delay, and at each repetition).
void ApplyInitialState(RenderState& state, Sprite& sprite, Motion& motion);
// Frees the motions without finishing them.
void StopMotions(Sprite& sprite);
// Brings every motion without NOSTOP to its end, on every sprite, children first.
void FinishAllMotions(RenderState& state);

// The animation of a sprite (null when none is attached).
Animation* AnimationOf(Sprite& sprite);
const Animation* AnimationOf(const Sprite& sprite);
// Attaches an animation in place of the sprite's old one and shows frame 0 of sequence 0.
void AttachAnimation(RenderState& state, Sprite& sprite, std::unique_ptr<Animation> animation);
void FreeAnimation(Sprite& sprite);
void StepAnimation(RenderState& state, Sprite& sprite, Rect& dirty, int32_t ox, int32_t oy);
void SelectFrame(Sprite& sprite, Animation& animation, uint32_t sequence, int16_t frame);
// ANMON (restart at the first frame) and ANMOFF (a ONETIME animation goes back to it).
void SwitchAnimation(Sprite& sprite, bool on);
// After a lost image was rebuilt: the current frame's rectangle again.
void RestoreAnimation(Sprite& sprite);
// The current frame's hot spot (0, 0 without an animation).
void AnimationHotSpot(const Sprite& sprite, int32_t* x, int32_t* y);

// The 160-byte motion record of saved games (little-endian; the action by name is not part of
// it: the caller keeps the motion's action name beside it).
inline constexpr size_t kMotionRecordSize = 160;
void WriteMotionRecord(const Motion& motion, uint8_t out[kMotionRecordSize]);
Motion ReadMotionRecord(const uint8_t in[kMotionRecordSize]);
// The order in which a sprite's motions are stored: each in list order, a group's own motions
// right after it (a pointer cannot be stored, so the group's record holds none).
std::vector<const Motion*> StoredMotionOrder(const MotionList& list);
// Rebuilds a list from records read in stored order: a pseudo-3D motion joins the group stored
// before it (one is made when none was).
void RestoreStoredMotions(MotionList& list, std::vector<std::unique_ptr<Motion>> read);

}  // namespace tov
