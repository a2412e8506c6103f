// The point-cloud tools behind handles and the image utilities, through the
// public header. The lines come from a real scan: the built-in sensor class
// streaming from a simulated sensor on loopback (127.97.0.0/16 belongs to
// this test); the copies of the scanned lines are then pushed into the tools.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>

#include "OneSensorFixture.h"
#include "common/QxTestFiles.h"
#include "common/QxTestWait.h"

namespace {

// One scanned line kept by the test, in layout 1 (SQxLv3DPointF) or 0.
struct SLine {
    // Raw bytes of the 3D and the 2D records, held by the test itself so that a line can still be
    // pushed into a tool after the scan has stopped. count is a number of points, not of bytes.
    std::vector<uint8_t> p3, p2;
    uint32_t count = 0;
    // The record points into this line's vectors and copies nothing, so it must not outlive the
    // SLine or any change to p3 and p2. Fields not set here stay zero from the braces.
    SQxLaserLineData Record() const {
        SQxLaserLineData d{};
        d.p3DPoints = p3.data();
        d.p2DPoints = p2.empty() ? nullptr : p2.data();
        d.nPointCount = count;
        return d;
    }
};

// State shared between the test and OnLine, which gets it through the user pointer. lines is
// touched only under lock; wanted is set before the detection starts and only read afterwards.
struct SScan {
    std::mutex lock;
    std::vector<SLine> lines;
    size_t wanted = 0;
    EQxResultDataType type = keResultDataType_PointF;
};

// Detection callback that copies lines until wanted is reached and ignores the rest, so the
// collection holds no more than wanted however long the scan runs on before it is stopped.
int OnLine(EQxResultDataType type, SQxLaserLineData* line, void* user) {
    auto* s = static_cast<SScan*>(user);
    std::lock_guard<std::mutex> g(s->lock);
    // The null test on line comes before its fields are read. Lines without 2D points are skipped
    // because the tests need Row2D to know the column each point belongs to.
    if (s->lines.size() >= s->wanted || !line || line->nPointCount == 0 || !line->p2DPoints) return 0;
    // From the first line that shows the box on the belt (heights differ along the line).
    if (s->lines.empty()) {
        // Only the first kept line has to pass this test: one point nearer than 490 is enough. The
        // tests need different heights among the lines, since they assert lo < hi and divide by
        // that span.
        bool box = false;
        for (uint32_t k = 0; k < line->nPointCount; ++k)
            box = box ||
                  (type == keResultDataType_Position ? static_cast<const SQxLv3DPosition*>(line->p3DPoints)[k].z
                                                     : static_cast<const SQxLv3DPointF*>(line->p3DPoints)[k].z) < 490;
        if (!box) return 0;
    }
    // The element sizes must match the layout the detection was started with: the byte counts
    // below are size times points, and a wrong size would cut the records short or read past them.
    const size_t e3 = type == keResultDataType_Position ? sizeof(SQxLv3DPosition) : sizeof(SQxLv3DPointF);
    const size_t e2 = type == keResultDataType_Position ? sizeof(SQxLv2DPosition) : sizeof(SQxLv2DLRPoint);
    SLine l;
    l.count = line->nPointCount;
    const auto* a = static_cast<const uint8_t*>(line->p3DPoints);
    const auto* b = static_cast<const uint8_t*>(line->p2DPoints);
    l.p3.assign(a, a + e3 * l.count);
    l.p2.assign(b, b + e2 * l.count);
    // l is moved, so the buffers go into the collection without a second copy; it must not be read
    // after this.
    s->lines.push_back(std::move(l));
    return 0;
}

// Valid only for a line scanned as keResultDataType_PointF and for k below count; the bytes are
// reinterpreted without a check, so a layout 0 line would give nonsense.
const SQxLv3DPointF& PointF(const SLine& l, uint32_t k) {
    return reinterpret_cast<const SQxLv3DPointF*>(l.p3.data())[k];
}
// The sensor row on which the left image saw the point. The image generator and the depth tool use
// it as the pixel column, so the tests find a point's pixel with it. Same layout condition as
// PointF.
int32_t Row2D(const SLine& l, uint32_t k) { return reinterpret_cast<const SQxLv2DLRPoint*>(l.p2.data())[k].left.y; }

class PointCloudTools : public qxe2e::COneSensorTest {
protected:
    // Connects to a simulated sensor with 48 points a line. With colour the sensor also reports a
    // colour camera and its calibration, which the RGB tool needs; without it that tool cannot be
    // created, and the guards test relies on this.
    void Open(bool colour = false) {
        qxsim::SimConfig cfg;
        cfg.rate = 200;
        cfg.points = 48;
        if (colour) {
            cfg.capabilityExtra = 0x2 | 0x100;  // a colour camera
            cfg.calibMap = true;                // its calibration and colour map
        }
        OpenSensor(
            "127.97.0.",
            {"ImageGeneratorRendersTheScannedLines", "DepthToolMakesImagesOfTheLines", "DepthToolRangeFromTheSensor",
             "DepthCallbackMayEndAndDestroyItsTool", "RGBToolPairsPointsWithColourPixels", "GuardsOfEveryTool"},
            cfg);
        // The resolution is read once for all tests: its height becomes the expected image width,
        // so a zero here would make the later pixel checks meaningless.
        ASSERT_EQ(QxLv_GetResolution(m_handle, &m_res), 0);
        ASSERT_GT(m_res.nHeight, 0u);
    }
    // n lines of a continuous scan, in layout type.
    std::vector<SLine> Scan(size_t n, EQxResultDataType type = keResultDataType_PointF) {
        // s lives on this stack frame while the callback holds its address, so the detection has
        // to be stopped before the function returns. The checks are EXPECT, not ASSERT, because
        // ASSERT needs a function returning void; that also means a failed check does not skip the
        // stop.
        SScan s;
        s.wanted = n;
        s.type = type;
        EXPECT_EQ(QxLv_BeginDetectLaser(m_handle), 0);
        EXPECT_EQ(QxLv_StartAutoDetectEx(m_handle, type, 0, OnLine, &s), 0);
        // The predicate takes the lock for each look because OnLine may be adding a line at that
        // moment. If the wait runs out, the size check after the stop reports the shortfall.
        qxtest::WaitUntil(
            [&] {
                std::lock_guard<std::mutex> g(s.lock);
                return s.lines.size() >= n;
            },
            10000);
        EXPECT_EQ(QxLv_StopAutoDetect(m_handle), 0);
        // Taken again for the final read. g is declared after s and so is released before s is
        // destroyed, and the returned vector is a copy made while the lock is still held.
        std::lock_guard<std::mutex> g(s.lock);
        EXPECT_EQ(s.lines.size(), n);
        return s.lines;
    }
    SQxVideoResolution m_res{};
};

// ---- image generator ----

TEST_F(PointCloudTools, ImageGeneratorRendersTheScannedLines) {
    Open();
    const std::vector<SLine> lines = Scan(12);
    void* g = QxLv_CreateImageGenerator(m_handle);
    ASSERT_NE(g, nullptr);
    // The generator works in a fixed order: begin names the layout, the lines are pushed, end
    // renders. Only after the end can the image, the point lookup and the depth map be asked for.
    ASSERT_EQ(QxLv_BeginPushPointToImageGenerator(g, keResultDataType_PointF), 0);
    for (const SLine& l : lines) {
        const SQxLaserLineData d = l.Record();
        EXPECT_EQ(QxLv_PushPointToImageGenerator(g, &d), 0);
    }
    SQxLvImageData* image = nullptr;
    EXPECT_EQ(QxLv_GetImageFromImageGenerator(g, &image), keErrorCode_NoResult);  // not rendered yet
    ASSERT_EQ(QxLv_EndPushPointToImageGenerator(g), 0);
    ASSERT_EQ(QxLv_GetImageFromImageGenerator(g, &image), 0);
    ASSERT_NE(image, nullptr);
    const uint32_t width = m_res.nHeight;  // one column per sensor row
    EXPECT_EQ(image->nWidth, width);
    EXPECT_EQ(image->nHeight, lines.size());
    EXPECT_EQ(image->eImageType, 7u);
    // One byte per pixel and no padding between rows, which is why the checks below can index with
    // y * width + col.
    ASSERT_EQ(image->nSize, width * lines.size());
    // The grey values follow the distances over the whole scan.
    float lo = 1e30f, hi = -1e30f;
    // Lowest and highest distance over all pushed lines, not per line: the generator scales the
    // whole image with one range, so the expected greys must use the same one.
    for (const SLine& l : lines)
        for (uint32_t k = 0; k < l.count; ++k) lo = std::min(lo, PointF(l, k).z), hi = std::max(hi, PointF(l, k).z);
    ASSERT_LT(lo, hi);
    size_t painted = 0;
    for (uint32_t y = 0; y < lines.size(); ++y) {
        // Marks the columns of this row that hold a point, so that every other column can be
        // checked for 0 afterwards.
        std::vector<bool> hit(width, false);
        for (uint32_t k = 0; k < lines[y].count; ++k) {
            const SQxLv3DPointF& p = PointF(lines[y], k);
            // A negative row turns into a huge unsigned number here, so the single comparison with
            // width catches both ends of the range.
            const uint32_t col = uint32_t(Row2D(lines[y], k));
            ASSERT_LT(col, width);
            hit[col] = true;
            // Points get the greys 1 to 255, and 0 is kept for pixels without a point. With lo =
            // 400 and hi = 500, a distance of 400 gives 1, 450 gives 1 + 127 = 128 and 500 gives
            // 255.
            const int grey = int(1 + std::lround(254.0 * (double(p.z) - lo) / (double(hi) - lo)));
            EXPECT_EQ(image->pData[y * width + col], grey) << y << "," << col;
            SQxLv3DPoint q{};
            // The lookup is the way back from pixel to point. Exact equality is right because a
            // float widens to double without loss.
            ASSERT_EQ(QxLv_Find3DPointFrom2DPosForImageGenerator(g, col, y, &q), 0);
            EXPECT_EQ(q.x, double(p.x));
            EXPECT_EQ(q.y, double(p.y));
            EXPECT_EQ(q.z, double(p.z));
        }
        for (uint32_t x = 0; x < width; ++x) {
            painted += hit[x];
            if (!hit[x]) {
                EXPECT_EQ(image->pData[y * width + x], 0) << y << "," << x;
            }
        }
    }
    // Keeps the test from passing on nearly empty lines: the 12 lines must together fill more than
    // 120 pixels.
    EXPECT_GT(painted, lines.size() * 10);
    EXPECT_EQ(QxLv_ReleaseImage(&image), 0);
    // Pixels without a point and outside the image.
    SQxLv3DPoint q{};
    for (uint32_t c = 0; c < width; ++c) {
        bool used = false;
        for (uint32_t k = 0; k < lines[0].count; ++k) used = used || Row2D(lines[0], k) == int32_t(c);
        if (!used) {
            EXPECT_EQ(QxLv_Find3DPointFrom2DPosForImageGenerator(g, c, 0, &q), keErrorCode_NoResult);
            break;
        }
    }
    // Valid columns are 0 to width - 1 and valid rows 0 to lines.size() - 1, so these are the
    // first positions outside. They give another code than an empty pixel inside the image.
    EXPECT_EQ(QxLv_Find3DPointFrom2DPosForImageGenerator(g, width, 0, &q), keErrorCode_OutOfRange);
    EXPECT_EQ(QxLv_Find3DPointFrom2DPosForImageGenerator(g, 0, uint32_t(lines.size()), &q), keErrorCode_OutOfRange);

    // The depth map saved goes back through the TIFF loader unchanged.
    qxtest::CQxTempDir dir("qxlv-gen");
    const std::string path = dir.File("depth.tif");
    ASSERT_EQ(QxLv_SaveDepthMapImageFromImageGenerator(g, path.c_str()), 0);
    // count starts as the number of elements in grid, one per pixel, and is passed by address to
    // the loader.
    uint32_t w = 0, h = 0, count = width * uint32_t(lines.size());
    std::vector<SQxLv3DPointF> grid(count);
    ASSERT_EQ(QxLv_LoadDepthMapTiffImage(path.c_str(), &w, &h, grid.data(), &count), 0);
    EXPECT_EQ(w, width);
    EXPECT_EQ(h, lines.size());
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t k = 0; k < lines[y].count; ++k) {
            // The saved map has the same pixel grid as the image, one row per line and one column
            // per sensor row. The bytes are compared, so even a rounding in the last bit would
            // show.
            const SQxLv3DPointF& p = grid[y * width + uint32_t(Row2D(lines[y], k))];
            EXPECT_EQ(std::memcmp(&p, &PointF(lines[y], k), sizeof p), 0) << y << "," << k;
        }
    // A new begin drops what was collected.
    ASSERT_EQ(QxLv_BeginPushPointToImageGenerator(g, keResultDataType_PointF), 0);
    EXPECT_EQ(QxLv_GetImageFromImageGenerator(g, &image), keErrorCode_NoResult);
    EXPECT_EQ(QxLv_SaveDepthMapImageFromImageGenerator(g, path.c_str()), keErrorCode_NoResult);
    EXPECT_EQ(QxLv_DestroyImageGenerator(g), 0);
    // The second destroy gets a code instead of a crash, so the handle is checked before it is
    // used.
    EXPECT_EQ(QxLv_DestroyImageGenerator(g), keErrorCode_NullData);  // gone
}

