// Lines mapped onto the sensor's images and 3D points from stereo pixel
// pairs, through the public header on the built-in sensor class over a
// simulated sensor on loopback (127.93.0.0/24 belongs to these tests).
//
// The images handed to the mapping code their own pixel positions (red the
// low byte of the column, blue the low byte of the row, green their high
// nibbles), so every mapped point tells the pixel it landed on; that pixel is
// compared with the scene point's projection computed here from the
// simulator's own geometry.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "OneSensorFixture.h"
#include "sim/QxSimColour.h"
#include "sim/QxSimFeatures.h"
#include "sim/QxSimFrames.h"

namespace {

constexpr uint32_t kColourCamera = 0x2;  // capability bit of the colour camera
// Frames of the belt scene: one on the belt (z 500), one across the box (z 470).
constexpr uint32_t kFrames[] = {0, 70};
// The colour camera's offset along x (mm): u = 800 kTx / 500 + 320 = 632.5 on the belt, 652.4 on the box.
constexpr float kTx = 195.3125f;

// An R G B (or B G R) image whose pixels code their own position.
std::vector<uint8_t> PositionImage(uint32_t w, uint32_t h, bool bgr) {
    std::vector<uint8_t> px(size_t(w) * h * 3);
    for (uint32_t v = 0; v < h; ++v)
        for (uint32_t u = 0; u < w; ++u) {
            uint8_t* p = &px[(size_t(v) * w + u) * 3];
            const uint8_t r = uint8_t(u & 0xFF), g = uint8_t((u >> 8) | ((v >> 8) << 4)), b = uint8_t(v & 0xFF);
            p[0] = bgr ? b : r, p[1] = g, p[2] = bgr ? r : b;
        }
    return px;
}
// The pixel a colour word names.
void PixelOf(uint32_t word, int64_t& u, int64_t& v) {
    const uint32_t r = word & 0xFF, g = (word >> 8) & 0xFF, b = (word >> 16) & 0xFF;
    u = int64_t(r | ((g & 0xF) << 8));
    v = int64_t(b | ((g >> 4) << 8));
}

// Lines of the scene's frames in layout 3, line k shifted by its X offset
// 5 k; line 0 also carries a point that is not a number (left out).
struct SLines {
    std::vector<std::vector<SQxLvPointXYZRGBA>> points;
    std::vector<qxsim::Point> truth;  // every finite point, in line order
    std::vector<SQxLaserLineData> lines;
};
SLines SceneLines(qxsim::SimSensor& sim) {
    SLines s;
    for (uint32_t f : kFrames) {
        const double offset = 5.0 * double(s.points.size());
        std::vector<SQxLvPointXYZRGBA> pts;
        for (const qxsim::Point& p : sim.ScenePoints(f)) {
            pts.push_back({float(p.x + offset), p.y, p.z, 0x00ABCDEFu});
            s.truth.push_back(p);
        }
        if (s.points.empty()) pts.insert(pts.begin() + 1, {std::numeric_limits<float>::quiet_NaN(), 0, 500, 0});
        s.points.push_back(std::move(pts));
    }
    for (size_t k = 0; k < s.points.size(); ++k) {
        SQxLaserLineData l{};
        l.p3DPoints = s.points[k].data();
        l.nPointCount = uint32_t(s.points[k].size());
        l.dXOffset = 5.0 * double(k);
        s.lines.push_back(l);
    }
    return s;
}

std::vector<double> Doubles(const qxsim::Bytes& b) {
    std::vector<double> d(b.size() / 8);
    if (!d.empty()) std::memcpy(d.data(), b.data(), d.size() * 8);
    return d;
}

class Mapping : public qxe2e::COneSensorTest {
protected:
    // calibrated: the calibration maps (and with them the calibration resolution) lie in the sensor's storage.
    void Open(uint32_t capability = 0, bool calibrated = false) {
        qxsim::SimConfig cfg;
        cfg.calibMap = calibrated;
        cfg.rate = 0;
        cfg.points = 48;
        cfg.capabilityExtra = capability;
        OpenSensor("127.93.0.",
                   {"LeftAndRightImagesShowTheSceneProjection", "ColourImageShowsTheCameraProjection",
                    "StereoPairsGiveTheScenePoints", "SnapShotMapsOntoTheLeftImage", "GuardsAndRelease"},
                   cfg);
    }
    std::vector<double> Q() const { return Doubles(m_sim->GetRegister(0x300000).value_or(qxsim::Bytes())); }
};

// Left and right images: each mapped point lands within half a pixel of the
// scene point's projection (the simulator's own inverse of the Q matrix).
TEST_F(Mapping, LeftAndRightImagesShowTheSceneProjection) {
    Open();
    const std::vector<double> q = Q();
    ASSERT_EQ(q.size(), 16u);
    int fixed = 0;
    ASSERT_EQ(QxLv_GetFixDisparity(m_handle, &fixed), 0);
    const uint32_t w = uint32_t(-2 * q[3]), h = uint32_t(-2 * q[7]);
    std::vector<uint8_t> px = PositionImage(w, h, false);
    const SQxLvImageData image{px.data(), uint32_t(px.size()), 0, 0, w, h, 1, 8, 3};
    SLines s = SceneLines(*m_sim);
    for (uint8_t sensor : {0, 1})
        for (uint8_t clip : {0, 1}) {
            SQxLvImageData* out = nullptr;
            uint32_t count = 0;
            void* points = nullptr;
            ASSERT_EQ(
                QxLv_GetMappedLRImageAndPointCloud(m_handle, sensor, &image, keResultDataType_PointXYZRGBA,
                                                   int(s.lines.size()), s.lines.data(), clip, &out, &count, &points),
                0);
            // Every scene point lies in the image: all of them, with or without clip.
            ASSERT_EQ(count, s.truth.size());
            ASSERT_NE(out, nullptr);
            const auto* p = static_cast<const SQxLvPointXYZRGBA*>(points);
            int64_t left = INT64_MAX, right = -1, top = INT64_MAX, bottom = -1;
            for (size_t i = 0; i < count; ++i) {
                const qxsim::Point& t = s.truth[i];
                EXPECT_EQ(p[i].y, t.y) << i;
                EXPECT_EQ(p[i].z, t.z) << i;
                double x = 0, y = 0, d = 0;
                ASSERT_TRUE(qxsim::StripeImagePosition(q.data(), t, x, y, d));
                const double column = sensor == 0 ? x : x - d + fixed;
                int64_t u = 0, v = 0;
                PixelOf(p[i].rgba, u, v);
                EXPECT_LE(std::fabs(double(u) - column), 0.5 + 1e-6) << "sensor " << int(sensor) << " point " << i;
                EXPECT_LE(std::fabs(double(v) - y), 0.5 + 1e-6) << "sensor " << int(sensor) << " point " << i;
                left = std::min(left, u), right = std::max(right, u);
                top = std::min(top, v), bottom = std::max(bottom, v);
            }
            // The image: whole, or the rectangle of the pixels hit, with the input's pixels.
            if (clip) {
                EXPECT_EQ(out->nOriginX, uint32_t(left));
                EXPECT_EQ(out->nOriginY, uint32_t(top));
                EXPECT_EQ(out->nWidth, uint32_t(right - left + 1));
                EXPECT_EQ(out->nHeight, uint32_t(bottom - top + 1));
            } else {
                EXPECT_EQ(out->nWidth, w);
                EXPECT_EQ(out->nHeight, h);
            }
            ASSERT_EQ(out->nSize, size_t(out->nWidth) * out->nHeight * 3);
            for (uint32_t r = 0; r < out->nHeight; ++r)
                ASSERT_EQ(std::memcmp(out->pData + size_t(r) * out->nWidth * 3,
                                      &px[(size_t(out->nOriginY + r) * w + out->nOriginX) * 3], out->nWidth * 3),
                          0)
                    << "row " << r;
            EXPECT_EQ(QxLv_ReleaseImageAndPointCloudMappedResult(&out, &points), 0);
            EXPECT_EQ(out, nullptr);
            EXPECT_EQ(points, nullptr);
        }
}

// The colour camera, moved by its RT (kTx along x, 10 along y) so that it
// sees the belt at its image's right edge and not the box: each point lands
// on the pixel its projection falls in, clip keeps only the points the camera
// sees, and on the camera's own image the points carry the colours the
// simulator painted at them.
TEST_F(Mapping, ColourImageShowsTheCameraProjection) {
    Open(kColourCamera);
    const float rt[12] = {1, 0, 0, kTx, 0, 1, 0, 10, 0, 0, 1, 0};
    qxsim::Bytes b(sizeof(rt));
    std::memcpy(b.data(), rt, sizeof(rt));
    ASSERT_TRUE(m_sim->SetRegister(qxsim::colour::RT, b));
    constexpr uint32_t w = 640, h = 480;
    std::vector<uint8_t> px = PositionImage(w, h, true);
    const SQxLvImageData image{px.data(), uint32_t(px.size()), 0, 0, w, h, 2, 8, 3};
    SLines s = SceneLines(*m_sim);
    // The layout of double points; the scene's projection: u = 800 X / Z + 320, v = 800 Y / Z + 240.
    std::vector<std::vector<SQxLvPointRGBA_D>> dpts;
    for (const SQxLaserLineData& l : s.lines) {
        const auto* f = static_cast<const SQxLvPointXYZRGBA*>(l.p3DPoints);
        dpts.emplace_back();
        for (uint32_t i = 0; i < l.nPointCount; ++i) dpts.back().push_back({f[i].x, f[i].y, f[i].z, 7, 0});
    }
    std::vector<SQxLaserLineData> lines = s.lines;
    for (size_t k = 0; k < lines.size(); ++k) lines[k].p3DPoints = dpts[k].data();
    size_t seen = 0;
    for (const qxsim::Point& t : s.truth) seen += 800.0 * (t.x + kTx) / t.z + 320 < w;
    ASSERT_GT(seen, 0u);
    ASSERT_LT(seen, s.truth.size());  // some points lie beside the camera's image
    for (uint8_t clip : {0, 1}) {
        SQxLvImageData* out = nullptr;
        uint32_t count = 0;
        void* points = nullptr;
        ASSERT_EQ(QxLv_GetMappedRGBImageAndPointCloud(m_handle, &image, keResultDataType_PointRGBA_D, int(lines.size()),
                                                      lines.data(), clip, &out, &count, &points),
                  0);
        ASSERT_EQ(count, clip ? seen : s.truth.size());
        ASSERT_NE(out, nullptr);
        const auto* p = static_cast<const SQxLvPointRGBA_D*>(points);
        size_t k = 0;
        for (const qxsim::Point& t : s.truth) {
            const double fu = 800.0 * (t.x + kTx) / t.z + 320, fv = 800.0 * (t.y + 10) / t.z + 240;
            const bool in = fu < w;
            if (clip && !in) continue;
            ASSERT_LT(k, count);
            EXPECT_EQ(p[k].y, double(t.y)) << k;
            if (in) {
                int64_t u = 0, v = 0;
                PixelOf(p[k].rgba, u, v);
                // The pixel the projection falls in (either one where it meets a pixel border).
                EXPECT_GE(u, int64_t(fu - 1e-6)) << k;
                EXPECT_LE(u, int64_t(fu + 1e-6)) << k;
                EXPECT_GE(v, int64_t(fv - 1e-6)) << k;
                EXPECT_LE(v, int64_t(fv + 1e-6)) << k;
            } else {
                EXPECT_EQ(p[k].rgba, 7u) << k;  // beside the image: the colour it had
            }
            ++k;
        }
        EXPECT_EQ(out->nWidth, clip ? 1u : w);  // the belt's points lie in one column
        EXPECT_EQ(QxLv_ReleaseImageAndPointCloudMappedResult(&out, &points), 0);
    }

    // On the camera's own image, the painted colours (its Y U Y V coding and
    // the pixel rounding: 4 levels per channel).
    SQxLvImageData* colour = nullptr;
    ASSERT_EQ(QxLv_GetRGBImage(m_handle, &colour), 0);
    ASSERT_NE(colour, nullptr);
    SQxLvImageData* out = nullptr;
    uint32_t count = 0;
    void* points = nullptr;
    ASSERT_EQ(QxLv_GetMappedRGBImageAndPointCloud(m_handle, colour, keResultDataType_PointXYZRGBA, int(s.lines.size()),
                                                  s.lines.data(), 1, &out, &count, &points),
              0);
    ASSERT_EQ(count, seen);
    const auto* p = static_cast<const SQxLvPointXYZRGBA*>(points);
    size_t k = 0;
    for (const qxsim::Point& t : s.truth) {
        if (800.0 * (t.x + kTx) / t.z + 320 >= w) continue;
        const auto want = qxsim::PaintedColour(m_sim->Model(), t);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(int((p[k].rgba >> (8 * c)) & 0xFF), int(want[size_t(c)]), 4) << k << " channel " << c;
        ++k;
    }
    EXPECT_EQ(QxLv_ReleaseImageAndPointCloudMappedResult(&out, &points), 0);
    EXPECT_EQ(QxLv_ReleaseImage(&colour), 0);
}

// Pixel pairs of the scene's points (columns and rows rounded to whole
// pixels) give the points back within what half a pixel of rounding moves
// them: z by z / (2 d - 1), x and y by (b / 2 + |x|) / (d - 1 / 2), with d
// the disparity and b the baseline.
TEST_F(Mapping, StereoPairsGiveTheScenePoints) {
    Open();
    const std::vector<double> q = Q();
    ASSERT_EQ(q.size(), 16u);
    int fixed = 0;
    ASSERT_EQ(QxLv_GetFixDisparity(m_handle, &fixed), 0);
    std::vector<qxsim::Point> truth;
    std::vector<SQxLv2DLRPoint> pairs;
    std::vector<double> disparity;
    for (uint32_t f : kFrames)
        for (const qxsim::Point& t : m_sim->ScenePoints(f)) {
            double x = 0, y = 0, d = 0;
            ASSERT_TRUE(qxsim::StripeImagePosition(q.data(), t, x, y, d));
            const int32_t l = int32_t(std::lround(x)), r = l - int32_t(std::lround(d)) + fixed,
                          row = int32_t(std::lround(y));
            pairs.push_back({{l, row}, {r, row}});
            truth.push_back(t);
            disparity.push_back(d);
        }
    std::vector<SQxLv3DPoint> out(pairs.size());
    ASSERT_EQ(QxLv_Cal3DPointsFromStereo2DPoints(m_handle, int(pairs.size()), pairs.data(), out.data()), 0);
    const double baseline = 1.0 / q[14];
    for (size_t i = 0; i < out.size(); ++i) {
        const double d = disparity[i];
        EXPECT_NEAR(out[i].z, truth[i].z, truth[i].z / (2 * d - 1)) << i;
        EXPECT_NEAR(out[i].x, truth[i].x, (baseline / 2 + std::fabs(truth[i].x)) / (d - 0.5)) << i;
        EXPECT_NEAR(out[i].y, truth[i].y, (baseline / 2 + std::fabs(truth[i].y)) / (d - 0.5)) << i;
    }
    // Nothing to do for no pairs.
    EXPECT_EQ(QxLv_Cal3DPointsFromStereo2DPoints(m_handle, 0, pairs.data(), out.data()), 0);
}

// A snapshot with map 1 on a sensor without colour camera: no image, the
// points mapped onto the left image (all of the scan's points land in it).
TEST_F(Mapping, SnapShotMapsOntoTheLeftImage) {
    Open(0, true);
    m_sim->SetRate(200);
    ASSERT_EQ(QxLv_BeginDetectLaser(m_handle), 0);
    ASSERT_EQ(QxLv_SetPointCloudProcMode(m_handle, QXLV_POSITION_BY_FIXED_STEP), 0);
    ASSERT_EQ(QxLv_SetLaserLineFixedStep(m_handle, 1.0), 0);
    ASSERT_EQ(QxLv_SetLaserCaptureDistance(m_handle, 6.0), 0);
    SQxLvImageData* image = reinterpret_cast<SQxLvImageData*>(1);
    int count = 0;
    void* points = nullptr;
    ASSERT_EQ(QxLv_PointCloudSnapShort(m_handle, keResultDataType_PointXYZGray, 0, 1, 1, &image, &count, &points), 0);
    EXPECT_EQ(image, nullptr);
    ASSERT_GT(count, 0);
    EXPECT_EQ(count % 48, 0);  // whole lines
    const auto* p = static_cast<const SQxLvPointXYZGray*>(points);
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(p[i].gray, 0u) << i;  // the empty image's grey
        EXPECT_GT(p[i].z, 0.f) << i;
    }
    EXPECT_EQ(QxLv_ReleasePointCloudSnapShortResult(&image, &points), 0);
}

