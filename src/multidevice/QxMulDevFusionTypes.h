// Shared pieces of the multi-device fusion: the per-sensor segment record,
// the inputs of one fusion run, distance helpers and the log-name table.
#pragma once
#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "QxLvDetect.h"  // EQxMulDevOverlayProcessType

// Y range bounds at or beyond these are open.
constexpr double kQxMulDevYRangeOpen = 99999999.0;
// A fused pair's truncated Z distance must stay below this.
constexpr double kQxMulDevFusionZTolerance = 10.0;

// One sensor's points inside the scratch arrays during one fusion run.
// dMinY/dMaxY are taken once from the first and last point and never
// recomputed: the filters move nPointCnt and the pointers only.
template <class T, class T2>
struct SQxBlockResultPairEx {
    uint32_t nPointCnt = 0;
    // The sensor's own arrays when the fusion leaves them as they are,
    // otherwise its copy in the scratch arrays.
    const T* p3DPoint = nullptr;
    const T2* p2DPoint = nullptr;
    double dMaxY = 0.0;
    double dMinY = 0.0;
    double dMatrixOffsetY = 0.0;
    double dYRangeMin = 0.0;
    double dYRangeMax = 0.0;
    // A segment whose transform is put off until the fusion reaches it
    // (pRaw3D set): the sensor's records at the segment's first point, the
    // matrix, and how many of its first points p3DPoint (its place in the
    // scratch arrays) holds transformed already. A segment the fusion copies
    // to the output whole is transformed (and shifted) on the way there,
    // without a pass through the scratch.
    const T* pRaw3D = nullptr;
    const double* pMatrix = nullptr;
    uint32_t nReady = 0;
};

// One sensor's decoded line as handed to a fusion run.
template <class T, class T2>
struct SQxMulDevFusionInput {
    const T* p3D = nullptr;
    const T2* p2D = nullptr;
    int32_t nCount = 0;
    uint8_t bHasMatrix = 0;
    double dMatrix[12] = {};
    double dYRangeMin = -kQxMulDevYRangeOpen;
    double dYRangeMax = kQxMulDevYRangeOpen;
};

struct SQxMulDevFusionOptions {
    uint8_t bEnableCalcMatrix = 1;
    uint8_t bUseAllPointData = 0;
    int32_t eOverlayProcessType = keMulDevOverlayProcessType_SeqFilter;
};

namespace QxMulDevFusion {

// |trunc(d)| as a 32-bit signed integer widened to double. Values beyond the
// 32-bit range saturate and a NaN counts as the largest distance, so such
// points never fuse and never shrink a step estimate.
// (Inside the range the truncation of |d| is that of d made positive.)
// (Always inlined: it sits in the merge's inner loop. Inside the range the
// truncation goes through a 32-bit integer in a vector register, which keeps
// it off the slower round trip through a general register.)
__attribute__((always_inline)) inline double TruncDist(double d) {
    const double a = std::fabs(d);
    if (a < 2147483647.0) return _mm_cvtsd_f64(_mm_cvtepi32_pd(_mm_cvttpd_epi32(_mm_set_sd(a))));
    if (!(d == d)) return 2147483647.0;
    return d <= -2147483648.0 ? 2147483648.0 : 2147483647.0;
}

// limit > TruncDist(d) for a whole-numbered limit in [1, 2^31 - 1]: |d|
// below the limit (false for a NaN).
inline bool IsTruncDistBelow(double d, double limit) { return std::fabs(d) < limit; }

// Difference in the coordinate type itself (float layouts subtract in float).
template <class F>
inline F DiffF(F a, F b) {
    return static_cast<F>(a - b);
}
// Difference of two coordinates widened to double first.
template <class F>
inline double DiffD(F a, F b) {
    return static_cast<double>(a) - static_cast<double>(b);
}

// s / 2.0 taken k times, each rounded as that division rounds (s finite).
// While the result stays a normal number every halving is exact, so those
// are one exponent change; below, one at a time (at most 53 until zero).
inline double HalveTimes(double s, uint64_t k) {
    while (k > 0 && s != 0.0) {
        int e = 0;
        std::frexp(s, &e);                       // |s| = f * 2^e, 0.5 <= f < 1
        const int64_t room = int64_t(e) + 1021;  // halvings that stay at or above 2^-1022
        if (room > 0) {
            const uint64_t j = std::min<uint64_t>(k, uint64_t(room));
            s = std::ldexp(s, -int(j));
            k -= j;
        } else {
            s = s / 2.0;
            --k;
        }
    }
    return s;
}

// Row neighbours: the next point's left-image row is at most one row further.
inline bool IsRowNeighbour(int32_t rowA, int32_t rowB) {
    return static_cast<int64_t>(rowB) - static_cast<int64_t>(rowA) <= 1;
}

}  // namespace QxMulDevFusion
