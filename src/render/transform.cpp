// The pseudo-3D transform operations: setting, rotating, scaling, projecting and inverting.
#include "render/transform.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace tov {

namespace {

constexpr double kDegrees = 0.017453292519943295;

// Looks at x, y and z only. The axis, position and camera arithmetic here sets w itself or carries
// it through, so a bad w is not caught.
bool finite(const Vec4& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

double dot3(const Vec4& a, const Vec4& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

Vec4 sub3(const Vec4& a, const Vec4& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z, 0};
}

// Returns false and leaves v untouched when it has no usable length. The negated comparison also
// rejects NaN, and the squares of huge but finite components can overflow to an infinite length,
// which is rejected too. On success w becomes 0, marking a direction.
bool normalise(Vec4& v) {
    const double length = std::sqrt(dot3(v, v));
    if (!(length > 1e-300) || !std::isfinite(length)) return false;
    v = {v.x / length, v.y / length, v.z / length, 0};
    return true;
}

// The position row: (position + offset.x X + offset.y Y + offset.z Z) x 0.98, w 1.
Vec4 placed(const Matrix4& m, const Vec4& position, const Vec4& offset) {
    const Vec4& x = m.row[0];
    const Vec4& y = m.row[1];
    const Vec4& z = m.row[2];
    // The 0.98 covers the offset part as well as the position: position.x 100, offset.x 10 and an
    // X axis of (2, 0, 0) give (100 + 20) x 0.98 = 117.6.
    return {(position.x + offset.x * x.x + offset.y * y.x + offset.z * z.x) * kPositionScale,
            (position.y + offset.x * x.y + offset.y * y.y + offset.z * z.y) * kPositionScale,
            (position.z + offset.x * x.z + offset.y * y.z + offset.z * z.z) * kPositionScale, 1};
}

// Clamps before the cast, because converting a double outside the int32_t range is undefined. The
// cast drops the fraction towards zero, so -0.5 becomes 0.
int32_t truncated(double v) {
    if (v >= kUnbounded) return kUnbounded;
    if (v <= -kUnbounded) return -kUnbounded;
    return static_cast<int32_t>(v);
}

}  // namespace

Matrix4 Matrix4::identity() {
    Matrix4 m;
    m.row[0] = {1, 0, 0, 0};
    m.row[1] = {0, 1, 0, 0};
    m.row[2] = {0, 0, 1, 0};
    m.row[3] = {0, 0, 0, 1};
    return m;
}

void FlushAxis(Vec4& a) {
    const double m = std::max({std::fabs(a.x), std::fabs(a.y), std::fabs(a.z)});
    // An axis that is practically zero is left alone, which also keeps the division below away
    // from 0.
    if (m < 1e-16) return;
    // Rotations leave rounding residue where the exact result is 0; the cosine of 90 degrees comes
    // out near 6e-17. The test is relative: 1e-9 beside 1 is cleared, but 1e-9 beside 0.001 stays.
    for (double* c : {&a.x, &a.y, &a.z})
        if (std::fabs(*c) / m < 1e-8) *c = 0;
}

// The order of the arguments matters: swapping them negates the result, which would turn the Z
// axis and the plane normal around.
Vec4 Cross(const Vec4& a, const Vec4& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0};
}

Vec4 TransformPoint(const Vec4& p, const Matrix4& m) {
    Vec4 r;
    // The w of p is ignored and taken as 1, so the position row is always added: with identity
    // axes and position (10, 0, 0), (1, 2, 3) maps to (11, 2, 3).
    const double in[4] = {p.x, p.y, p.z, 1};
    double* out[4] = {&r.x, &r.y, &r.z, &r.w};
    for (int c = 0; c < 4; ++c) {
        double s = 0;
        for (int k = 0; k < 4; ++k) {
            const Vec4& row = m.row[k];
            const double e[4] = {row.x, row.y, row.z, row.w};
            s += in[k] * e[c];
        }
        *out[c] = s;
    }
    return r;
}

