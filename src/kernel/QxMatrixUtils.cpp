#include "kernel/QxMatrixUtils.h"

#include <cmath>
#include <cstring>

namespace QxMatrixUtils {

bool IsPositiveMatrix(const double* m) {
    if (!m) return false;
    for (int i = 0; i < 16; ++i) {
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
        if (!(std::fabs(a[pivot][col]) > 1e-12)) return false;
        if (pivot != col)
            for (int c = 0; c < 8; ++c) std::swap(a[pivot][c], a[col][c]);
        double inv = 1.0 / a[col][col];
        for (int c = 0; c < 8; ++c) a[col][c] *= inv;
        for (int r = 0; r < 4; ++r) {
            if (r == col || a[r][col] == 0.0) continue;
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
    double t[16];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            double s = 0;
            for (int k = 0; k < 4; ++k) s += a[r * 4 + k] * b[k * 4 + c];
            t[r * 4 + c] = s;
        }
    memcpy(out, t, sizeof t);
}

bool Calc2DFrom3D(const double* q, double x, double y, double z, int32_t fixedDisparity, int32_t left[2],
                  int32_t right[2]) {
    if (!q || !left || !right) return false;
    const double d = (q[11] - z * q[15]) / (z * q[14]);
    const double w = q[14] * d + q[15];
    const double u = x * w - q[3], v = y * w - q[7];
    const double a = u + 0.5, b = u - d + 0.5, c = v + 0.5;
    constexpr double kLimit = 2147483648.0;
    if (!(std::fabs(a) < kLimit && std::fabs(b) < kLimit && std::fabs(c) < kLimit)) return false;
    const int64_t rx = int64_t(fixedDisparity) + int64_t(b);
    if (rx < INT32_MIN || rx > INT32_MAX) return false;
    left[0] = int32_t(a);
    left[1] = int32_t(c);
    right[0] = int32_t(rx);
    right[1] = left[1];
    return true;
}

}  // namespace QxMatrixUtils
