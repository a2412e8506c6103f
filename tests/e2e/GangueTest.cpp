// Gangue sorting through the C interface on the stand-in board plug-in
// (boards cannot run here), loaded by the library's own loader: settings
// reach the board and read back, single detections carry points and images,
// and the board's stream reaches the callback only while the board's output
// is on; the object list comes from the board's push.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "BoardUtil.h"
#include "common/QxTestWait.h"
#include "QxLvDetect.h"

namespace {

struct SQxLines {
    std::atomic<int> lines{0};
    std::function<void()> onLine;
};
int OnLine(SQxLv3DPosition*, SQxLv2DPosition*, int count, uint64_t, double, double, SQxLvImageData*, SQxLvImageData*,
           void* user) {
    auto* s = static_cast<SQxLines*>(user);
    if (count == 201) ++s->lines;
    if (s->onLine) s->onLine();
    return 0;
}
void Settle(const SQxLines& s) {
    // Until no line came for 60 ms (the board streams every 2 ms).
    for (int last = -1; last != s.lines;) {
        last = s.lines;
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
    }
}

// Stones pass in frames 5-10, 15-20, ...; the object list comes at frame 20.
class Gangue : public qxboard::CQxBoardTest {
protected:
    Gangue() : CQxBoardTest("period_ms=2;bars=4;bar_first=5;bar_every=10;bar_len=6;gangue_end=20") {}
    void SetUp() override {
        CQxBoardTest::SetUp();
        ASSERT_EQ(QxLv_BeginDetectGangue(h), 0);
    }
    void TearDown() override {
        QxLv_EndDetectGangue(h);
        CQxBoardTest::TearDown();
    }
};

TEST_F(Gangue, SettingsReachTheBoardAndReadBack) {
    SQxDetectGangueParam p{}, q{};
    for (int i = 0; i < 24; ++i) p.nData[i] = uint8_t(i * 7);
    ASSERT_EQ(QxLv_SetGangueDetectParam(h, &p), 0);
    ASSERT_EQ(QxLv_GetGangueDetectParam(h, &q), 0);
    EXPECT_EQ(memcmp(&p, &q, sizeof p), 0);
    char plc[16] = "192.168.1.200";
    ASSERT_EQ(QxLv_SetGanguePLCNetwork(h, plc), 0);
    char back[16] = "x";
    ASSERT_EQ(QxLv_GetGanguePLCNetwork(h, back), 0);
    EXPECT_STREQ(back, "192.168.1.200");
    char bad[16] = "not.an.address";
    EXPECT_EQ(QxLv_SetGanguePLCNetwork(h, bad), keErrorCode_InvalidIPAddress);  // the board's refusal
    int n = 0;
    ASSERT_EQ(QxLv_SetGanguePointInterval(h, 3), 0);
    ASSERT_EQ(QxLv_GetGanguePointInterval(h, &n), 0);
    EXPECT_EQ(n, 3);
    double v = 0;
    ASSERT_EQ(QxLv_SetGangueConveyorBeltSpeed(h, 1.75), 0);
    ASSERT_EQ(QxLv_GetGangueConveyorBeltSpeed(h, &v), 0);
    EXPECT_EQ(v, 1.75);
    for (int flag : {1, 2, 0x101}) {  // only a low byte of 1 switches it on
        int status = 5;
        ASSERT_EQ(QxLv_EnableGangueFilterBaseHeight(h, flag), 0);
        EXPECT_EQ(QxLv_IsEnableGangueFilterBaseHeight(h, &status), flag & 0xFF ? (flag & 0xFF) == 1 : 0) << flag;
        EXPECT_EQ(status, 0);
    }
    ASSERT_EQ(QxLv_SetGangueThres(h, 88), 0);
    int t = 0;
    ASSERT_EQ(QxLv_GetGangueThres(h, &t), 0);
    EXPECT_EQ(t, 88);
    EXPECT_EQ(QxLv_CalibrationGangue(h), 0);
    EXPECT_EQ(QxLv_GetGanguePointInterval(h, nullptr), keErrorCode_NullParam);
}

TEST_F(Gangue, SingleDetectionPointsAndImages) {
    ASSERT_EQ(QxLv_DetectGangue(h, 0), 0);
    EXPECT_EQ(QxLv_GetGangueResultPointCount(h), 201);
    std::vector<SQxLv3DPosition> p3(201);
    std::vector<SQxLv2DPosition> p2(201);
    int n3 = 201, n2 = 201;
    ASSERT_EQ(QxLv_GetGangue3DResult(h, p3.data(), &n3), 0);
    ASSERT_EQ(QxLv_GetGangue2DResult(h, p2.data(), &n2), 0);
    EXPECT_EQ(n3, 201);
    EXPECT_EQ(p3[0].y, -100.0);
    EXPECT_EQ(p2[200].left.x, 640 + 400);
    SQxLvImageData *left = nullptr, *right = nullptr;
    ASSERT_EQ(QxLv_GetGangueImageResult(h, &left, &right), 0);
    ASSERT_NE(left, nullptr);
    ASSERT_NE(right, nullptr);
    EXPECT_EQ(left->nWidth, 1280u);  // the board's 64 x 48 pair at the device's output size
    EXPECT_EQ(right->nHeight, 960u);
    QxLv_ReleaseImage(&left);
    QxLv_ReleaseImage(&right);
    EXPECT_EQ(QxLv_GetGangueImageResult(h, nullptr, nullptr), 0);
}

// The stream passes while the board's output is on: from the first frame to
// the object list at frame 20.
TEST_F(Gangue, StreamPassesBetweenOutputOnAndTheObjectList) {
    for (int round = 0; round < 2; ++round) {
        SQxLines s;
        ASSERT_EQ(QxLv_StartAutoDetectGangue(h, 0, OnLine, &s), 0);
        // Stopped before `s` goes, also when an assertion below ends the round.
        qxtest::CQxAtScopeEnd stop{[&] { QxLv_StopAutoDetectGangue(h); }};
        EXPECT_EQ(QxLv_StartAutoDetectGangue(h, 0, OnLine, &s), keErrorCode_Busy);
        // Bounded in time, not in turns: the sanitizers slow the stream down.
        qxtest::WaitUntil([&] { return s.lines >= 20; }, 30000);
        Settle(s);
        EXPECT_EQ(s.lines.load(), 20);
        int count = 0;
        ASSERT_EQ(QxLv_GetGangueObjResult(h, nullptr, &count), 0);  // capacity 0: only the size
        EXPECT_EQ(count, 1);                                        // one stone passed by frame 20
        ASSERT_EQ(QxLv_GetGangueObjResult(h, nullptr, nullptr), 0);
        SQxGangueObjectResult objs[4];
        count = 4;
        ASSERT_EQ(QxLv_GetGangueObjResult(h, objs, &count), 0);
        ASSERT_EQ(count, 1);
        uint32_t id = 0;
        double y = 0;
        memcpy(&id, objs[0].nData, 4);
        memcpy(&y, objs[0].nData + 4, 8);
        EXPECT_EQ(id, 1u);
        EXPECT_EQ(y, -60.0);
        EXPECT_EQ(QxLv_StopAutoDetectGangue(h), 0);
    }
    EXPECT_EQ(QxLv_StartAutoDetectGangue(h, 0, nullptr, nullptr), keErrorCode_NullCallback);
}

// The callback stops the detection, then ends the tool, from inside.
TEST_F(Gangue, ConcurrencyCallbackStopsAndEnds) {
    for (bool end : {false, true}) {
        SQxLines s;
        std::atomic<bool> done{false};
        void* handle = h;
        s.onLine = [&] {
            if (s.lines == 3 && !done) {
                end ? QxLv_EndDetectGangue(handle) : void(QxLv_StopAutoDetectGangue(handle));
                done = true;
            }
        };
        qxtest::CQxAtScopeEnd stop{[&] { QxLv_StopAutoDetectGangue(h); }};
        ASSERT_EQ(QxLv_StartAutoDetectGangue(h, 0, OnLine, &s), 0);
        ASSERT_TRUE(qxtest::WaitUntil([&] { return done.load(); }, 30000));
        Settle(s);
        EXPECT_EQ(s.lines.load(), 3);
    }
    EXPECT_EQ(QxLv_StopAutoDetectGangue(h), keErrorCode_ToolNotBound);
    EXPECT_EQ(QxLv_BeginDetectGangue(h), 0);
}

}  // namespace