TEST_F(Mapping, GuardsAndRelease) {
    Open();
    uint8_t px[64 * 4 * 3] = {};
    const SQxLvImageData image{px, sizeof(px), 0, 0, 64, 4, 1, 8, 3};
    SQxLvPointXYZRGBA pt{0, 0, 500, 0};
    SQxLaserLineData line{};
    line.p3DPoints = &pt;
    line.nPointCount = 1;
    SQxLvImageData* out = reinterpret_cast<SQxLvImageData*>(1);
    uint32_t count = 9;
    void* points = reinterpret_cast<void*>(1);
    auto lr = [&](void* h, uint8_t sensor, const SQxLvImageData* img, int type, int n, const SQxLaserLineData* l,
                  SQxLvImageData** o, uint32_t* c, void** p) {
        return QxLv_GetMappedLRImageAndPointCloud(h, sensor, img, EQxResultDataType(type), n, l, 0, o, c, p);
    };
    SQxLvImageData wide = image, tall = image, noType = image, noPixels = image;
    wide.nWidth = 16385;
    tall.nHeight = 0;
    noType.eImageType = 0;
    noPixels.pData = nullptr;
    struct {
        const char* what;
        int got, want;
    } cases[] = {
        {"null handle", lr(nullptr, 0, &image, 3, 1, &line, &out, &count, &points), keErrorCode_NullHandle},
        {"null image", lr(m_handle, 0, nullptr, 3, 1, &line, &out, &count, &points), keErrorCode_NullHandle},
        {"null lines", lr(m_handle, 0, &image, 3, 1, nullptr, &out, &count, &points), keErrorCode_NullHandle},
        {"null out image", lr(m_handle, 0, &image, 3, 1, &line, nullptr, &count, &points), keErrorCode_NullHandle},
        {"null out count", lr(m_handle, 0, &image, 3, 1, &line, &out, nullptr, &points), keErrorCode_NullHandle},
        {"null out points", lr(m_handle, 0, &image, 3, 1, &line, &out, &count, nullptr), keErrorCode_NullHandle},
        {"layout 7", lr(m_handle, 0, &image, 7, 1, &line, &out, &count, &points), keErrorCode_BadDataType},
        {"negative lines", lr(m_handle, 0, &image, 3, -1, &line, &out, &count, &points), keErrorCode_InvalidParam},
        {"sensor 2", lr(m_handle, 2, &image, 3, 1, &line, &out, &count, &points), keErrorCode_InvalidParam},
        {"width above the cap", lr(m_handle, 0, &wide, 3, 1, &line, &out, &count, &points), keErrorCode_InvalidParam},
        {"height 0", lr(m_handle, 0, &tall, 3, 1, &line, &out, &count, &points), keErrorCode_InvalidParam},
        {"image type 0", lr(m_handle, 0, &noType, 3, 1, &line, &out, &count, &points), keErrorCode_InvalidParam},
        {"size without pixels", lr(m_handle, 0, &noPixels, 3, 1, &line, &out, &count, &points),
         keErrorCode_InvalidParam},
        {"no colour camera",
         QxLv_GetMappedRGBImageAndPointCloud(m_handle, &image, keResultDataType_PointXYZRGBA, 1, &line, 0, &out, &count,
                                             &points),
         keErrorCode_NotSupported},
        {"stereo null handle", QxLv_Cal3DPointsFromStereo2DPoints(nullptr, 0, nullptr, nullptr),
         keErrorCode_NullHandle},
        {"stereo null pairs", QxLv_Cal3DPointsFromStereo2DPoints(m_handle, 1, nullptr, nullptr),
         keErrorCode_NullHandle},
    };
    for (const auto& k : cases) EXPECT_EQ(k.got, k.want) << k.what;
    // Every refusal after the null checks wrote the outputs empty.
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(points, nullptr);
    // A stated size beyond the image is cut to it; no point hits: with clip no image.
    SQxLvImageData big = image;
    uint8_t bigPixels[sizeof(px) * 2] = {};
    big.pData = bigPixels;
    big.nSize = sizeof(bigPixels);
    pt.z = -500;  // behind the sensor
    ASSERT_EQ(QxLv_GetMappedLRImageAndPointCloud(m_handle, 0, &big, keResultDataType_PointXYZRGBA, 1, &line, 1, &out,
                                                 &count, &points),
              0);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(points, nullptr);
    // Release with nulls.
    EXPECT_EQ(QxLv_ReleaseImageAndPointCloudMappedResult(nullptr, nullptr), 0);
    SQxLvImageData* none = nullptr;
    EXPECT_EQ(QxLv_ReleaseImageAndPointCloudMappedResult(&none, nullptr), 0);
}

