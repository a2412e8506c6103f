// Grain detection through the public header against the simulator's grain
// scene (five grains per period of 256 frames, see tools/sim/QxSimGrain.cpp)
// on loopback (127.36.0.0/24 belongs to this file, one host per test): every
// line reaches the C callback with its status, the batch begins and ends,
// the grains are counted and measured by the stand-in grain library and
// arrive in their records on the End Work line; starts, stops, restarts and
// releases during the stream, also from inside the callback.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>
#include <vector>

#include "E2EUtil.h"
#include "QxLvDetect.h"
#include "common/QxTestWait.h"
#include "sim/QxSimFrames.h"
#include "sim/QxSimSensor.h"

namespace {

constexpr double kFilter = 499.9;  // the belt lies at z 500

struct SCall {
    int status;
    int laser, kept;
    std::vector<SQxLaserGrainsData> grains;
};

struct SSeen {
    std::mutex m;
    std::vector<SCall> calls;
    std::atomic<int> lines{0};
    std::atomic<int> ends{0};
    std::atomic<int> begins{0};
    std::atomic<int> faults{0};     // kept points not below the filter or misnumbered; laser x not 0
    std::atomic<int> endInside{0};  // > 0: stop and end the detector from inside the callback at that Begin Work
    void* handle = nullptr;
};

int OnGrains(SQxDetectGrainsLaserResult* laser, SQxDetectGrainsLaserResult* kept, EQxGrainLaserStatus status,
             SQxDetectGrainResult* grains, void* user) {
    auto* s = static_cast<SSeen*>(user);
    for (int i = 0; i < kept->nCount; ++i)
        if (kept->pPoints[i].z >= kFilter || kept->pPoints[i].nIndex != i) ++s->faults;
    for (int i = 0; i < laser->nCount; ++i)
        if (laser->pPoints[i].x != 0.0) ++s->faults;  // the scene's x is 0: the offset is taken out again
    {
        std::lock_guard<std::mutex> lock(s->m);
        s->calls.push_back({int(status), laser->nCount, kept->nCount,
                            std::vector<SQxLaserGrainsData>(grains->pGrains, grains->pGrains + grains->nCount)});
    }
    ++s->lines;
    if (status == keGrainLaserStatus_EndWork) ++s->ends;
    if (status == keGrainLaserStatus_BeginWork && ++s->begins == s->endInside) {
        QxLv_StopAutoDetectGrains(s->handle);
        QxLv_EndDetectGrains(s->handle);
    }
    return 0;
}

// Waits up to 8 s.
template <class Pred>
bool WaitFor(Pred p) {
    return qxtest::WaitUntil(p, 8000, 5);
}

class GrainDetect : public ::testing::Test {
protected:
    void Open(int host, double rate = 4000) {
        qxsim::SimConfig cfg;
        cfg.ip = "127.36.0." + std::to_string(host);
        cfg.rate = rate;
        cfg.points = 768;
        cfg.scene = qxsim::SceneKind::Grain;
        qxe2e::StartAlgoSensor(cfg, m_sim, m_handle);
        m_seen.handle = m_handle;
    }
    void TearDown() override {
        if (m_handle) {
            QxLv_StopAutoDetectGrains(m_handle);
            QxLv_EndDetectGrains(m_handle);
        }
        qxe2e::StopAlgoSensor(m_sim, m_handle);
    }
    std::vector<SCall> Calls() {
        std::lock_guard<std::mutex> lock(m_seen.m);
        return m_seen.calls;
    }
    qxe2e::CQxWorkDir m_dir{"qxlv-grain"};
    std::unique_ptr<qxsim::SimSensor> m_sim;
    void* m_handle = nullptr;
    SSeen m_seen;
};

TEST_F(GrainDetect, GrainsOfTheSceneAreCountedAndMeasured) {
    Open(2);
    ASSERT_NE(m_handle, nullptr);
    EXPECT_EQ(QxLv_ConfigGrainRunSpeed(m_handle, 0, 1.0), keErrorCode_ToolNotBound);
    EXPECT_EQ(QxLv_ConfigGrainRunSpeed(nullptr, 0, 1.0), keErrorCode_ToolNotBound);
    ASSERT_EQ(QxLv_BeginDetectGrains(m_handle), 0);
    EXPECT_EQ(QxLv_GetGrainLaserResultPointCount(m_handle), 0);  // no line yet
    EXPECT_EQ(QxLv_GetGrainLaser2DResult(m_handle, nullptr, nullptr), keErrorCode_NoResult);
    EXPECT_EQ(QxLv_GetGrainLaser3DResult(m_handle, nullptr, nullptr), keErrorCode_NullParam);
    ASSERT_EQ(QxLv_ConfigGrainsFilterHeight(m_handle, kFilter), 0);
    // Direction 2 is reverse: 50 mm/s backwards, 1 ms between the scene's lines.
    ASSERT_EQ(QxLv_ConfigGrainRunSpeed(m_handle, 2, 50.0), 0);
    EXPECT_EQ(QxLv_ConfigGrainValidCount(m_handle, 5), 0);
    EXPECT_EQ(QxLv_ConfigGrainExcludeLineCount(m_handle, 0), 0);
    EXPECT_EQ(QxLv_StartAutoDetectGrains(m_handle, 0, nullptr, nullptr), keErrorCode_NullCallback);
    ASSERT_EQ(QxLv_StartAutoDetectGrains(m_handle, 0, OnGrains, &m_seen), 0);
    EXPECT_EQ(QxLv_ConfigGrainRunSpeed(m_handle, 0, 1.0), keErrorCode_Busy);
    EXPECT_EQ(QxLv_ConfigGrainsFilterHeight(m_handle, kFilter), 0);  // also while detecting
    ASSERT_TRUE(WaitFor([&] { return m_seen.ends >= 1; }));
    ASSERT_EQ(QxLv_StopAutoDetectGrains(m_handle), 0);
    EXPECT_EQ(m_seen.faults, 0);
    const std::vector<SCall> calls = Calls();
    // The first whole batch: Begin Work on the 11th line with material, Work,
    // End Work on the 11th line without, the grains only there.
    size_t b = 0;
    while (b < calls.size() && calls[b].status != keGrainLaserStatus_BeginWork) ++b;
    ASSERT_LT(b, calls.size());
    ASSERT_GE(b, 10u);
    for (size_t i = b - 10; i < b; ++i) {
        EXPECT_EQ(calls[i].status, keGrainLaserStatus_Unknown) << i;
        EXPECT_GT(calls[i].kept, 0) << i;  // material
    }
    size_t e = b + 1;
    while (e < calls.size() && calls[e].status == keGrainLaserStatus_Work) ++e;
    ASSERT_LT(e, calls.size());
    ASSERT_EQ(calls[e].status, keGrainLaserStatus_EndWork);
    for (size_t i = e - 10; i <= e; ++i) EXPECT_EQ(calls[i].kept, 0) << i;
    for (size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].laser, 768) << i;  // every line, with or without material
        if (i != e) {
            EXPECT_TRUE(calls[i].grains.empty()) << i;
        }
    }
    // The scene's grains. The algorithm receives the Begin Work line (frame 30
    // of the first grain, frames 20-49) and frames 32 onward: lengths 19, 16,
    // 8, 12, 10 lines. Tolerance: 0.5 mm, 1 line, one line's points; x
    // spans the lines at -0.05 mm each.
    struct {
        double z, width, lines, y0;
    } expect[] = {{485, 10, 19, -80}, {490, 10, 16, -40}, {492, 8, 8, -10}, {488, 12, 12, 20}, {494, 6, 10, 60}};
    const std::vector<SQxLaserGrainsData>& g = calls[e].grains;
    ASSERT_EQ(g.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(g[i].nIndex, int32_t(i));
        EXPECT_NEAR(g[i].fValues[0], expect[i].z, 0.5) << i;
        EXPECT_NEAR(g[i].fValues[1], expect[i].width, 0.5) << i;
        EXPECT_NEAR(g[i].fValues[2], expect[i].lines, 1.0) << i;
        EXPECT_NEAR(g[i].fValues[3], (expect[i].width * 4 + 1) * expect[i].lines, (expect[i].width * 4 + 1)) << i;
        for (uint8_t r : g[i].reserved) ASSERT_EQ(r, 0);
        for (int c = 0; c < 8; ++c) {
            EXPECT_NEAR(g[i].sPoints[c].y, expect[i].y0 + (c & 2 ? expect[i].width : 0), 0.5) << i << " " << c;
            EXPECT_NEAR(g[i].sPoints[c].z, expect[i].z, 0.5) << i << " " << c;
        }
        if (i == 0) {
            EXPECT_EQ(g[i].sPoints[1].x, 0.0);  // the Begin Work line, the first after Unknown: offset 0
        } else {
            EXPECT_LT(g[i].sPoints[1].x, 0.0);
        }
        EXPECT_NEAR(g[i].sPoints[1].x - g[i].sPoints[0].x, 0.05 * (expect[i].lines - 1), 0.06) << i;
    }
    // The single shot: a line of the sensor, not framed, not passed on.
    const int lines = m_seen.lines;
    ASSERT_EQ(QxLv_DetectGrainLaser(m_handle), 0);
    EXPECT_EQ(QxLv_GetGrainLaserResultPointCount(m_handle), 768);
    int n = 0;
    EXPECT_EQ(QxLv_GetGrainLaser2DResult(m_handle, nullptr, nullptr), 0);
    EXPECT_EQ(QxLv_GetGrainLaser3DResult(m_handle, nullptr, &n), 0);
    EXPECT_EQ(n, 768);
    std::vector<SQxLv3DPosition> pts(4);
    n = 4;
    EXPECT_EQ(QxLv_GetGrainLaser3DResult(m_handle, pts.data(), &n), 0);
    EXPECT_EQ(n, 768);
    EXPECT_EQ(pts[3].y, pts[0].y + 0.75);
    std::vector<SQxLv2DPosition> p2(768);
    n = 768;
    EXPECT_EQ(QxLv_GetGrainLaser2DResult(m_handle, p2.data(), &n), 0);
    EXPECT_EQ(n, 768);
    SQxLvImageData *left = nullptr, *right = nullptr;
    EXPECT_EQ(QxLv_GetGrainImageResult(m_handle, &left, &right), keErrorCode_NoResult);  // no images in the frames
    EXPECT_EQ(left, nullptr);
    EXPECT_EQ(QxLv_GetGrainImageResult(nullptr, &left, &right), keErrorCode_NoResult);
    EXPECT_EQ(m_seen.lines, lines);
    QxLv_EndDetectGrains(m_handle);
    EXPECT_EQ(QxLv_DetectGrainLaser(m_handle), keErrorCode_ToolNotBound);
    EXPECT_EQ(QxLv_ConfigGrainValidCount(m_handle, 1), keErrorCode_ToolNotBound);
    EXPECT_EQ(QxLv_ConfigGrainExcludeLineCount(m_handle, 1), keErrorCode_ToolNotBound);
}

