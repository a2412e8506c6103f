// The laser line tool on a control board, through the public header, against
// the stand-in board plug-in (boards cannot run here; its laser lines are the
// belt's profile, tools/stubs/QxNubraDevice/QxNubraLaserProducer.cpp): the
// board is switched to its laser algorithm, single lines and a stream of
// lines placed along the scan, local detection forwarded to the board, a
// board that goes silent, and a stop from inside the line callback.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "BoardUtil.h"
#include "QxLvDetect.h"
#include "common/QxTestWait.h"

namespace {

using qxboard::Journal;

struct SQxBoardLines {
    std::mutex lock;
    std::vector<double> xOffsets;
    std::atomic<int> lines{0}, raised{0}, wrongCount{0};
    void* stopHandle = nullptr;  // stopped from inside the callback when set
    std::atomic<int> stopCode{1};
};

int OnLine(EQxResultDataType type, SQxLaserLineData* line, void* user) {
    auto* s = static_cast<SQxBoardLines*>(user);
    if (type != keResultDataType_Position || !line) return 0;
    const auto* p = static_cast<const SQxLv3DPosition*>(line->p3DPoints);
    if (line->nPointCount != 201 || !p) ++s->wrongCount;
    bool raised = false;
    for (uint32_t i = 0; p && i < line->nPointCount; ++i) raised = raised || p[i].z > 0.0;
    if (raised) ++s->raised;
    {
        std::lock_guard<std::mutex> lk(s->lock);
        s->xOffsets.push_back(line->dXOffset);
    }
    if (++s->lines == 3 && s->stopHandle) s->stopCode = QxLv_StopAutoDetect(s->stopHandle);
    return 0;
}

class BoardLaser : public qxboard::CQxBoardTest {
protected:
    BoardLaser() : CQxBoardTest(nullptr) {}
    void Open(const char* scene) {
        CQxBoardTest::Open(scene);
        Journal();
        ASSERT_EQ(QxLv_BeginDetectLaser(h), 0);
    }
    void TearDown() override {
        if (h) QxLv_EndDetectLaser(h);
        CQxBoardTest::TearDown();
    }
    // The device flag is a sensor's: a board answers the handle code.
    void ExpectNoSensorFlag() {
        int err = 1;
        EXPECT_EQ(QxLv_IsAutoDetecting(h, &err), 0);
        EXPECT_EQ(err, keErrorCode_InvalidDeviceHandle);
    }
};

TEST_F(BoardLaser, SingleLineFromTheBoardsLaserAlgorithm) {
    Open("");
    EXPECT_NE(Journal().find("switch 0 0 "), std::string::npos);  // the laser algorithm, no payload
    ASSERT_EQ(QxLv_DetectLaser(h, 0), 0);
    ASSERT_EQ(QxLv_GetLaserResultPointCount(h), 201);
    std::vector<SQxLv3DPosition> points(201);
    int count = 201;
    ASSERT_EQ(QxLv_GetLaser3DResult(h, points.data(), &count), 0);
    ASSERT_EQ(count, 201);
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(points[size_t(i)].y, -100.0 + i);
        EXPECT_EQ(points[size_t(i)].z, 0.0);  // the belt is empty at the first frame
    }
    ExpectNoSensorFlag();
    // Local detection is the board's own switch.
    EXPECT_EQ(QxLv_EnableLocalDetect(h, 1), 0);
    EXPECT_EQ(QxLv_EnableLocalDetect(h, 0), 0);
    const std::string told = Journal();
    EXPECT_NE(told.find("set local_detect=1"), std::string::npos) << told;
    EXPECT_NE(told.find("set local_detect=0"), std::string::npos) << told;
}

TEST_F(BoardLaser, StreamOfLinesPlacedAlongTheScanStopsAndRestarts) {
    Open("period_ms=2;bars=2;bar_first=4;bar_every=8;bar_len=3");
    ASSERT_EQ(QxLv_ConfigLaserObjRunSpeedValue(h, 100.0), 0);
    for (int run = 0; run < 2; ++run) {
        SQxBoardLines s;
        ASSERT_EQ(QxLv_StartAutoDetectEx(h, keResultDataType_Position, 0, OnLine, &s), 0);
        ExpectNoSensorFlag();
        EXPECT_EQ(QxLv_StartAutoDetectEx(h, keResultDataType_Position, 0, OnLine, &s), keErrorCode_Busy);
        ASSERT_TRUE(qxtest::WaitUntil([&] { return s.lines >= 20; }, 10000)) << s.lines;
        ASSERT_EQ(QxLv_StopAutoDetect(h), 0);
        const int stoppedAt = s.lines;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(s.lines.load(), stoppedAt) << "run " << run;
        EXPECT_EQ(s.wrongCount.load(), 0);
        EXPECT_EQ(s.raised.load(), 2 * 3) << "run " << run;  // every frame of both bars
        std::lock_guard<std::mutex> lk(s.lock);
        EXPECT_EQ(s.xOffsets[0], 0.0) << "run " << run;  // each run starts at the begin offset
        for (size_t i = 1; i < s.xOffsets.size(); ++i) EXPECT_GT(s.xOffsets[i], s.xOffsets[i - 1]) << i;
    }
}

TEST_F(BoardLaser, SilentBoardEndsTheStream) {
    Open("period_ms=2;silent_after=5");
    SQxBoardLines s;
    ASSERT_EQ(QxLv_StartAutoDetectEx(h, keResultDataType_Position, 0, OnLine, &s), 0);
    ASSERT_TRUE(qxtest::WaitUntil([&] { return Journal().find("silent") != std::string::npos; }, 10000));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(s.lines.load(), 5);
    EXPECT_EQ(QxLv_StopAutoDetect(h), 0);
    // A new start runs again.
    SQxBoardLines again;
    ASSERT_EQ(QxLv_StartAutoDetectEx(h, keResultDataType_Position, 0, OnLine, &again), 0);
    EXPECT_TRUE(qxtest::WaitUntil([&] { return again.lines >= 5; }, 10000));
    EXPECT_EQ(QxLv_StopAutoDetect(h), 0);
}

TEST_F(BoardLaser, ConcurrencyStopFromInsideTheLineCallback) {
    Open("period_ms=1");
    SQxBoardLines s;
    s.stopHandle = h;
    ASSERT_EQ(QxLv_StartAutoDetectEx(h, keResultDataType_Position, 0, OnLine, &s), 0);
    ASSERT_TRUE(qxtest::WaitUntil([&] { return s.stopCode != 1; }, 10000));
    EXPECT_EQ(s.stopCode.load(), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const int stoppedAt = s.lines;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(s.lines.load(), stoppedAt);
    // Stopped for good: a new start runs.
    SQxBoardLines again;
    ASSERT_EQ(QxLv_StartAutoDetectEx(h, keResultDataType_Position, 0, OnLine, &again), 0);
    EXPECT_TRUE(qxtest::WaitUntil([&] { return again.lines >= 3; }, 10000));
    EXPECT_EQ(QxLv_StopAutoDetect(h), 0);
}

}  // namespace
