// The pseudo-3D transform of a sprite: its matrices, the camera, and the operations that set,
// rotate, scale and project it.
#pragma once

#include <cstdint>

#include "base/rect.h"

namespace tov {

// Transform::flags.
inline constexpr uint32_t kTransformFlat = 0x2;
inline constexpr uint32_t kTransformOutOfDate = 0x4;
inline constexpr uint32_t kTransformFilter = 0x10000000;

// A row vector (x, y, z, w).
struct Vec4 {
    double x = 0, y = 0, z = 0, w = 0;
};

// Rows: X axis, Y axis, Z axis, position (w = 1). A point (p, 1) maps to (p, 1) x matrix.
struct Matrix4 {
    Vec4 row[4];
    static Matrix4 identity();
};

// Units are pixels: a sprite whose transform is the identity projects onto itself.
struct Transform {
    Matrix4 current = Matrix4::identity();  // drawn with
    uint32_t flags = 0;
    Matrix4 base = Matrix4::identity();  // set by SetSprF3D; motions start from it
    Vec4 camera{0, 0, -100, 0};
    Rect projectedRect{0, 0, 0, 0};  // relative to the sprite's position
};

// Positions set from script values are scaled by this.
inline constexpr double kPositionScale = 0.98;

// Sets the tiny components of an axis to 0 (relative to its largest one).
void FlushAxis(Vec4& axis);
// (p, 1) x m, the w of the result dropped to 1's place as the matrix gives it.
Vec4 TransformPoint(const Vec4& p, const Matrix4& m);
Vec4 Cross(const Vec4& a, const Vec4& b);

// VECTOR: X and Y as given (normalised with `unit`), Z = X x Y, position = (position + offset.x X
// + offset.y Y + offset.z Z) x 0.98. false (nothing changed) when a vector is not finite or, with
// unit, has no length.
bool SetTransformVectors(Matrix4& m, const Vec4& x, const Vec4& y, const Vec4& position,
                         const Vec4& offset, bool unit);
// ANGLE: the axes from the angles in degrees and the scales; the position as for VECTOR.
bool SetTransformAngles(Matrix4& m, const Vec4& degrees, const Vec4& scales, const Vec4& position,
                        const Vec4& offset);
// Rotates m about the axis from start to end by degrees; false (m unchanged) when the two points
// coincide or a value is not finite.
bool RotateAboutAxis(Matrix4& m, const Vec4& end, const Vec4& start, double degrees);
// SCALE: current := base, then every axis and the position scaled component-wise about pivot.
bool ScaleTransform(Transform& t, const Vec4& scale, const Vec4& pivot);

// The pseudo-3D motions' side of a transform. A frame of the group motion starts with
// current := base; a rotation turns current about the axis through A' = (A, 1) x base and
// B' = (B, 1) x base (B' the start point); a curve move sets the position of base and current to
// position x 0.98 with the axes of current taken from base. Each marks the projection out of
// date; false (nothing changed) when a value is not finite or the axis has no length.
void BeginMotionFrame(Transform& t);
bool RotateCurrentAbout(Transform& t, const Vec4& a, const Vec4& b, double degrees);
bool SetMotionPosition(Transform& t, const Vec4& position);
// The turn is kept: base := current.
void KeepCurrent(Transform& t);

// Recomputes projectedRect for a sprite of width x height, and clears the flat and out-of-date
// flags. A corner level with or behind the camera makes the rectangle unbounded (kUnbounded on
// every side), a value that is not finite makes it empty.
void ProjectBounds(Transform& t, int32_t width, int32_t height);
inline constexpr int32_t kUnbounded = 1 << 24;
// The depth key: the squared distance of the sprite's centre from the camera, truncated (kept
// below 0x7FFFFFFF, which sorts sprites without depth last).
int32_t DepthKey(const Transform& t, int32_t width, int32_t height);

// The inverse by LU decomposition with partial pivoting; false when m is singular or nearly so.
bool InvertMatrix(const Matrix4& m, Matrix4* out);

// Where a screen point (px, py) (relative to the sprite's position) is seen on the sprite's
// plane, in image coordinates relative to its rect: u = (uA px + uB py + uC) / (dA px + dB py +
// dC), and likewise v; the point is behind the camera or unseen when the denominator's sign
// differs from `facing`.
struct PerspectiveMap {
    double uA, uB, uC, vA, vB, vC, dA, dB, dC;
    double facing;  // +1 or -1
};
// false when nothing of the sprite can be seen (a singular transform, the camera on the plane).
bool MakePerspectiveMap(const Transform& t, PerspectiveMap* out);

}  // namespace tov