TEST_F(GrainDetect, RestartInTheMiddleOfABatchFramesAfresh) {
    Open(3);
    ASSERT_EQ(QxLv_BeginDetectGrains(m_handle), 0);
    ASSERT_EQ(QxLv_ConfigGrainsFilterHeight(m_handle, kFilter), 0);
    ASSERT_EQ(QxLv_StartAutoDetectGrains(m_handle, 0, OnGrains, &m_seen), 0);
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard<std::mutex> lock(m_seen.m);
        return !m_seen.calls.empty() && m_seen.calls.back().status == keGrainLaserStatus_Work &&
               m_seen.calls.back().kept > 0;
    }));
    ASSERT_EQ(QxLv_StopAutoDetectGrains(m_handle), 0);
    {
        std::lock_guard<std::mutex> lock(m_seen.m);
        m_seen.calls.clear();
        m_seen.begins = 0;  // the first run may have begun more than one batch
    }
    ASSERT_EQ(QxLv_StartAutoDetectGrains(m_handle, 1, OnGrains, &m_seen), 0);
    ASSERT_TRUE(WaitFor([&] { return m_seen.begins >= 1; }));
    ASSERT_EQ(QxLv_StopAutoDetectGrains(m_handle), 0);
    const std::vector<SCall> calls = Calls();
    // Unknown until the 11th line with material in a row; never a Work line before it.
    size_t b = 0, run = 0;
    for (; b < calls.size() && calls[b].status == keGrainLaserStatus_Unknown; ++b)
        run = calls[b].kept > 0 ? run + 1 : 0;
    ASSERT_LT(b, calls.size());
    EXPECT_EQ(calls[b].status, keGrainLaserStatus_BeginWork);
    EXPECT_EQ(run, 10u);
}

