// Region-of-interest geometry of a stereo sensor: alignment of a detect ROI
// pair to the sensor's rules, the ROI pair that covers a distance window and
// the distance window that a ROI pair covers.
//
// Model: a laser point at distance Z shows the disparity d = K / Z between
// the images (K = Q[11] / Q[14] of the reprojection matrix Q) plus the
// sensor's fixed disparity F. Around the principal column c = -Q[3], a
// distance window [Zn, Zf] maps to the left columns [c + dF/2, c + dN/2] and
// the right columns [c - dN/2 - F, c - dF/2 - F] (dN = K / Zn, dF = K / Zf);
// QueryDistanceFromROI is the inverse of QueryROIFromDistance.
#pragma once
#include <cstdint>

#include "QxLvDetect.h"

namespace QxDetectUtils {
// Clamps both rectangles into the image and orders their bounds. With
// needFormat, columns are aligned to multiples of 8 (left down, right up) and
// widened to *minWidth when given. A non-zero flag gives the right rectangle
// the rows of the left one. formatCode is the sensor's code (accepted as is).
int FormatDetectROI(const SQxVideoResolution& res, SQxLvROIRect& left, SQxLvROIRect& right, uint8_t flag,
                    uint32_t formatCode, bool needFormat, const uint32_t* minWidth);
// The column ranges of the window [nearZ, farZ]; rows are left as they are.
// False for a degenerate matrix or window.
bool QueryROIFromDistance(double nearZ, double farZ, const double q[16], int32_t fixDisparity,
                          const SQxVideoResolution& res, SQxLvROIRect& left, SQxLvROIRect& right);
// The window the rectangles cover: first the near, then the far distance
// (0 where the disparity is not positive).
bool QueryDistanceFromROI(const SQxLvROIRect& left, const SQxLvROIRect& right, const double q[16], int32_t fixDisparity,
                          double& nearZ, double& farZ);
// Ends every multi-device tool still begun (the library is going away).
void EndAllMulDevTools();
}  // namespace QxDetectUtils
