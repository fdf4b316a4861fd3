// The pseudo-3D motions' arithmetic: the rotations about an axis of the sprite's own space, the
// cubic move, their end states and their kind data in the motion record. The group motion that
// runs them is stepped with the other kinds (motion.cpp).
#pragma once

#include <cstdint>

#include "render/motion.h"
#include "render/transform.h"

namespace tov {

// One step of a pseudo-3D motion on the transform whose current the group has just set to base.
// `group` is the list the motion belongs to (F3DROLLOFF takes over the rotations about its axis).
void StepPseudo3DMotion(Sprite& sprite, Motion& motion, Transform& t,
                        std::vector<std::unique_ptr<Motion>>& group);

// Brings a pseudo-3D motion to its end state at once (a click during ActionWait): a move stands
// at its end point, a rotation keeps the turn it has reached. Applied on current; the caller
// starts from current := base and keeps the result in base.
void FinishPseudo3DMotion(Motion& motion, Transform& t);

// Angle arithmetic of the rotations (single precision): moved up, then lowered by 360 while
// above 360; or moved down, then raised by 360 while below 0. A result that is not finite keeps
// the old angle.
float TurnAngle(float angle, float by, bool up);

// The kind data of the pseudo-3D kinds in the 128 bytes of a motion record; false when the
// stored values cannot make a motion (not finite).
void WritePseudo3DKindData(const Motion& motion, uint8_t data[128]);
bool ReadPseudo3DKindData(Motion& motion, const uint8_t data[128]);

}  // namespace tov