TEST_F(GrainDetect, ConcurrencyStartStopRestartAndReleaseDuringTheStream) {
    Open(4, -1);  // full speed
    ASSERT_EQ(QxLv_BeginDetectGrains(m_handle), 0);
    ASSERT_EQ(QxLv_ConfigGrainsFilterHeight(m_handle, kFilter), 0);
    for (int round = 0; round < 3; ++round) {
        ASSERT_EQ(QxLv_StartAutoDetectGrains(m_handle, round & 1, OnGrains, &m_seen), 0);
        ASSERT_EQ(QxLv_StartAutoDetectGrains(m_handle, 0, OnGrains, &m_seen), 0);  // running: nothing new
        QxLv_ConfigGrainsFilterHeight(m_handle, kFilter);
        const int before = m_seen.lines;
        ASSERT_TRUE(WaitFor([&] { return m_seen.lines > before + 20; }));
        ASSERT_EQ(QxLv_StopAutoDetectGrains(m_handle), 0);
        const int after = m_seen.lines;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(m_seen.lines, after);  // nothing after the stop
    }
    // Released while it detects.
    ASSERT_EQ(QxLv_StartAutoDetectGrains(m_handle, 0, OnGrains, &m_seen), 0);
    QxLv_EndDetectGrains(m_handle);
    EXPECT_EQ(QxLv_ConfigGrainValidCount(m_handle, 1), keErrorCode_ToolNotBound);
    // Stopped and released from inside its own callback at Begin Work.
    ASSERT_EQ(QxLv_BeginDetectGrains(m_handle), 0);
    ASSERT_EQ(QxLv_ConfigGrainsFilterHeight(m_handle, kFilter), 0);
    m_seen.begins = 0;
    m_seen.endInside = 1;
    ASSERT_EQ(QxLv_StartAutoDetectGrains(m_handle, 0, OnGrains, &m_seen), 0);
    ASSERT_TRUE(WaitFor([&] { return QxLv_ConfigGrainValidCount(m_handle, 1) == keErrorCode_ToolNotBound; }));
    EXPECT_EQ(m_seen.begins, 1);
}

}  // namespace
