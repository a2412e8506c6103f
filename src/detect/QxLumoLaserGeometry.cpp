/*
 * Fits planes and lines to laser points, derives the reference record that calibration uses, finds
 * peaks and valleys, and decodes counters and image positions from raw frames. The fits share one
 * three-unknown least-squares solver built on the matrix inverse, and a singular system travels up
 * as false. The reference line comes from a plane fit, a rotation that turns the plane's normal
 * onto x, and then a fit of two parallel lines in the remaining y and z. Frame decoding depends on
 * the hardware version, which also selects the row of counter limits and tick lengths. No state is
 * kept between calls.
 */
#include "detect/QxLumoLaserGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "detect/QxDetectInterfaces.h"
#include "device/QxDeviceInterfaces.h"

namespace QxLumoGeometry {

// Inverts a row-major 3x3 matrix in place as adjugate over determinant. Only a determinant of
// exactly zero is refused, and the matrix is then left as it was.
bool forceInv(double* m) {
    if (!m) return false;
    const double a = m[0], b = m[1], c = m[2], d = m[3], e = m[4], f = m[5], g = m[6], h = m[7], l = m[8];
    const double det = a * (e * l - f * h) - b * (d * l - f * g) + c * (d * h - e * g);
    if (det == 0.0) return false;
    const double inv[9] = {
        (e * l - f * h) / det, (c * h - b * l) / det, (b * f - c * e) / det,
        (f * g - d * l) / det, (a * l - c * g) / det, (c * d - a * f) / det,
        (d * h - e * g) / det, (b * g - a * h) / det, (a * e - b * d) / det,
    };
    std::memcpy(m, inv, sizeof(inv));
    return true;
}

void qx3DPointRotateTransfer(const SQxLv3DPoint* src, SQxLv3DPoint* dst, const double* m, int count) {
    for (int i = 0; i < count; ++i) {
        // The copy lets src and dst be the same array, since writing dst[i].x would otherwise
        // change the x used for y and z.
        const SQxLv3DPoint p = src[i];
        dst[i].x = m[0] * p.x + m[1] * p.y + m[2] * p.z;
        dst[i].y = m[3] * p.x + m[4] * p.y + m[5] * p.z;
        dst[i].z = m[6] * p.x + m[7] * p.y + m[8] * p.z;
    }
}

// Drops a perpendicular from p onto y = a*x + b when flag is set, otherwise onto x = a*y + b,
// which can also describe a vertical line. For p = (0, 0), a = 1, b = 2 and flag set, the foot is
// (-1, 1).
SQxLv2DPointD qxKiroTracing_computeFootPoint(SQxLv2DPointD p, bool flag, double a, double b) {
    SQxLv2DPointD r;
    if (flag) {
        r.x = (p.x + a * p.y - a * b) / (a * a + 1);
        r.y = a * r.x + b;
    } else {
        r.y = (a * p.x + p.y - a * b) / (a * a + 1);
        r.x = a * r.y + b;
    }
    return r;
}

namespace {
// Least squares over rows r (3 columns) and targets t: (R^T R)^-1 R^T t.
template <class RowFn>
bool SolveNormal3(size_t n, RowFn row, double* out) {
    std::vector<double> rows(n * 4);  // scratch of this call: 3 columns + target
    double ata[9] = {0}, atb[3] = {0};
    for (size_t i = 0; i < n; ++i) {
        double* r = &rows[i * 4];
        row(i, r);
        for (int j = 0; j < 3; ++j) {
            for (int k = 0; k < 3; ++k) ata[j * 3 + k] += r[j] * r[k];
            atb[j] += r[j] * r[3];
        }
    }
    // With no rows the sums stay zero and the inverse fails, so out is written only after a
    // successful solve.
    if (!forceInv(ata)) return false;
    for (int j = 0; j < 3; ++j) out[j] = ata[j * 3] * atb[0] + ata[j * 3 + 1] * atb[1] + ata[j * 3 + 2] * atb[2];
    return true;
}

// Computes out = a * b, which applies b first and then a to a point. The result must not share
// storage with either input, as both are still read while it is filled.
void MatMul3(const double* a, const double* b, double* out) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            out[i * 3 + j] = a[i * 3] * b[j] + a[i * 3 + 1] * b[3 + j] + a[i * 3 + 2] * b[6 + j];
}
}  // namespace

