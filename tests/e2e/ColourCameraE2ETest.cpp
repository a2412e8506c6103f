// The colour camera through the public header against a simulated sensor
// that carries one (127.148.0.0/16 belongs to these tests): settings, one
// colour image, the calibration of the colour time offset, the colour-only
// stream, the point convertor of colour points, and scans whose XYZRGBA
// points carry the colours the simulator painted at those points (through
// the colour left/right sensors, and through the colour camera itself).
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "E2EUtil.h"
#include "QxLvDetect.h"
#include "common/QxTestWait.h"
#include "sim/QxSimColour.h"
#include "sim/QxSimSensor.h"

namespace {

// A colour differs from the painted one by the image's Y U Y V coding
// (chroma shared by two pixels) and by at most one pixel of projection
// rounding: 4 levels per channel.
constexpr int kColourTolerance = 4;

class ColourE2E : public ::testing::Test {
protected:
    // capability: a colour camera, and more; calibrated: the colour map lies in its storage.
    void Open(uint32_t points, std::function<void(qxsim::SimSensor&)> before = {}, uint32_t capability = 0x2,
              bool calibrated = false) {
        qxsim::SimConfig cfg;
        cfg.rate = 0;  // frames only when the test sends them
        cfg.points = points;
        cfg.capabilityExtra = capability;
        cfg.calibMap = calibrated;
        for (uint32_t n = uint32_t(getpid()) * 7u; !m_sim; ++n) {
            cfg.ip = "127.148." + std::to_string((n >> 8) % 254 + 1) + "." + std::to_string(n % 250 + 1);
            m_sim = std::make_unique<qxsim::SimSensor>(cfg);
            if (!m_sim->Start()) m_sim.reset();
        }
        if (before) before(*m_sim);
        qxe2e::OpenOnlyListedSensor(cfg.ip, m_handle);
    }
    void TearDown() override {
        qxe2e::CloseLaserSensorAndLibrary(m_handle);
        if (m_sim) m_sim->Stop();
    }
    float RegisterFloat(uint32_t address, size_t i) const {
        const auto b = m_sim->GetRegister(address).value_or(qxsim::Bytes());
        float v = 0;
        if (b.size() >= 4 * (i + 1)) std::memcpy(&v, &b[4 * i], 4);
        return v;
    }
    qxe2e::CQxWorkDir m_dir{"qxlv-colour"};
    std::unique_ptr<qxsim::SimSensor> m_sim;
    void* m_handle = nullptr;
};

void ExpectColour(const uint8_t got[3], const std::array<uint8_t, 3>& want, const char* what, size_t i) {
    for (int k = 0; k < 3; ++k)
        ASSERT_NEAR(int(got[k]), int(want[k]), kColourTolerance) << what << " " << i << " channel " << k;
}

TEST_F(ColourE2E, SettingsAnImageAndTheTimeOffset) {
    Open(64, [](qxsim::SimSensor& sim) {
        const float offset = 4.0f;  // RGB-D offset distance of this sensor
        qxsim::Bytes b(4);
        std::memcpy(b.data(), &offset, 4);
        sim.SetRegister(0x100118, b);
    });
    ASSERT_NE(m_handle, nullptr);
    int code = 1;
    EXPECT_EQ(QxLv_IsSupportRGBCamera(m_handle, &code), 1);
    EXPECT_EQ(code, 0);
    SQxVideoResolution res{};
    ASSERT_EQ(QxLv_GetRGBResolution(m_handle, &res), 0);
    EXPECT_EQ(res.nWidth, 640u);
    EXPECT_EQ(res.nHeight, 480u);

    // Exposure, and the four functions of C++ linkage.
    ASSERT_EQ(QxLv_SetRGBExpose(m_handle, 4321), 0);
    EXPECT_EQ(m_sim->GetRegister(0x400050), qxsim::U32s({4321}));
    EXPECT_EQ(QxLv_GetRGBExpose(m_handle, &code), 4321u);
    EXPECT_EQ(code, 0);
    ASSERT_EQ(QxLv_SetRGBTriggerCount(m_handle, 3), 0);
    EXPECT_EQ(QxLv_GetRGBTriggerCount(m_handle, &code), 3u);
    uint32_t delays[2] = {7, 8}, back[2] = {0, 0};
    ASSERT_EQ(QxLv_SetRGBDelaySnapShot(m_handle, delays), 0);
    ASSERT_EQ(QxLv_GetRGBDelaySnapShot(m_handle, back), 0);
    EXPECT_EQ(back[1], 8u);
    EXPECT_EQ(QxLv_SetRGBHDRImageMode(m_handle, 4), keErrorCode_NullParam);
    EXPECT_FLOAT_EQ(QxLv_GetRGBAutoExposeThres(m_handle, &code), 0.5f);

    // One colour image: the colours the scene shows along the camera's rays.
    SQxLvImageData* img = nullptr;
    ASSERT_EQ(QxLv_GetRGBImage(m_handle, &img), 0);
    ASSERT_NE(img, nullptr);
    ASSERT_EQ(img->nWidth, 640u);
    ASSERT_EQ(img->nHeight, 480u);
    ASSERT_TRUE(img->eImageType == 1 || img->eImageType == 2) << img->eImageType;  // R G B or B G R
    ASSERT_EQ(img->nSize, 640u * 480u * 3u);
    for (uint32_t v : {10u, 240u, 470u})
        for (uint32_t u : {6u, 321u, 633u}) {
            const uint8_t* px = img->pData + (size_t(v) * 640 + u) * 3;
            const uint8_t rgb[3] = {px[img->eImageType == 1 ? 0 : 2], px[1], px[img->eImageType == 1 ? 2 : 0]};
            // The point at depth 500 that this pixel's centre sees.
            const qxsim::Point p{(u + 0.5f - 320.0f) * 500.0f / 800.0f, (v + 0.5f - 240.0f) * 500.0f / 800.0f, 500.0f};
            ExpectColour(rgb, qxsim::PaintedColour(m_sim->Model(), p), "pixel", v * 640 + u);
        }
    EXPECT_EQ(QxLv_ReleaseImage(&img), 0);

    // The time offset: without a laser tool nothing runs.
    EXPECT_EQ(QxLv_AutoCalcRGBAsyncParam(m_handle), keErrorCode_ToolNotBound);
    ASSERT_EQ(QxLv_BeginDetectLaser(m_handle), 0);
    ASSERT_EQ(QxLv_AutoCalcRGBAsyncParam(m_handle), 0);
    // {offset, a0, a1, d0, d1, count}: d0 + d1 spans the colour image at the
    // line's depth (640 px x 500 / 800 = 400), a = (d + offset) / 2.
    const float o = RegisterFloat(0x10011C, 0), a0 = RegisterFloat(0x10011C, 1), a1 = RegisterFloat(0x10011C, 2);
    const float d0 = RegisterFloat(0x10011C, 3), d1 = RegisterFloat(0x10011C, 4);
    EXPECT_FLOAT_EQ(o, 4.0f);
    EXPECT_NEAR(d0 + d1, 400.0f, 0.01f);
    EXPECT_GT(d0, 0.0f);
    EXPECT_FLOAT_EQ(a0, (d0 + o) / 2);
    EXPECT_FLOAT_EQ(a1, (d1 + o) / 2);
    EXPECT_EQ(m_sim->GetRegister(0x10011C).value_or(qxsim::Bytes(24)).at(20), 10);
    uint32_t size = 0;
    ASSERT_EQ(QxLv_GetRGBViewXSize(m_handle, &size), 0);
    EXPECT_GE(size, 399u);
    EXPECT_LE(size, 400u);
    SQxLvROIRect rects[2]{};
    ASSERT_EQ(QxLv_GetRGBAsyncRect(m_handle, rects), 0);
    EXPECT_EQ(rects[0].nTop, 0);
    EXPECT_EQ(rects[1].nBottom, 480);
    EXPECT_LE(rects[0].nLeft, rects[0].nRight);
    EXPECT_LE(rects[1].nLeft, rects[1].nRight);
}

struct SQxColourLines {
    std::mutex lock;
    std::vector<std::pair<uint64_t, std::vector<SQxLvPointXYZRGBA>>> lines;
    std::atomic<int> calls{0};
};

int OnColourLine(EQxResultDataType type, SQxLaserLineData* line, void* user) {
    auto* c = static_cast<SQxColourLines*>(user);
    if (type != keResultDataType_PointXYZRGBA || !line) return 0;
    const auto* p = static_cast<const SQxLvPointXYZRGBA*>(line->p3DPoints);
    std::vector<SQxLvPointXYZRGBA> pts;
    if (p) pts.assign(p, p + line->nPointCount);
    std::lock_guard<std::mutex> lk(c->lock);
    c->lines.emplace_back(line->nFrameIndex, std::move(pts));
    ++c->calls;
    return 0;
}

// An XYZRGBA scan of 80 lines (frames 64 on carry the box, so the scan has
// two depths): the colour data the sensor pushes (kind 11) colour its points.
// Each point that seen(point) accepts must carry the colour painted at its
// true 3D point; returns how many were checked (a fatal failure stops it),
// with the number of lines and of checked points on the box.
size_t ScanAndCheckColours(void* handle, qxsim::SimSensor& sim, const std::function<bool(const qxsim::Point&)>& seen,
                           size_t& lines, size_t& boxPoints) {
    EXPECT_EQ(QxLv_BeginDetectLaser(handle), 0);
    SQxColourLines c;
    EXPECT_EQ(QxLv_StartAutoDetectEx(handle, keResultDataType_PointXYZRGBA, 0, OnColourLine, &c), 0);
    EXPECT_TRUE(sim.PushKind(qxsim::colour::kPushColorData, qxsim::ColourPushBody(sim.Model(), 1, 0, 0)));
    sim.SendFrames(80);
    qxtest::WaitUntil([&] { return c.calls >= 80; }, 10000);
    EXPECT_EQ(QxLv_StopAutoDetect(handle), 0);
    std::lock_guard<std::mutex> lk(c.lock);
    EXPECT_GE(c.lines.size(), 70u);
    size_t checked = 0;
    lines = c.lines.size();
    boxPoints = 0;
    for (const auto& [frame, pts] : c.lines) {
        const std::vector<qxsim::Point> truth = sim.ScenePoints(uint32_t(frame));
        EXPECT_EQ(pts.size(), truth.size()) << "frame " << frame;
        for (size_t i = 0; i < pts.size() && i < truth.size(); ++i) {
            if (!seen(truth[i])) continue;
            uint8_t rgb[3];
            std::memcpy(rgb, &pts[i].rgba, 3);
            ExpectColour(rgb, qxsim::PaintedColour(sim.Model(), truth[i]), "point", i);
            if (::testing::Test::HasFatalFailure()) return checked;
            boxPoints += truth[i].z < 480;
            ++checked;
        }
    }
    return checked;
}

// A stereo head with colour left/right sensors: the colour data colour
// every point of the scan.
TEST_F(ColourE2E, XYZRGBAScanCarriesThePaintedColours) {
    Open(256, [](qxsim::SimSensor& sim) {
        sim.SetRegisterU32(qxsim::colour::LRSensorType, 1);
        // Its colour data are images of the left sensor's size.
        sim.SetRegisterU32(qxsim::colour::Width, 2048);
        sim.SetRegisterU32(qxsim::colour::Height, 2048);
    });
    ASSERT_NE(m_handle, nullptr);
    size_t lines = 0, boxPoints = 0;
    const size_t checked = ScanAndCheckColours(
        m_handle, *m_sim, [](const qxsim::Point&) { return true; }, lines, boxPoints);
    EXPECT_GT(boxPoints, 0u);
    EXPECT_EQ(checked, lines * 256);
}

constexpr uint32_t kColourPointsAtOpen = 0x01000000;

// The simulated colour camera: fx = fy = 800, centre (320, 240), identity RT,
// 640 x 480, and a colour map naming each pixel itself. The convertor
// answers once colour points are on.
TEST_F(ColourE2E, PointConvertorAnswersOnlyWhileColourPointsAreOn) {
    Open(64, {}, 0x2, true);
    ASSERT_NE(m_handle, nullptr);
    SQxLv2DPoint px{7, 7};
    EXPECT_EQ(QxLv_CalcColor2DFrom3D(m_handle, &px, {50.0, 25.0, 500.0}), keErrorCode_NotSupported);
    float k[9] = {}, rt[16] = {};
    SQxVideoResolution res{1, 1};
    SQxLv2DPointShortU* map = nullptr;
    EXPECT_EQ(QXLV_GetRGBCalibParam(m_handle, k, rt, &res, &map), keErrorCode_NotSupported);
    EXPECT_EQ(map, nullptr);
    EXPECT_EQ(QXLV_ReleaseRGBMapData(m_handle, &map), 0);

    ASSERT_EQ(QxLv_EnableOutputColor2D(m_handle, 1), 0);
    struct Case {
        SQxLv3DPoint point;
        int32_t u, v;
    };
    const Case cases[] = {
        {{50.0, 25.0, 500.0}, 400, 280},     // u = 800 x / z + 320, v = 800 y / z + 240
        {{-125.0, -62.5, 500.0}, 120, 140},  //
        {{0.0, 0.0, -500.0}, -1, -1},        // behind the camera
        {{400.0, 0.0, 500.0}, -1, -1},       // beside the image
        {{0.0, 0.0, 0.0}, -1, -1},           // in the camera's centre
    };
    for (const Case& c : cases) {
        px = {7, 7};
        ASSERT_EQ(QxLv_CalcColor2DFrom3D(m_handle, &px, c.point), 0);
        EXPECT_EQ(px.x, c.u) << c.point.x << " " << c.point.y << " " << c.point.z;
        EXPECT_EQ(px.y, c.v) << c.point.x << " " << c.point.y << " " << c.point.z;
    }

    ASSERT_EQ(QXLV_GetRGBCalibParam(m_handle, k, rt, &res, &map), 0);
    const float wantK[9] = {800, 0, 320, 0, 800, 240, 0, 0, 1};
    const float wantRT[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (int i = 0; i < 9; ++i) EXPECT_FLOAT_EQ(k[i], wantK[i]) << i;
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(rt[i], wantRT[i]) << i;
    EXPECT_EQ(res.nWidth, 640u);
    EXPECT_EQ(res.nHeight, 480u);
    ASSERT_NE(map, nullptr);
    for (uint32_t u : {0u, 333u, 639u})
        for (uint32_t v : {0u, 17u, 479u}) {
            EXPECT_EQ(map[size_t(u) * 480 + v].x, u);
            EXPECT_EQ(map[size_t(u) * 480 + v].y, v);
        }
    EXPECT_EQ(QXLV_GetRGBCalibParam(m_handle, nullptr, rt, &res, &map), keErrorCode_InvalidParam);
    EXPECT_EQ(QXLV_ReleaseRGBMapData(m_handle, &map), 0);
    EXPECT_EQ(map, nullptr);
    EXPECT_EQ(QXLV_ReleaseRGBMapData(m_handle, &map), 0);  // a null map is ignored
}

// Through the colour camera itself: colour points switched on at open (a
// sensor without side capture, whose open would refuse them), the camera on;
// its image (kind 11, rendered along its rays) colours every point it sees
// through the convertor and the sensor's colour map.
TEST_F(ColourE2E, XYZRGBAThroughTheColourCameraCarriesThePaintedColours) {
    Open(
        256, [](qxsim::SimSensor& sim) { sim.RemoveRegister(0x40030C); }, 0x2 | kColourPointsAtOpen, true);
    ASSERT_NE(m_handle, nullptr);
    ASSERT_EQ(QxLv_EnableRGB(m_handle, 1), 0);
    ASSERT_EQ(m_sim->GetRegister(qxsim::colour::Enable), qxsim::U32s({1}));
    size_t lines = 0, boxPoints = 0;
    const size_t checked = ScanAndCheckColours(
        m_handle, *m_sim,
        [&](const qxsim::Point& p) {
            SQxLv2DPoint px{-1, -1};
            EXPECT_EQ(QxLv_CalcColor2DFrom3D(m_handle, &px, {p.x, p.y, p.z}), 0);
            return px.x >= 0;  // the colour camera sees it
        },
        lines, boxPoints);
    EXPECT_GT(checked, lines * 64);  // a good part of every line lies in the colour image
    EXPECT_GT(boxPoints, 0u);
}

struct SQxColourImages {
    std::mutex lock;
    std::vector<std::pair<uint32_t, uint32_t>> sizes;
    std::atomic<int> calls{0};
    void* handle = nullptr;
    bool stopFromCallback = false;
    std::atomic<int> stopCode{1};
};

int OnColourImage(SQxLvImageData* image, const SQxOutputFrameProps*, void* user) {
    auto* c = static_cast<SQxColourImages*>(user);
    {
        std::lock_guard<std::mutex> lk(c->lock);
        c->sizes.emplace_back(image ? image->nWidth : 0, image ? image->nHeight : 0);
    }
    ++c->calls;
    if (c->stopFromCallback) c->stopCode = QxLv_StopRGBCapture(c->handle);
    return 0;
}

// The colour-only stream switches the camera on and the capture mode to 1 and
// puts both back; a stop from its own callback does not hang.
TEST_F(ColourE2E, ColourOnlyStreamRestoresTheCameraAndCaptureMode) {
    Open(64);
    ASSERT_NE(m_handle, nullptr);
    int code = 1;
    const int modeBefore = QxLv_GetCaptureMode(m_handle, &code);
    ASSERT_EQ(code, 0);
    ASSERT_EQ(QxLv_IsEnableRGB(m_handle, nullptr), 0);
    EXPECT_EQ(QxLv_StopRGBCapture(m_handle), 0);  // nothing runs: nothing changes
    EXPECT_EQ(QxLv_StartRGBCapture(m_handle, nullptr, nullptr), keErrorCode_InvalidToolHandle);

    SQxColourImages c;
    c.handle = m_handle;
    ASSERT_EQ(QxLv_StartRGBCapture(m_handle, OnColourImage, &c), 0);
    EXPECT_EQ(QxLv_IsEnableRGB(m_handle, nullptr), 1);
    EXPECT_EQ(m_sim->GetRegister(qxsim::colour::Enable), qxsim::U32s({1}));
    EXPECT_EQ(QxLv_GetCaptureMode(m_handle, nullptr), 1);
    for (int k = 0; k < 3; ++k)
        ASSERT_TRUE(m_sim->PushKind(qxsim::colour::kPushFrame, qxsim::ColourPushBody(m_sim->Model(), k + 1, 0, 0)));
    qxtest::WaitUntil([&] { return c.calls >= 3; }, 10000);
    EXPECT_EQ(c.calls, 3);
    ASSERT_EQ(QxLv_StopRGBCapture(m_handle), 0);
    EXPECT_EQ(QxLv_IsEnableRGB(m_handle, nullptr), 0);
    EXPECT_EQ(m_sim->GetRegister(qxsim::colour::Enable), qxsim::U32s({0}));
    EXPECT_EQ(QxLv_GetCaptureMode(m_handle, nullptr), modeBefore);
    {
        std::lock_guard<std::mutex> lk(c.lock);
        for (const auto& s : c.sizes) EXPECT_EQ(s, std::make_pair(640u, 480u));
    }

    // Again, stopped from its own callback.
    c.stopFromCallback = true;
    ASSERT_EQ(QxLv_StartRGBCapture(m_handle, OnColourImage, &c), 0);
    ASSERT_TRUE(m_sim->PushKind(qxsim::colour::kPushFrame, qxsim::ColourPushBody(m_sim->Model(), 9, 0, 0)));
    qxtest::WaitUntil([&] { return c.stopCode == 0; }, 10000);
    EXPECT_EQ(c.stopCode, 0);
    qxtest::WaitUntil([&] { return !QxLv_IsEnableRGB(m_handle, nullptr); }, 10000);
    EXPECT_EQ(QxLv_IsEnableRGB(m_handle, nullptr), 0);
}

}  // namespace
