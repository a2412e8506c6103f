// Pseudo-colour top views of point clouds and the way back.
//
// This file is compiled with -ffp-contract=off: the colour of a height must
// not depend on whether the compiler fuses a multiply and an add.
#include "kernel/QxPointCloudImage.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "QxLv/QxLvErrors.h"
#include "kernel/QxLogUtils.h"

namespace QxPointCloudImage {
namespace {

// The single-precision constant, widened.
const double kPi = static_cast<double>(3.1415925f);
// Offsets from the cloud's minimum beyond this many pixels are never painted.
constexpr double kMaxOffset = double(kMaxSide) * 4;

// Copies the finite elements as doubles and records where each one stood in the caller's array. If
// element 1 of three is NaN, points[1] is element 2 and index[1] is 2. The two vectors must stay
// parallel, because PointsInPixelRect uses the index to copy the original elements.
template <class E>
void Read(const void* elements, int count, SCloud& cloud) {
    const E* e = static_cast<const E*>(elements);
    for (int i = 0; i < count; ++i) {
        SQxLv3DPoint p{double(e[i].x), double(e[i].y), double(e[i].z)};
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) continue;
        cloud.points.push_back(p);
        cloud.index.push_back(uint32_t(i));
    }
}

// Needs at least one point, since it starts from points[0]; ReadCloud turns an empty cloud away
// before calling it.
void Extremes(SCloud& c) {
    c.xmin = c.xmax = c.points[0].x;
    c.ymin = c.ymax = c.points[0].y;
    for (const SQxLv3DPoint& p : c.points) {
        c.xmin = std::min(c.xmin, p.x);
        c.xmax = std::max(c.xmax, p.x);
        c.ymin = std::min(c.ymin, p.y);
        c.ymax = std::max(c.ymax, p.y);
    }
}

void FillInfo(SQxLvPointCloudImageConvertInfo* info, uint32_t margin, const SCloud& c, double r) {
    if (!info) return;
    info->nEdgeMargin = margin;
    info->dXMin = c.xmin;
    info->dXMax = c.xmax;
    info->dYMin = c.ymin;
    info->dYMax = c.ymax;
    info->dResolution = r;
}

// Paints every point into a new W x H image at resolution r; W and H are
// checked against kMaxSide by the callers.
int Paint(const SCloud& c, int64_t w, int64_t h, int64_t m, double r, int gradient, SQxLvImageData* image) {
    const size_t size = size_t(w) * size_t(h) * 3;
    // Zeroed memory makes every pixel without a point black. The caller owns the buffer and gives
    // it back through ReleaseImage, so it must stay a malloc-family allocation.
    uint8_t* buf = static_cast<uint8_t*>(std::calloc(size, 1));
    if (!buf) return keErrorCode_PCNoMemory;
    image->pData = buf;
    image->nSize = uint32_t(size);
    image->nWidth = uint32_t(w);
    image->nHeight = uint32_t(h);
    image->eImageType = 1;
    image->nBitsPerChannel = 8;
    image->nChannels = 3;
    for (const SQxLv3DPoint& p : c.points) {
        const double qx = (p.x - c.xmin) / r, qy = (p.y - c.ymin) / r;
        // Tested before the conversion below, because casting a double too large for int64_t is
        // undefined.
        bool in = qx < kMaxOffset && qy < kMaxOffset;  // also false for NaN
        int64_t col = 0, row = 0;
        if (in) {
            col = m + int64_t(qx);
            row = m + int64_t(qy);
            // The last column and row of a margin of 0 lie one past the image: dropped.
            in = col <= w - m && row <= h - m && col < w && row < h;
        }
        if (!in) {
            QxLogPrint(3, "  nx: %d nY: %d x: %f y: %f", int(col), int(row), p.x, p.y);
            continue;
        }
        // Rows are packed without padding, three bytes per pixel. When several points fall on one
        // pixel, the last in cloud order sets its colour.
        ColourOfHeight(gradient, p.z, buf + (size_t(row) * size_t(w) + size_t(col)) * 3);
    }
    return 0;
}

int Prepare(int type, int count, const void* points, SQxLvImageData* image, SQxLvPointCloudImageConvertInfo* info,
            SCloud& c) {
    // Clears the header without freeing pData, so an image that still holds pixels must be
    // released before it is passed in again. From here on a failure leaves both structures zeroed.
    std::memset(image, 0, sizeof(*image));
    if (info) std::memset(info, 0, sizeof(*info));
    return ReadCloud(type, count, points, c);
}

// Plane positions and cloud points of pixels; the cloud is read already.
int Lookup(const SCloud& c, const SQxLvImageData* image, const SQxLvPointCloudImageConvertInfo* info, int method,
           double search, int n2D, const SQxLv2DPoint* pixels, SQxLv3DPoint* out) {
    // Checks that the cloud is the one the image was made from by comparing its extremes with
    // those stored in info.
    const double d[4] = {c.xmin - info->dXMin, c.xmax - info->dXMax, c.ymin - info->dYMin, c.ymax - info->dYMax};
    for (double v : d) {
        // Truncation makes the tolerance anything below one whole unit: a difference of 0.9
        // becomes 0 and passes, 1.2 becomes 1 and fails. The negation also refuses NaN.
        if (!(std::fabs(std::trunc(v)) < 0.001)) {
            QxLogPrint(1, "QxLv_Get3DPointsFrom2DPseudoColorImagePoints: XYMinMax is Not Match!");
            return keErrorCode_PCRangeMismatch;
        }
    }
    const int64_t m = info->nEdgeMargin, w = image->nWidth, h = image->nHeight;
    const double r = info->dResolution;
    for (int i = 0; i < n2D; ++i) {
        const int64_t u = pixels[i].x, v = pixels[i].y;
        if (u < m || u > w - m || v < m || v > h - m) {
            QxLogPrint(1, "  p2DPointListIn[%d] is not in In Valid Image Area: 2DPoint: {%d, %d}", i, pixels[i].x,
                       pixels[i].y);
            return keErrorCode_PCPointOutOfImage;
        }
        // Reverses the mapping in Paint and yields the pixel's lower edge, not its centre. With
        // xmin 10, resolution 0.5 and margin 2, x = 12.3 is painted in column 2 + 4 = 6, and
        // column 6 gives back 12.0.
        const double X = r * double(u - m) + c.xmin, Y = r * double(v - m) + c.ymin;
        // A search distance below one unit means that no cloud point is wanted: the plane position
        // is returned with height 0. PointsInPixelRect relies on this path by passing method 1 and
        // search 0.
        if (method == 1 && std::trunc(search) == 0) {
            out[i] = SQxLv3DPoint{X, Y, 0};
            continue;
        }
        double best = 999999999.0;
        const SQxLv3DPoint* match = nullptr;
        for (const SQxLv3DPoint& p : c.points) {
            // Distances count in whole units, so with search 1 a point 1.9 away along an axis
            // still matches and one 2.0 away does not. The search area is a square, not a circle.
            const double dx = std::fabs(std::trunc(p.x - X)), dy = std::fabs(std::trunc(p.y - Y));
            if (!(dx <= search && dy <= search)) continue;
            const double d2 = dx * dx + dy * dy;
            // The strict comparison keeps the earliest point on a tie, which is common because
            // every point less than one unit away on both axes has distance 0.
            if (d2 < best) {
                best = d2;
                match = &p;
            }
        }
        if (!match) {
            QxLogPrint(1, "  p2DPointListIn[%d] did not find the Matched 3D Point in PointCloud: 2DPoint: {%d, %d}", i,
                       pixels[i].x, pixels[i].y);
            return keErrorCode_PCPointOutOfImage;
        }
        // Method 0 returns the matched cloud point itself; otherwise the pixel's own plane
        // position is kept and only the height is borrowed.
        out[i] = method == 0 ? *match : SQxLv3DPoint{X, Y, match->z};
    }
    return 0;
}

int LookupChecked(const SQxLvImageData* image, int type, int count, const void* points,
                  const SQxLvPointCloudImageConvertInfo* info, int method, double search, int n2D,
                  const SQxLv2DPoint* pixels, SQxLv3DPoint* out, SCloud& c) {
    if (!image || !points || !pixels || !out || !info) return keErrorCode_PCEmptyInput;
    // The integer division means that an image narrower or lower than 4 pixels is refused even
    // with margin 0.
    if (int64_t(info->nEdgeMargin) >= int64_t(image->nWidth / 4) ||
        int64_t(info->nEdgeMargin) >= int64_t(image->nHeight / 4))
        return keErrorCode_PCMarginTooLarge;
    // Lookup compares the cloud's extremes, which exist only after ReadCloud has succeeded. The
    // cloud stays in c so that the caller can go on using it.
    int rc = ReadCloud(type, count, points, c);
    if (rc == 0) rc = Lookup(c, image, info, method, search, n2D, pixels, out);
    return rc;
}

}  // namespace