// ---- depth after-process tool ----

struct SDepthImages {
    // Collects what OnDepth receives, one entry in pixels, maps and heights per image and in the
    // order of delivery. Pixels are kept as bytes, so a 16-bit image takes two entries per pixel.
    std::vector<std::vector<uint8_t>> pixels;
    std::vector<std::vector<SQxLv3DPointF>> maps;
    std::vector<uint32_t> heights;
    // These two are overwritten by every image and so describe the last one.
    uint32_t width = 0, type = 0;
    void* tool = nullptr;
    bool endInside = false, destroyInside = false;
    // Both start at 1 because success is 0: a call that was never made cannot be mistaken for one
    // that worked.
    int endCode = 1, destroyCode = 1;
};

// Copies image and map first and only then ends or destroys the tool if asked to, so neither is
// read after the tool may be gone. It needs at least a valid image and map, as it does not test
// for null.
int OnDepth(SQxLvImageData* image, SQx3DPointMapTable* map, void* user) {
    auto* s = static_cast<SDepthImages*>(user);
    s->pixels.emplace_back(image->pData, image->pData + image->nSize);
    // The cast comes before the multiplication, so the number of points is worked out in size_t.
    s->maps.emplace_back(map->pPoints, map->pPoints + size_t(map->nWidth) * map->nHeight);
    s->heights.push_back(image->nHeight);
    s->width = image->nWidth;
    s->type = image->eImageType;
    if (s->endInside) s->endCode = QxLv_EndCloudPointAfterProc(s->tool);
    if (s->destroyInside) s->destroyCode = QxLv_DestroyCloudPointAPTool(s->tool);
    return 0;
}

