// The point-cloud snapshot of a sensor whose colour camera is on, through
// the public header on the built-in sensor class over a simulated sensor on
// loopback (127.66.0.0/16 belongs to these tests). While the snapshot
// blocks, a feeder sends what the sensor sends during a scan: the colour
// data first, then the frames. The snapshot hands out the points of every
// line and the colour image cut to the rectangle of the points' image
// positions, clamped to the colour image.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "E2EUtil.h"
#include "common/QxTestWait.h"
#include "QxLvDetect.h"
#include "sim/QxSimColour.h"
#include "sim/QxSimSensor.h"

namespace {

constexpr uint32_t kColourCamera = 0x2, kColourPointsAtOpen = 0x01000000;
constexpr uint32_t kPoints = 64;
constexpr uint32_t kMono16 = 9;  // EQxLvImageType: 16-bit grey
// Lines 1 apart up to 80: the scan crosses the belt's box from line 64 on,
// so that the colour camera, moved along x, sees the lines at two columns.
constexpr double kDistance = 80.0;

// A rectangle of image positions as the snapshot forms it: inclusive,
// minima starting at 9999 and maxima at 0, positions below 0 left out.
struct SRect {
    int64_t left = 9999, right = 0, top = 9999, bottom = 0;
    void Add(int64_t x, int64_t y) {
        if (x < 0 || y < 0) return;
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
    }
    void Close() {
        if (left == 9999) left = 0;
        if (top == 9999) top = 0;
    }
};

// Sends the scene while a call blocks: once the stream is on, the colour
// data, then one frame every 2 ms.
class CFeeder {
public:
    explicit CFeeder(qxsim::SimSensor& sim) : m_sim(sim), m_thread([this] { Run(); }) {}
    ~CFeeder() {
        m_done = true;
        m_thread.join();
    }

private:
    void Run() {
        bool pushed = false;
        while (!m_done) {
            if (!m_sim.Streaming()) {
                pushed = false;
            } else {
                if (!pushed)
                    pushed =
                        m_sim.PushKind(qxsim::colour::kPushColorData, qxsim::ColourPushBody(m_sim.Model(), 1, 0, 0));
                m_sim.SendFrames(1);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    qxsim::SimSensor& m_sim;
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};

// What a continuous detection of layout 0 delivers: the points of every line
// and the rectangle of their image positions.
struct SScan {
    std::mutex lock;
    std::vector<SQxLv3DPosition> points;
    SRect rect;
    int lines = 0;
};
int OnLine(EQxResultDataType type, SQxLaserLineData* line, void* user) {
    auto* s = static_cast<SScan*>(user);
    if (type != keResultDataType_Position || !line) return 0;
    const auto* p3 = static_cast<const SQxLv3DPosition*>(line->p3DPoints);
    const auto* p2 = static_cast<const SQxLv2DPosition*>(line->p2DPoints);
    std::lock_guard<std::mutex> lk(s->lock);
    for (uint32_t i = 0; p3 && p2 && i < line->nPointCount; ++i) {
        s->points.push_back(p3[i]);
        s->rect.Add(p2[i].left.x, p2[i].left.y);
    }
    ++s->lines;
    return 0;
}

// The pixel bytes of an image inside a rectangle (x, y, width, height).
std::vector<uint8_t> Cut(const SQxLvImageData& im, uint64_t x, uint64_t y, uint64_t w, uint64_t h, uint64_t bpp) {
    std::vector<uint8_t> out;
    const uint64_t row = uint64_t(im.nWidth) * bpp;
    for (uint64_t r = y; r < y + h; ++r) {
        if ((r + 1) * row > im.nSize || !im.pData) return {};
        const uint8_t* p = im.pData + r * row + x * bpp;
        out.insert(out.end(), p, p + w * bpp);
    }
    return out;
}

struct SSetup {
    const char* what;
    bool colourPoints;       // the points' image positions are colour pixels, else left image pixels
    float tx;                // the colour camera's offset along x (mm)
    uint32_t width, height;  // colour image
    uint32_t outputType;     // global output image type (0: as the sensor sends it)
};

class SnapShotColour : public ::testing::Test {
protected:
    void Open(const SSetup& s) {
        qxsim::SimConfig cfg;
        cfg.rate = 0;
        cfg.points = kPoints;
        cfg.capabilityExtra = kColourCamera | (s.colourPoints ? kColourPointsAtOpen : 0);
        cfg.calibMap = s.colourPoints;  // the colour map lies in the sensor's storage
        m_sim = qxe2e::StartSimIn(66, cfg, 13);
        ASSERT_NE(m_sim, nullptr);
        m_sim->SetRegisterU32(qxsim::colour::Width, s.width);
        m_sim->SetRegisterU32(qxsim::colour::Height, s.height);
        const float rt[12] = {1, 0, 0, s.tx, 0, 1, 0, 0, 0, 0, 1, 0};
        qxsim::Bytes b(sizeof(rt));
        std::memcpy(b.data(), rt, sizeof(rt));
        ASSERT_TRUE(m_sim->SetRegister(qxsim::colour::RT, b));
        if (s.colourPoints) m_sim->RemoveRegister(0x40030C);  // no side capture: colour points at open
        qxe2e::OpenOnlyListedSensor(cfg.ip, m_handle);
        ASSERT_NE(m_handle, nullptr);
        QxLv_SetOutputImageFormat(s.outputType);
        ASSERT_EQ(QxLv_EnableRGB(m_handle, 1), 0);
        ASSERT_EQ(QxLv_BeginDetectLaser(m_handle), 0);
        ASSERT_EQ(QxLv_SetPointCloudProcMode(m_handle, QXLV_POSITION_BY_FIXED_STEP), 0);
        ASSERT_EQ(QxLv_SetLaserLineFixedStep(m_handle, 1.0), 0);
        ASSERT_EQ(QxLv_SetLaserCaptureDistance(m_handle, kDistance), 0);
    }
    void Close() {
        qxe2e::CloseLaserSensorAndLibrary(m_handle);
        m_handle = nullptr;
        QxLv_SetOutputImageFormat(0);
        if (m_sim) m_sim->Stop();
        m_sim.reset();
    }
    void TearDown() override { Close(); }
    int SnapShot(uint8_t map, uint8_t clip, SQxLvImageData** image, int* count, void** points) {
        CFeeder feed(*m_sim);
        return QxLv_PointCloudSnapShort(m_handle, keResultDataType_Position, 0, map, clip, image, count, points);
    }
    // The same scan through a continuous detection of its own.
    void Scan(SScan& s) {
        CFeeder feed(*m_sim);
        ASSERT_EQ(QxLv_StartAutoDetectEx(m_handle, keResultDataType_Position, 0, OnLine, &s), 0);
        const bool ended = qxtest::WaitUntil([&] { return !QxLv_IsAutoDetecting(m_handle, nullptr); }, 30000);
        if (!ended) QxLv_StopAutoDetect(m_handle);  // s is not written after this
        ASSERT_TRUE(ended);
        std::lock_guard<std::mutex> lk(s.lock);
        s.rect.Close();
    }
    qxe2e::CQxWorkDir m_dir{"qxlv-snapshot-colour"};
    std::unique_ptr<qxsim::SimSensor> m_sim;
    void* m_handle = nullptr;
};

// clip 1: the colour image cut to the rectangle of the points' image
// positions (width rounded down to a multiple of 4), clamped to the image;
// its pixels are the colour image's at that place. clip 0: the whole image.
TEST_F(SnapShotColour, HandsOutThePointsAndTheClippedColourImage) {
    const SSetup setups[] = {
        // u = 800 (x + 100) / z + 320: 480 on the belt, 490 on the box.
        {"colour pixels inside the image", true, 100, 640, 480, 0},
        {"colour pixels, 16-bit grey output", true, 100, 640, 480, kMono16},
        // Left image column 1024, rows 640..1396 of the 2048 x 2048 sensor.
        {"left image rows beyond the colour image", false, 0, 1280, 1000, 0},
        {"left image positions beyond the colour image", false, 0, 640, 480, 0},
        {"no point seen by the colour camera", true, 10000, 640, 480, 0},
    };
    int compared = 0;  // clipped images whose pixels were compared
    for (const SSetup& s : setups) {
        SCOPED_TRACE(s.what);
        Open(s);
        if (HasFatalFailure()) return;
        SScan scan;
        Scan(scan);
        if (HasFatalFailure()) return;
        ASSERT_GE(scan.lines, 80);
        SQxLvImageData* colour = nullptr;
        ASSERT_EQ(QxLv_GetRGBImage(m_handle, &colour), 0);
        ASSERT_NE(colour, nullptr);
        ASSERT_EQ(colour->nWidth, s.width);
        ASSERT_EQ(colour->nHeight, s.height);
        const uint64_t bpp = s.outputType == kMono16 ? 2 : 3;
        ASSERT_EQ(colour->nSize, s.width * s.height * bpp);

        for (uint8_t clip : {1, 0}) {
            SCOPED_TRACE(clip);
            SQxLvImageData* image = nullptr;
            int count = 0;
            void* points = nullptr;
            ASSERT_EQ(SnapShot(0, clip, &image, &count, &points), 0);
            // The points: those of the continuous scan of the same frames.
            ASSERT_EQ(size_t(count), scan.points.size());
            ASSERT_NE(points, nullptr);
            const auto* p = static_cast<const SQxLv3DPosition*>(points);
            for (int i = 0; i < count; ++i) {
                ASSERT_EQ(p[i].x, scan.points[i].x) << i;
                ASSERT_EQ(p[i].y, scan.points[i].y) << i;
                ASSERT_EQ(p[i].z, scan.points[i].z) << i;
            }
            // The image: the rectangle clamped to the colour image.
            ASSERT_NE(image, nullptr);
            const SRect& r = scan.rect;
            const int64_t sw = s.width, sh = s.height;
            int64_t x = 0, y = 0, w = sw, h = sh;
            if (clip) {
                x = std::clamp<int64_t>(r.left, 0, sw), y = std::clamp<int64_t>(r.top, 0, sh);
                w = (std::clamp<int64_t>(r.right, x, sw) - x) / 4 * 4;
                h = std::clamp<int64_t>(r.bottom, y, sh) - y;
            }
            EXPECT_EQ(image->nOriginX, uint32_t(x));
            EXPECT_EQ(image->nOriginY, uint32_t(y));
            ASSERT_EQ(image->nWidth, uint32_t(w));
            ASSERT_EQ(image->nHeight, uint32_t(h));
            EXPECT_EQ(image->eImageType, colour->eImageType);
            EXPECT_EQ(image->nChannels, colour->nChannels);
            ASSERT_EQ(image->nSize, uint64_t(w) * h * bpp);
            if (w * h > 0) {
                ASSERT_NE(image->pData, nullptr);
                const std::vector<uint8_t> want = Cut(*colour, x, y, w, h, bpp);
                ASSERT_EQ(want.size(), image->nSize);
                EXPECT_EQ(std::memcmp(image->pData, want.data(), want.size()), 0);
                ++compared;
            }
            EXPECT_EQ(QxLv_ReleasePointCloudSnapShortResult(&image, &points), 0);
            EXPECT_EQ(image, nullptr);
            EXPECT_EQ(points, nullptr);
        }
        // map 1: the lines mapped onto the colour image, all of it with clip 0.
        SQxLvImageData* image = nullptr;
        int count = 0;
        void* points = nullptr;
        ASSERT_EQ(SnapShot(1, 0, &image, &count, &points), 0);
        EXPECT_EQ(size_t(count), scan.points.size());
        ASSERT_NE(image, nullptr);
        ASSERT_EQ(image->nWidth, s.width);
        ASSERT_EQ(image->nHeight, s.height);
        ASSERT_EQ(image->nSize, colour->nSize);
        EXPECT_EQ(std::memcmp(image->pData, colour->pData, colour->nSize), 0);
        EXPECT_EQ(QxLv_ReleasePointCloudSnapShortResult(&image, &points), 0);
        EXPECT_EQ(QxLv_ReleaseImage(&colour), 0);
        Close();
    }
    EXPECT_EQ(compared, 7);  // clip 1 of both setups inside the image, clip 0 of all
}

}  // namespace
