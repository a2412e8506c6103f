// Pseudo-colour images of point clouds and their conversions back to points,
// through the public header (these functions need no sensor and no QxLv_Init).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "QxLvDetect.h"

namespace {

// Checks the painting of point clouds into colour images and the way back from pixels to points.
// Grid and As supply one cloud in several element layouts, and ColourOf paints a single point to
// learn the colour of a height, which the golden table and the larger images are compared with. A
// paint call yields an image and a conversion info; the inverse calls need both together with a
// cloud whose ranges match that info. Images and point lists belong to the caller, so the tests
// copy what they need and then release them.
struct SGolden {
    int h, blue, green, red;
};
const SGolden kGolden[] = {
#include "PseudoColourGolden.inc"
};

using Cloud = std::vector<SQxLv3DPointF>;

// The colour (b, g, r) the library paints a single point of height z with.
std::vector<int> ColourOf(int gradient, float z) {
    // The only point is also the minimum of the cloud, so with margin 0 it falls on pixel (0, 0),
    // the first three bytes of the image.
    Cloud c{{0, 0, z}};
    SQxLvImageData img{};
    EXPECT_EQ(QxLv_PointCloudTo2DFixedSizeImage(keResultDataType_PointF, 1, c.data(), 4, 4, gradient, 0, &img, nullptr),
              0);
    // An empty result never equals a three-value colour, so a failed paint shows up as a mismatch
    // instead of a read through null.
    if (!img.pData) return {};
    // Copied before the release, which sets pData to null.
    std::vector<int> bgr{img.pData[0], img.pData[1], img.pData[2]};
    QxLv_PointCloudTo2DImageRelease(&img);
    return bgr;
}

TEST(PointCloudImage, ColourOfEveryHueMatchesTheGoldenTable) {
    // 719 is the number of whole remainders from -359 to 359, as a signed remainder by 360 can
    // take either sign.
    ASSERT_EQ(sizeof(kGolden) / sizeof(kGolden[0]), 719u);
    for (const SGolden& g : kGolden) {
        const std::vector<int> want{g.blue, g.green, g.red};
        EXPECT_EQ(ColourOf(1, float(g.h)), want) << "h " << g.h;
        // The hue is the signed remainder of the truncated gradient x height.
        const float wrapped = float(g.h) + (g.h >= 0 ? 720.f : -360.f) + (g.h >= 0 ? 0.75f : -0.75f);
        // For h = 10 the height is 730.75, cut to 730, remainder 10. For h = -10 it is -370.75,
        // cut to -370, remainder -10. Rounding to nearest instead of cutting would give 11 and
        // -11.
        EXPECT_EQ(ColourOf(1, wrapped), want) << "h " << g.h;
        // Odd hues are left out because g.h / 2 is an integer division: 7 / 2 is 3, which would
        // lead to hue 6.
        if (g.h % 2 == 0) {
            // The product is cut after the multiplication: h = 10 gives 5.2 x 2 = 10.4 and hue 10.
            // Cutting the height first would hide the 0.2 in the same way, so the offset stays
            // below half a unit.
            EXPECT_EQ(ColourOf(2, float(g.h / 2) + (g.h >= 0 ? 0.2f : -0.2f)), want) << "h " << g.h;
        }
    }
}

TEST(PointCloudImage, WorkedColours) {
    // Gradient 0 makes the hue 0 whatever the height is.
    EXPECT_EQ(ColourOf(0, 37.5f), (std::vector<int>{17, 236, 127}));
    // Hues -10 and 10 have different colours, so the sign of the remainder must be kept.
    EXPECT_EQ(ColourOf(1, -10.f), (std::vector<int>{29, 246, 104}));
    EXPECT_EQ(ColourOf(1, 10.f), (std::vector<int>{7, 224, 149}));
}

// A 21 x 11 grid of points 5 units apart, heights from the position.
Cloud Grid() {
    // 231 points, row by row: x from 100 to 200, y from -30 to 20, z from 0 to 50. The other tests
    // rely on these limits and on this order.
    Cloud c;
    for (int j = 0; j <= 10; ++j)
        for (int i = 0; i <= 20; ++i) c.push_back({float(100 + 5 * i), float(-30 + 5 * j), float(i + 3 * j)});
    return c;
}

// Copies the grid into elements of layout T (x, y, z first).
template <class T>
std::vector<T> As(const Cloud& c) {
    std::vector<T> v(c.size());
    for (size_t i = 0; i < c.size(); ++i) {
        // Clears the remaining fields and any padding, so that elements can be compared byte by
        // byte in the rectangle test.
        std::memset(&v[i], 0, sizeof(T));
        v[i].x = c[i].x;
        v[i].y = c[i].y;
        v[i].z = c[i].z;
    }
    return v;
}

TEST(PointCloudImage, EveryLayoutPaintsTheSameImage) {
    const Cloud c = Grid();
    const int n = int(c.size());
    // Paints with fixed settings, checks the image header and the info, releases the image and
    // returns its bytes for comparison between layouts.
    auto paint = [&](EQxResultDataType t, const void* p) {
        SQxLvImageData img{};
        SQxLvPointCloudImageConvertInfo info{};
        EXPECT_EQ(QxLv_PointCloudTo2DFixedSizeImage(t, n, p, 64, 40, 3, 4, &img, &info), 0);
        std::vector<uint8_t> px(img.pData, img.pData + img.nSize);
        EXPECT_EQ(img.nWidth, 64u);
        EXPECT_EQ(img.nHeight, 40u);
        // 7680 bytes: three per pixel and no padding at the end of a row.
        EXPECT_EQ(img.nSize, 64u * 40u * 3u);
        EXPECT_EQ(img.eImageType, 1u);
        EXPECT_EQ(img.nChannels, 3);
        EXPECT_EQ(img.nBitsPerChannel, 8);
        EXPECT_EQ(info.nEdgeMargin, 4u);
        EXPECT_EQ(info.dXMin, 100);
        EXPECT_EQ(info.dXMax, 200);
        EXPECT_EQ(info.dYMin, -30);
        EXPECT_EQ(info.dYMax, 20);
        // The margins leave 56 x 32 pixels. The extents need 100 / 56 = 1.79 and 50 / 32 = 1.56
        // units per pixel; the larger value serves both axes, so the whole cloud fits without
        // distortion.
        EXPECT_DOUBLE_EQ(info.dResolution, std::max(100.0 / 56, 50.0 / 32));
        EXPECT_EQ(QxLv_PointCloudTo2DImageRelease(&img), 0);
        EXPECT_EQ(img.pData, nullptr);
        EXPECT_EQ(img.nWidth, 0u);
        return px;
    };
    const auto ref = paint(keResultDataType_PointF, c.data());
    // The converted vector is a temporary that lives until the end of the full expression, long
    // enough for the paint call.
    EXPECT_EQ(paint(keResultDataType_Position, As<SQxLv3DPosition>(c).data()), ref);
    EXPECT_EQ(paint(keResultDataType_PointXYZ, As<SQxLvPointXYZ>(c).data()), ref);
    EXPECT_EQ(paint(keResultDataType_PointXYZRGBA, As<SQxLvPointXYZRGBA>(c).data()), ref);
    EXPECT_EQ(paint(keResultDataType_PointXYZGray, As<SQxLvPointXYZGray>(c).data()), ref);
    EXPECT_EQ(paint(keResultDataType_PointXYZI, As<SQxLvPointXYZI>(c).data()), ref);
    EXPECT_EQ(paint(keResultDataType_PointRGBA_D, As<SQxLvPointRGBA_D>(c).data()), ref);
    // Every grid point lit its own pixel, coloured by its height.
    const double r = std::max(100.0 / 56, 50.0 / 32);
    for (const SQxLv3DPointF& p : c) {
        // Neighbours are 5 / 1.79 = 2.8 pixels apart on both axes, so no two points share a pixel
        // and none is painted over. For x = 105 the column is 4 + 2 = 6.
        const int col = 4 + int((p.x - 100) / r), row = 4 + int((p.y + 30) / r);
        const uint8_t* px = &ref[(size_t(row) * 64 + size_t(col)) * 3];
        const std::vector<int> got{px[0], px[1], px[2]};
        EXPECT_EQ(got, ColourOf(3, p.z)) << p.x << "," << p.y;
    }
}

TEST(PointCloudImage, FixedResolutionWidthIsRoundedUpToFour) {
    // x extent 13 at resolution 1: area width 13.
    const Cloud c{{0, 0, 1}, {13, 0, 2}, {6, 9, 3}};
    // The width is 13 + 2 x margin, rounded up to a multiple of 4: 17 becomes 20, 15 becomes 16
    // and 13 becomes 16. The height 9 + 2 x margin stays as it is: 13, 11 and 9.
    struct {
        uint32_t margin, width, height;
    } cases[] = {{2, 20, 13}, {1, 16, 11}, {0, 16, 9}};
    for (const auto& k : cases) {
        SQxLvImageData img{};
        SQxLvPointCloudImageConvertInfo info{};
        ASSERT_EQ(QxLv_PointCloudTo2DFixedResolutionImage(keResultDataType_PointF, 3, c.data(), 1.f, 1, k.margin, &img,
                                                          &info),
                  0);
        EXPECT_EQ(img.nWidth, k.width) << k.margin;
        EXPECT_EQ(img.nHeight, k.height) << k.margin;
        EXPECT_EQ(info.dResolution, 1.0);
        // The point at the far corner lies at column m + 13, or is dropped when that is past the image.
        const uint32_t col = k.margin + 13;
        // The point (13, 0) has the smallest y, so its row is the margin. The green byte serves as
        // the sign of a painted pixel.
        const bool lit = img.pData[(k.margin * img.nWidth + col) * 3 + 1] != 0;
        // The columns 15, 14 and 13 meet the limits 18, 15 and 16. With margin 0 it is the
        // rounding that makes room: a width of 13 would end at column 12.
        EXPECT_EQ(lit, col <= img.nWidth - k.margin && col < img.nWidth) << k.margin;
        QxLv_PointCloudTo2DImageRelease(&img);
    }
}

TEST(PointCloudImage, ImagePixelsConvertBackToTheirPoints) {
    const Cloud c = Grid();
    const int n = int(c.size());
    for (uint32_t margin : {0u, 3u}) {
        SQxLvImageData img{};
        SQxLvPointCloudImageConvertInfo info{};
        ASSERT_EQ(
            QxLv_PointCloudTo2DFixedResolutionImage(keResultDataType_PointF, n, c.data(), 0.5f, 1, margin, &img, &info),
            0);
        // px[i] is the pixel of c[i], worked out as the painting does it: x = 105 lies 10 pixels
        // from the left edge of the area, at column 13 with margin 3.
        std::vector<SQxLv2DPoint> px;
        for (const SQxLv3DPointF& p : c)
            px.push_back({int(margin + int((p.x - 100) / 0.5)), int(margin + int((p.y + 30) / 0.5))});
        std::vector<SQxLv3DPoint> out(c.size());
        const int m = int(px.size());
        // Method 0: the cloud's own point.
        ASSERT_EQ(QxLv_Get3DPointsFrom2DPseudoColorImagePoints(&img, keResultDataType_PointF, n, c.data(), &info, 0,
                                                               2.0, m, px.data(), out.data()),
                  0);
        // Compared exactly, since the values are taken from the cloud and not computed back from
        // the pixel.
        for (size_t i = 0; i < c.size(); ++i) {
            EXPECT_EQ(out[i].x, c[i].x);
            EXPECT_EQ(out[i].y, c[i].y);
            EXPECT_EQ(out[i].z, c[i].z);
        }
        // Method 2: the pixel's plane position with the point's height, within one pixel.
        ASSERT_EQ(QxLv_Get3DPointsFrom2DPseudoColorImagePoints(&img, keResultDataType_PointF, n, c.data(), &info, 2,
                                                               2.0, m, px.data(), out.data()),
                  0);
        // The plane position comes from the pixel and may be off by up to its size of 0.5, whereas
        // the height is the point's own and must match exactly.
        for (size_t i = 0; i < c.size(); ++i) {
            EXPECT_NEAR(out[i].x, c[i].x, 0.5);
            EXPECT_NEAR(out[i].y, c[i].y, 0.5);
            EXPECT_EQ(out[i].z, c[i].z);
        }
        // Method 1 without a search distance: the plane position at height 0.
        ASSERT_EQ(QxLv_Get3DPointsFrom2DPseudoColorImagePoints(&img, keResultDataType_PointF, n, c.data(), &info, 1,
                                                               0.9, 1, px.data() + 5, out.data()),
                  0);
        // px[5] belongs to x = 125: with margin 3 its column is 53, and 0.5 x (53 - 3) + 100 =
        // 125.
        EXPECT_EQ(out[0].x, 0.5 * (px[5].x - int(margin)) + 100);
        EXPECT_EQ(out[0].y, 0.5 * (px[5].y - int(margin)) - 30);
        EXPECT_EQ(out[0].z, 0);
        // A pixel with no point within the search distance stops the run; earlier outputs stay.
        SQxLv2DPoint two[2] = {px[0], {px[0].x + 4, px[0].y + 4}};
        // The value -1 marks entries that the call leaves untouched.
        out.assign(2, SQxLv3DPoint{-1, -1, -1});
        // The second pixel is 4 pixels, or 2 units, off a grid point on each axis, and the next
        // point is 10 pixels from the first. Either way the distance exceeds the limit of 1.0.
        EXPECT_EQ(QxLv_Get3DPointsFrom2DPseudoColorImagePoints(&img, keResultDataType_PointF, n, c.data(), &info, 0,
                                                               1.0, 2, two, out.data()),
                  keErrorCode_PCPointOutOfImage);
        EXPECT_EQ(out[0].x, c[0].x);
        EXPECT_EQ(out[1].x, -1);
        QxLv_PointCloudTo2DImageRelease(&img);
    }
}

TEST(PointCloudImage, InfoOfAnotherCloudIsAcceptedWithinOneUnit) {
    const Cloud c = Grid();
    SQxLvImageData img{};
    SQxLvPointCloudImageConvertInfo info{};
    ASSERT_EQ(
        QxLv_PointCloudTo2DFixedSizeImage(keResultDataType_PointF, int(c.size()), c.data(), 64, 40, 1, 2, &img, &info),
        0);
    SQxLv2DPoint px{10, 10};
    SQxLv3DPoint out{};
    // The limit is exclusive: a shift of 0.999 passes and exactly 1.0 is refused, in both
    // directions.
    struct {
        double shift;
        int code;
    } cases[] = {
        {0.5, 0}, {-0.5, 0}, {0.999, 0}, {1.0, keErrorCode_PCRangeMismatch}, {-1.0, keErrorCode_PCRangeMismatch}};
    for (const auto& k : cases) {
        // Fields 0 to 3 are the x minimum, x maximum, y minimum and y maximum, so each limit is
        // tested alone.
        for (int field = 0; field < 4; ++field) {
            Cloud other = c;
            for (SQxLv3DPointF& p : other) {
                const bool minimum = field % 2 == 0;
                float& v = field < 2 ? p.x : p.y;
                const float edge = field < 2 ? (minimum ? 100.f : 200.f) : (minimum ? -30.f : 20.f);
                // Moves the whole edge row or column; with an inward shift, a point left behind
                // would keep the old limit. The next points lie 5 units further in, so the moved
                // ones remain the extreme. The exact comparison works because the coordinates are
                // whole numbers.
                if (v == edge) v = float(v + k.shift);
            }
            EXPECT_EQ(QxLv_Get3DPointsFrom2DPseudoColorImagePoints(&img, keResultDataType_PointF, int(other.size()),
                                                                   other.data(), &info, 1, 0, 1, &px, &out),
                      k.code)
                << k.shift << " field " << field;
        }
    }
    QxLv_PointCloudTo2DImageRelease(&img);
}

TEST(PointCloudImage, PixelsOutsideTheValidAreaAreRefused) {
    // A wide image: width 40, height 8, margin 1.
    const Cloud c{{0, 0, 1}, {37, 5, 2}};
    SQxLvImageData img{};
    SQxLvPointCloudImageConvertInfo info{};
    ASSERT_EQ(QxLv_PointCloudTo2DFixedSizeImage(keResultDataType_PointF, 2, c.data(), 40, 8, 1, 1, &img, &info), 0);
    // Pixels are accepted from the margin up to size minus margin, both ends included: 1 to 39
    // across and 1 to 7 down.
    struct {
        SQxLv2DPoint p;
        int code;
    } cases[] = {{{1, 1}, 0},
                 {{39, 7}, 0},
                 {{0, 3}, keErrorCode_PCPointOutOfImage},
                 {{3, 0}, keErrorCode_PCPointOutOfImage},
                 {{40, 3}, keErrorCode_PCPointOutOfImage},
                 {{3, 8}, keErrorCode_PCPointOutOfImage},
                 {{3, 20}, keErrorCode_PCPointOutOfImage}};
    for (const auto& k : cases) {
        SQxLv3DPoint out{};
        // Method 1 needs no cloud point near the pixel, so the code depends on the position of the
        // pixel alone.
        EXPECT_EQ(QxLv_Get3DPointsFrom2DPseudoColorImagePoints(&img, keResultDataType_PointF, 2, c.data(), &info, 1, 0,
                                                               1, &k.p, &out),
                  k.code)
            << k.p.x << "," << k.p.y;
    }
    QxLv_PointCloudTo2DImageRelease(&img);
}

TEST(PointCloudImage, RectangleSelectsTheSamePointsInEitherDirection) {
    const Cloud c = Grid();
    const std::vector<SQxLvPointXYZI> elems = As<SQxLvPointXYZI>(c);
    SQxLvImageData img{};
    SQxLvPointCloudImageConvertInfo info{};
    ASSERT_EQ(QxLv_PointCloudTo2DFixedResolutionImage(keResultDataType_PointXYZI, int(elems.size()), elems.data(), 1.f,
                                                      1, 0, &img, &info),
              0);
    // A diamond around (150, -5) with half-diagonals 22 and 12 (pixels = units from the minimum).
    const SQxLv2DPoint k[4] = {{28, 25}, {50, 13}, {72, 25}, {50, 37}};
    // Runs one selection and returns a copy of the elements. The list comes as void* and holds
    // elements of the layout named in the call, so the cast must match that type.
    auto select = [&](const SQxLv2DPoint(&q)[4]) {
        // Preset to 99 so that an empty selection has to write its 0.
        uint32_t count = 99;
        void* list = nullptr;
        EXPECT_EQ(
            QxLv_Get3DPointListFrom2DPseudoColorImageRect(&img, keResultDataType_PointXYZI, int(elems.size()),
                                                          elems.data(), &info, &count, q[0], q[1], q[2], q[3], &list),
            0);
        std::vector<SQxLvPointXYZI> got(static_cast<SQxLvPointXYZI*>(list), static_cast<SQxLvPointXYZI*>(list) + count);
        EXPECT_EQ(QxLv_2DPseudoColorImage3DPointListRelease(&count, &list), 0);
        EXPECT_EQ(list, nullptr);
        EXPECT_EQ(count, 0u);
        return got;
    };
    const auto cw = select(k);
    // The same corners in reverse order, so the outline is walked the other way round.
    const SQxLv2DPoint reversed[4] = {k[3], k[2], k[1], k[0]};
    const auto ccw = select(reversed);
    // Expected from the diamond's own inequality |dx|/22 + |dy|/12 < 1, in input order.
    std::vector<SQxLvPointXYZI> want;
    // No grid point lies exactly on the outline, so the result does not depend on how edge points
    // are treated. The rows at dy = 0, 5 and 10 hold 9, 5 and 1 points, which makes 9 + 2 x 5 + 2
    // x 1 = 21.
    for (const SQxLvPointXYZI& e : elems)
        if (std::fabs(e.x - 150) / 22 + std::fabs(e.y + 5) / 12 < 1) want.push_back(e);
    // The sizes must agree before memcmp reads that many bytes from both lists.
    ASSERT_EQ(cw.size(), want.size());
    ASSERT_GT(want.size(), 4u);
    ASSERT_EQ(ccw.size(), want.size());
    // Byte equality covers the order of the elements and the fields beyond x, y and z.
    EXPECT_EQ(std::memcmp(cw.data(), want.data(), want.size() * sizeof(want[0])), 0);
    EXPECT_EQ(std::memcmp(ccw.data(), want.data(), want.size() * sizeof(want[0])), 0);
    // An empty selection hands out no list.
    const SQxLv2DPoint tiny[4] = {{1, 1}, {2, 1}, {2, 2}, {1, 2}};
    // Grid points fall on pixels that are multiples of 5, so the square from 1 to 2 holds none.
    EXPECT_TRUE(select(tiny).empty());
    QxLv_PointCloudTo2DImageRelease(&img);
}

TEST(PointCloudImage, GuardsAndCodes) {
    const Cloud c{{0, 0, 1}, {10, 10, 2}};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Each point has one coordinate that is not finite, which is enough to drop it; nothing is
    // left to paint.
    const Cloud bad{{nan, 0, 1}, {0, std::numeric_limits<float>::infinity(), 2}};
    const Cloud mixed{{nan, 0, 1}, {0, 0, 2}, {10, 10, 2}};
    SQxLvImageData img{};
    SQxLvPointCloudImageConvertInfo info{};
    // The two margin limits differ at equality: for width 16 a margin of 4 is refused, for height
    // 16 it is accepted and 5 is the first one refused.
    struct {
        const char* what;
        EQxResultDataType type;
        int count;
        const void* points;
        int w, h;
        uint32_t m;
        SQxLvImageData* image;
        int code;
    } sized[] = {
        {"null image", keResultDataType_PointF, 2, c.data(), 16, 16, 0, nullptr, keErrorCode_PCEmptyInput},
        {"null points", keResultDataType_PointF, 2, nullptr, 16, 16, 0, &img, keErrorCode_PCEmptyInput},
        {"width 0", keResultDataType_PointF, 2, c.data(), 0, 16, 0, &img, keErrorCode_PCEmptyInput},
        {"height -4", keResultDataType_PointF, 2, c.data(), 16, -4, 0, &img, keErrorCode_PCEmptyInput},
        {"margin = width/4", keResultDataType_PointF, 2, c.data(), 16, 64, 4, &img, keErrorCode_PCMarginTooLarge},
        {"margin = height/4", keResultDataType_PointF, 2, c.data(), 64, 16, 4, &img, 0},
        {"margin > height/4", keResultDataType_PointF, 2, c.data(), 64, 16, 5, &img, keErrorCode_PCMarginTooLarge},
        {"layout 7", keResultDataType_PositionF, 2, c.data(), 16, 16, 0, &img, keErrorCode_PCBadPointType},
        {"count 0", keResultDataType_PointF, 0, c.data(), 16, 16, 0, &img, keErrorCode_PCEmptyInput},
        {"only non-finite", keResultDataType_PointF, 2, bad.data(), 16, 16, 0, &img, keErrorCode_PCEmptyInput},
        {"non-finite skipped", keResultDataType_PointF, 3, mixed.data(), 16, 16, 0, &img, 0},
        {"too wide", keResultDataType_PointF, 2, c.data(), 1 << 20, 16, 0, &img, keErrorCode_PCNoMemory},
    };
    for (const auto& k : sized) {
        // Filled with a pattern so that zeros found afterwards must have been written by the call.
        std::memset(&info, 0x5A, sizeof(info));
        EXPECT_EQ(QxLv_PointCloudTo2DFixedSizeImage(k.type, k.count, k.points, k.w, k.h, 1, k.m, k.image, &info),
                  k.code)
            << k.what;
        // The bad layout and the excessive size must leave a cleared image and info. For the
        // empty-input and margin codes the state of the outputs is not tested.
        if (k.image && k.code != keErrorCode_PCEmptyInput && k.code != keErrorCode_PCMarginTooLarge && k.code != 0) {
            EXPECT_EQ(img.pData, nullptr) << k.what;
            EXPECT_EQ(info.nEdgeMargin, 0u) << k.what;
            EXPECT_EQ(info.dResolution, 0.0) << k.what;
        }
        QxLv_PointCloudTo2DImageRelease(&img);
    }
    // Fixed resolution.
    for (float r : {0.f, 1e-8f, -1.f, nan})
        EXPECT_EQ(QxLv_PointCloudTo2DFixedResolutionImage(keResultDataType_PointF, 2, c.data(), r, 1, 0, &img, &info),
                  keErrorCode_PCZeroResolution)
            << r;
    // This resolution passes the zero check, but an extent of 10 then needs about 100000 pixels
    // per side, some 30 GB at three bytes each.
    EXPECT_EQ(QxLv_PointCloudTo2DFixedResolutionImage(keResultDataType_PointF, 2, c.data(), 1e-4f, 1, 0, &img, &info),
              keErrorCode_PCNoMemory);
    EXPECT_EQ(QxLv_PointCloudTo2DFixedResolutionImage(keResultDataType_PointF, 2, nullptr, 1, 1, 0, &img, &info),
              keErrorCode_PCEmptyInput);
    EXPECT_EQ(QxLv_PointCloudTo2DFixedResolutionImage(keResultDataType_PointF, 2, c.data(), 1, 1, 0, nullptr, &info),
              keErrorCode_PCEmptyInput);
    // A cloud without extent paints at resolution 1.
    const Cloud one{{5, 5, 5}};
    ASSERT_EQ(QxLv_PointCloudTo2DFixedSizeImage(keResultDataType_PointF, 1, one.data(), 8, 8, 1, 1, &img, &info), 0);
    // An extent of 0 would otherwise give a resolution of 0 and a division by it.
    EXPECT_EQ(info.dResolution, 1.0);
    // With margin 1 the point lies at row 1, column 1, so its green byte is at (8 + 1) x 3 + 1 =
    // 28.
    EXPECT_NE(img.pData[(1 * 8 + 1) * 3 + 1], 0);
    // The inverse functions.
    SQxLv2DPoint px{2, 2};
    SQxLv3DPoint out{};
    EXPECT_EQ(QxLv_Get3DPointsFrom2DPseudoColorImagePoints(&img, keResultDataType_PointF, 1, one.data(), nullptr, 1, 0,
                                                           1, &px, &out),
              keErrorCode_PCEmptyInput);
    EXPECT_EQ(QxLv_Get3DPointsFrom2DPseudoColorImagePoints(&img, keResultDataType_PointF, 1, one.data(), &info, 1, 0, 1,
                                                           &px, nullptr),
              keErrorCode_PCEmptyInput);
    // The inverse call checks the margin in the info against the image again: 2 is a quarter of
    // width 8 and thus too large.
    SQxLvPointCloudImageConvertInfo wide = info;
    wide.nEdgeMargin = 2;
    EXPECT_EQ(QxLv_Get3DPointsFrom2DPseudoColorImagePoints(&img, keResultDataType_PointF, 1, one.data(), &wide, 1, 0, 1,
                                                           &px, &out),
              keErrorCode_PCMarginTooLarge);
    EXPECT_EQ(QxLv_Get3DPointsFrom2DPseudoColorImagePoints(&img, EQxResultDataType(9), 1, one.data(), &info, 1, 0, 1,
                                                           &px, &out),
              keErrorCode_PCBadPointType);
    uint32_t count = 7;
    EXPECT_EQ(QxLv_Get3DPointListFrom2DPseudoColorImageRect(&img, keResultDataType_PointF, 1, one.data(), &info,
                                                            nullptr, px, px, px, px, nullptr),
              keErrorCode_PCEmptyInput);
    // The address of the list is required, while the count may be null, as the next release shows.
    EXPECT_EQ(QxLv_2DPseudoColorImage3DPointListRelease(&count, nullptr), keErrorCode_PCEmptyInput);
    void* list = nullptr;
    EXPECT_EQ(QxLv_2DPseudoColorImage3DPointListRelease(nullptr, &list), 0);
    EXPECT_EQ(QxLv_PointCloudTo2DImageRelease(nullptr), keErrorCode_PCEmptyInput);
    // Released only here, because the inverse calls above still took this image as input.
    EXPECT_EQ(QxLv_PointCloudTo2DImageRelease(&img), 0);
}

}  // namespace