TEST_F(PointCloudTools, DepthToolMakesImagesOfTheLines) {
    Open();
    const std::vector<SLine> lines = Scan(10);
    float lo = 1e30f, hi = -1e30f;
    for (const SLine& l : lines)
        for (uint32_t k = 0; k < l.count; ++k) lo = std::min(lo, PointF(l, k).z), hi = std::max(hi, PointF(l, k).z);
    // Each bit depth gets a tool of its own, so no setting, base line or mode carries over from
    // the 8-bit pass to the 16-bit one.
    for (uint32_t bits : {8u, 16u}) {
        void* t = QxLv_CreateCloudPointAPTool();
        ASSERT_NE(t, nullptr);
        ASSERT_EQ(QxLv_AttachHandleForCloudPointAP(t, m_handle), 0);
        // The box's top inside [near, far], the belt beyond far.
        const float scale = (hi - lo) / 40;
        // In order: mode, image height, reserved, depth scale, line step, near and far. With lo =
        // 400 and hi = 500 the scale is 2.5, near is 392.5 and far is 497.5; a point at 400 gets 1
        // + floor(7.5 / 2.5) = 4, and one at 500 is beyond far.
        SQxPointCloudDepthAPParam p{0, 4, 77, scale, 0.0f, lo - 3 * scale, hi - scale};
        ASSERT_EQ(QxLv_SetCloudPointAPParam(t, &p), 0);
        EXPECT_FLOAT_EQ(p.fLineStep, 0.001f);  // the effective step is written back
        EXPECT_EQ(p.nReserved, 77u);
        SQxPointCloudDepthAPParam r{};
        ASSERT_EQ(QxLv_GetCloudPointAPParam(t, &r), 0);  // mode 0: as set
        // Compares the whole record byte by byte, the reserved field included, against p as the
        // set call left it.
        EXPECT_EQ(std::memcmp(&r, &p, sizeof r), 0);
        int height = 0;
        ASSERT_EQ(QxLv_GetCloudPointAPImageHeight(t, &height), 0);
        EXPECT_EQ(height, 4);
        ASSERT_EQ(QxLv_SetCloudPointAPImageWidth(t, 0), 0);  // the sensor's rows
        SDepthImages got;
        ASSERT_EQ(QxLv_BeginCloudPointAfterProc(t, keResultDataType_PointF, bits, 1, OnDepth, &got), 0);
        for (const SLine& l : lines) {
            const SQxLaserLineData d = l.Record();
            ASSERT_EQ(QxLv_CloudPointAfterProc(t, &d), 0);
        }
        // Ten lines at a height of 4 fill two images while lines are being pushed and leave two
        // rows over. The check follows the last push directly, so the callback has already run
        // when the push returns.
        EXPECT_EQ(got.heights, (std::vector<uint32_t>{4, 4}));
        ASSERT_EQ(QxLv_EndCloudPointAfterProc(t), 0);  // flag 1: the partly filled image too
        // This must be an ASSERT: the loop below indexes the collected images with i / 4 up to 2.
        ASSERT_EQ(got.heights, (std::vector<uint32_t>{4, 4, 2}));
        EXPECT_EQ(got.width, m_res.nHeight);
        EXPECT_EQ(got.type, bits == 8 ? 7u : 9u);
        const double maxValue = bits == 8 ? 255 : 65535;
        size_t inside = 0, outside = 0;
        for (size_t i = 0; i < lines.size(); ++i) {
            const auto& px = got.pixels[i / 4];
            const auto& map = got.maps[i / 4];
            const size_t row = i % 4;
            for (uint32_t k = 0; k < lines[i].count; ++k) {
                const SQxLv3DPointF& pt = PointF(lines[i], k);
                const size_t at = row * got.width + size_t(Row2D(lines[i], k));
                // A 16-bit pixel is two bytes with the low one first; the shift binds tighter than
                // the |, so the high byte is raised before the two are joined.
                uint32_t v = bits == 8 ? px[at] : uint32_t(px[2 * at] | px[2 * at + 1] << 8);
                // Points outside the range leave the pixel at 0, the same value as a pixel without
                // a point; points on the two limits still count as inside.
                if (pt.z < p.fNearDistance || pt.z > p.fFarDistance) {
                    EXPECT_EQ(v, 0u);
                    ++outside;
                    continue;
                }
                ++inside;
                // Values start at 1 and rise by one per depth scale. Near to far spans 42 scales
                // here, so they reach about 43 at most, and the cap for the bit depth is not what
                // decides them.
                const double want =
                    std::min(1 + std::floor((double(pt.z) - p.fNearDistance) / p.fDepthScale), maxValue);
                EXPECT_EQ(v, uint32_t(want)) << i << "," << k;
                EXPECT_EQ(std::memcmp(&map[at], &pt, sizeof pt), 0);
            }
        }
        // Both counts must be above zero, or one of the two branches above would have gone
        // untested.
        EXPECT_GT(inside, 0u);
        EXPECT_GT(outside, 0u);

        // Base-line mode: the first line as base gives it the value 1.
        const SQxLaserLineData base = lines[0].Record();
        // Setting a base line does not switch the mode on: the flag still reads 0 until the mode
        // is enabled, and that happens before the next begin.
        ASSERT_EQ(QxLv_SetCloudPointAPBaseLine(t, &base, keResultDataType_PointF), 0);
        EXPECT_EQ(QxLv_IsEnableCloudPointAPBaseLineMode(t), 0);
        ASSERT_EQ(QxLv_EnableCloudPointAPBaseLineMode(t, 1), 0);
        EXPECT_EQ(QxLv_IsEnableCloudPointAPBaseLineMode(t), 1);
        SDepthImages based;
        ASSERT_EQ(QxLv_BeginCloudPointAfterProc(t, keResultDataType_PointF, bits, 1, OnDepth, &based), 0);
        ASSERT_EQ(QxLv_CloudPointAfterProc(t, &base), 0);
        ASSERT_EQ(QxLv_EndCloudPointAfterProc(t), 0);
        // One line was pushed, so flag 1 hands out an image of a single row and the pixel index
        // below is just the column.
        ASSERT_EQ(based.heights, std::vector<uint32_t>{1});
        for (uint32_t k = 0; k < lines[0].count; ++k) {
            const size_t at = size_t(Row2D(lines[0], k));
            // For 16 bits only the low byte is looked at, at twice the column.
            EXPECT_EQ(bits == 8 ? based.pixels[0][at] : based.pixels[0][2 * at], 1) << k;
        }
        // Without flag 1 the partly filled image is not handed out; an end without a run is harmless.
        SDepthImages none;
        // Same line and settings with the last flag 0: a single row of a four-row image is simply
        // dropped at the end.
        ASSERT_EQ(QxLv_BeginCloudPointAfterProc(t, keResultDataType_PointF, bits, 0, OnDepth, &none), 0);
        ASSERT_EQ(QxLv_CloudPointAfterProc(t, &base), 0);
        ASSERT_EQ(QxLv_EndCloudPointAfterProc(t), 0);
        EXPECT_TRUE(none.heights.empty());
        EXPECT_EQ(QxLv_EndCloudPointAfterProc(t), 0);
        EXPECT_EQ(QxLv_DetachHandleForCloudPointAP(t), 0);
        EXPECT_EQ(QxLv_DestroyCloudPointAPTool(t), 0);
    }
}