// Fits z = a*x + b*y + c, so the error is measured along z and a plane parallel to the z axis has
// no solution.
bool qxKiroTracing_planeLeastSquareExt(const SQxLv3DPoint* pts, int n, double* a, double* b, double* c) {
    if (!pts || n <= 0 || !a || !b || !c) return false;
    double s[3];
    if (!SolveNormal3(
            size_t(n), [&](size_t i, double* r) { r[0] = pts[i].x, r[1] = pts[i].y, r[2] = 1.0, r[3] = pts[i].z; }, s))
        return false;
    *a = s[0], *b = s[1], *c = s[2];
    return true;
}

// Fits two lines of common slope, y = k*x + m - d for the first set and y = k*x + m + d for the
// second. Sets lying on y = 1 and y = 5 give k = 0, m = 3, d = 2; swapping them makes d negative.
// Both sets need points, because with one set alone the last two columns are proportional.
bool qxKiroTracing_equiDistanceLineLeastSquare(const SQxLv2DPointD* s1, int n1, const SQxLv2DPointD* s2, int n2,
                                               double* k, double* m, double* d) {
    if (n1 < 0 || n2 < 0 || (n1 && !s1) || (n2 && !s2) || !k || !m || !d) return false;
    double s[3];
    if (!SolveNormal3(
            size_t(n1) + size_t(n2),
            [&](size_t i, double* r) {
                const bool first = i < size_t(n1);
                const SQxLv2DPointD& p = first ? s1[i] : s2[i - size_t(n1)];
                r[0] = p.x, r[1] = 1.0, r[2] = first ? -1.0 : 1.0, r[3] = p.y;
            },
            s))
        return false;
    *k = s[0], *m = s[1], *d = s[2];
    return true;
}

}  // namespace QxLumoGeometry