// Before the library is set up: null pointers first, then the library.
TEST(MappingWithoutLibrary, NullsBeforeTheLibrary) {
    SQxLvImageData image{};
    SQxLaserLineData line{};
    SQxLvImageData* out = nullptr;
    uint32_t count = 0;
    void* points = nullptr;
    void* fake = reinterpret_cast<void*>(0x1000);
    EXPECT_EQ(QxLv_GetMappedRGBImageAndPointCloud(fake, nullptr, keResultDataType_PointXYZRGBA, 1, &line, 0, &out,
                                                  &count, &points),
              keErrorCode_NullHandle);
    EXPECT_EQ(QxLv_GetMappedRGBImageAndPointCloud(fake, &image, keResultDataType_PointXYZRGBA, 1, &line, 0, &out,
                                                  &count, &points),
              keErrorCode_NotInitialized);
    EXPECT_EQ(QxLv_GetMappedLRImageAndPointCloud(fake, 0, &image, keResultDataType_PointXYZRGBA, 1, &line, 0, &out,
                                                 &count, &points),
              keErrorCode_NotInitialized);
    SQxLv2DLRPoint pair{};
    SQxLv3DPoint p{};
    EXPECT_EQ(QxLv_Cal3DPointsFromStereo2DPoints(fake, 1, &pair, &p), keErrorCode_NullHandle);
    EXPECT_EQ(QxLv_ReleaseImageAndPointCloudMappedResult(nullptr, nullptr), keErrorCode_NotInitialized);
}

}  // namespace
