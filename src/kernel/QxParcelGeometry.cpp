/*
 * Turns measured parcel points into belt and image geometry, with no state between calls. The
 * limit points of a footprint are the input of the angle search, and the angle found can turn a
 * calibration matrix. The inverse of such a matrix then projects parcel points into the colour
 * camera, giving a pixel rectangle that is finally fitted to an aligned window inside the image.
 */
#include "kernel/QxParcelGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "kernel/QxMatrixUtils.h"

namespace QxMatrixUtils {
namespace {
constexpr double kPi = 3.1415926;  // as the belt angle is converted
bool Finite(const SQxLv3DPoint& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }
}  // namespace

bool GetInverseRT(const double* m, double* out) {
    if (!out) return false;
    if (m && Invert4x4(m, out)) return true;
    SetIdentity(out);
    return false;
}

// Works in two passes over the same finite points: the first finds the centre, the second the mean
// squared deviations from it. Both must skip the same points, since n is counted only once.
bool CalcEllipseLimitPoint(const SQxLv3DPoint* points, uint64_t count, SQxLv2DPointD out[4]) {
    if (!points || !out) return false;
    double sx = 0, sy = 0;
    uint64_t n = 0;
    for (uint64_t i = 0; i < count; ++i)
        if (Finite(points[i])) {
            sx += points[i].x;
            sy += points[i].y;
            ++n;
        }
    if (n < 3) return false;
    const double cx = sx / double(n), cy = sy / double(n);
    double xx = 0, xy = 0, yy = 0;
    for (uint64_t i = 0; i < count; ++i)
        if (Finite(points[i])) {
            const double dx = points[i].x - cx, dy = points[i].y - cy;
            xx += dx * dx;
            xy += dx * dy;
            yy += dy * dy;
        }
    xx /= double(n);
    xy /= double(n);
    yy /= double(n);
    // Written as negated comparisons so that NaN is refused as well. The sum catches moments that
    // overflowed, and positive xx and yy keep the divisions below defined.
    if (!(xx > 0) || !(yy > 0) || !std::isfinite(xx + xy + yy)) return false;
    // A filled ellipse of covariance C is (p - c)^T C^-1 (p - c) <= 4; its
    // point of largest x lies at c + 2 C e_x / sqrt(C_xx).
    const double ax = 2 * std::sqrt(xx), ay = 2 * std::sqrt(yy);
    const double bx = 2 * xy / std::sqrt(xx), by = 2 * xy / std::sqrt(yy);
    out[0] = {cx - ax, cy - bx};
    out[1] = {cx + ax, cy + bx};
    out[2] = {cx - by, cy - ay};
    out[3] = {cx + by, cy + ay};
    return true;
}

double SearchBeltAngle(const SQxLv2DPointD p[4], double minimum, double maximum, double step) {
    double bestScore = 9999999999.0, bestAngle = 0;
    if (!p || !(step > 0) || !std::isfinite(step) || !std::isfinite(minimum) || !std::isfinite(maximum)) return 0;
    // The count of steps is bounded by the range, so a tiny step still ends.
    for (double a = minimum; a < maximum; a += step) {
        const double t = a / 180 * kPi, s = std::sin(t), c = std::cos(t);
        double minU = 999999999.0, maxU = -999999999.0, minV = 999999999.0, maxV = -999999999.0;
        double vAtMinU = 0, vAtMaxU = 0, uAtMinV = 0, uAtMaxV = 0;
        for (int i = 0; i < 4; ++i) {
            // The same mapping that TurnByBeltAngle puts into its matrix; the two must change
            // together or the angle found here would not suit the matrix.
            const double u = p[i].y * s + p[i].x, v = p[i].y * c;
            if (u < minU) minU = u, vAtMinU = v;
            if (u > maxU) maxU = u, vAtMaxU = v;
            if (v < minV) minV = v, uAtMinV = u;
            if (v > maxV) maxV = v, uAtMaxV = u;
        }
        // Zero when opposite limit points lie level with each other. At angle 0 the points (-4,
        // -1), (4, 1), (-2, -2), (2, 2) score |-1 - 1| + |-2 - 2| = 6.
        const double score = std::fabs(vAtMinU - vAtMaxU) + std::fabs(uAtMinV - uAtMaxV);
        if (score < bestScore) bestScore = score, bestAngle = a;
        if (a + step == a) break;  // a step below the angle's precision
    }
    return bestAngle;
}

// Only the second column changes: it becomes the first column times sin plus the second times cos.
// This is a shear with scaling, not a rotation, so the result needs a general inverse rather than
// a transpose.
void TurnByBeltAngle(const double* m, double angle, double* out) {
    const double t = angle / 180 * kPi;
    double r[16];
    SetIdentity(r);
    r[1] = std::sin(t);
    r[5] = std::cos(t);
    Multiply4x4(m, r, out);
}

SQxLvROIRect GetRectFromPoints(const SQxLv3DPoint* points, uint64_t count, double shift, const double* inverse,
                               const SQxColourView& view, bool useMap) {
    SQxLvROIRect r{0, 0, 0, 0};
    if (!points || !inverse || !view.q) return r;
    const double* q = view.q;
    const double* m = inverse;
    const double f = q[11];
    const bool mapped = useMap && view.map && view.mapWidth && view.mapHeight;
    int64_t left = INT64_MAX, right = INT64_MIN, top = INT64_MAX, bottom = INT64_MIN;
    for (uint64_t i = 0; i < count; ++i) {
        const SQxLv3DPoint& p = points[i];
        const double x = p.x - shift, y = p.y, z = p.z;
        const double X = m[0] * x + m[1] * y + m[2] * z + m[3];
        const double Y = m[4] * x + m[5] * y + m[6] * z + m[7];
        const double Z = m[8] * x + m[9] * y + m[10] * z + m[11];
        if (!(Z > 0)) continue;  // behind the camera, or not a number
        const double fu = f * (X / Z + view.tu) - q[3], fv = f * (Y / Z + view.tv) - q[7];
        // Compared before the integer conversion, so NaN and huge values stay out.
        if (!(std::fabs(fu) < 1e9 && std::fabs(fv) < 1e9)) continue;
        // Floor rather than a plain cast, so that -0.3 becomes pixel -1 and not pixel 0.
        int64_t u = int64_t(std::floor(fu)), v = int64_t(std::floor(fv));
        if (mapped) {
            if (u < 0 || v < 0 || u >= int64_t(view.mapWidth) || v >= int64_t(view.mapHeight)) continue;
            SQxLv2DPointShortU e;
            // Each entry takes 4 bytes, column by column: u = 2, v = 3 with mapHeight 100 is entry
            // 203 at byte 812. The copy avoids assuming that the byte pointer is aligned.
            std::memcpy(&e, view.map + (uint64_t(u) * view.mapHeight + uint64_t(v)) * 4, 4);
            if (e.x >= view.mapWidth || e.y >= view.mapHeight) continue;
            u = e.x;
            v = e.y;
        }
        left = std::min(left, u);
        right = std::max(right, u + 1);
        top = std::min(top, v);
        bottom = std::max(bottom, v + 1);
    }
    // The limits still hold their starting values when no point was kept.
    if (left > right) return r;
    // Halved limits keep right - left within int32_t even at both extremes.
    auto clamp = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN / 2, INT32_MAX / 2)); };
    return {clamp(left), clamp(right), clamp(top), clamp(bottom)};
}

}  // namespace QxMatrixUtils