TEST_F(PointCloudTools, DepthToolRangeFromTheSensor) {
    Open();
    // The laser tool, its step and the region of interest are set up first, because the depth tool
    // is to take its range and line step from them.
    ASSERT_EQ(QxLv_BeginDetectLaser(m_handle), 0);
    ASSERT_EQ(QxLv_SetPointCloudProcMode(m_handle, QXLV_POSITION_BY_FIXED_STEP), 0);
    ASSERT_EQ(QxLv_SetLaserLineFixedStep(m_handle, 0.25), 0);
    ASSERT_EQ(QxLv_AutoConfigDetectROI(m_handle, nullptr, nullptr, 600, 200), 0);
    double nearZ = 0, farZ = 0;
    // The expected limits are asked from the sensor itself, so the test needs no fixed distances.
    ASSERT_EQ(QxLv_CalcWorkRangeFromROI(m_handle, &nearZ, &farZ), 0);
    ASSERT_LT(nearZ, farZ);
    void* t = QxLv_CreateCloudPointAPTool();
    ASSERT_NE(t, nullptr);
    // Mode 2 with a height of 8 and everything else 0, so any range, scale or step read back later
    // cannot have come from this record.
    SQxPointCloudDepthAPParam p{2, 8, 0, 0, 0, 0, 0};
    ASSERT_EQ(QxLv_SetCloudPointAPParam(t, &p), 0);
    // Without a sensor the range stays, and a begin is refused for want of one.
    SQxPointCloudDepthAPParam r{};
    ASSERT_EQ(QxLv_GetCloudPointAPParam(t, &r), 0);
    EXPECT_EQ(r.fFarDistance, 0.0f);
    EXPECT_EQ(QxLv_BeginCloudPointAfterProc(t, keResultDataType_PointF, 8, 0, nullptr, nullptr),
              keErrorCode_InvalidParam);
    ASSERT_EQ(QxLv_AttachHandleForCloudPointAP(t, m_handle), 0);
    ASSERT_EQ(QxLv_GetCloudPointAPParam(t, &r), 0);
    EXPECT_EQ(r.nMode, 2u);
    EXPECT_EQ(r.nImageHeight, 8u);
    EXPECT_FLOAT_EQ(r.fNearDistance, float(nearZ));
    EXPECT_FLOAT_EQ(r.fFarDistance, float(farZ));
    // The scale spreads the range over 255 steps of an 8-bit image: with near = 400 and far = 655
    // it would be 1.
    EXPECT_FLOAT_EQ(r.fDepthScale, float((farZ - nearZ) / 255));
    EXPECT_FLOAT_EQ(r.fLineStep, 0.25f);  // the laser tool's distance per frame
    // The same call that was refused above now succeeds, and the only change in between is the
    // attached sensor. A null callback is accepted.
    EXPECT_EQ(QxLv_BeginCloudPointAfterProc(t, keResultDataType_PointF, 8, 0, nullptr, nullptr), 0);
    EXPECT_EQ(QxLv_EndCloudPointAfterProc(t), 0);
    EXPECT_EQ(QxLv_DestroyCloudPointAPTool(t), 0);
}