bool SetTransformVectors(Matrix4& m, const Vec4& x, const Vec4& y, const Vec4& position,
                         const Vec4& offset, bool unit) {
    if (!finite(x) || !finite(y) || !finite(position) || !finite(offset)) return false;
    Vec4 ax{x.x, x.y, x.z, 0}, ay{y.x, y.y, y.z, 0};
    // Z is taken before X and Y are normalised and gets its own normalising, since even unit axes
    // give a shorter Z unless they are perpendicular. Without unit its length follows theirs: (2,
    // 0, 0) and (0, 3, 0) give (0, 0, 6). Parallel axes give a zero Z, which fails only with unit.
    Vec4 az = Cross(ax, ay);
    if (unit && (!normalise(ax) || !normalise(ay) || !normalise(az))) return false;
    FlushAxis(ax);
    FlushAxis(ay);
    FlushAxis(az);
    Matrix4 r;
    r.row[0] = ax;
    r.row[1] = ay;
    r.row[2] = az;
    // The position is built from the finished axes, so this must follow the normalising and
    // flushing. Finite inputs can still overflow here, hence the check below; m is written only
    // once everything has passed.
    r.row[3] = placed(r, position, offset);
    if (!finite(r.row[3])) return false;
    m = r;
    return true;
}

bool SetTransformAngles(Matrix4& m, const Vec4& degrees, const Vec4& scales, const Vec4& position,
                        const Vec4& offset) {
    if (!finite(degrees) || !finite(scales) || !finite(position) || !finite(offset)) return false;
    // Whole turns are taken off first, so that huge angles keep their precision.
    const double a = std::fmod(degrees.x, 360.0) * kDegrees;
    const double b = std::fmod(degrees.y, 360.0) * kDegrees;
    const double c = std::fmod(degrees.z, 360.0) * kDegrees;
    const double ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b);
    const double cc = std::cos(c), sc = std::sin(c);
    Matrix4 r;
    // With scales of 1 the rows are a pure rotation. For degrees (0, 0, 90), cc is about 0 and sc
    // is 1, so X becomes (0, -1, 0), Y becomes (1, 0, 0) and Z stays (0, 0, 1).
    r.row[0] = {cc * cb * scales.x, cc * sb * sa - sc * ca, cc * sb * ca + sc * sa, 0};
    r.row[1] = {sc * cb, (sc * sb * sa + cc * ca) * scales.y, sc * sb * ca - cc * sa, 0};
    r.row[2] = {-sb, cb * sa, cb * ca * scales.z, 0};
    for (int i = 0; i < 3; ++i) FlushAxis(r.row[i]);
    r.row[3] = placed(r, position, offset);
    if (!finite(r.row[3])) return false;
    m = r;
    return true;
}

bool RotateAboutAxis(Matrix4& m, const Vec4& end, const Vec4& start, double degrees) {
    if (!finite(end) || !finite(start) || !std::isfinite(degrees)) return false;
    // The axis direction runs from start to end, so exchanging the two points reverses the turn.
    // Coinciding points have no direction and fail in normalise.
    Vec4 u = sub3(end, start);
    if (!normalise(u)) return false;
    const double theta = std::fmod(degrees, 360.0) * kDegrees;
    const double c = std::cos(theta), s = std::sin(theta), k = 1 - c;
    // The axis-angle rotation matrix, applied to row vectors by the lambda below. About (0, 0, 1)
    // by 90 degrees it takes (1, 0, 0) to (0, -1, 0), the same sense as degrees.z in
    // SetTransformAngles.
    const double r[3][3] = {
        {k * u.x * u.x + c, k * u.x * u.y - s * u.z, k * u.x * u.z + s * u.y},
        {k * u.x * u.y + s * u.z, k * u.y * u.y + c, k * u.y * u.z - s * u.x},
        {k * u.x * u.z - s * u.y, k * u.y * u.z + s * u.x, k * u.z * u.z + c},
    };
    auto times = [&](const Vec4& v) {
        return Vec4{v.x * r[0][0] + v.y * r[1][0] + v.z * r[2][0],
                    v.x * r[0][1] + v.y * r[1][1] + v.z * r[2][1],
                    v.x * r[0][2] + v.y * r[1][2] + v.z * r[2][2], v.w};
    };
    Matrix4 out;
    for (int i = 0; i < 3; ++i) {
        out.row[i] = times(m.row[i]);
        FlushAxis(out.row[i]);
    }
    // The axes are directions and only turn, but the position must turn around start: it is moved
    // so that start is the origin, turned, and moved back. sub3 zeroes w, so the original w is put
    // back in the next line.
    Vec4 p = times(sub3(m.row[3], start));
    out.row[3] = {p.x + start.x, p.y + start.y, p.z + start.z, m.row[3].w};
    m = out;
    return true;
}

