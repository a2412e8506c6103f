// The laser family end to end: a simulated sensor on loopback, found through
// a device list file, opened and configured through the public header;
// continuous lines are checked against the simulator's scene (points and
// their placement along X), then one single detection with its 2D and 3D
// results, the ROI read-back, stop, close and tear-down.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "QxLvDetect.h"
#include "E2EUtil.h"
#include "StoredLineCases.h"
#include "common/QxTestWait.h"
#include "sim/QxSimSensor.h"

namespace {

struct SQxLine {
    uint64_t frame;
    double xOffset;
    std::vector<SQxLv3DPosition> points;
};

struct SQxCollector {
    std::mutex lock;
    std::vector<SQxLine> lines;
    std::atomic<int> calls{0};
};

int OnLine(EQxResultDataType type, SQxLaserLineData* line, void* user) {
    auto* c = static_cast<SQxCollector*>(user);
    ++c->calls;
    if (type != keResultDataType_Position || !line) return 0;
    SQxLine l{line->nFrameIndex, line->dXOffset, {}};
    auto* p = static_cast<const SQxLv3DPosition*>(line->p3DPoints);
    if (p) l.points.assign(p, p + line->nPointCount);
    std::lock_guard<std::mutex> lk(c->lock);
    c->lines.push_back(std::move(l));
    return 0;
}

// Every test runs with each content of the stored reference line (erased
// flash of both values, a cleared record, a valid line); the case's net is the
// third byte of the sensor's address.
class LaserRoad : public ::testing::TestWithParam<qxe2e::SStoredLineCase> {
protected:
    void Open(int host, double rate, uint32_t points) {
        const std::string ip = "127.22." + std::to_string(GetParam().net) + "." + std::to_string(host);
        qxsim::SimConfig cfg;
        cfg.ip = ip;
        cfg.rate = rate;
        cfg.points = points;
        cfg.erasedValue = qxe2e::ErasedValue(GetParam().kind);
        m_sim = std::make_unique<qxsim::SimSensor>(cfg);
        ASSERT_TRUE(m_sim->Start()) << "cannot bind " << ip;
        qxe2e::WriteStoredLine(*m_sim, GetParam().kind);
        m_zShift = qxe2e::ExpectedZShift(GetParam().kind);
        qxe2e::OpenOnlyListedSensor(ip, m_handle);
    }
    void TearDown() override {
        if (m_handle) {
            QxLv_EndDetectLaser(m_handle);
            EXPECT_EQ(QxLv_CloseDevice(m_handle), 0);
            // Closed: the handle is stale now.
            EXPECT_EQ(QxLv_BeginDetectLaser(m_handle), keErrorCode_NullHandle);
        }
        QxLv_Destroy();
        if (m_sim) m_sim->Stop();
    }