void ColourOfHeight(int gradient, double z, uint8_t bgr[3]) {
    // Signed remainder of the truncated product (fmod is exact and defined
    // for every finite value).
    const double h = std::fmod(std::trunc(double(gradient) * z), 360.0);
    // The three channels are sine waves 120 degrees apart, each within 0 to 254, so the byte casts
    // cannot wrap. Height 0 gives red 127, green 236 and blue 17, and the colours repeat every 360
    // degrees of gradient times height.
    const double red = (1 + std::sin(kPi * h / 180)) * 127;
    const double green = (1 + std::sin((120 + h) * kPi / 180)) * 127;
    const double blue = (1 + std::sin((h - 120) * kPi / 180)) * 127;
    bgr[0] = uint8_t(int(blue));
    bgr[1] = uint8_t(int(green));
    bgr[2] = uint8_t(int(red));
}

size_t ElementSize(int type) {
    switch (type) {
        case 0:
            return sizeof(SQxLv3DPosition);
        case 1:
            return sizeof(SQxLv3DPointF);
        case 2:
        case 3:
        case 4:
            return sizeof(SQxLvPointXYZ);
        case 5:
            return sizeof(SQxLvPointXYZI);
        case 6:
            return sizeof(SQxLvPointRGBA_D);
        default:
            return 0;
    }
}