bool ScaleTransform(Transform& t, const Vec4& scale, const Vec4& pivot) {
    if (!finite(scale) || !finite(pivot)) return false;
    // Starts from base and leaves it alone, so repeated calls replace one another instead of
    // multiplying up.
    Matrix4 m = t.base;
    for (int i = 0; i < 3; ++i) {
        Vec4& a = m.row[i];
        a = {a.x * scale.x, a.y * scale.y, a.z * scale.z, a.w};
        FlushAxis(a);
    }
    Vec4& p = m.row[3];
    // The pivot stays fixed and distances from it are scaled: pivot 50, position 10 and scale 2
    // give 50 + (-40) x 2 = -30.
    p = {pivot.x + (p.x - pivot.x) * scale.x, pivot.y + (p.y - pivot.y) * scale.y,
         pivot.z + (p.z - pivot.z) * scale.z, p.w};
    t.current = m;
    return true;
}

void BeginMotionFrame(Transform& t) {
    // Discards turns made since base was last set. RotateCurrentAbout accumulates in current, so
    // without this reset a frame would add its angle to the previous frame's, unless KeepCurrent
    // had made that turn permanent.
    t.current = t.base;
    t.flags |= kTransformOutOfDate;
}

bool RotateCurrentAbout(Transform& t, const Vec4& a, const Vec4& b, double degrees) {
    // Both points go through base, not current, so the axis stays put while several turns
    // accumulate in current.
    const Vec4 end = TransformPoint(a, t.base), start = TransformPoint(b, t.base);
    if (!RotateAboutAxis(t.current, end, start, degrees)) return false;
    t.flags |= kTransformOutOfDate;
    return true;
}

bool SetMotionPosition(Transform& t, const Vec4& position) {
    if (!finite(position)) return false;
    const Vec4 p{position.x * kPositionScale, position.y * kPositionScale,
                 position.z * kPositionScale, 1};
    t.base.row[3] = p;
    // Any turn or scaling held only in current is dropped here; call KeepCurrent first if it has
    // to survive the move.
    for (int i = 0; i < 3; ++i) t.current.row[i] = t.base.row[i];
    t.current.row[3] = p;
    t.flags |= kTransformOutOfDate;
    return true;
}

void KeepCurrent(Transform& t) {
    t.base = t.current;
}