namespace QxLumoInnerUtils {
using namespace QxLumoGeometry;

namespace {
// All four borders count as inside, and only the position in the left image is tested.
bool InsideAny(const SQxLv2DPosition& p, const SQxLvROIRect* list, int count) {
    for (int i = 0; i < count; ++i) {
        const SQxLvROIRect& r = list[i];
        if (p.left.x >= r.nLeft && p.left.x <= r.nRight && p.left.y >= r.nTop && p.left.y <= r.nBottom) return true;
    }
    return false;
}
}  // namespace

bool GetRefenceLaserLine3DPoints(IQxDetectLaserResult* result, const SQxLvROIRect* listA, int countA,
                                 const SQxLvROIRect* listB, int countB, double knownDistance,
                                 SQxReferenceLaserLine& out) {
    if (!result) return false;
    int n3 = 0, n2 = 0;
    auto* p3 = static_cast<const SQxLv3DPosition*>(result->Get3DResult(keResultDataType_Position, n3));
    auto* p2 = static_cast<const SQxLv2DPosition*>(result->Get2DResult(keResultDataType_Position, n2));
    // The 2D and 3D records are paired by index, so only the length common to both can be used.
    const int n = (p3 && p2) ? std::max(0, std::min(n3, n2)) : 0;
    if (!listA || countA < 0) countA = 0;
    if (!listB || countB < 0) countB = 0;

    std::vector<SQxLv3DPoint> pts;
    for (int i = 0; i < n; ++i)
        if (InsideAny(p2[i], listA, countA)) pts.push_back({p3[i].x, p3[i].y, p3[i].z});
    // Points of list A come first and nA marks the border, which later splits the rotated array
    // into the two lines. A point inside rectangles of both lists is entered twice, once for each
    // line.
    const int nA = int(pts.size());
    for (int i = 0; i < n; ++i)
        if (InsideAny(p2[i], listB, countB)) pts.push_back({p3[i].x, p3[i].y, p3[i].z});
    const int nB = int(pts.size()) - nA;

    double a, b, c;
    if (!qxKiroTracing_planeLeastSquareExt(pts.data(), int(pts.size()), &a, &b, &c)) return false;

    const double nn = std::sqrt(a * a + b * b);
    double r1[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // A plane without tilt gives nn = 0, so the identity stays and the division is avoided.
    // Otherwise r1 turns about z until the slope lies along x: a = 3, b = 4 takes (3, 4, -1) to
    // (5, 0, -1).
    if (!(a == 0.0 && b == 0.0)) {
        const double v[9] = {a / nn, b / nn, 0, -b / nn, a / nn, 0, 0, 0, 1};
        std::memcpy(r1, v, sizeof(v));
    }
    const double t = std::sqrt(nn * nn + 1);
    // Turns about y so that the normal (nn, 0, -1) becomes (t, 0, 0). The fitted plane then has
    // constant x, and y and z describe positions within it.
    const double r2[9] = {nn / t, 0, -1 / t, 0, 1, 0, 1 / t, 0, nn / t};
    double r[9];
    MatMul3(r2, r1, r);

    std::vector<SQxLv3DPoint> rot(pts.size());
    qx3DPointRotateTransfer(pts.data(), rot.data(), r, int(pts.size()));
    // This is the plane's distance from the origin, without a sign; the mean x of the rotated
    // points tells on which side it lies.
    double h = std::fabs(c) / t;
    double meanX = 0;
    for (const auto& p : rot) meanX += p.x;
    if (!rot.empty() && meanX / double(rot.size()) < 0) h = -h;

    std::vector<SQxLv2DPointD> yz(rot.size());
    for (size_t i = 0; i < rot.size(); ++i) yz[i] = {rot[i].y, rot[i].z};
    double k, m, d;
    if (!qxKiroTracing_equiDistanceLineLeastSquare(yz.data(), nA, yz.data() + nA, nB, &k, &m, &d)) return false;

    const double g = std::sqrt(k * k + 1);
    double e1 = -1 / g;
    const double e2 = -k / g;
    const SQxLv2DPointD foot = qxKiroTracing_computeFootPoint({0, 0}, true, k, m);
    // q is the z that the bottom row of r3 gives the foot point, compared here with the sign of
    // the foot's own z.
    const double q = foot.x * e2 - foot.y * e1;
    if ((foot.y > 0 && q < 0) || (foot.y < 0 && q > 0)) e1 = -e1;
    const double r3[9] = {1, 0, 0, 0, e1, -e2, 0, e2, -e1};

    SQxReferenceLaserLine line;
    MatMul3(r3, r, line.dRotate);
    line.dRefX = h;
    line.dZBase = d + m / g;
    // The fitted lines are 2 * d apart along z, so the scale brings that gap to the known
    // distance: d = 2 and a known distance of 10 give 2.5.
    line.dZScale = knownDistance / (2 * d);
    line.dMaxDeviation = 200.0;
    // The record is filled locally and copied last, so a failed fit leaves the caller's earlier
    // reference intact.
    out = line;
    return true;
}

// Works on a local point, so in and out may be the same record; the index in out is not touched.
void CalibLaser3DPointsFor3DPosition(const SQxLv3DPosition& in, const SQxReferenceLaserLine& line,
                                     SQxLv3DPosition& out) {
    SQxLv3DPoint p{in.x, in.y, in.z};
    CalibLaser3DPoints(p, line, 0.0);
    out.x = p.x, out.y = p.y, out.z = p.z;
}

// Walks the smoothed heights and reports a peak or valley only once the line has turned back by
// more than T. The first rise or fall just sets the direction, and an extreme still open at the
// end is not reported. Results are appended, and the return value is 0 only if both lists hold
// something, or if there was no input.
int QxGetPeakValleyPoints(const SQxLv3DPosition* pts, uint32_t count, double T, std::vector<SQxLv3DPosition>& peaks,
                          std::vector<SQxLv3DPosition>& valleys) {
    if (!pts || count == 0) return 0;
    std::vector<double> s(count);
    const int64_t last = int64_t(count) - 1;
    for (int64_t i = 0; i <= last; ++i) {
        double sum = 0;
        // Indices beyond the ends repeat the end point, so the signed type is needed for i - 2.
        // The sum is not divided by five, so T = 2 corresponds to a change of 0.4 in the mean
        // height.
        for (int64_t j = i - 2; j <= i + 2; ++j) sum += pts[std::clamp<int64_t>(j, 0, last)].z;
        s[size_t(i)] = sum;
    }
    int state = 0;
    size_t P = 0, V = 0;
    double pv = 0, vv = 0, acc = 0;
    for (size_t k = 0; k + 1 < count; ++k) {
        const double dlt = s[k + 1] - s[k];
        // acc is reset whenever the extreme moves, so it measures the distance from the current
        // extreme. With T = 2 and sums 0, 3, 5, 4, 1, the rise starts at index 1, the peak moves
        // to 2, and the fall to 1 confirms it.
        acc += dlt;
        const bool up = acc > T || dlt > T, down = acc < -T || dlt < -T;
        if (state == 0) {
            if (up)
                state = 1, P = k + 1, pv = s[k + 1], acc = 0;
            else if (down)
                state = -1, V = k + 1, vv = s[k + 1], acc = 0;
        } else if (state == 1) {
            if (down)
                peaks.push_back(pts[P]), state = -1, V = k + 1, vv = s[k + 1], acc = 0;
            else if (s[k + 1] > pv)
                P = k + 1, pv = s[k + 1], acc = 0;
        } else {
            if (up)
                valleys.push_back(pts[V]), state = 1, P = k + 1, pv = s[k + 1], acc = 0;
            else if (s[k + 1] < vv)
                V = k + 1, vv = s[k + 1], acc = 0;
        }
    }
    return (!peaks.empty() && !valleys.empty()) ? 0 : -1;
}

namespace {
struct SVersionRow {
    uint32_t nMaxFrameIndex;
    uint32_t nMaxTimeStamp;
    double dSecondsPerTick;
};
// Indexed by hardware version; a frame-index limit of 0 means the index does not wrap.
constexpr SVersionRow kVersions[9] = {
    {0, 0x7FFFFFFF, 8.5e-9}, {0, 0x7FFFFFFF, 1e-8},    {0, 0x7FFFFFFF, 1e-8},
    {256, 0x7FFFFF, 1e-6},   {4096, 0x7FFFF, 1e-5},    {4096, 0x7FFFF, 1e-5},
    {4096, 0x7FFFF, 1e-5},   {4096, 0x1FFFFFFF, 1e-5}, {4096, 0x7FFFF, 1e-5},
};
const SVersionRow* Row(int v) { return (v >= 0 && v < 9) ? &kVersions[v] : nullptr; }
int VersionOf(IQxLumoDevice* device) { return device ? int(device->GetHardWareVersion()) : -1; }

// Reads the word at `at` after the optional image skip; false when the frame is too short.
bool ReadFrameWord(const uint8_t* frame, uint32_t size, bool skipImage, const SQxLvROIRect& roi, uint64_t at,
                   uint32_t& word) {
    if (!frame) return false;
    uint64_t skip = 0;
    if (skipImage) {
        // Each extent is below 2^32, so their product fits; an image larger
        // than the frame (or of negative extent) is not there.
        const int64_t w = int64_t(roi.nRight) - roi.nLeft, h = int64_t(roi.nBottom) - roi.nTop;
        // Comparing the product with the 32-bit size first also keeps the doubling below from
        // overflowing.
        if (w < 0 || h < 0 || uint64_t(w) * uint64_t(h) > size) return false;
        skip = 2 * uint64_t(w) * uint64_t(h);
    }
    const uint64_t pos = skip + at;
    if (pos + 4 > size) return false;
    std::memcpy(&word, frame + pos, 4);
    return true;
}
}  // namespace

// Unknown versions: the full 32-bit counter and no frame-index wrap.
uint32_t GetMaxTimeStamp(int v) { return Row(v) ? Row(v)->nMaxTimeStamp : 0xFFFFFFFFu; }
uint32_t GetMaxTimeStamp(IQxLumoDevice* device) { return GetMaxTimeStamp(VersionOf(device)); }
uint32_t GetMaxFrameIdx(int v) { return Row(v) ? Row(v)->nMaxFrameIndex : 0; }
uint32_t GetMaxFrameIdx(IQxLumoDevice* device) { return GetMaxFrameIdx(VersionOf(device)); }
// Converts to nanoseconds, so version 1 gives 10. An unknown version or null device gives 0, which
// must not be used as a divisor.
double GetTimePerTimeStampByVersion(int v) { return Row(v) ? 1e9 * Row(v)->dSecondsPerTick : 0.0; }
double GetTimePerTimeStamp(IQxLumoDevice* device) { return GetTimePerTimeStampByVersion(VersionOf(device)); }

uint32_t GetTimeStamp(const uint8_t* frame, uint32_t size, bool skipImage, const SQxLvROIRect& roi, const SQxLvROIRect&,
                      int v) {
    uint32_t w = 0;
    // A negative version or a short frame yields 0, which a counter may also hold, so callers
    // can't tell the two apart.
    if (v < 0 || !ReadFrameWord(frame, size, skipImage, roi, 0x8014, w)) return 0;
    if (v <= 2) return w;
    return v == 3 ? (w & 0x7FFFFF) : (w & 0x7FFFF);
}

void GetDynamicROI(const uint8_t* frame, uint32_t size, bool skipImage, int v, SQxLvROIRect& left,
                   SQxLvROIRect& right) {
    uint32_t w = 0;
    // left must arrive holding the current rectangle, because its extent locates the word behind
    // the images. On an early return both rectangles keep their values.
    if (v <= 4 || !ReadFrameWord(frame, size, skipImage, left, 0x801C, w)) return;
    const int32_t width = left.nRight - left.nLeft;
    // The low 12 bits hold the left start and the next 12 the right one. With a width of 640, the
    // word 0x0C8064 gives 100 to 740 and 200 to 840; top and bottom stay.
    left.nLeft = int32_t(w & 0xFFF);
    left.nRight = left.nLeft + width;
    right.nLeft = int32_t((w >> 12) & 0xFFF);
    right.nRight = right.nLeft + width;
}

}  // namespace QxLumoInnerUtils
