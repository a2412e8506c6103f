// Rebar counting through the C interface on the stand-in board plug-in
// (boards cannot run here), loaded by the library's own loader: the scene's
// bars are counted (items, marks, image) and the laser lines reach the
// callback placed along the travel axis. A simulated sensor on loopback
// (127.71.0.0/16 belongs to this test) shows that other devices get no counter.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "BoardUtil.h"
#include "E2EUtil.h"
#include "common/QxTestWait.h"
#include "QxLvDetect.h"

namespace {

using qxboard::Journal;

struct SQxLines {
    std::mutex lock;
    std::vector<double> xOffsets;  // per line
    std::vector<int> counts;       // points per line
    std::atomic<int> lines{0};
    std::atomic<int> raised{0};    // lines with a bar in view
    std::function<void()> onLine;  // called on the capture thread after each line
};

int OnLine(SQxLv3DPosition* p, SQxLv2DPosition*, int count, uint64_t, double xOffset, double, SQxLvImageData*,
           SQxLvImageData*, void* user) {
    auto* s = static_cast<SQxLines*>(user);
    bool bar = false;
    for (int i = 0; i < count; ++i) bar |= p[i].z > 1.0;
    {
        std::lock_guard<std::mutex> lk(s->lock);
        s->xOffsets.push_back(xOffset);
        s->counts.push_back(count);
    }
    if (bar) ++s->raised;
    ++s->lines;
    if (s->onLine) s->onLine();
    return 0;
}

bool WaitLines(SQxLines& s, int n, int ms = 5000) {
    return qxtest::WaitUntil([&] { return s.lines >= n; }, ms);
}

// 4 bars passing in frames 5-10, 15-20, 25-30 and 35-40, one line every 2 ms.
class Counter : public qxboard::CQxBoardTest {
protected:
    Counter() : CQxBoardTest("period_ms=2;bars=4;bar_first=5;bar_every=10;bar_len=6") {}
    void SetUp() override {
        CQxBoardTest::SetUp();
        ASSERT_EQ(QxLv_BeginDetectCounter(h, 1), 0);
        Journal();
    }
    void TearDown() override {
        QxLv_EndDetectCounter(h);
        CQxBoardTest::TearDown();
    }
};

TEST_F(Counter, BarsCountedWithItemsMarksAndImage) {
    ASSERT_EQ(QxLv_ConfigCounterRunSpeedValue(h, 2.5), 0);
    ASSERT_EQ(QxLv_CounterConfigDetectRange(h, 300, 500), 0);
    ASSERT_EQ(QxLv_CounterConfigMarkSize(h, SQxLvSize{8, 6}), 0);
    ASSERT_EQ(QxLv_EnableSimpleResultMode(h, 0), 0);  // result image on
    const std::string config = Journal();
    EXPECT_NE(config.find("\"nFrontDis\""), std::string::npos) << config;
    EXPECT_NE(config.find("\"300\""), std::string::npos) << config;
    EXPECT_NE(config.find("\"nBackDis\""), std::string::npos) << config;
    EXPECT_NE(config.find("\"500\""), std::string::npos) << config;
    EXPECT_NE(config.find("100 8 0800000006000000"), std::string::npos) << config;  // mark size
    EXPECT_NE(config.find("109 4 01000000"), std::string::npos) << config;          // image on

    SQxLines s;
    ASSERT_EQ(QxLv_CounterStartFromLaser(h, 0, OnLine, &s), 0);
    EXPECT_NE(Journal().find("98 8 0000000000000440"), std::string::npos);  // 2.5 sent first
    ASSERT_TRUE(WaitLines(s, 50));
    SQxLvCounter* rec = nullptr;
    ASSERT_EQ(QxLv_CounterStopLaserGetRes(h, &rec), 0);
    ASSERT_NE(rec, nullptr);
    const int stoppedAt = s.lines;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(s.lines.load(), stoppedAt);  // the pass is over
    {
        std::lock_guard<std::mutex> lk(s.lock);
        for (int n : s.counts) EXPECT_EQ(n, 201);
        // The first line is not shifted, the others move forward.
        EXPECT_EQ(s.xOffsets[0], 0.0);
        for (size_t i = 1; i < s.xOffsets.size(); ++i) EXPECT_GT(s.xOffsets[i], s.xOffsets[i - 1]) << i;
    }
    EXPECT_EQ(s.raised.load(), 4 * 6);  // every frame of every bar
    ASSERT_EQ(rec->nCount, 4);
    const double ys[4] = {-60, -30, 0, 30};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(rec->pItems[k].nWord0, uint32_t(k + 1));
        EXPECT_EQ(+rec->pItems[k].dValue, ys[k]);  // packed fields: compared by value
        EXPECT_EQ(+rec->pItems[k].dValues[1], ys[k]);
    }
    EXPECT_EQ(memcmp(rec->dFirstItem, rec->pItems[0].dValues, 24), 0);
    EXPECT_EQ(rec->nMarkBlock[0], 8u);
    EXPECT_EQ(rec->nMarkBlock[1], 6u);
    EXPECT_EQ(rec->nMarkBlock[2], 4u);
    EXPECT_EQ(rec->nMarkBlock[5], 2500u);  // the speed the board was given, x 1000
    EXPECT_EQ(rec->nMarkBlock[6], 5000u);  // the count time-out sent at creation
    EXPECT_GE(rec->nTimeStamp, 50u);       // frames counted
    ASSERT_NE(rec->sImage.pData, nullptr);
    EXPECT_EQ(rec->sImage.nWidth, 200u);
    EXPECT_EQ(rec->sImage.nHeight, 100u);
    for (double y : ys) EXPECT_EQ(rec->sImage.pData[50 * 200 + int(y + 100)], 255) << y;
    EXPECT_EQ(rec->sImage.pData[50 * 200 + 5], 0);
    QxLv_ReleaseCounterRes(&rec);
    EXPECT_EQ(rec, nullptr);
    QxLv_ReleaseCounterRes(&rec);  // twice: nothing
    QxLv_ReleaseCounterRes(nullptr);
}