int ReadCloud(int type, int count, const void* elements, SCloud& cloud) {
    // Size 0 doubles as the mark of an unknown type. This check is also what lets the default case
    // of the switch below stand for type 6 alone.
    if (ElementSize(type) == 0) return keErrorCode_PCBadPointType;
    cloud = SCloud{};
    if (!elements || count <= 0) return keErrorCode_PCEmptyInput;
    try {
        // Reserving both vectors for the full count here means that the push_back calls in Read
        // never allocate, so memory can run out only inside this try block.
        cloud.points.reserve(size_t(count));
        cloud.index.reserve(size_t(count));
    } catch (const std::bad_alloc&) {
        return keErrorCode_PCNoMemory;
    }
    switch (type) {
        case 0:
            Read<SQxLv3DPosition>(elements, count, cloud);
            break;
        case 1:
            Read<SQxLv3DPointF>(elements, count, cloud);
            break;
        case 2:
        case 3:
        case 4:
            Read<SQxLvPointXYZ>(elements, count, cloud);
            break;
        case 5:
            Read<SQxLvPointXYZI>(elements, count, cloud);
            break;
        default:
            Read<SQxLvPointRGBA_D>(elements, count, cloud);
            break;
    }
    if (cloud.points.empty()) return keErrorCode_PCEmptyInput;
    Extremes(cloud);
    return 0;
}

int ToFixedSizeImage(int type, int count, const void* points, int width, int height, int gradient, uint32_t margin,
                     SQxLvImageData* image, SQxLvPointCloudImageConvertInfo* info) {
    if (!image || !points || width <= 0 || height <= 0) return keErrorCode_PCEmptyInput;
    const int64_t m = margin, w = width, h = height;
    if (m >= w / 4 || m > h / 4) return keErrorCode_PCMarginTooLarge;
    SCloud c;
    int rc = Prepare(type, count, points, image, info, c);
    if (rc != 0) return rc;
    if (w > kMaxSide || h > kMaxSide) return keErrorCode_PCNoMemory;
    // The larger of the two scales is used so that the cloud fits on both axes. Extents of 100 by
    // 30 in a 220 by 120 image with margin 10 give max(100 / 200, 30 / 100) = 0.5. The margin
    // check above keeps both divisors positive.
    double r = std::max((c.xmax - c.xmin) / double(w - 2 * m), (c.ymax - c.ymin) / double(h - 2 * m));
    // All points share one x and y; a resolution of 0 would make Paint divide 0 by 0.
    if (r == 0) r = 1;
    rc = Paint(c, w, h, m, r, gradient, image);
    if (rc == 0) FillInfo(info, margin, c, r);
    return rc;
}

int ToFixedResolutionImage(int type, int count, const void* points, float resolution, int gradient, uint32_t margin,
                           SQxLvImageData* image, SQxLvPointCloudImageConvertInfo* info) {
    if (!image || !points) return keErrorCode_PCEmptyInput;
    // The negated comparison refuses NaN and negative values along with zero.
    if (!(resolution > 1e-7f)) return keErrorCode_PCZeroResolution;
    SCloud c;
    int rc = Prepare(type, count, points, image, info, c);
    if (rc != 0) return rc;
    const double r = resolution;
    const double aw = (c.xmax - c.xmin) / r + 0.5, ah = (c.ymax - c.ymin) / r + 0.5;
    // Has to precede the integer conversions below, which are undefined for values out of range;
    // an infinite or NaN extent ends here too.
    if (!(aw < double(kMaxSide)) || !(ah < double(kMaxSide)) || margin > kMaxSide) return keErrorCode_PCNoMemory;
    const int64_t m = margin;
    // The width is rounded up to a multiple of 4 and the height is not. An extent of 10 by 5 at
    // resolution 0.5 with margin 2 gives (4 + 20 + 3) / 4 * 4 = 24 columns and 4 + 10 = 14 rows.
    const int64_t w = (2 * m + int64_t(aw) + 3) / 4 * 4, h = 2 * m + int64_t(ah);
    if (w > kMaxSide || h > kMaxSide) return keErrorCode_PCNoMemory;
    // Reached with margin 0 when an extent is under half a pixel, for instance a cloud of a single
    // point.
    if (w == 0 || h == 0) return keErrorCode_PCEmptyInput;
    rc = Paint(c, w, h, m, r, gradient, image);
    if (rc == 0) FillInfo(info, margin, c, r);
    return rc;
}