TEST_F(PointCloudTools, DepthCallbackMayEndAndDestroyItsTool) {
    Open();
    const std::vector<SLine> lines = Scan(3);
    for (bool destroy : {false, true}) {
        void* t = QxLv_CreateCloudPointAPTool();
        ASSERT_NE(t, nullptr);
        // No sensor is attached in this test, so the width has to be given; otherwise begin would
        // be refused.
        ASSERT_EQ(QxLv_SetCloudPointAPImageWidth(t, 64), 0);
        // An image height of 1 makes each pushed line complete an image, and the range of a
        // million either way is wide enough that distance plays no part.
        SQxPointCloudDepthAPParam p{0, 1, 0, 1.0f, 1.0f, -1e6f, 1e6f};
        ASSERT_EQ(QxLv_SetCloudPointAPParam(t, &p), 0);
        SDepthImages got;
        // The callback needs the tool's handle to end it, so it is set before begin.
        got.tool = t;
        got.endInside = true;
        got.destroyInside = destroy;
        ASSERT_EQ(QxLv_BeginCloudPointAfterProc(t, keResultDataType_PointF, 8, 1, OnDepth, &got), 0);
        const SQxLaserLineData d = lines[0].Record();
        ASSERT_EQ(QxLv_CloudPointAfterProc(t, &d), 0);  // one row fills the image: the callback ends (and destroys)
        // Exactly one image, although the run was begun with flag 1: ending it from inside the
        // callback does not hand out the finished image a second time.
        EXPECT_EQ(got.heights, std::vector<uint32_t>{1});
        EXPECT_EQ(got.width, 64u);
        EXPECT_EQ(got.endCode, 0);
        if (destroy) {
            EXPECT_EQ(got.destroyCode, 0);
            // After the destroy the handle is refused, whereas a tool that is only ended still
            // accepts the call and drops the line.
            EXPECT_EQ(QxLv_CloudPointAfterProc(t, &d), keErrorCode_InvalidToolHandle);
        } else {
            EXPECT_EQ(QxLv_CloudPointAfterProc(t, &d), 0);  // dropped: the run has ended
            EXPECT_EQ(got.heights.size(), 1u);
            EXPECT_EQ(QxLv_DestroyCloudPointAPTool(t), 0);
        }
    }
}

// A multi-device group: the range comes from the group's master sensor.
TEST(PointCloudToolsGroup, DepthToolTakesTheRangeFromTheMaster) {
    // Comes first because DeviceList.ini is written below under a relative name and so lands in
    // the current directory.
    qxtest::CQxWorkDir work("qxlv-pctools-group");
    std::vector<std::unique_ptr<qxsim::SimSensor>> sims;
    FILE* f = fopen("DeviceList.ini", "w");
    ASSERT_NE(f, nullptr);
    fprintf(f, "[Global]\nDeviceCount=2\n");
    for (int i = 0; i < 2; ++i) {
        qxsim::SimConfig cfg;
        cfg.ip = "127.97.1." + std::to_string(i + 2);
        // No lines are needed here, only the settings of the sensors.
        cfg.rate = 0;
        sims.push_back(std::make_unique<qxsim::SimSensor>(cfg));
        ASSERT_TRUE(sims.back()->Start()) << cfg.ip;
        qxsim::MulDevRecord rec;
        rec.index = i;
        rec.order = i;
        // Each simulated sensor gets its place in the group, index and order both equal to i,
        // matching the Device0 and Device1 entries written to the list.
        sims.back()->SetMulDevRecord(rec);
        fprintf(f, "Device%d=%s\n", i, cfg.ip.c_str());
    }
    // The list has to be closed, and so flushed to disk, before the library is initialised and
    // searches for the devices.
    fclose(f);
    SQxLvNubraInfo found[8]{};
    qxe2e::InitAndFind(2, found);
    std::vector<void*> handles;
    for (int i = 0; i < 2; ++i) {
        int err = 0;
        handles.push_back(QxLv_OpenDevice(&found[i], nullptr, &err));
        ASSERT_NE(handles.back(), nullptr) << err;
    }
    int code = 0;
    void* multi = QxLv_BeginMultiDeviceDetectLaser(handles.data(), 2, &code);
    ASSERT_NE(multi, nullptr) << code;
    // Which sensor leads is asked from the group instead of assuming the first handle.
    void* master = QxLv_IsMasterDev(multi, handles[0]) ? handles[0] : handles[1];
    // The region is configured on the master only, so matching limits further down show that the
    // tool read them there.
    ASSERT_EQ(QxLv_AutoConfigDetectROI(master, nullptr, nullptr, 600, 200), 0);
    double nearZ = 0, farZ = 0;
    ASSERT_EQ(QxLv_CalcWorkRangeFromROI(master, &nearZ, &farZ), 0);
    void* t = QxLv_CreateCloudPointAPTool();
    ASSERT_NE(t, nullptr);
    SQxPointCloudDepthAPParam p{2, 8, 0, 0, 0, 0, 0};
    ASSERT_EQ(QxLv_SetCloudPointAPParam(t, &p), 0);
    // Takes the handle of the group, not of a sensor; the limits must then be those of the master.
    ASSERT_EQ(QxLv_AttachDetectToolForCloudPointAP(t, multi), 0);
    ASSERT_EQ(QxLv_GetCloudPointAPParam(t, &p), 0);
    EXPECT_FLOAT_EQ(p.fNearDistance, float(nearZ));
    EXPECT_FLOAT_EQ(p.fFarDistance, float(farZ));
    // The group was given no line step, so only the lower limit that the tool applies is checked.
    EXPECT_GE(p.fLineStep, 0.001f);
    // Taken down in the reverse order of use: tool, group, devices, library, and the simulated
    // sensors last, so that nothing is closed while something above still refers to it.
    EXPECT_EQ(QxLv_DetachHandleForCloudPointAP(t), 0);
    EXPECT_EQ(QxLv_DestroyCloudPointAPTool(t), 0);
    EXPECT_EQ(QxLv_EndMultiDeviceDetectLaser(&multi), 0);
    for (void* h : handles) QxLv_CloseDevice(h);
    QxLv_Destroy();
    for (auto& s : sims) s->Stop();
}

// ---- RGB cloud-point tool ----