namespace QxMatrixUtils {
bool FitClipWindow(const SQxLvROIRect& r, uint32_t width, uint32_t height, SQxLvROIRect& window) {
    if (r.nLeft >= r.nRight || r.nTop >= r.nBottom || width == 0 || height == 0) return false;
    auto fit = [](int64_t lo, int64_t hi, int64_t align, int64_t size, int32_t& a, int32_t& b) {
        lo -= lo % align;
        // Always adds between 1 and align: 10 to 23 by 4 starts at 8 with length 15 + 4 - 3 = 16,
        // while 8 to 24 grows from 16 to 20.
        int64_t n = (hi - lo) + align - (hi - lo) % align;
        // Must come before the shifts below: with n no larger than the image, moving one edge
        // inside cannot push the other out.
        n = std::min(n, size);
        int64_t end = lo + n;
        if (lo < 0) {
            end -= lo;
            lo = 0;
        } else if (end > size) {
            // In an image 640 wide, 636 to 642 first becomes 636 to 644 and then moves to 632 to
            // 640. A rectangle wholly beyond the edge likewise ends up at the border.
            lo -= end - size;
            end = size;
        }
        a = int32_t(lo);
        b = int32_t(end);
    };
    fit(r.nLeft, r.nRight, 4, width, window.nLeft, window.nRight);
    fit(r.nTop, r.nBottom, 2, height, window.nTop, window.nBottom);
    return window.nLeft < window.nRight && window.nTop < window.nBottom;
}
}  // namespace QxMatrixUtils
