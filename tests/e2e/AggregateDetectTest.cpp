// Aggregate detection through the public header against the simulator's pile
// scene (three pieces per period of 256 frames, see tools/sim/QxSimPile.cpp)
// on loopback (127.35.0.0/24 belongs to this file, one host per test): the
// batches begin and end, the pieces are counted and measured by the stand-in
// aggregate library, the lines reach the C callback; starts, stops, restarts
// and releases during the stream, also from inside the callback.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "E2EUtil.h"
#include "QxLvDetect.h"
#include "common/QxTestWait.h"
#include "sim/QxSimFrames.h"
#include "sim/QxSimSensor.h"

namespace {

struct SSeen {
    std::mutex m;
    std::vector<int> statuses;  // one per callback
    std::atomic<int> ends{0};
    std::atomic<int> lines{0};
    std::atomic<int> badPoints{0};  // points at or above the filter height
    double filter = 499.5;
    void* handle = nullptr;
    std::atomic<int> begins{0};
    std::atomic<int> endInside{0};  // > 0: stop and end the detector from inside the callback at that Begin Work
};

int OnAggregate(EQxAggerateLaserStatus status, SQxLv3DPosition* points, int count, void* user) {
    auto* s = static_cast<SSeen*>(user);
    {
        std::lock_guard<std::mutex> lock(s->m);
        s->statuses.push_back(int(status));
    }
    for (int i = 0; i < count; ++i)
        if (points[i].z >= s->filter) ++s->badPoints;
    ++s->lines;
    if (status == keAggerateLaserStatus_EndWork) ++s->ends;
    if (status == keAggerateLaserStatus_BeginWork) {
        const int n = ++s->begins;
        if (s->endInside == n) {
            QxLv_StopAutoDetectAggregates(s->handle);
            QxLv_EndDetectAggregates(s->handle);
        }
    }
    return 0;
}

template <class Pred>
bool WaitFor(Pred p, int ms = 8000) {
    return qxtest::WaitUntil(p, ms, 5);
}

class AggregateDetect : public ::testing::Test {
protected:
    // scan: the stream ends on its own after one period of the scene.
    void Open(int host, double rate = 4000, bool scan = false) {
        qxsim::SimConfig cfg;
        cfg.ip = "127.35.0." + std::to_string(host);
        cfg.rate = rate;
        cfg.points = 768;
        cfg.scene = qxsim::SceneKind::Pile;
        if (scan) {
            cfg.scanFrames = qxsim::Scene::kPeriod;
            cfg.stopAfterScan = true;
        }
        qxe2e::StartAlgoSensor(cfg, m_sim, m_handle);
        m_seen.handle = m_handle;
    }
    void TearDown() override {
        if (m_handle) {
            QxLv_StopAutoDetectAggregates(m_handle);
            QxLv_EndDetectAggregates(m_handle);
        }
        qxe2e::StopAlgoSensor(m_sim, m_handle);
    }
    qxe2e::CQxWorkDir m_dir{"qxlv-aggregate"};
    std::unique_ptr<qxsim::SimSensor> m_sim;
    void* m_handle = nullptr;
    SSeen m_seen;
};

TEST_F(AggregateDetect, PiecesOfTheSceneAreCountedAndMeasured) {
    Open(2, 4000, true);
    ASSERT_NE(m_handle, nullptr);
    EXPECT_EQ(QxLv_GetAggregateResultCount(m_handle), keErrorCode_ToolNotBound);
    ASSERT_EQ(QxLv_BeginDetectAggregate(m_handle), 0);
    EXPECT_EQ(QxLv_QueryAggregateInterface(m_handle) != nullptr, true);
    EXPECT_EQ(QxLv_IsRedayAggregateDetect(m_handle), 0);
    EXPECT_EQ(QxLv_GetAggregateResultCount(m_handle), 0);  // before the first batch
    ASSERT_EQ(QxLv_ConfigAggregatesFilterHeight(m_handle, m_seen.filter), 0);
    EXPECT_EQ(QxLv_ConfigAggregateRunSpeed(m_handle, 2, 5.0), 0);
    EXPECT_EQ(QxLv_StartAutoDetectAggregates(m_handle, 0, nullptr, nullptr), keErrorCode_NullCallback);
    ASSERT_EQ(QxLv_StartAutoDetectAggregates(m_handle, 0, OnAggregate, &m_seen), 0);
    EXPECT_EQ(QxLv_ConfigAggregatesFilterHeight(m_handle, 1.0), keErrorCode_Busy);
    // Lines without material are not passed on, so the end of the batch shows as the algorithm being ready.
    ASSERT_TRUE(WaitFor([&] { return m_seen.begins >= 1 && QxLv_IsRedayAggregateDetect(m_handle) == 1; }));
    ASSERT_EQ(QxLv_StopAutoDetectAggregates(m_handle), 0);
    EXPECT_EQ(m_seen.badPoints, 0);
    // The first batch: Begin Work on its 11th line with material, Work, End Work.
    {
        std::lock_guard<std::mutex> lock(m_seen.m);
        ASSERT_GE(m_seen.statuses.size(), 3u);
        size_t begin = 0;
        while (begin < m_seen.statuses.size() && m_seen.statuses[begin] != keAggerateLaserStatus_BeginWork) ++begin;
        ASSERT_LT(begin, m_seen.statuses.size());
        EXPECT_EQ(begin, 10u);  // ten lines with status Unknown before it
        EXPECT_EQ(m_seen.statuses[begin + 1], keAggerateLaserStatus_Work);
    }
    ASSERT_EQ(QxLv_GetAggregateResultCount(m_handle), 3);
    // The scene's pieces: widths 30, 35 and 30 mm; the algorithm receives
    // frames 50 and 52 onward, so lengths 49, 80 and 60 lines.
    struct {
        double width, lines;
    } expect[] = {{30, 49}, {35, 80}, {30, 60}};
    for (int i = 0; i < 3; ++i) {
        SQxLaserAggregateData d{};
        ASSERT_EQ(QxLv_GetAggregateInfoFromIndex(m_handle, i, &d), 0) << i;
        EXPECT_NEAR(d.dValues[1], expect[i].width, 0.5) << i;
        EXPECT_NEAR(d.dValues[0], expect[i].lines, 1.0) << i;
    }
    SQxLaserAggregateData d{};
    EXPECT_NE(QxLv_GetAggregateInfoFromIndex(m_handle, 3, &d), 0);
    SQxLaserAggregateMeanInfo mean{};
    EXPECT_EQ(QxLv_SetAggregateBaseInfo(m_handle, "belt 1", "lot 7"), 0);
    ASSERT_EQ(QxLv_GetAggregateMeanInfo(m_handle, &mean), 0);
    EXPECT_STREQ(mean.szBaseText2, "lot 7");
    EXPECT_NEAR(mean.fMean[0], (30 + 35 + 30) / 3.0, 0.5);
    SQxLaserAggregateLevelData level{};
    ASSERT_EQ(QxLv_GetAggregateLevelInfo(m_handle, 1, &level), 0);
    EXPECT_EQ(level.nValue2, 1);  // at least 10 mm above the farthest kept point (z 485): the piece at z 470
    SQxLvImageData* image = nullptr;
    ASSERT_EQ(QxLv_GetAggregateResultImage(m_handle, &image), 0);
    ASSERT_NE(image, nullptr);
    QxLv_ReleaseImage(&image);
    EXPECT_EQ(QxLv_SaveAggregateImage(m_handle, 0, (m_dir.path + "/a0.txt").c_str()), 0);
    EXPECT_EQ(QxLv_ConfigExcludeLineCount(m_handle, 0), 0);
    EXPECT_EQ(QxLv_ConfigAggregateValidCount(m_handle, 3), 0);
    // Single shot: a line of the sensor, not framed.
    ASSERT_EQ(QxLv_DetectAggregateLaser(m_handle), 0);
    EXPECT_EQ(QxLv_GetAggregateLaserResultPointCount(m_handle), 768);
    int n = 0;
    EXPECT_EQ(QxLv_GetAggregateLaser3DResult(m_handle, nullptr, nullptr), keErrorCode_NullParam);
    EXPECT_EQ(QxLv_GetAggregateLaser2DResult(m_handle, nullptr, nullptr), 0);
    EXPECT_EQ(QxLv_GetAggregateLaser3DResult(m_handle, nullptr, &n), 0);
    EXPECT_EQ(n, 768);
    for (int flag : {1, 0, 2, 256}) EXPECT_EQ(QxLv_SwitchAggragateDetect(m_handle, flag), 0) << flag;
}

TEST_F(AggregateDetect, BatchModeFramesFromStartToStop) {
    Open(3);
    ASSERT_EQ(QxLv_BeginDetectAggregate(m_handle), 0);
    ASSERT_EQ(QxLv_ConfigAggregatesFilterHeight(m_handle, m_seen.filter), 0);
    ASSERT_EQ(QxLv_SwitchAggragateDetect(m_handle, 1), 0);
    ASSERT_EQ(QxLv_StartAutoDetectAggregates(m_handle, 0, OnAggregate, &m_seen), 0);
    ASSERT_TRUE(WaitFor([&] { return m_seen.lines > 300; }));  // more than a period
    ASSERT_EQ(QxLv_StopAutoDetectAggregates(m_handle), 0);
    std::lock_guard<std::mutex> lock(m_seen.m);
    ASSERT_GE(m_seen.statuses.size(), 3u);
    EXPECT_EQ(m_seen.statuses.front(), keAggerateLaserStatus_BeginWork);
    EXPECT_EQ(m_seen.statuses.back(), keAggerateLaserStatus_EndWork);
    for (size_t i = 1; i + 1 < m_seen.statuses.size(); ++i) ASSERT_EQ(m_seen.statuses[i], keAggerateLaserStatus_Work);
    EXPECT_EQ(QxLv_IsRedayAggregateDetect(m_handle), 1);
    EXPECT_GE(QxLv_GetAggregateResultCount(m_handle), 3);
}

TEST_F(AggregateDetect, ConcurrencyStartStopRestartAndReleaseDuringTheStream) {
    Open(4, -1);  // full speed
    ASSERT_EQ(QxLv_BeginDetectAggregate(m_handle), 0);
    ASSERT_EQ(QxLv_ConfigAggregatesFilterHeight(m_handle, m_seen.filter), 0);
    for (int round = 0; round < 3; ++round) {
        ASSERT_EQ(QxLv_StartAutoDetectAggregates(m_handle, round & 1, OnAggregate, &m_seen), 0);
        ASSERT_EQ(QxLv_StartAutoDetectAggregates(m_handle, 0, OnAggregate, &m_seen), 0);  // running: nothing new
        const int before = m_seen.lines;
        ASSERT_TRUE(WaitFor([&] { return m_seen.lines > before + 20; }));
        ASSERT_EQ(QxLv_StopAutoDetectAggregates(m_handle), 0);
    }
    // Released while it detects.
    ASSERT_EQ(QxLv_StartAutoDetectAggregates(m_handle, 0, OnAggregate, &m_seen), 0);
    QxLv_EndDetectAggregates(m_handle);
    EXPECT_EQ(QxLv_GetAggregateResultCount(m_handle), keErrorCode_ToolNotBound);
    // Stopped and released from inside its own callback at the end of a batch.
    ASSERT_EQ(QxLv_BeginDetectAggregate(m_handle), 0);
    ASSERT_EQ(QxLv_ConfigAggregatesFilterHeight(m_handle, m_seen.filter), 0);
    m_seen.begins = 0;
    m_seen.endInside = 1;
    ASSERT_EQ(QxLv_StartAutoDetectAggregates(m_handle, 0, OnAggregate, &m_seen), 0);
    ASSERT_TRUE(WaitFor([&] { return QxLv_QueryAggregateInterface(m_handle) == nullptr; }));
    EXPECT_EQ(m_seen.begins, 1);
}

}  // namespace