    qxe2e::CQxWorkDir m_dir{"qxlv-laser"};
    std::unique_ptr<qxsim::SimSensor> m_sim;
    void* m_handle = nullptr;
    double m_zShift = 0;
};

// Decoded points equal the scene within the wire format's precision (the
// scene lies on the 1/256 grid, carried exactly), X shifted by the line's
// offset, Z by the stored reference line's shift.
void ExpectScene(const qxsim::SimSensor& sim, const SQxLine& line, double tolerance, double zShift) {
    const std::vector<qxsim::Point> truth = sim.ScenePoints(uint32_t(line.frame));
    ASSERT_EQ(line.points.size(), truth.size()) << "frame " << line.frame;
    for (size_t i = 0; i < truth.size(); ++i) {
        const SQxLv3DPosition& p = line.points[i];
        ASSERT_NEAR(p.x - line.xOffset, truth[i].x, tolerance) << "frame " << line.frame << " point " << i;
        ASSERT_NEAR(p.y, truth[i].y, tolerance) << "frame " << line.frame << " point " << i;
        ASSERT_NEAR(p.z, truth[i].z + zShift, tolerance) << "frame " << line.frame << " point " << i;
    }
}

TEST_P(LaserRoad, ContinuousLinesMatchTheSceneAndSteps) {
    Open(2, 1000, 256);
    ASSERT_EQ(QxLv_BeginDetectLaser(m_handle), 0);
    // Positions by fixed step: line k lies at begin + k x step.
    ASSERT_EQ(QxLv_SetPointCloudProcMode(m_handle, QXLV_POSITION_BY_FIXED_STEP), 0);
    ASSERT_EQ(QxLv_SetLaserLineFixedStep(m_handle, 0.5), 0);
    ASSERT_EQ(QxLv_ConfigLaserBeginOffsetValue(m_handle, 10.0), 0);
    SQxCollector c;
    EXPECT_EQ(QxLv_StartAutoDetectEx(m_handle, keResultDataType_Position, 0, nullptr, &c), keErrorCode_NullCallback);
    ASSERT_EQ(QxLv_StartAutoDetectEx(m_handle, keResultDataType_Position, 0, OnLine, &c), 0);
    EXPECT_EQ(QxLv_StartAutoDetectEx(m_handle, keResultDataType_Position, 0, OnLine, &c), keErrorCode_Busy);
    int err = 1;
    qxtest::WaitUntil([&] { return c.calls >= 120; }, 10000);
    EXPECT_EQ(QxLv_IsAutoDetecting(m_handle, &err), 1);
    EXPECT_EQ(err, 0);
    ASSERT_EQ(QxLv_StopAutoDetect(m_handle), 0);
    const int after = c.calls;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(c.calls, after) << "a line arrived after the stop";
    std::lock_guard<std::mutex> lk(c.lock);
    ASSERT_GE(c.lines.size(), 50u) << "too few lines";
    size_t withPoints = 0;
    for (size_t k = 0; k < c.lines.size(); ++k) {
        const SQxLine& l = c.lines[k];
        if (!l.points.empty()) ++withPoints;
        EXPECT_NEAR(l.xOffset, 10.0 + 0.5 * double(l.frame - c.lines[0].frame), 1e-9) << "line " << k;
        if (!l.points.empty()) ExpectScene(*m_sim, l, 1.0 / 256, m_zShift);
    }
    EXPECT_EQ(withPoints, c.lines.size()) << "lines without points: the road does not decode yet";
}

TEST_P(LaserRoad, PlacementBySpeed) {
    Open(3, 500, 64);
    ASSERT_EQ(QxLv_BeginDetectLaser(m_handle), 0);
    ASSERT_EQ(QxLv_SetPointCloudProcMode(m_handle, QXLV_POSITION_BY_SPEED), 0);
    ASSERT_EQ(QxLv_ConfigLaserObjRunSpeedValue(m_handle, 100.0), 0);
    double speed = 0;
    EXPECT_EQ(QxLv_GetLaserObjRunSpeedValue(m_handle, &speed), 0);
    EXPECT_DOUBLE_EQ(speed, 100.0);
    SQxCollector c;
    ASSERT_EQ(QxLv_StartAutoDetectEx(m_handle, keResultDataType_Position, 0, OnLine, &c), 0);
    qxtest::WaitUntil([&] { return c.calls >= 40; }, 10000);
    ASSERT_EQ(QxLv_StopAutoDetect(m_handle), 0);
    std::lock_guard<std::mutex> lk(c.lock);
    ASSERT_GE(c.lines.size(), 10u);
    // X grows monotonically with time at the run speed.
    for (size_t k = 1; k < c.lines.size(); ++k) EXPECT_GE(c.lines[k].xOffset, c.lines[k - 1].xOffset) << k;
    EXPECT_GT(c.lines.back().xOffset, c.lines.front().xOffset);
}

TEST_P(LaserRoad, SingleDetectionResultsAndROI) {
    Open(4, 0, 128);
    // Without a tool: the family's codes.
    int n = 4;
    SQxLv3DPosition p3[128];
    EXPECT_EQ(QxLv_GetLaser3DResult(m_handle, p3, &n), keErrorCode_NoResult);
    EXPECT_EQ(n, 4);
    EXPECT_EQ(QxLv_DetectLaser(m_handle, 1), keErrorCode_ToolNotBound);
    ASSERT_EQ(QxLv_BeginDetectLaser(m_handle), 0);
    ASSERT_EQ(QxLv_DetectLaser(m_handle, 1), 0);
    const int count = QxLv_GetLaserResultPointCount(m_handle);
    EXPECT_EQ(count, 128) << "the road does not decode yet";
    n = 0;  // capacity 0: nothing copied, the count written back
    EXPECT_EQ(QxLv_GetLaser3DResult(m_handle, p3, &n), 0);
    EXPECT_EQ(n, count);
    n = 128;
    ASSERT_EQ(QxLv_GetLaser3DResult(m_handle, p3, &n), 0);
    SQxLv2DPosition p2[128];
    int n2 = 16;  // smaller capacity: exactly 16 copied
    p2[16].nIndex = -7;
    ASSERT_EQ(QxLv_GetLaser2DResult(m_handle, p2, &n2), 0);
    EXPECT_EQ(n2, count);
    EXPECT_EQ(p2[16].nIndex, -7);
    double mean = 0, lo = 0, hi = 0;
    QxLv_CalcLaserZHeight(p3, std::min(n, 128), &mean, &lo, &hi);
    if (count > 0) {
        EXPECT_GE(lo, 470.0 + m_zShift - 1e-6);
        EXPECT_LE(hi, 500.0 + m_zShift + 1e-6);
    }
    // ROI read-back.
    SQxLvROIRect l{64, 512, 16, 1000}, r{80, 528, 16, 1000}, gl{}, gr{};
    const int set = QxLv_ConfigDetectROI(m_handle, &l, &r);
    if (set == 0) {
        ASSERT_EQ(QxLv_GetConfigDetectROI(m_handle, &gl, &gr), 0);
        EXPECT_EQ(gl.nLeft, l.nLeft);
        EXPECT_EQ(gr.nRight, r.nRight);
    } else {
        EXPECT_EQ(set, keErrorCode_NotSupported) << "ROI not offered by the device yet";
    }
    // A second Begin replaces the tool; its result is gone.
    ASSERT_EQ(QxLv_BeginDetectLaser(m_handle), 0);
    EXPECT_EQ(QxLv_GetLaserResultPointCount(m_handle), 0);
    QxLv_EndDetectLaser(m_handle);
    EXPECT_EQ(QxLv_StopAutoDetect(m_handle), keErrorCode_InvalidDeviceHandle);
}

INSTANTIATE_TEST_SUITE_P(StoredLine, LaserRoad, ::testing::ValuesIn(qxe2e::StoredLineCases()),
                         [](const auto& info) { return qxe2e::StoredLineCaseName(info.param); });

}  // namespace