void ProjectBounds(Transform& t, int32_t width, int32_t height) {
    // Cleared before any corner is examined, so the early returns for non-finite and unbounded
    // results also count as up to date.
    t.flags &= ~(kTransformFlat | kTransformOutOfDate);
    const Matrix4& m = t.current;
    const Vec4& x = m.row[0];
    const Vec4& y = m.row[1];
    const Vec4& p = m.row[3];
    const double w = width, h = height;
    const Vec4 corners[4] = {
        p,
        {p.x + h * y.x, p.y + h * y.y, p.z + h * y.z, 1},
        {p.x + w * x.x, p.y + w * x.y, p.z + w * x.z, 1},
        {p.x + w * x.x + h * y.x, p.y + w * x.y + h * y.y, p.z + w * x.z + h * y.z, 1}};
    const Vec4& c = t.camera;
    // Starting from the infinities lets the first corner set all four sides.
    double left = INFINITY, top = INFINITY, right = -INFINITY, bottom = -INFINITY;
    for (const Vec4& q : corners) {
        if (!finite(q) || !finite(c)) {
            t.projectedRect = {0, 0, 0, 0};
            return;
        }
        const double dz = q.z - c.z;
        // The screen plane lies at z = 0; the line from the camera meets it at s.
        const double s = dz != 0 ? -c.z / dz : -1;
        if (!(s > 0) || !std::isfinite(s)) {
            t.projectedRect = {-kUnbounded, -kUnbounded, kUnbounded, kUnbounded};
            return;
        }
        const double px = c.x + s * (q.x - c.x), py = c.y + s * (q.y - c.y);
        const double ix = truncated(px), iy = truncated(py);
        left = std::min(left, ix);
        top = std::min(top, iy);
        right = std::max(right, ix);
        bottom = std::max(bottom, iy);
    }
    // The extra pixel on each side makes up for the fraction lost in truncation. An identity
    // transform of 100 x 50 with the default camera gives (-1, -1, 101, 51).
    t.projectedRect = {truncated(left) - 1, truncated(top) - 1, truncated(right) + 1,
                       truncated(bottom) + 1};
}

int32_t DepthKey(const Transform& t, int32_t width, int32_t height) {
    const Matrix4& m = t.current;
    // Dividing by 2.0 keeps the half pixel of odd sizes. For an identity transform of 100 x 50 and
    // the default camera the centre is (50, 25, 0) and the key 2500 + 625 + 10000 = 13125.
    const Vec4 centre = {(width / 2.0) * m.row[0].x + (height / 2.0) * m.row[1].x + m.row[3].x,
                         (width / 2.0) * m.row[0].y + (height / 2.0) * m.row[1].y + m.row[3].y,
                         (width / 2.0) * m.row[0].z + (height / 2.0) * m.row[1].z + m.row[3].z, 0};
    const Vec4 d = sub3(centre, t.camera);
    const double key = dot3(d, d);
    // Also catches NaN and infinity, so the cast below stays in range.
    if (!std::isfinite(key) || key >= 2147483646.0) return 0x7FFFFFFE;
    return static_cast<int32_t>(key);
}

bool InvertMatrix(const Matrix4& m, Matrix4* out) {
    // Works on a copy and writes out only at the end, so out may point to m itself and is
    // untouched on failure.
    double a[4][4];
    for (int i = 0; i < 4; ++i) {
        const Vec4& r = m.row[i];
        a[i][0] = r.x;
        a[i][1] = r.y;
        a[i][2] = r.z;
        a[i][3] = r.w;
    }
    double scale = 0;
    for (auto& row : a)
        for (double v : row) {
            if (!std::isfinite(v)) return false;
            // The largest magnitude in the matrix, position included, sets the pivot threshold: a
            // position of 1000 makes it 1e-9.
            scale = std::max(scale, std::fabs(v));
        }
    if (scale == 0) return false;
    int perm[4] = {0, 1, 2, 3};
    // LU decomposition in place (Doolittle, rows swapped for the largest pivot).
    for (int k = 0; k < 4; ++k) {
        int pivot = k;
        for (int i = k + 1; i < 4; ++i)
            if (std::fabs(a[i][k]) > std::fabs(a[pivot][k])) pivot = i;
        // A pivot this small against the matrix's size is a singular transform (an edge-on or
        // flattened sprite): nothing of it can be drawn sensibly.
        if (std::fabs(a[pivot][k]) <= scale * 1e-12) return false;
        if (pivot != k) {
            // Whole rows are swapped, so the multipliers already stored left of the diagonal move
            // with them; perm records which original row ended up where.
            std::swap(a[pivot], a[k]);
            std::swap(perm[pivot], perm[k]);
        }
        for (int i = k + 1; i < 4; ++i) {
            a[i][k] /= a[k][k];
            for (int j = k + 1; j < 4; ++j) a[i][j] -= a[i][k] * a[k][j];
        }
    }
    double inv[4][4];
    for (int col = 0; col < 4; ++col) {
        double y[4];
        for (int i = 0; i < 4; ++i) {
            // Solves for one column of the inverse at a time. The right-hand side is that column
            // of the identity, reordered by perm to match the swapped rows. The forward pass needs
            // no division because L has ones on its diagonal.
            double s = perm[i] == col ? 1.0 : 0.0;
            for (int j = 0; j < i; ++j) s -= a[i][j] * y[j];
            y[i] = s;
        }
        for (int i = 3; i >= 0; --i) {
            double s = y[i];
            for (int j = i + 1; j < 4; ++j) s -= a[i][j] * inv[j][col];
            // The diagonal holds the pivots accepted above, so none of them is 0.
            inv[i][col] = s / a[i][i];
        }
    }
    for (int i = 0; i < 4; ++i) out->row[i] = {inv[i][0], inv[i][1], inv[i][2], inv[i][3]};
    return true;
}

