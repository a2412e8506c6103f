/*
 * Does the geometry of a stereo pair: inverts and multiplies 4 x 4 matrices, converts between
 * pixel pairs and 3D points through a Q matrix, and fits a laser plane to measured points. The
 * functions keep no state between calls. The plane fitted to points can be passed to the second
 * ComputeLaserPlane, which restates it in pixel and disparity terms. Where a function can fail, it
 * works in locals and writes its output last.
 */
#include "kernel/QxMatrixUtils.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace QxMatrixUtils {

bool IsPositiveMatrix(const double* m) {
    if (!m) return false;
    for (int i = 0; i < 16; ++i) {
        // Indices 0, 5, 10 and 15 are the diagonal.
        double want = (i % 5 == 0) ? 1.0 : 0.0;
        if (!(std::fabs(m[i] - want) <= 1e-9)) return false;  // NaN is not the identity
    }
    return true;
}

void SetIdentity(double* m) {
    if (!m) return;
    for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0 : 0.0;
}

bool Invert4x4(const double* in, double* out) {
    if (!in || !out) return false;
    // Gauss-Jordan with partial pivoting on [A | I].
    double a[4][8];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 8; ++c) a[r][c] = c < 4 ? in[r * 4 + c] : (c - 4 == r ? 1.0 : 0.0);
    for (int col = 0; col < 4; ++col) {
        int pivot = col;
        for (int r = col + 1; r < 4; ++r)
            if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) pivot = r;
        // Written as a negated comparison so that a NaN pivot also fails. The limit is absolute,
        // so a matrix of very small elements counts as singular.
        if (!(std::fabs(a[pivot][col]) > 1e-12)) return false;
        if (pivot != col)
            for (int c = 0; c < 8; ++c) std::swap(a[pivot][c], a[col][c]);
        double inv = 1.0 / a[col][col];
        for (int c = 0; c < 8; ++c) a[col][c] *= inv;
        for (int r = 0; r < 4; ++r) {
            if (r == col || a[r][col] == 0.0) continue;
            // Copied first, because the loop below overwrites a[r][col].
            double f = a[r][col];
            for (int c = 0; c < 8; ++c) a[r][c] -= f * a[col][c];
        }
    }
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) out[r * 4 + c] = a[r][c + 4];
    return true;
}

void Multiply4x4(const double* a, const double* b, double* out) {
    if (!a || !b || !out) return;
    // Collected apart, since out may be a or b and their elements are read until the last sum.
    double t[16];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            double s = 0;
            for (int k = 0; k < 4; ++k) s += a[r * 4 + k] * b[k * 4 + c];
            t[r * 4 + c] = s;
        }
    memcpy(out, t, sizeof t);
}

SQxLv3DPoint Calc3DFrom2D(const double* q, const SQxLv2DPoint& left, const SQxLv2DPoint& right,
                          int32_t fixedDisparity) {
    const uint32_t disparity = uint32_t(fixedDisparity) + uint32_t(left.x) - uint32_t(right.x);
    const double w = q[14] * double(disparity) + q[15];
    return {(left.x + q[3]) / w, (left.y + q[7]) / w, q[11] / w};
}

bool Calc2DFrom3D(const double* q, double x, double y, double z, int32_t fixedDisparity, int32_t left[2],
                  int32_t right[2]) {
    if (!q || !left || !right) return false;
    // Solves z = q11 / w with w = q14 d + q15 for d. A z of 0 gives an infinity or NaN, which the
    // range test below refuses.
    const double d = (q[11] - z * q[15]) / (z * q[14]);
    const double w = q[14] * d + q[15];
    const double u = x * w - q[3], v = y * w - q[7];
    const double a = u + 0.5, b = u - d + 0.5, c = v + 0.5;
    constexpr double kLimit = 2147483648.0;
    // Tested before the casts, as converting a double beyond the target's range is undefined; NaN
    // fails too. The casts truncate, so u = 2.6 becomes 3 but u = -2.6 becomes -2.
    if (!(std::fabs(a) < kLimit && std::fabs(b) < kLimit && std::fabs(c) < kLimit)) return false;
    const int64_t rx = int64_t(fixedDisparity) + int64_t(b);
    if (rx < INT32_MIN || rx > INT32_MAX) return false;
    left[0] = int32_t(a);
    left[1] = int32_t(c);
    right[0] = int32_t(rx);
    right[1] = left[1];
    return true;
}

