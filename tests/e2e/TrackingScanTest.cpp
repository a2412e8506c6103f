// Tracking scan through the public header against the simulated sensor
// (127.172.0.0/16): the parameter checks, the parameter set kept on the
// sensor across a re-open, and the down-sampled stream, in which no line
// comes twice.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "E2EUtil.h"
#include "common/QxTestWait.h"
#include "QxLvDetect.h"
#include "sim/QxSimSensor.h"

namespace {

using namespace std::chrono_literals;

SQxTrackingScanPara GoodPara(uint32_t outputRate) {
    SQxTrackingScanPara p{};
    p.eExposeMode = 0;
    p.nExposeTime = 300;
    p.nLeftCameraGain = 3;
    p.nRightCameraGain = 4;
    p.sLeftROI = {100, 164, 200, 456};
    p.sRightROI = {120, 184, 200, 456};
    p.nFrameRate = 2000;
    p.nOutputFrameRate = outputRate;
    return p;
}

// Every field, as one comparable tuple.
auto Fields(const SQxTrackingScanPara& p) {
    return std::make_tuple(p.bIsEnableCalibROI, p.eExposeMode, p.nExposeTime, p.nLeftCameraGain, p.nRightCameraGain,
                           p.nDynamicScanAngle, p.nFltrRgnTh, p.sLeftROI.nLeft, p.sLeftROI.nRight, p.sLeftROI.nTop,
                           p.sLeftROI.nBottom, p.sRightROI.nLeft, p.sRightROI.nRight, p.sRightROI.nTop,
                           p.sRightROI.nBottom, p.nFrameRate, p.nOutputFrameRate, p.bIsSwingEnable, p.bIsRGBEnable,
                           p.bIsStrobeEnable, p.bIsAntiReflectGainEnable);
}

class TrackingScan : public ::testing::Test {
protected:
    void SetUp() override {
        qxsim::SimConfig cfg;
        cfg.rate = 400;
        cfg.points = 16;
        m_sim = qxe2e::StartSimIn(172, cfg, 7);
        m_ip = cfg.ip;
        qxe2e::OpenOnlyListedSensor(cfg.ip, m_handle);
    }
    void TearDown() override {
        qxe2e::CloseLaserSensorAndLibrary(m_handle);
        if (m_sim) m_sim->Stop();
    }
    qxtest::CQxWorkDir m_work{"qxlv-tracking"};
    std::unique_ptr<qxsim::SimSensor> m_sim;
    std::string m_ip;
    void* m_handle = nullptr;
};

// `count` lines of a tracking scan at the parameters stored before.
std::vector<std::pair<uint64_t, uint64_t>> TrackedLines(void* h, size_t count) {
    qxe2e::SQxLineStamps lines;
    EXPECT_EQ(QxLv_BeginDetectLaser(h), 0);
    EXPECT_EQ(QxLv_StartAutoDetectForTracking(h, keResultDataType_Position, 0, qxe2e::SQxLineStamps::OnLine, &lines),
              0);
    lines.WaitFor(count);
    EXPECT_EQ(QxLv_StopAutoDetectForTracking(h), 0);
    QxLv_EndDetectLaser(h);
    return lines.Copy();
}

TEST_F(TrackingScan, ParametersAreCheckedAndHeld) {
    ASSERT_NE(m_handle, nullptr);
    SQxTrackingScanPara got{};
    EXPECT_EQ(QxLv_GetTrackingScanPara(m_handle, &got), keErrorCode_NullParam);  // nothing valid yet
    struct Case {
        const char* what;
        void (*change)(SQxTrackingScanPara&);
        int code;
    };
    const Case cases[] = {
        {"calibration ROI on", [](SQxTrackingScanPara& p) { p.bIsEnableCalibROI = 1; },
         keErrorCode_TrackingScanCalibROI},
        {"left ROI 64 x 255", [](SQxTrackingScanPara& p) { p.sLeftROI.nBottom -= 1; }, keErrorCode_TrackingScanROISize},
        {"right ROI 65 wide", [](SQxTrackingScanPara& p) { p.sRightROI.nRight += 1; }, keErrorCode_TrackingScanROISize},
        {"frame rate 999", [](SQxTrackingScanPara& p) { p.nFrameRate = 999; }, keErrorCode_TrackingScanFrameRate},
        {"output above frame rate",
         [](SQxTrackingScanPara& p) {
             p.nFrameRate = 1000;
             p.nOutputFrameRate = 1001;
         },
         keErrorCode_TrackingScanOutputRate},
        {"64 x 256 at 1000", [](SQxTrackingScanPara& p) { p.nFrameRate = 1000; }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SQxTrackingScanPara p = GoodPara(100);
        c.change(p);
        EXPECT_EQ(QxLv_SetTrackingScanPara(m_handle, &p, 0), c.code);
    }
    ASSERT_EQ(QxLv_GetTrackingScanPara(m_handle, &got), 0);
    SQxTrackingScanPara want = GoodPara(100);
    want.nFrameRate = 1000;
    want.bIsStrobeEnable = 1;
    want.bIsAntiReflectGainEnable = 1;
    EXPECT_EQ(Fields(got), Fields(want));

    // Kept on the sensor: a re-open reads it back.
    ASSERT_EQ(QxLv_CloseDevice(m_handle), 0);
    m_handle = nullptr;
    QxLv_Destroy();
    qxe2e::OpenOnlyListedSensor(m_ip, m_handle);
    ASSERT_NE(m_handle, nullptr);
    SQxTrackingScanPara again{};
    ASSERT_EQ(QxLv_GetTrackingScanPara(m_handle, &again), 0);
    EXPECT_EQ(Fields(again), Fields(want));
}

// Frames 1 ms apart, 100 lines a second handed on: the first line, then the
// frame nearest every 10 ms target (on a tie the later one). Lost frames
// leave a gap after which the held line, already handed on, is not handed on
// again.
TEST_F(TrackingScan, DownSampledLinesComeOnceEach) {
    ASSERT_NE(m_handle, nullptr);
    SQxTrackingScanPara p = GoodPara(100);
    ASSERT_EQ(QxLv_SetTrackingScanPara(m_handle, &p, 0), 0);
    for (uint32_t id = 1; id < 25; ++id) m_sim->AddFrameFault({id, qxsim::FrameFault::Lose, 0});
    const auto lines = TrackedLines(m_handle, 8);
    ASSERT_GE(lines.size(), 8u);
    for (const auto& [frame, stamp] : lines) EXPECT_EQ(stamp, frame * 1000) << frame;
    const uint64_t first[] = {0, 25, 26, 30, 40, 50};
    for (size_t i = 0; i < std::size(first); ++i) EXPECT_EQ(lines[i].first, first[i]) << i;
    for (size_t i = 4; i < lines.size(); ++i) EXPECT_EQ(lines[i].first, lines[i - 1].first + 10) << i;
}

}  // namespace