TEST_F(PointCloudTools, RGBToolPairsPointsWithColourPixels) {
    Open(true);
    const std::vector<SLine> lines = Scan(6);
    void* t = QxLv_CreateRGBCloudPointTool(m_handle);
    ASSERT_NE(t, nullptr);
    const SQxLv3DPoint first{PointF(lines[0], 0).x, PointF(lines[0], 0).y, PointF(lines[0], 0).z};
    SQxLv2DPoint px{};
    // The projection is refused until colour output is enabled on the sensor, even though the tool
    // itself could already be created.
    EXPECT_EQ(QxLv_Find2DPosFrom3DPointForRGBCloudPointTool(t, first, &px), keErrorCode_NotSupported);
    ASSERT_EQ(QxLv_EnableOutputColor2D(m_handle, 1), 0);
    ASSERT_EQ(QxLv_BeginPushPointToRGBCloudPointTool(t, keResultDataType_PointF), 0);
    for (const SLine& l : lines) {
        const SQxLaserLineData d = l.Record();
        EXPECT_EQ(QxLv_PushPointToRGBCloudPointTool(t, &d), 0);
    }
    ASSERT_EQ(QxLv_EndPushPointToRGBCloudPointTool(t), 0);
    SQxVideoResolution colour{};
    ASSERT_EQ(QxLv_GetRGBResolution(m_handle, &colour), 0);
    size_t found = 0;
    for (const SLine& l : lines)
        for (uint32_t k = 0; k < l.count; ++k) {
            const SQxLv3DPointF& f = PointF(l, k);
            const SQxLv3DPoint p{f.x, f.y, f.z};
            // A scanned point need not have a place in the colour image, so failures are skipped
            // here and the count at the end makes sure enough points were really tested.
            if (QxLv_Find2DPosFrom3DPointForRGBCloudPointTool(t, p, &px) != 0) continue;
            ASSERT_LT(uint32_t(px.x), colour.nWidth);
            ASSERT_LT(uint32_t(px.y), colour.nHeight);
            // The pixel leads back to a collected point shown on that very pixel.
            SQxLv3DPoint q{};
            // Several points may fall on one pixel, so q need not equal p. What must hold is that
            // q projects onto the same pixel again.
            ASSERT_EQ(QxLv_Find3DPointFrom2DPosForRGBCloudPointTool(t, px, &q), 0);
            SQxLv2DPoint back{};
            ASSERT_EQ(QxLv_Find2DPosFrom3DPointForRGBCloudPointTool(t, q, &back), 0);
            EXPECT_EQ(back.x, px.x);
            EXPECT_EQ(back.y, px.y);
            ++found;
        }
    EXPECT_GT(found, 20u);
    // Columns run from 0 to nWidth - 1, so this is the first one outside.
    const SQxLv2DPoint outside{int32_t(colour.nWidth), 0};
    SQxLv3DPoint q{};
    EXPECT_EQ(QxLv_Find3DPointFrom2DPosForRGBCloudPointTool(t, outside, &q), keErrorCode_OutOfRange);
    // A new begin forgets the points.
    ASSERT_EQ(QxLv_BeginPushPointToRGBCloudPointTool(t, keResultDataType_PointF), 0);
    // Going from point to pixel works without any collected points, but the way back needs them:
    // the same pixel has no result after the new begin.
    ASSERT_EQ(QxLv_Find2DPosFrom3DPointForRGBCloudPointTool(t, first, &px), 0);
    EXPECT_EQ(QxLv_Find3DPointFrom2DPosForRGBCloudPointTool(t, px, &q), keErrorCode_NoResult);
    EXPECT_EQ(QxLv_DestroyRGBCloudPointTool(t), 0);
}

// ---- guards ----