namespace {
// Eigen decomposition of a symmetric 3 x 3 matrix by Jacobi rotations:
// values in w, vectors in the columns of v.
void SymmetricEigen3(double a[3][3], double w[3], double v[3][3]) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) v[i][j] = i == j ? 1.0 : 0.0;
    for (int sweep = 0; sweep < 64; ++sweep) {
        // The rotations drive this sum towards 0; the sweep limit ends the loop if it does not get
        // there exactly.
        const double off = std::fabs(a[0][1]) + std::fabs(a[0][2]) + std::fabs(a[1][2]);
        if (off == 0.0) break;
        for (int p = 0; p < 2; ++p)
            for (int q = p + 1; q < 3; ++q) {
                if (a[p][q] == 0.0) continue;
                const double theta = (a[q][q] - a[p][p]) / (2.0 * a[p][q]);
                // Of the two rotations that clear a[p][q] this is the smaller, at most 45 degrees;
                // equal diagonal elements give theta = 0 and t = 1, exactly 45.
                const double t = (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
                const double c = 1.0 / std::sqrt(t * t + 1.0), s = t * c;
                for (int k = 0; k < 3; ++k) {  // a = a * J
                    const double akp = a[k][p], akq = a[k][q];
                    a[k][p] = c * akp - s * akq;
                    a[k][q] = s * akp + c * akq;
                }
                for (int k = 0; k < 3; ++k) {  // a = J^T * a
                    const double apk = a[p][k], aqk = a[q][k];
                    a[p][k] = c * apk - s * aqk;
                    a[q][k] = s * apk + c * aqk;
                }
                for (int k = 0; k < 3; ++k) {
                    const double vkp = v[k][p], vkq = v[k][q];
                    v[k][p] = c * vkp - s * vkq;
                    v[k][q] = s * vkp + c * vkq;
                }
            }
    }
    // The diagonal now holds the values, unsorted; the caller orders them.
    for (int i = 0; i < 3; ++i) w[i] = a[i][i];
}
}  // namespace

bool ComputeLaserPlane(const SQxLv3DPosition* points, uint64_t count, double plane[5]) {
    if (!points || !plane) return false;
    double mean[3] = {0, 0, 0};
    uint64_t n = 0;
    for (uint64_t i = 0; i < count; ++i) {
        const SQxLv3DPosition& p = points[i];
        // The second pass must skip the same points, or n and mean would not match its sums.
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) continue;
        mean[0] += p.x, mean[1] += p.y, mean[2] += p.z;
        ++n;
    }
    if (n < 3) return false;
    for (double& m : mean) m /= double(n);
    double cov[3][3] = {};
    for (uint64_t i = 0; i < count; ++i) {
        const SQxLv3DPosition& p = points[i];
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) continue;
        const double d[3] = {p.x - mean[0], p.y - mean[1], p.z - mean[2]};
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) cov[r][c] += d[r] * d[c];
    }
    // Finite coordinates can still overflow when squared.
    if (!std::isfinite(cov[0][0] + cov[1][1] + cov[2][2])) return false;
    double w[3], v[3][3];
    SymmetricEigen3(cov, w, v);
    int order[3] = {0, 1, 2};
    std::sort(order, order + 3, [&](int x, int y) { return w[x] < w[y]; });
    // The points spread least along the normal, so the eigenvector of the smallest value is the
    // normal.
    const int lo = order[0], mid = order[1], hi = order[2];
    // Points on one line (or one point) span no plane.
    if (!(w[hi] > 0.0) || !(w[mid] > w[hi] * 1e-12)) return false;
    double a = v[0][lo], b = v[1][lo], c = v[2][lo];
    const double len = std::sqrt(a * a + b * b + c * c);
    if (!(len > 0.0)) return false;
    a /= len, b /= len, c /= len;
    double e = -(a * mean[0] + b * mean[1] + c * mean[2]);
    const double big = std::fabs(a) >= std::fabs(b) && std::fabs(a) >= std::fabs(c) ? a
                       : std::fabs(b) >= std::fabs(c)                               ? b
                                                                                    : c;
    // A plane has two opposite unit normals; this picks one. For the plane z = 5, normal (0, 0,
    // -1) gives e = 5 and is flipped to (0, 0, 1) with e = -5.
    if (e > 0.0 || (e == 0.0 && big < 0.0)) a = -a, b = -b, c = -c, e = -e;
    // cov holds plain sums, so w[lo] is the sum of squared distances and is divided by n here;
    // rounding can leave it slightly below 0.
    const double rms = std::sqrt(std::max(w[lo], 0.0) / double(n));
    plane[0] = a, plane[1] = b, plane[2] = c, plane[3] = e, plane[4] = rms;
    return true;
}

bool ComputeLaserPlane(const double plane[5], double out[5], double f, double baseline, double cx, double cy) {
    if (!plane || !out || !(baseline != 0.0)) return false;
    // Putting x, y and z into the plane equation and multiplying by w turns e into e w = (e /
    // baseline) d, the factor of d. A NaN baseline passes the test above and is caught below.
    const double r[5] = {plane[0], plane[1], plane[3] / baseline, plane[0] * cx + plane[1] * cy + plane[2] * f,
                         plane[4]};
    for (double x : r)
        if (!std::isfinite(x)) return false;
    std::memcpy(out, r, sizeof(r));
    return true;
}

}  // namespace QxMatrixUtils
