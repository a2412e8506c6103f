// Small 4 x 4 matrix helpers (row by row, 16 doubles).
#pragma once
#include <cstdint>

#include "QxLv/QxLvPoints.h"

namespace QxMatrixUtils {
// True when m is the identity, each element within 1e-9. False for null.
bool IsPositiveMatrix(const double* m);
// Writes the identity into m.
void SetIdentity(double* m);
// Inverts a 4 x 4 matrix; false (out untouched) when it is singular or an
// argument is null. in and out may be the same array.
bool Invert4x4(const double* in, double* out);
// out = a x b; out may alias a or b.
void Multiply4x4(const double* a, const double* b, double* out);
// Projects the point (x, y, z) into both images with the Q matrix q (16
// doubles): disparity d = (q11 - z q15) / (z q14), w = q14 d + q15,
// u = x w - q3, v = y w - q7; left = (trunc(u + 0.5), trunc(v + 0.5)), right =
// (fixed disparity + trunc(u - d + 0.5), left row), truncation toward zero.
// False (outputs untouched) when q is null or a value is not finite or does
// not fit 32 bits.
bool Calc2DFrom3D(const double* q, double x, double y, double z, int32_t fixedDisparity, int32_t left[2],
                  int32_t right[2]);
// The point seen at the left pixel and the right pixel with the Q matrix q:
// disparity d = fixed disparity + left x - right x, formed in unsigned 32-bit
// arithmetic (a negative one is huge), w = q14 d + q15, point = ((left x +
// q3) / w, (left y + q7) / w, q11 / w).
SQxLv3DPoint Calc3DFrom2D(const double* q, const SQxLv2DPoint& left, const SQxLv2DPoint& right, int32_t fixedDisparity);

// Laser reference plane (calibration). Least-squares plane through the
// points: plane = {a, b, c, e, rms} with a x + b y + c z + e = 0, (a, b, c) a
// unit normal (e <= 0; for a plane through the origin the largest normal
// component is positive), rms the root mean square distance of the points.
// Non-finite points are skipped. False (plane untouched) for a null
// argument, fewer than three usable points, or points on one line.
bool ComputeLaserPlane(const SQxLv3DPosition* points, uint64_t count, double plane[5]);
// The same plane in the coordinates of the stereo image pair: for a left
// pixel (u, v) with disparity d, A u + B v + C d + D = 0, where a point is
// x = (u + cx) / w, y = (v + cy) / w, z = f / w with w = d / baseline (the Q
// matrix's q3, q7, q11 and 1 / q14). out = {A, B, C, D, rms}; out may be
// plane. False (out untouched) when a value is not finite or baseline is 0.
bool ComputeLaserPlane(const double plane[5], double out[5], double f, double baseline, double cx, double cy);
}  // namespace QxMatrixUtils