TEST_F(PointCloudTools, GuardsOfEveryTool) {
    Open();
    EXPECT_EQ(QxLv_CreateRGBCloudPointTool(m_handle), nullptr);  // no colour camera
    EXPECT_EQ(QxLv_CreateImageGenerator(nullptr), nullptr);
    EXPECT_EQ(QxLv_CreateRGBCloudPointTool(nullptr), nullptr);
    void* t = QxLv_CreateCloudPointAPTool();
    void* g = QxLv_CreateImageGenerator(m_handle);
    ASSERT_NE(t, nullptr);
    ASSERT_NE(g, nullptr);
    // A valid address that is no tool handle: the functions must recognise their handles, not
    // merely test for null.
    void* stale = reinterpret_cast<void*>(&m_res);  // never handed out
    SQxPointCloudDepthAPParam p{};
    SQxLvImageData* image = nullptr;
    SQxLv3DPoint q{};
    SQxLv2DPoint px{};
    int height = 0;
    SQxLaserLineData empty{};
    // The two families answer a bad handle differently: the depth tool with the first code, the
    // image generator and the RGB tool with the second.
    constexpr int kTool = keErrorCode_InvalidToolHandle, kNull = keErrorCode_NullData;
    // The calls run while the array is being filled, from top to bottom as a braced list
    // guarantees, so rows can depend on earlier ones. The width of 16385 is not taken over, for
    // example, and "begin without width" after it still fails. Keep the order when adding rows.
    struct {
        const char* what;
        int got, want;
    } cases[] = {
        {"attach null tool", QxLv_AttachHandleForCloudPointAP(nullptr, m_handle), kTool},
        {"attach stale tool", QxLv_AttachHandleForCloudPointAP(stale, m_handle), kTool},
        {"attach null device", QxLv_AttachHandleForCloudPointAP(t, nullptr), keErrorCode_NullHandle},
        {"attach null multi", QxLv_AttachDetectToolForCloudPointAP(t, nullptr), keErrorCode_InvalidMulDevHandle},
        {"attach stale multi", QxLv_AttachDetectToolForCloudPointAP(t, stale), keErrorCode_InvalidMulDevHandle},
        {"attach multi null tool", QxLv_AttachDetectToolForCloudPointAP(nullptr, nullptr), kTool},
        {"detach", QxLv_DetachHandleForCloudPointAP(nullptr), kTool},
        {"base line", QxLv_SetCloudPointAPBaseLine(nullptr, &empty, 1), kTool},
        {"base line null", QxLv_SetCloudPointAPBaseLine(t, nullptr, 1), keErrorCode_NullParam},
        {"base line layout 7", QxLv_SetCloudPointAPBaseLine(t, &empty, 7), keErrorCode_BadDataType},
        {"set param", QxLv_SetCloudPointAPParam(nullptr, &p), kTool},
        {"set param null", QxLv_SetCloudPointAPParam(t, nullptr), keErrorCode_InvalidParam},
        {"get param", QxLv_GetCloudPointAPParam(nullptr, &p), kTool},
        {"get param null", QxLv_GetCloudPointAPParam(t, nullptr), keErrorCode_InvalidParam},
        {"height", QxLv_GetCloudPointAPImageHeight(nullptr, &height), kTool},
        {"height null", QxLv_GetCloudPointAPImageHeight(t, nullptr), keErrorCode_InvalidParam},
        {"base-line mode", QxLv_EnableCloudPointAPBaseLineMode(nullptr, 1), kTool},
        {"base-line flag", QxLv_IsEnableCloudPointAPBaseLineMode(nullptr), 0},
        {"width", QxLv_SetCloudPointAPImageWidth(nullptr, 4), kTool},
        {"width too large (kept, 0)", QxLv_SetCloudPointAPImageWidth(t, 16385), 0},
        {"begin", QxLv_BeginCloudPointAfterProc(nullptr, 1, 8, 0, nullptr, nullptr), kTool},
        {"begin layout 7", QxLv_BeginCloudPointAfterProc(t, 7, 8, 0, nullptr, nullptr), keErrorCode_BadDataType},
        {"begin 12 bits", QxLv_BeginCloudPointAfterProc(t, 1, 12, 0, nullptr, nullptr), keErrorCode_InvalidParam},
        {"begin without width", QxLv_BeginCloudPointAfterProc(t, 1, 8, 0, nullptr, nullptr), keErrorCode_InvalidParam},
        {"process", QxLv_CloudPointAfterProc(nullptr, &empty), kTool},
        {"process outside a run", QxLv_CloudPointAfterProc(t, &empty), 0},
        {"end", QxLv_EndCloudPointAfterProc(nullptr), kTool},
        {"end without begin", QxLv_EndCloudPointAfterProc(t), 0},
        {"destroy", QxLv_DestroyCloudPointAPTool(nullptr), kTool},
        {"gen begin", QxLv_BeginPushPointToImageGenerator(nullptr, 1), kNull},
        {"gen begin layout 7", QxLv_BeginPushPointToImageGenerator(g, 7), keErrorCode_BadDataType},
        {"gen push", QxLv_PushPointToImageGenerator(stale, &empty), kNull},
        {"gen push outside", QxLv_PushPointToImageGenerator(g, &empty), 0},
        {"gen end", QxLv_EndPushPointToImageGenerator(nullptr), kNull},
        {"gen image", QxLv_GetImageFromImageGenerator(nullptr, &image), kNull},
        {"gen image null", QxLv_GetImageFromImageGenerator(g, nullptr), keErrorCode_NullParam},
        {"gen image none", QxLv_GetImageFromImageGenerator(g, &image), keErrorCode_NoResult},
        {"gen save", QxLv_SaveDepthMapImageFromImageGenerator(nullptr, "x.tif"), kNull},
        {"gen save null", QxLv_SaveDepthMapImageFromImageGenerator(g, nullptr), keErrorCode_NullParam},
        {"gen find", QxLv_Find3DPointFrom2DPosForImageGenerator(nullptr, 0, 0, &q), kNull},
        {"gen find null", QxLv_Find3DPointFrom2DPosForImageGenerator(g, 0, 0, nullptr), keErrorCode_NullParam},
        {"gen find none", QxLv_Find3DPointFrom2DPosForImageGenerator(g, 0, 0, &q), keErrorCode_NoResult},
        {"gen destroy", QxLv_DestroyImageGenerator(nullptr), kNull},
        {"rgb begin", QxLv_BeginPushPointToRGBCloudPointTool(nullptr, 1), kNull},
        {"rgb push", QxLv_PushPointToRGBCloudPointTool(stale, &empty), kNull},
        {"rgb end", QxLv_EndPushPointToRGBCloudPointTool(nullptr), kNull},
        {"rgb find 3D", QxLv_Find3DPointFrom2DPosForRGBCloudPointTool(nullptr, px, &q), kNull},
        {"rgb find 2D", QxLv_Find2DPosFrom3DPointForRGBCloudPointTool(nullptr, q, &px), kNull},
        {"rgb destroy", QxLv_DestroyRGBCloudPointTool(stale), kNull},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
    // None of the refused calls may have put anything into the output.
    EXPECT_EQ(image, nullptr);
    EXPECT_EQ(QxLv_DestroyImageGenerator(g), 0);
    EXPECT_EQ(QxLv_DestroyCloudPointAPTool(t), 0);
    // Before QxLv_Init the create functions give nothing.
    QxLv_CloseDevice(m_handle);
    // The device was closed by hand, so the handle must not be used again.
    m_handle = nullptr;
    QxLv_Destroy();
    // After QxLv_Destroy the library is back in the state before its initialisation, and creating
    // a tool gives null.
    EXPECT_EQ(QxLv_CreateCloudPointAPTool(), nullptr);
}

// ---- image utilities ----

TEST(ImageUtilities, DepthAndGreyImagesOfPointArrays) {
    int param = 0;
    ASSERT_EQ(QxLv_Init(&param), 0);
    // Three points 1 apart in x, 2 apart in y, heights 10, 20, 30.
    const SQxLv3DPointF pts[4] = {{0, 0, 10}, {1, 2, 20}, {2, 2, 30}, {NAN, 0, 5}};
    // One unit per pixel in x and y, 8 bits, and 0 for both limits, so the range comes from the
    // points: 10 becomes 1 and 30 becomes 255.
    SQxDepthMapImgCtlPara para{1.0f, 1.0f, 8, 0, 0};
    SQxLvImageData* image = nullptr;
    ASSERT_EQ(QxLv_CreateDepthMapImage(keResultDataType_PointF, pts, 4, &para, &image), 0);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->nWidth, 3u);
    EXPECT_EQ(image->nHeight, 3u);
    EXPECT_EQ(image->eImageType, 7u);
    // Row 0 holds the point at (0, 0) and row 2 those at x = 1 and 2; height 20 gives 1 + 254 / 2
    // = 128. The NaN point is left out of the range as well, or its height of 5 would have moved
    // the minimum.
    const std::vector<uint8_t> want8 = {1, 0, 0, 0, 0, 0, 0, 128, 255};
    EXPECT_EQ(std::vector<uint8_t>(image->pData, image->pData + image->nSize), want8);
    QxLv_ReleaseImage(&image);
    // 16 bits over a given range; heights outside it are clamped.
    para = {1.0f, 2.0f, 16, 15, 25};
    // With 2 units per pixel in y, the points at y = 2 move to row 1 and the image has two rows.
    ASSERT_EQ(QxLv_CreateDepthMapImage(keResultDataType_PointF, pts, 4, &para, &image), 0);
    EXPECT_EQ(image->nWidth, 3u);
    EXPECT_EQ(image->nHeight, 2u);
    EXPECT_EQ(image->eImageType, 9u);
    ASSERT_EQ(image->nSize, 12u);
    // Height 10 is clamped to 15 and gives 1, 20 lies halfway and gives 1 + 65534 / 2 = 32768, and
    // 30 is clamped to 25 and gives 65535.
    const uint16_t want16[6] = {1, 0, 0, 0, 32768, 65535};
    EXPECT_EQ(std::memcmp(image->pData, want16, 12), 0);
    QxLv_ReleaseImage(&image);
    // A bit depth of 12: a record without pixels, result 0.
    para.nBitDepth = 12;
    ASSERT_EQ(QxLv_CreateDepthMapImage(keResultDataType_PointF, pts, 4, &para, &image), 0);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->pData, nullptr);
    EXPECT_EQ(image->nSize, 0u);
    QxLv_ReleaseImage(&image);
    // The grey image at a resolution of 1.
    ASSERT_EQ(QxLv_CreateGrayImage(keResultDataType_PointF, pts, 4, &image, 1.0f), 0);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(image->pData, image->pData + image->nSize), want8);
    QxLv_ReleaseImage(&image);
    // para still asks for 12 bits, which alone would give 0, so the errors come from the named
    // input. In the last row an extent of 2 at 0.0001 per pixel needs about 20000 by 20000 pixels,
    // which is refused.
    struct {
        const char* what;
        int got, want;
    } cases[] = {
        {"null points", QxLv_CreateDepthMapImage(keResultDataType_PointF, nullptr, 4, &para, &image),
         keErrorCode_PCEmptyInput},
        {"null para", QxLv_CreateDepthMapImage(keResultDataType_PointF, pts, 4, nullptr, &image),
         keErrorCode_PCEmptyInput},
        {"layout 7", QxLv_CreateDepthMapImage(keResultDataType_PositionF, pts, 4, &para, &image),
         keErrorCode_PCBadPointType},
        {"only NaN", QxLv_CreateDepthMapImage(keResultDataType_PointF, pts + 3, 1, &para, &image),
         keErrorCode_PCEmptyInput},
        {"zero resolution", QxLv_CreateGrayImage(keResultDataType_PointF, pts, 4, &image, 0.0f),
         keErrorCode_PCZeroResolution},
        {"too large", QxLv_CreateGrayImage(keResultDataType_PointF, pts, 4, &image, 1e-4f), keErrorCode_PCNoMemory},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
    EXPECT_EQ(image, nullptr);
    QxLv_Destroy();
    EXPECT_EQ(QxLv_CreateGrayImage(keResultDataType_PointF, pts, 4, &image, 1.0f), keErrorCode_InvalidParam);
}