bool MakePerspectiveMap(const Transform& t, PerspectiveMap* out) {
    Matrix4 inverse;
    if (!InvertMatrix(t.current, &inverse)) return false;
    const Vec4& x = t.current.row[0];
    const Vec4& y = t.current.row[1];
    const Vec4& p = t.current.row[3];
    const Vec4& c = t.camera;
    if (!finite(c)) return false;
    const Vec4 n = Cross(x, y);
    // k / den is how far along the ray from the camera the plane lies; the camera on the plane
    // sees nothing of it.
    const double k = dot3(n, sub3(p, c));
    const double size = std::sqrt(dot3(n, n)) * std::sqrt(dot3(sub3(p, c), sub3(p, c)));
    // Compared with the product of the lengths, so the test depends on the viewing angle and not
    // on sprite size or distance. The negated form rejects NaN and a zero normal as well.
    if (!(std::fabs(k) > size * 1e-12)) return false;
    // Columns of the inverse give u and v of a point: u = (H, 1) . column 0.
    const Vec4 cu{inverse.row[0].x, inverse.row[1].x, inverse.row[2].x, inverse.row[3].x};
    const Vec4 cv{inverse.row[0].y, inverse.row[1].y, inverse.row[2].y, inverse.row[3].y};
    // The image coordinates of the camera itself, from which the ray to the screen point starts.
    const double u0 = dot3(c, cu) + cu.w, v0 = dot3(c, cv) + cv.w;
    // den = n . (S - C) with S = (px, py, 0): dA px + dB py + dC.
    const double dA = n.x, dB = n.y, dC = -dot3(n, c);
    const double uDc = -dot3(cu, c), vDc = -dot3(cv, c);
    out->dA = dA;
    out->dB = dB;
    out->dC = dC;
    // The ray meets the plane at H = C + (k / den)(S - C), so u = u0 + k (cu . (S - C)) / den.
    // Multiplying by den gives these linear coefficients. For the identity and the default camera,
    // k = 100, dC = 100, uA = 100 and the rest of u is 0, so u = 100 px / 100 = px.
    out->uA = u0 * dA + k * cu.x;
    out->uB = u0 * dB + k * cu.y;
    out->uC = u0 * dC + k * uDc;
    out->vA = v0 * dA + k * cv.x;
    out->vB = v0 * dB + k * cv.y;
    out->vC = v0 * dC + k * vDc;
    // The plane lies ahead on the ray when k / den is positive, that is, when den has the sign of
    // k.
    out->facing = k > 0 ? 1.0 : -1.0;
    // The fields are already written at this point, so the caller may use out only when the result
    // is true.
    for (double v : {out->uA, out->uB, out->uC, out->vA, out->vB, out->vC})
        if (!std::isfinite(v)) return false;
    return true;
}

}  // namespace tov
