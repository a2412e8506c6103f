// Laser geometry shared by the laser tools: the fit of the reference laser
// line (laser standard), point mapping through it, the peak/valley search,
// the time-stamp and frame-index wrap values and tick length by hardware
// version, and two readers of words in a raw image frame.
#pragma once
#include <cstdint>
#include <vector>

#include "QxLv/QxLvPoints.h"
#include "QxLv/QxLvTypes.h"
#include "device/QxLaserResultAfterProcParam.h"
#include "blocks/QxLumoInnerUtils.h"

class IQxDetectLaserResult;
class IQxLumoDevice;

namespace QxLumoGeometry {
// Numerical helpers of the fit; 3 x 3 matrices are 9 doubles, row-major.
// Replaces m by its inverse; false (m unchanged) for null or a zero determinant.
bool forceInv(double* m);
void qx3DPointRotateTransfer(const SQxLv3DPoint* src, SQxLv3DPoint* dst, const double* m, int count);
// Foot of the perpendicular from p to y = a x + b (flag) or x = a y + b.
SQxLv2DPointD qxKiroTracing_computeFootPoint(SQxLv2DPointD p, bool flag, double a, double b);
// Least-squares plane z = a x + b y + c.
bool qxKiroTracing_planeLeastSquareExt(const SQxLv3DPoint* pts, int n, double* a, double* b, double* c);
// Two parallel lines: set 1 on y = k x + m - d, set 2 on y = k x + m + d.
bool qxKiroTracing_equiDistanceLineLeastSquare(const SQxLv2DPointD* s1, int n1, const SQxLv2DPointD* s2, int n2,
                                               double* k, double* m, double* d);
}  // namespace QxLumoGeometry

namespace QxLumoInnerUtils {
// Fits the reference line from one laser line across two surfaces marked by
// the two ROI lists; `out` is untouched on false.
bool GetRefenceLaserLine3DPoints(IQxDetectLaserResult* result, const SQxLvROIRect* listA, int countA,
                                 const SQxLvROIRect* listB, int countB, double knownDistance,
                                 SQxReferenceLaserLine& out);
// Maps x, y, z through the line with offset 0; the output's index is kept.
void CalibLaser3DPointsFor3DPosition(const SQxLv3DPosition& in, const SQxReferenceLaserLine& line,
                                     SQxLv3DPosition& out);
// Appends the peaks and valleys of a line; 0 when both lists are non-empty.
int QxGetPeakValleyPoints(const SQxLv3DPosition* pts, uint32_t count, double minSlotDeep,
                          std::vector<SQxLv3DPosition>& peaks, std::vector<SQxLv3DPosition>& valleys);

uint32_t GetMaxTimeStamp(int hardwareVersion);
uint32_t GetMaxTimeStamp(IQxLumoDevice* device);
uint32_t GetMaxFrameIdx(int hardwareVersion);
uint32_t GetMaxFrameIdx(IQxLumoDevice* device);
// Nanoseconds per time-stamp tick; 0.0 outside the known versions.
double GetTimePerTimeStamp(IQxLumoDevice* device);
double GetTimePerTimeStampByVersion(int hardwareVersion);

// Raw frame words. `size` is the number of bytes at `frame`; a frame too
// short for the word reads as 0 (left ROI unchanged for GetDynamicROI).
uint32_t GetTimeStamp(const uint8_t* frame, uint32_t size, bool skipImage, const SQxLvROIRect& roi,
                      const SQxLvROIRect& unused, int hardwareVersion);
void GetDynamicROI(const uint8_t* frame, uint32_t size, bool skipImage, int hardwareVersion, SQxLvROIRect& left,
                   SQxLvROIRect& right);
}  // namespace QxLumoInnerUtils