int ReleaseImage(SQxLvImageData* image) {
    if (!image) return keErrorCode_PCEmptyInput;
    std::free(image->pData);
    // Clearing pData makes a second release harmless, as free accepts null.
    std::memset(image, 0, sizeof(*image));
    return 0;
}

int PointsFromPixels(const SQxLvImageData* image, int type, int count, const void* points,
                     const SQxLvPointCloudImageConvertInfo* info, int method, double search, int n2D,
                     const SQxLv2DPoint* pixels, SQxLv3DPoint* out) {
    SCloud c;
    const int rc = LookupChecked(image, type, count, points, info, method, search, n2D, pixels, out, c);
    QxLogPrint(3, "QxLv_Get3DPointsFrom2DPseudoColorImagePoints: Leave: %d", rc);
    return rc;
}

// Counts how many edges a ray from (x, y) towards larger x crosses; an odd count means inside. The
// corners must follow each other around the outline, since edges join neighbours and the last
// corner joins the first.
bool InQuad(double x, double y, const SQxLv3DPoint c[4]) {
    bool inside = false;
    for (int i = 0, j = 3; i < 4; j = i++) {
        // True only when the edge's ends lie on different sides of y, so horizontal edges are
        // skipped and the division below never meets zero. A corner at exactly y counts as above,
        // which stops a ray through it from being counted twice.
        if ((y < c[i].y) != (y < c[j].y)) {
            const double xc = (y - c[j].y) * (c[i].x - c[j].x) / (c[i].y - c[j].y) + c[j].x;
            if (x < xc) inside = !inside;
        }
    }
    return inside;
}

int PointsInPixelRect(const SQxLvImageData* image, int type, int count, const void* points,
                      const SQxLvPointCloudImageConvertInfo* info, uint32_t* outCount, const SQxLv2DPoint corners[4],
                      void** list) {
    if (!outCount || !list) return keErrorCode_PCEmptyInput;
    *outCount = 0;
    *list = nullptr;
    SCloud c;
    SQxLv3DPoint q[4];
    // Turns the four pixel corners into plane positions in the cloud's units; their heights are 0
    // and are not used.
    int rc = LookupChecked(image, type, count, points, info, 1, 0, 4, corners, q, c);
    QxLogPrint(3, "QxLv_Get3DPointsFrom2DPseudoColorImagePoints: Leave: %d", rc);
    if (rc != 0) return rc;
    double x0 = q[0].x, x1 = q[0].x, y0 = q[0].y, y1 = q[0].y;
    for (const SQxLv3DPoint& p : q) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    std::vector<uint32_t> picked;
    for (size_t i = 0; i < c.points.size(); ++i) {
        const SQxLv3DPoint& p = c.points[i];
        // The bounding box is a cheap test ahead of InQuad. Its strict comparisons leave out
        // points lying exactly on the box's border.
        if (p.x > x0 && p.x < x1 && p.y > y0 && p.y < y1 && InQuad(p.x, p.y, q)) picked.push_back(c.index[i]);
    }
    // Nothing selected is a success: the caller sees count 0 and a null list.
    if (picked.empty()) return 0;
    const size_t es = ElementSize(type);
    uint8_t* dst = static_cast<uint8_t*>(std::malloc(picked.size() * es));
    if (!dst) {
        QxLogPrint(1, "_QxLvUtils_Get3DPointListIn3DRect: new pPointList Failed");
        return keErrorCode_PCNoMemory;
    }
    const uint8_t* src = static_cast<const uint8_t*>(points);
    // Copies the caller's original elements byte for byte, so fields beyond the coordinates
    // survive in the type that was passed in.
    for (size_t k = 0; k < picked.size(); ++k) std::memcpy(dst + k * es, src + size_t(picked[k]) * es, es);
    *list = dst;
    *outCount = uint32_t(picked.size());
    return 0;
}

int ReleaseList(uint32_t* count, void** list) {
    if (!list) return keErrorCode_PCEmptyInput;
    // Matches the malloc in PointsInPixelRect. A null list is accepted, so the empty result can be
    // released too.
    std::free(*list);
    *list = nullptr;
    if (count) *count = 0;
    return 0;
}

}  // namespace QxPointCloudImage
