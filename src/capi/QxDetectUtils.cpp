/*
 * Fits detect rectangles into the image and converts between a distance window and a pair of
 * column ranges. Fit orders, aligns and clamps one rectangle, and FormatDetectROI runs it on both
 * sides before sharing rows, so the copied rows are already in range. Both queries take their
 * constants from Constant and stop when it refuses the matrix; no state is kept between calls.
 */
#include "capi/QxDetectUtils.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr int32_t kAlign = 8;

int64_t Clamp(int64_t v, int64_t lo, int64_t hi) { return std::min(std::max(v, lo), hi); }

void Fit(SQxLvROIRect& r, const SQxVideoResolution& res, bool align, const uint32_t* minWidth) {
    const int64_t w = res.nWidth, h = res.nHeight;
    int64_t l = std::min<int64_t>(r.nLeft, r.nRight), rt = std::max<int64_t>(r.nLeft, r.nRight);
    int64_t t = std::min<int64_t>(r.nTop, r.nBottom), b = std::max<int64_t>(r.nTop, r.nBottom);
    if (align) {
        l = l / kAlign * kAlign;
        rt = (rt + kAlign - 1) / kAlign * kAlign;
        if (minWidth && rt - l < int64_t(*minWidth)) rt = l + *minWidth;
        // Past the right edge the rectangle shifts left and keeps its width: in an image 640 wide,
        // columns 605 to 637 align to 600 to 640, a minimum of 64 moves the right bound to 664,
        // and the shift gives 576 to 640.
        if (rt > w) l -= rt - w, rt = w;
    }
    r.nLeft = int32_t(Clamp(l, 0, w));
    r.nRight = int32_t(Clamp(rt, 0, w));
    r.nTop = int32_t(Clamp(t, 0, h));
    r.nBottom = int32_t(Clamp(b, 0, h));
}

bool Constant(const double q[16], double& k, double& c) {
    if (!q || q[14] == 0.0 || !std::isfinite(q[11]) || !std::isfinite(q[14]) || !std::isfinite(q[3])) return false;
    k = q[11] / q[14];
    c = -q[3];
    return std::isfinite(k) && k != 0.0;
}
}  // namespace

namespace QxDetectUtils {
int FormatDetectROI(const SQxVideoResolution& res, SQxLvROIRect& left, SQxLvROIRect& right, uint8_t flag, uint32_t,
                    bool needFormat, const uint32_t* minWidth) {
    Fit(left, res, needFormat, minWidth);
    Fit(right, res, needFormat, minWidth);
    if (flag) right.nTop = left.nTop, right.nBottom = left.nBottom;
    return 0;
}

bool QueryROIFromDistance(double nearZ, double farZ, const double q[16], int32_t fix, const SQxVideoResolution& res,
                          SQxLvROIRect& left, SQxLvROIRect& right) {
    double k = 0, c = 0;
    // Written as negated comparisons so that a NaN distance is refused too.
    if (!Constant(q, k, c) || !(nearZ > 0) || !(farZ > 0)) return false;
    const double dn = std::fabs(k / nearZ), df = std::fabs(k / farZ);
    const double hi = std::max(dn, df), lo = std::min(dn, df);
    const double w = res.nWidth;
    auto col = [&](double v) { return int32_t(std::lround(std::min(std::max(v, 0.0), w))); };
    left.nLeft = col(c + lo / 2), left.nRight = col(c + hi / 2);
    right.nLeft = col(c - hi / 2 - fix), right.nRight = col(c - lo / 2 - fix);
    return true;
}

bool QueryDistanceFromROI(const SQxLvROIRect& left, const SQxLvROIRect& right, const double q[16], int32_t fix,
                          double& nearZ, double& farZ) {
    double k = 0, c = 0;
    nearZ = farZ = 0;
    if (!Constant(q, k, c)) return false;
    // The principal column cancels out. With |k| = 10000 and fix = 10, left 345 to 370 and right
    // 260 to 285 give disparities 100 and 50, hence distances 100 and 200.
    const double dmax = double(left.nRight) - right.nLeft - fix;
    const double dmin = double(left.nLeft) - right.nRight - fix;
    if (dmax > 0) nearZ = std::fabs(k) / dmax;
    if (dmin > 0) farZ = std::fabs(k) / dmin;
    return true;
}
}  // namespace QxDetectUtils
