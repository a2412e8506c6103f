// Host laser extraction and the frame debug save through the public header,
// on the built-in sensor class over a simulated sensor on loopback
// (127.64.0.0/24 belongs to this test). With local detection the line is
// found in the sensor's left and right images, which the simulator draws
// from its scene (the laser stripe), by the laser-scan library's stand-in.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <thread>

#include "E2EUtil.h"
#include "common/QxFrameDumpReader.h"
#include "sim/QxSimModel.h"

namespace {

// A stereo pair seen through Q: centre (200, 128), focal length 500 px,
// baseline 100 mm, so the belt at z = 500 shows a disparity of 100 px and
// one image row is 1 mm across the belt.
const double kQ[16] = {1, 0, 0, -200, 0, 1, 0, -128, 0, 0, 0, 500, 0, 0, 1.0 / 100, 0};
// Tolerance of the extracted points against the scene (mm).
constexpr double kTolerance = 0.25;

class HostLaser : public ::testing::Test {
protected:
    void Open(int host, const qxsim::SimConfig& base) {
        setenv("QXLV_ALGO_DIR", QX_ALGO_STUB_DIR, 1);
        qxsim::SimConfig cfg = base;
        cfg.ip = "127.64.0." + std::to_string(host);
        cfg.rate = 0;
        m_sim = std::make_unique<qxsim::SimSensor>(cfg);
        ASSERT_TRUE(m_sim->Start()) << "cannot bind " << cfg.ip;
        qxsim::Bytes q(128);
        std::memcpy(q.data(), kQ, sizeof kQ);
        ASSERT_TRUE(m_sim->SetRegister(qxsim::reg::QMatrix, q));
        ASSERT_TRUE(m_sim->SetRegister(0x300200, q));  // the binned form
        qxe2e::OpenOnlyListedSensor(cfg.ip, m_handle);
        ASSERT_NE(m_handle, nullptr);
        ASSERT_EQ(QxLv_BeginDetectLaser(m_handle), 0);
    }
    void TearDown() override {
        qxe2e::CloseLaserSensorAndLibrary(m_handle);
        if (m_sim) m_sim->Stop();
        unsetenv("QXLV_ALGO_DIR");
    }
    std::vector<SQxLv3DPosition> Points3D() {
        int n = QxLv_GetLaserResultPointCount(m_handle);
        std::vector<SQxLv3DPosition> p(size_t(n > 0 ? n : 0));
        EXPECT_EQ(QxLv_GetLaser3DResult(m_handle, p.data(), &n), 0);
        p.resize(size_t(n > 0 ? n : 0));
        return p;
    }
    qxe2e::CQxWorkDir m_dir{"qxlv-host-laser"};
    std::unique_ptr<qxsim::SimSensor> m_sim;
    void* m_handle = nullptr;
};

TEST_F(HostLaser, LocalDetectionExtractsTheSceneFromTheImages) {
    qxsim::SimConfig cfg;
    cfg.images = true;
    cfg.stripe = true;
    cfg.imageWidth = 256;
    cfg.imageHeight = 256;
    Open(2, cfg);
    const std::vector<qxsim::Point> truth = m_sim->ScenePoints(m_sim->Stream().NextFrame());
    ASSERT_EQ(QxLv_EnableLocalDetect(m_handle, 1), 0);
    ASSERT_EQ(QxLv_DetectLaser(m_handle, 1), 0);
    const std::vector<SQxLv3DPosition> pts = Points3D();
    // The scene spans y -96 .. 96 mm: one point per image row it covers.
    ASSERT_GE(pts.size(), 190u);
    for (const SQxLv3DPosition& p : pts) {
        // The scene point nearest across the belt.
        const qxsim::Point* near = &truth[0];
        for (const qxsim::Point& t : truth)
            if (std::fabs(t.y - p.y) < std::fabs(near->y - p.y)) near = &t;
        EXPECT_NEAR(p.y, near->y, kTolerance) << p.nIndex;
        EXPECT_NEAR(p.z, near->z, kTolerance) << p.nIndex;
        EXPECT_NEAR(p.x, near->x, kTolerance) << p.nIndex;
    }
    // The image positions: the stripe's columns in both images.
    int n = int(pts.size());
    std::vector<SQxLv2DPosition> im(pts.size());
    ASSERT_EQ(QxLv_GetLaser2DResult(m_handle, im.data(), &n), 0);
    for (int i = 0; i < n; ++i) {
        EXPECT_NEAR(im[size_t(i)].left.x, 200, 1) << i;
        EXPECT_NEAR(im[size_t(i)].right.x, 100, 1) << i;
    }
    // Switched off again, the sensor's own line comes back: the scene's points.
    ASSERT_EQ(QxLv_EnableLocalDetect(m_handle, 0), 0);
    ASSERT_EQ(QxLv_DetectLaser(m_handle, 1), 0);
    EXPECT_EQ(QxLv_GetLaserResultPointCount(m_handle), int(truth.size()));
}

// Continuous local detection runs the sensor's stream with picture transfer
// on; the built-in sensor keeps no frames for the source to poll, so no line
// is delivered, and the stop returns.
TEST_F(HostLaser, ContinuousLocalDetectionStartsAndStopsTheStream) {
    qxsim::SimConfig cfg;
    cfg.images = true;
    Open(3, cfg);
    ASSERT_EQ(QxLv_EnableLocalDetect(m_handle, 1), 0);
    static std::atomic<int> lines{0};
    lines = 0;
    auto cb = [](SQxLv3DPosition*, SQxLv2DPosition*, int, uint64_t, double, double, SQxLvImageData*, SQxLvImageData*,
                 void*) {
        ++lines;
        return 0;
    };
    ASSERT_EQ(QxLv_StartAutoDetect(m_handle, 0, cb, nullptr), 0);
    EXPECT_TRUE(m_sim->Streaming());
    m_sim->Stream().SendFrames(5);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(QxLv_StopAutoDetect(m_handle), 0);
    EXPECT_FALSE(m_sim->Streaming());
    EXPECT_EQ(lines.load(), 0);
    // The one shot of local detection still works afterwards.
    EXPECT_EQ(QxLv_DetectLaser(m_handle, 1), 0);
}

TEST_F(HostLaser, SavedFrameReadsBack) {
    qxsim::SimConfig cfg;
    cfg.images = true;
    cfg.imageWidth = 16;
    cfg.imageHeight = 8;
    cfg.points = 40;
    Open(4, cfg);
    ASSERT_EQ(QxLv_DetectLaser(m_handle, 1), 0);
    const std::string dir = m_dir.path + "/dump";
    std::filesystem::create_directories(dir);
    QxLv_SaveLaserResult(m_handle, (dir + "/shot").c_str());
    auto file = [&](const char* s) { return dir + "/shot" + s; };

    const auto para = qxdump::Lines(file("_para_verilog.txt"));
    ASSERT_EQ(para.size(), 32u);
    EXPECT_EQ(para[0], "16");
    EXPECT_EQ(para[2], "8");
    // Q: -200, -128, 500 and 1 / (1/100) as single-precision bit patterns.
    EXPECT_EQ(para[6], "c3480000");
    EXPECT_EQ(para[7], "c3000000");
    EXPECT_EQ(para[8], "43fa0000");
    EXPECT_EQ(para[9], "42c80000");
    const uint32_t frame = uint32_t(std::stoul(para[31]));
    const qxsim::LaserFrameSpec spec = m_sim->FrameSpec(frame);

    const auto labels = qxdump::Labels(file("_compute3D_colorROI.txt"));
    ASSERT_EQ(labels.size(), 6u);
    EXPECT_EQ(labels[5], std::make_pair(std::string("PointCount="), 40ll));
    // The raw areas and pixel files hold the simulator's image bytes.
    std::vector<uint8_t> left(128), right(128);
    for (int i = 0; i < 128; ++i) left[size_t(i)] = uint8_t(i), right[size_t(i)] = uint8_t(i + 128);
    EXPECT_EQ(qxdump::Bytes(file("_LeftOrg.dat")), left);
    EXPECT_EQ(qxdump::Bytes(file("_RightOrg.dat")), right);
    std::vector<uint8_t> hex;
    ASSERT_TRUE(qxdump::HexBytes(file("_L_verilog.txt"), hex));
    EXPECT_EQ(hex, left);
    qxdump::SBmp bmp;
    ASSERT_TRUE(qxdump::ReadBmp(file("_R.bmp"), bmp));
    EXPECT_EQ(bmp.width, 16);
    EXPECT_EQ(bmp.rgb[3 * 17], right[17]);
    // The point text holds the frame's raw points.
    const auto lines = qxdump::Lines(file("_compute3D_pt3d_user_rgb.txt"));
    ASSERT_EQ(lines.size(), spec.points.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        qxdump::SPointLine p;
        ASSERT_TRUE(qxdump::ParsePoint(lines[i], p)) << lines[i];
        EXPECT_EQ(qxdump::Bits(p.yb), spec.points[i].y) << i;
        EXPECT_EQ(qxdump::Bits(p.zb), spec.points[i].z) << i;
        EXPECT_EQ(p.low, spec.points[i].attr & 0x7FFF) << i;
    }

    // Paths that cannot name a dump write nothing; null is refused.
    const auto before = std::distance(std::filesystem::directory_iterator(dir), {});
    for (const std::string& bad : {dir + "/..", dir + "/", std::string(dir + "/") + std::string(300, 'n')})
        QxLv_SaveLaserResult(m_handle, bad.c_str());
    QxLv_SaveLaserResult(m_handle, nullptr);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), before);
}

}  // namespace
