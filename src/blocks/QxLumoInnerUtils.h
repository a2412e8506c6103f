// Point utilities that apply the geometric part of the after-processing
// record to one point: reference-line mapping, range filters, fake points.
// Templates over the public point records; only x, y and z are touched.
#pragma once
#include <cmath>
#include <cstdint>

#include "QxLv/QxLvPoints.h"
#include "device/QxLaserResultAfterProcParam.h"

namespace QxLumoInnerUtils {

// Maps the point into the reference line's frame. With V = float every
// coefficient is rounded to single precision and the sums are float.
template <class T, class V>
inline void CalibLaser3DPoints(T& p, const SQxReferenceLaserLine& line, V zAdd) {
    const double* r = line.dRotate;
    const V x = V(p.x), y = V(p.y), z = V(p.z);
    const V nx = V(r[0]) * x + V(r[1]) * y + V(r[2]) * z;
    const V ny = V(r[3]) * x + V(r[4]) * y + V(r[5]) * z;
    const V h = V(r[6]) * x + V(r[7]) * y + V(r[8]) * z;
    const V nz = V(line.dZScale) * ((V(line.dZBase) + zAdd) - h);
    p.x = nx;
    p.y = ny;
    p.z = nz;
}

// True when |x - refX| > tolerance, refX and tolerance rounded to float, the
// difference taken in the precision of the point's x. NaN gives false.
template <class T>
inline bool FilterOutFake3DPoint(const T& p, double refX, double tolerance) {
    using X = decltype(p.x);
    const X d = p.x - X(float(refX));
    return std::fabs(d) > X(float(tolerance));
}

namespace detail {
// Keep bit: removed when c >= high or c <= low. Cut bit: removed when
// low <= c <= high. The cut bit wins. NaN is never removed.
inline bool AxisRemoves(uint32_t flags, uint32_t keepBit, uint32_t cutBit, double c, const double* range) {
    if (flags & cutBit) return range[0] <= c && c <= range[1];
    if (flags & keepBit) return c >= range[1] || c <= range[0];
    return false;
}
}  // namespace detail

// 1 when the point is to be removed.
template <class T>
inline uint8_t IsFilter3DPoint(const SQxLaserResultAfterProcParam& prm, const T& p) {
    if (prm.bIsCalibration && FilterOutFake3DPoint(p, prm.sRefLaserLine.dRefX, prm.sRefLaserLine.dMaxDeviation))
        return 1;
    const uint32_t f = prm.nFilterFlags;
    if (f == 0) return 0;
    if (detail::AxisRemoves(f, kQxFilterKeepY, kQxFilterCutY, double(p.y), prm.dYRange)) return 1;
    if (detail::AxisRemoves(f, kQxFilterKeepZ, kQxFilterCutZ, double(p.z), prm.dZRange)) return 1;
    if (detail::AxisRemoves(f, kQxFilterKeepX, kQxFilterCutX, double(p.x), prm.dXRange)) return 1;
    return 0;
}

}  // namespace QxLumoInnerUtils
