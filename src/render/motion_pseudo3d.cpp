// The pseudo-3D motions: F3DROLLON, F3DROLLOFF and F3DMOVE on a sprite's transform.
#include "render/motion_pseudo3d.h"

#include <cmath>
#include <cstring>

#include "render/sprite.h"

namespace tov {

namespace {

bool finite(const Vec4& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.w);
}

bool sameAxis(const Motion& a, const Motion& b) {
    return a.axisA.x == b.axisA.x && a.axisA.y == b.axisA.y && a.axisA.z == b.axisA.z &&
           a.axisB.x == b.axisB.x && a.axisB.y == b.axisB.y && a.axisB.z == b.axisB.z;
}

void rotate(Motion& m, Transform& t) {
    RotateCurrentAbout(t, m.axisA, m.axisB, static_cast<double>(m.angle));
}

void keepTurn(Motion& m, Transform& t) {
    Matrix4 kept = t.base;
    if (RotateAboutAxis(kept, TransformPoint(m.axisA, t.base), TransformPoint(m.axisB, t.base),
                        static_cast<double>(m.angle))) {
        t.base = kept;
        t.flags |= kTransformOutOfDate;
    }
}

// The rotation's new angle goes into the sprite's rotation-angle word and turns current.
void turn(Sprite& s, Motion& m, Transform& t, bool up) {
    m.angle = TurnAngle(m.angle, m.speed * m.increment, up);
    SetRotationAngle(s, m.angle);
    rotate(m, t);
}

// The cubic at u, in single precision.
Vec4 cubicAt(const Motion& m, float u) {
    const float u2 = u * u, u3 = u2 * u;
    auto axis = [&](double Vec4::*c) {
        const float a = static_cast<float>(m.cubic[0].*c), b = static_cast<float>(m.cubic[1].*c);
        const float k = static_cast<float>(m.cubic[2].*c), d = static_cast<float>(m.cubic[3].*c);
        return static_cast<double>(a * u3 + b * u2 + k * u + d);
    };
    return {axis(&Vec4::x), axis(&Vec4::y), axis(&Vec4::z), 0};
}

// The cubic at its end, a + b + c + d: the end point.
Vec4 cubicEnd(const Motion& m) {
    auto axis = [&](double Vec4::*c) {
        const float a = static_cast<float>(m.cubic[0].*c), b = static_cast<float>(m.cubic[1].*c);
        const float k = static_cast<float>(m.cubic[2].*c), d = static_cast<float>(m.cubic[3].*c);
        return static_cast<double>(a + b + k + d);
    };
    return {axis(&Vec4::x), axis(&Vec4::y), axis(&Vec4::z), 0};
}

void stepRollOn(Sprite& s, Motion& m, Transform& t) {
    if (!(m.rollState & 0x1)) {
        if (m.elapsed < m.duration) {
            m.speed = m.rate * m.elapsed;
        } else if (m.rollState & 0x4) {
            // This rotation ends where it stands, and the turn stays.
            m.kind = motion_kind::EndNow;
            rotate(m, t);
            KeepCurrent(t);
            return;
        } else {
            m.elapsed = 0;
            m.rollState |= 0x1;
            m.speed = m.topSpeed;
        }
    } else {
        m.speed = m.topSpeed;
        m.elapsed = 0;
    }
    turn(s, m, t, (m.rollState & 0x2) != 0);
}

void stepRollOff(Sprite& s, Motion& m, Transform& t, std::vector<std::unique_ptr<Motion>>& group) {
    if (!(m.rollState & 0x1)) {
        m.rollState |= 0x1;
        m.angle = RotationAngleOf(s);
        // The slowing takes over the rotations about the same axis, from the angle they reached
        // (they turned current this frame already when they came first in the list).
        for (auto& other : group)
            if (other.get() != &m && other->kind == motion_kind::F3DRollOn && sameAxis(*other, m)) {
                other->kind = motion_kind::EndNow;
                m.angle = other->angle;
            }
        if (m.elapsed >= m.duration) {
            // A slowing shorter than this frame would end before it turned anything and lose
            // the turn it took over: it stops at once and keeps it. Only base is turned: the
            // rotation it took over has turned current for this frame already.
            m.elapsed = m.duration;
            m.speed = 0;
            m.kind = motion_kind::EndNow;
            keepTurn(m, t);
        }
        return;
    }
    if (m.elapsed < m.duration) {
        m.speed = m.topSpeed - m.rate * m.elapsed;
        turn(s, m, t, false);
        return;
    }
    m.elapsed = m.duration;
    m.speed = 0;
    m.kind = motion_kind::EndNow;
    rotate(m, t);
    KeepCurrent(t);
}

void stepMove(Motion& m, Transform& t) {
    if (m.elapsed < m.duration) {
        SetMotionPosition(t, cubicAt(m, m.elapsed / m.duration));
        return;
    }
    m.elapsed = m.duration;
    SetMotionPosition(t, cubicEnd(m));
    m.kind = motion_kind::EndNow;
}

void put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void put64(uint8_t* p, uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint64_t get64(const uint8_t* p) {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= static_cast<uint64_t>(p[i]) << (8 * i);
    return v;
}
void putF(uint8_t* p, float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
float getF(const uint8_t* p) {
    const uint32_t v = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                       (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}
void putD(uint8_t* p, double d) {
    uint64_t v;
    std::memcpy(&v, &d, 8);
    put64(p, v);
}
double getD(const uint8_t* p) {
    const uint64_t v = get64(p);
    double d;
    std::memcpy(&d, &v, 8);
    return d;
}
void putVec(uint8_t* p, const Vec4& v) {
    putD(p, v.x);
    putD(p + 8, v.y);
    putD(p + 16, v.z);
    putD(p + 24, v.w);
}
Vec4 getVec(const uint8_t* p) {
    return {getD(p), getD(p + 8), getD(p + 16), getD(p + 24)};
}

// Kind data offsets: the roll values as for ROLLON, then the axis points at the next 8-byte
// boundary; a move's four coefficients fill the 128 bytes.
constexpr size_t kAxisA = 24, kAxisB = 56;

}  // namespace

float RotationAngleOf(const Sprite& sprite) {
    float f;
    std::memcpy(&f, &sprite.reRect.left, 4);
    return f;
}

void SetRotationAngle(Sprite& sprite, float degrees) {
    std::memcpy(&sprite.reRect.left, &degrees, 4);
}

float TurnAngle(float angle, float by, bool up) {
    float a = up ? angle + by : angle - by;
    if (!std::isfinite(a)) return angle;
    // fmod is exact, as each subtraction of 360 would be; only a whole number of turns differs:
    // the repeated subtraction stops at 360, the repeated addition at 0.
    if (up && a > 360.0f) {
        const float r = std::fmod(a, 360.0f);
        a = r == 0 ? 360.0f : r;
    } else if (!up && a < 0.0f) {
        const float r = std::fmod(a, 360.0f);
        a = r < 0 ? r + 360.0f : 0.0f;
    }
    return a;
}

void StepPseudo3DMotion(Sprite& sprite, Motion& motion, Transform& t,
                        std::vector<std::unique_ptr<Motion>>& group) {
    switch (motion.kind) {
        case motion_kind::F3DRollOn:
            stepRollOn(sprite, motion, t);
            break;
        case motion_kind::F3DRollOff:
            stepRollOff(sprite, motion, t, group);
            break;
        case motion_kind::F3DMove:
            stepMove(motion, t);
            break;
        default:
            break;
    }
}

void FinishPseudo3DMotion(Motion& m, Transform& t) {
    switch (m.kind) {
        case motion_kind::F3DMove:
            SetMotionPosition(t, cubicEnd(m));
            break;
        case motion_kind::F3DRollOn:
        case motion_kind::F3DRollOff:
            // A slowing that has not begun has no angle of its own yet.
            if (m.kind == motion_kind::F3DRollOn || (m.rollState & 0x1)) rotate(m, t);
            break;
        default:
            break;
    }
    m.elapsed = m.duration;
}

void WritePseudo3DKindData(const Motion& m, uint8_t d[128]) {
    if (m.kind == motion_kind::F3DMove) {
        for (int i = 0; i < 4; ++i) putVec(d + 32 * i, m.cubic[i]);
        return;
    }
    put16(d, m.rollState);
    putF(d + 4, m.topSpeed);
    putF(d + 8, m.speed);
    putF(d + 12, m.rate);
    putF(d + 16, m.angle);
    putVec(d + kAxisA, m.axisA);
    putVec(d + kAxisB, m.axisB);
}

bool ReadPseudo3DKindData(Motion& m, const uint8_t d[128]) {
    if (m.kind == motion_kind::F3DMove) {
        for (int i = 0; i < 4; ++i) {
            m.cubic[i] = getVec(d + 32 * i);
            if (!finite(m.cubic[i])) return false;
        }
        return true;
    }
    m.rollState = static_cast<uint16_t>(d[0] | (d[1] << 8));
    m.topSpeed = getF(d + 4);
    m.speed = getF(d + 8);
    m.rate = getF(d + 12);
    m.angle = getF(d + 16);
    m.axisA = getVec(d + kAxisA);
    m.axisB = getVec(d + kAxisB);
    return std::isfinite(m.topSpeed) && std::isfinite(m.speed) && std::isfinite(m.rate) &&
           std::isfinite(m.angle) && finite(m.axisA) && finite(m.axisB);
}

}  // namespace tov