// Window, direction, no image, empty count, restart, single lines.
TEST_F(Counter, WindowDirectionRestartAndSingleLines) {
    ASSERT_EQ(QxLv_ConfigCounterRunSpeedValue(h, 4.0), 0);
    ASSERT_EQ(QxLv_CounterConfigDetectRange(h, 40, 10), 0);  // y in [-40, 10]: two of the four bars
    ASSERT_EQ(QxLv_EnableSimpleResultMode(h, 1), 0);         // no image
    for (int round = 0; round < 2; ++round) {
        SQxLines s;
        ASSERT_EQ(QxLv_CounterStartFromLaser(h, 1, OnLine, &s), 0);
        EXPECT_EQ(QxLv_CounterStartFromLaser(h, 1, OnLine, &s), 0);  // already counting: 0
        ASSERT_TRUE(WaitLines(s, 45));
        SQxLvCounter* rec = nullptr;
        ASSERT_EQ(QxLv_CounterStopLaserGetRes(h, &rec), 0);
        ASSERT_NE(rec, nullptr);
        EXPECT_EQ(rec->nCount, 2);
        EXPECT_EQ(rec->nMarkBlock[3], 1u);  // the direction went with the request
        EXPECT_EQ(rec->sImage.pData, nullptr);
        QxLv_ReleaseCounterRes(&rec);
        std::lock_guard<std::mutex> lk(s.lock);
        EXPECT_EQ(s.xOffsets[0], 0.0);  // every start places from 0
        EXPECT_LT(s.xOffsets.back(), 0.0);
    }
    // Early: nothing has passed yet, an empty count.
    ASSERT_EQ(QxLv_CounterConfigDetectRange(h, 1000, 1000), 0);
    setenv("QX_NUBRA_STUB_SCENE", "period_ms=50;bars=4;bar_first=5", 1);
    SQxLines s;
    ASSERT_EQ(QxLv_CounterStartFromLaser(h, 0, OnLine, &s), 0);
    ASSERT_TRUE(WaitLines(s, 1));
    SQxLvCounter* rec = nullptr;
    ASSERT_EQ(QxLv_CounterStopLaserGetRes(h, &rec), 0);
    EXPECT_EQ(rec->nCount, 0);
    EXPECT_EQ(rec->pItems, nullptr);
    EXPECT_EQ(rec->dFirstItem[0], 0.0);
    QxLv_ReleaseCounterRes(&rec);
    // Single lines.
    ASSERT_EQ(QxLv_DetectCounterLaser(h, 3), 0);
    EXPECT_EQ(QxLv_GetCounterLaserResultPointCount(h), 201);
    std::vector<SQxLv3DPosition> p3(300);
    std::vector<SQxLv2DPosition> p2(10);
    int n3 = 300, n2 = 10;
    ASSERT_EQ(QxLv_GetCounterLaser3DResult(h, p3.data(), &n3), 0);
    ASSERT_EQ(QxLv_GetCounterLaser2DResult(h, p2.data(), &n2), 0);
    EXPECT_EQ(n3, 201);
    EXPECT_EQ(n2, 201);  // 10 copied, 201 available
    EXPECT_EQ(p3[200].y, 100.0);
    EXPECT_EQ(p2[0].left.x, 640 - 400);
}