TEST(ImageUtilities, FilesThroughTheInterface) {
    qxtest::CQxTempDir dir("qxlv-img");
    // Each entry is an index followed by x, y and z. The values fit a float exactly, so the
    // doubles survive the loader's float layout unchanged.
    const SQxLv3DPosition grid[6] = {{0, 1, 2, 3}, {1, 4, 5, 6},    {2, 0, 0, 0},
                                     {3, 7, 8, 9}, {4, -1, -2, -3}, {5, 0.5, 0.25, 100}};
    const std::string tif = dir.File("d.tif");
    uint32_t w = 0, h = 0, count = 6;
    SQxLv3DPointF back[6] = {};
    // Before QxLv_Init.
    EXPECT_EQ(QxLv_SaveDepthMapTiffImage(tif.c_str(), 3, 2, keResultDataType_Position, grid),
              keErrorCode_NotInitialized);
    EXPECT_EQ(QxLv_LoadDepthMapTiffImage(tif.c_str(), &w, &h, back, &count), keErrorCode_NotInitialized);
    int param = 0;
    ASSERT_EQ(QxLv_Init(&param), 0);
    ASSERT_EQ(QxLv_SaveDepthMapTiffImage(tif.c_str(), 3, 2, keResultDataType_Position, grid), 0);
    ASSERT_EQ(QxLv_LoadDepthMapTiffImage(tif.c_str(), &w, &h, back, &count), 0);
    EXPECT_EQ(w, 3u);
    EXPECT_EQ(h, 2u);
    EXPECT_EQ(count, 6u);
    // The file was written from doubles and is read as floats, hence the casts on the expected
    // side.
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(back[i].x, float(grid[i].x));
        EXPECT_EQ(back[i].z, float(grid[i].z));
    }
    EXPECT_EQ(QxLv_SaveDepthMapTiffImage(tif.c_str(), 0, 2, keResultDataType_Position, grid),
              keErrorCode_ImageSizeOutOfRange);
    EXPECT_EQ(QxLv_SaveDepthMapTiffImage(tif.c_str(), 3, 2, keResultDataType_PositionF, grid), keErrorCode_BadDataType);
    EXPECT_EQ(QxLv_SaveDepthMapTiffImage(dir.File("no/such/dir.tif").c_str(), 3, 2, keResultDataType_Position, grid),
              keErrorCode_WriteFailed);
    // A 2 x 2 BMP of 24 bits (rows bottom-up, padded to 4 bytes) loads as RGB.
    std::string bmp(54 + 16, '\0');
    // Writes a number low byte first, the byte order of BMP headers.
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) bmp[at + i] = char(v >> (8 * i));
    };
    bmp[0] = 'B', bmp[1] = 'M';
    // Offset of the pixels 54, info header of 40 bytes, width 2, height 2, one plane, 24 bits. A
    // row is 2 * 3 = 6 bytes padded to 8, which gives the 16 bytes after the header.
    put32(10, 54), put32(14, 40), put32(18, 2), put32(22, 2), bmp[26] = 1, bmp[28] = 24;
    const char rows[16] = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0};  // bottom row first, B G R
    std::memcpy(&bmp[54], rows, 16);
    const std::string path = dir.Write("a.bmp", bmp);
    SQxLvImageData* image = nullptr;
    ASSERT_EQ(QxLv_LoadImageFromFile(path.c_str(), &image), 0);
    EXPECT_EQ(image->nWidth, 2u);
    EXPECT_EQ(image->eImageType, 1u);
    EXPECT_EQ(image->nChannels, 3u);
    // The loader turns the rows over and swaps blue and red: the second row in the file, starting
    // 7 8 9, comes out first as 9 8 7, and the padding is gone.
    const std::vector<uint8_t> rgb = {9, 8, 7, 12, 11, 10, 3, 2, 1, 6, 5, 4};
    EXPECT_EQ(std::vector<uint8_t>(image->pData, image->pData + image->nSize), rgb);
    QxLv_ReleaseImage(&image);
    // Refusals leave the output null.
    image = reinterpret_cast<SQxLvImageData*>(1);
    // Sixty bytes are the full header and only 6 of the 16 pixel bytes. The pointer was set to a
    // non-null value before, so the null check that follows shows that the call itself cleared it.
    EXPECT_EQ(QxLv_LoadImageFromFile(dir.Write("b.bmp", bmp.substr(0, 60)).c_str(), &image), keErrorCode_BadRecord);
    EXPECT_EQ(image, nullptr);
    EXPECT_EQ(QxLv_LoadImageFromFile(dir.File("missing.png").c_str(), &image), keErrorCode_FileOpenFailed);
    EXPECT_EQ(QxLv_LoadImageFromFile(path.c_str(), nullptr), keErrorCode_NullParam);
    // An existing file of the wrong kind, the BMP from above, gets another code than a missing or
    // a truncated one.
    EXPECT_EQ(QxLv_LoadDepthMapTiffImage(path.c_str(), &w, &h, back, &count), keErrorCode_BadDataType);
    QxLv_Destroy();
}

}  // namespace