// A board that stops counting by itself (goes silent): the count result is
// refused with the board's status, and the pass is stopped and its callback
// dropped anyway; the next pass works.
TEST_F(Counter, SilentBoardEndsThePassWithItsStatus) {
    setenv("QX_NUBRA_STUB_SCENE", "period_ms=1;silent_after=20", 1);
    SQxLines s;
    ASSERT_EQ(QxLv_CounterStartFromLaser(h, 0, OnLine, &s), 0);
    ASSERT_TRUE(WaitLines(s, 20));
    std::string told;
    for (int i = 0; i < 1000 && told.find("silent") == std::string::npos; ++i) {
        told += Journal();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_NE(told.find("silent"), std::string::npos);
    SQxLvCounter* rec = nullptr;
    EXPECT_EQ(QxLv_CounterStopLaserGetRes(h, &rec), keErrorCode_NotSupportedByBoard);
    EXPECT_EQ(rec, nullptr);
    EXPECT_EQ(s.lines.load(), 20);
    setenv("QX_NUBRA_STUB_SCENE", "period_ms=1", 1);
    SQxLines again;
    ASSERT_EQ(QxLv_CounterStartFromLaser(h, 0, OnLine, &again), 0);
    ASSERT_TRUE(WaitLines(again, 5));
    ASSERT_EQ(QxLv_CounterStopLaserGetRes(h, &rec), 0);
    QxLv_ReleaseCounterRes(&rec);
    EXPECT_EQ(s.lines.load(), 20);  // the first callback got nothing more
}

// A start that fails (the board refuses the speed) keeps no callback.
TEST_F(Counter, FailedStartKeepsNoCallback) {
    setenv("QX_NUBRA_STUB_SCENE", "period_ms=1;refuse_cmd=98", 1);
    SQxLines s;
    EXPECT_EQ(QxLv_CounterStartFromLaser(h, 0, OnLine, &s), keErrorCode_NotSupportedByBoard);
    EXPECT_EQ(QxLv_CounterStartFromLaser(h, 0, nullptr, &s), keErrorCode_NullCallback);
    setenv("QX_NUBRA_STUB_SCENE", "period_ms=1", 1);
    SQxLines ok;
    ASSERT_EQ(QxLv_CounterStartFromLaser(h, 0, OnLine, &ok), 0);
    ASSERT_TRUE(WaitLines(ok, 5));
    SQxLvCounter* rec = nullptr;
    ASSERT_EQ(QxLv_CounterStopLaserGetRes(h, &rec), 0);
    QxLv_ReleaseCounterRes(&rec);
    EXPECT_EQ(s.lines.load(), 0);
    EXPECT_EQ(QxLv_CounterStopLaserGetRes(h, nullptr), keErrorCode_NullParam);
}

// The callback ends the counter from inside (stop and unbind): nothing hangs,
// and a new counter works.
TEST_F(Counter, ConcurrencyCallbackEndsTheCounter) {
    for (int round = 0; round < 3; ++round) {
        SQxLines s;
        std::atomic<bool> ended{false}, done{false};
        void* handle = h;
        s.onLine = [&] {
            if (s.lines == 5 && !ended.exchange(true)) {
                QxLv_EndDetectCounter(handle);
                done = true;
            }
        };
        // Ended before `s` goes, also when the wait below runs out.
        qxtest::CQxAtScopeEnd end{[&] {
            if (!done) QxLv_EndDetectCounter(h);
        }};
        ASSERT_EQ(QxLv_CounterStartFromLaser(h, 0, OnLine, &s), 0);
        ASSERT_TRUE(qxtest::WaitUntil([&] { return done.load(); }, 30000));
        const int at = s.lines;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(s.lines.load(), at);
        EXPECT_EQ(QxLv_ConfigCounterRunSpeedValue(h, 1.0), keErrorCode_ToolNotBound);
        ASSERT_EQ(QxLv_BeginDetectCounter(h, 1), 0);
    }
}

// A label counter sits under type 20: the other members do not reach it.
TEST_F(Counter, LabelCounterIsReachedByNoOtherMember) {
    ASSERT_EQ(QxLv_BeginDetectCounter(h, 0), 0);
    EXPECT_NE(Journal().find("switch 20"), std::string::npos);
    QxLv_EndDetectCounter(h);  // the rebar counter of SetUp goes
    EXPECT_EQ(QxLv_ConfigCounterRunSpeedValue(h, 1.0), keErrorCode_ToolNotBound);
    EXPECT_EQ(QxLv_DetectCounterLaser(h, 1), keErrorCode_ToolNotBound);
    EXPECT_EQ(QxLv_CounterConfigMarkSize(h, SQxLvSize{1, 1}), keErrorCode_ToolNotBound);
    EXPECT_EQ(QxLv_GetCounterLaserResultPointCount(h), 0);
    int n = 1;
    SQxLv3DPosition p;
    EXPECT_EQ(QxLv_GetCounterLaser3DResult(h, &p, &n), keErrorCode_NoResult);
}

// Without a board: the frame's codes; a sensor gets no counter.
TEST(BoardDetectorsWithoutBoard, FrameCodesAndSensor) {
    EXPECT_EQ(QxLv_BeginDetectCounter(nullptr, 1), keErrorCode_NotInitialized);
    EXPECT_EQ(QxLv_BeginDetectGangue(nullptr), keErrorCode_NotInitialized);
    EXPECT_EQ(QxLv_CounterConfigMarkSize(nullptr, SQxLvSize{1, 1}), keErrorCode_ToolNotBound);
    EXPECT_EQ(QxLv_GetCounterLaserResultPointCount(nullptr), 0);
    QxLv_EndDetectCounter(nullptr);
    QxLv_ReleaseCounterRes(nullptr);
    qxe2e::CQxWorkDir work{"qxlv-counter"};
    qxsim::SimConfig cfg;
    std::unique_ptr<qxsim::SimSensor> sim;
    for (uint32_t n = uint32_t(getpid()) % 200; !sim; n = (n + 1) % 250) {
        cfg.ip = "127.71.0." + std::to_string(n + 1);
        sim = std::make_unique<qxsim::SimSensor>(cfg);
        if (!sim->Start()) sim.reset();
    }
    void* sensor = nullptr;
    qxe2e::OpenOnlyListedSensor(cfg.ip, sensor);
    ASSERT_NE(sensor, nullptr);
    EXPECT_EQ(QxLv_BeginDetectCounter(nullptr, 1), keErrorCode_NullHandle);
    EXPECT_EQ(QxLv_BeginDetectCounter(sensor, 1), keErrorCode_CreateToolFailed);
    EXPECT_EQ(QxLv_BeginDetectCounter(sensor, 0), keErrorCode_CreateToolFailed);
    SQxLvCounter* rec = nullptr;
    EXPECT_EQ(QxLv_CounterStopLaserGetRes(sensor, &rec), keErrorCode_ToolNotBound);
    EXPECT_EQ(QxLv_CounterStartFromLaser(sensor, 0, OnLine, nullptr), keErrorCode_ToolNotBound);
    // The other board detectors likewise.
    EXPECT_EQ(QxLv_BeginDetectGangue(sensor), keErrorCode_CreateToolFailed);
    EXPECT_EQ(QxLv_CalibrationGangue(sensor), keErrorCode_ToolNotBound);
    int t = 7;
    EXPECT_EQ(QxLv_GetGangueThres(sensor, &t), keErrorCode_NotSupported);
    EXPECT_EQ(t, 7);
    EXPECT_EQ(QxLv_CloseDevice(sensor), 0);
    QxLv_Destroy();
    sim->Stop();
}

}  // namespace
