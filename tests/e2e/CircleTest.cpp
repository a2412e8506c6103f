// Circle detection through the C interface on the stand-in board plug-in
// (boards cannot run here), loaded by the library's own loader: the
// parameter list read from the board at the start and sent only when it
// changed, the output and third parameters, single detections with deep
// copies and images, continuous detection through the callback (start, stop,
// restart, stop and end from inside, a board that goes silent). Without the
// plug-in a simulated sensor (127.94.0.0/16 belongs to this test) gets no
// circle tool.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "BoardUtil.h"
#include "E2EUtil.h"
#include "common/QxTestWait.h"
#include "QxLvDetect.h"

namespace {

using qxboard::Journal;

// How often the list went to the board in the journal text.
int ListsSent(const std::string& told) {
    int n = 0;
    for (size_t at = 0; (at = told.find("\n130 ", at)) != std::string::npos; ++at) ++n;
    return n + (told.rfind("130 ", 0) == 0 ? 1 : 0);
}

struct SQxCircles {
    // The handle whose detection is stopped before the counters go, also when
    // an assertion ends the test while the board still streams.
    explicit SQxCircles(void* handle = nullptr) : h(handle) {}
    void* h;
    ~SQxCircles() {
        if (h) QxLv_StopAutoDetectCircle(h);
    }
    std::atomic<int> frames{0};
    std::atomic<int> good{0};  // frames whose objects and images were as the board made them
    std::function<void()> onFrame;
};
int OnCircles(SQxLv3DCircleObjectResult* c3, SQxLv2DCircleObjectResult* c2, int count, SQxLvImageData* left,
              SQxLvImageData* right, void* user) {
    auto* s = static_cast<SQxCircles*>(user);
    const bool ok = count == 1 && c3 && c2 && c3[0].nCircleCount == 1 && c3[0].pCircles[0].fValue == 25.0f &&
                    c2[0].pCircles[0].nPointCount == 8 && left && right && left->nWidth == 1280;
    if (ok) ++s->good;
    ++s->frames;
    if (s->onFrame) s->onFrame();
    return 0;
}
void Settle(const SQxCircles& s) {
    // Until no frame came for 60 ms (the board streams every 2 ms).
    for (int last = -1; last != s.frames;) {
        last = s.frames;
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
    }
}
// Bounded in time, not in turns: the sanitizers slow the stream down.
bool WaitFrames(const SQxCircles& s, int n) {
    return qxtest::WaitUntil([&] { return s.frames >= n; }, 30000);
}

class Circle : public qxboard::CQxBoardTest {
protected:
    Circle() : CQxBoardTest("period_ms=2") {}
    void SetUp() override {
        CQxBoardTest::SetUp();
        Journal();
        ASSERT_EQ(QxLv_BeginDetectCircle(h), 0);
    }
    void TearDown() override {
        EXPECT_EQ(QxLv_EndDetectCircle(h), 0);
        CQxBoardTest::TearDown();
    }
    // Entry index as {type, values..., deviations...}.
    std::vector<int> Entry(int index) {
        int type = 0, status = 1;
        const int n = QxLv_GetCircleDetectParamCircleCount(h, index, &status);
        EXPECT_EQ(status, 0);
        const size_t k = static_cast<size_t>(n);
        std::vector<int> v(k * 2 + 1), values(k), devs(k);
        EXPECT_EQ(QxLv_GetCircleDetectParam(h, index, &type, values.data(), devs.data(), n), 0);
        v[0] = type;
        std::copy(values.begin(), values.end(), v.begin() + 1);
        std::copy(devs.begin(), devs.end(), v.begin() + 1 + n);
        return v;
    }
};

// The board's list (one circle of 25) is read at the start, so the first
// detection sends nothing; changes are sent once, a refused send is retried.
TEST_F(Circle, ParameterListFromTheBoardAndSentWhenChanged) {
    const std::string begin = Journal();
    EXPECT_NE(begin.find("switch 12 0"), std::string::npos) << begin;
    EXPECT_NE(begin.find("131 0"), std::string::npos) << begin;
    int status = 1;
    EXPECT_EQ(QxLv_GetCircleDetectParamCount(h, &status), 1);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Entry(0), (std::vector<int>{3, 25, 5}));
    ASSERT_EQ(QxLv_DetectCircle(h), 0);
    ASSERT_EQ(QxLv_DetectCircle(h), 0);
    EXPECT_EQ(ListsSent(Journal()), 0);

    ASSERT_EQ(QxLv_SetCircleMaxRDeviation(h, 8), 0);
    ASSERT_EQ(QxLv_AddCircleDetectParam(h, 30), 0);  // its deviation 5 becomes 8
    int rings[3] = {10, 20, 30};
    ASSERT_EQ(QxLv_AddConcentricCircleDetectParam(h, rings, 3), 0);
    EXPECT_EQ(Entry(0), (std::vector<int>{3, 25, 8}));
    EXPECT_EQ(Entry(1), (std::vector<int>{3, 30, 8}));
    EXPECT_EQ(Entry(2), (std::vector<int>{4, 10, 20, 30, 8, 8, 8}));
    // A capacity below the entry's count: the type and the first values.
    int type = 0, values[3] = {-1, -1, -1}, devs[3] = {-1, -1, -1};
    EXPECT_EQ(QxLv_GetCircleDetectParam(h, 2, &type, values, devs, 1), keErrorCode_BufferTooSmall);
    EXPECT_EQ(type, 4);
    EXPECT_EQ(values[0], 10);
    EXPECT_EQ(values[1], -1);
    EXPECT_EQ(devs[0], 8);
    EXPECT_EQ(devs[1], -1);
    EXPECT_EQ(QxLv_GetCircleDetectParam(h, 0, nullptr, values, devs, 3), keErrorCode_NullParam);
    for (int bad : {3, -1}) {
        EXPECT_EQ(QxLv_RemoveCircleDetectParam(h, bad), keErrorCode_OutOfRange) << bad;
        EXPECT_EQ(QxLv_GetCircleDetectParam(h, bad, &type, values, devs, 3), keErrorCode_OutOfRange);
        EXPECT_EQ(QxLv_GetCircleDetectParamCircleCount(h, bad, &status), 0);
        EXPECT_EQ(status, keErrorCode_OutOfRange);
    }
    EXPECT_EQ(QxLv_AddConcentricCircleDetectParam(h, nullptr, 2), keErrorCode_InvalidParam);
    EXPECT_EQ(QxLv_AddConcentricCircleDetectParam(h, rings, -1), keErrorCode_InvalidParam);
    ASSERT_EQ(QxLv_RemoveCircleDetectParam(h, 0), 0);

    ASSERT_EQ(QxLv_DetectCircle(h), 0);
    ASSERT_EQ(QxLv_DetectCircle(h), 0);
    ASSERT_EQ(QxLv_UpdateCircleDetectParam(h), 0);
    const std::string sent = Journal();
    EXPECT_EQ(ListsSent(sent), 1) << sent;
    // version 1, two entries: {3, 1, 30, 8}, {4, 3, 10, 20, 30, 8, 8, 8}
    EXPECT_NE(sent.find("130 56 010000000200000003000000010000001e000000080000000400000003000000"), std::string::npos)
        << sent;
    EXPECT_EQ(QxLv_GetCircleResultCount(h), 2);

    // A refused send leaves the change to be sent; the next detection sends it.
    ASSERT_EQ(QxLv_ClearCircleDetectParam(h), 0);
    setenv("QX_NUBRA_STUB_SCENE", "refuse_cmd=130", 1);
    EXPECT_EQ(QxLv_DetectCircle(h), keErrorCode_NotSupportedByBoard);
    EXPECT_EQ(QxLv_GetCircleResultCount(h), 0);
    setenv("QX_NUBRA_STUB_SCENE", "", 1);
    ASSERT_EQ(QxLv_DetectCircle(h), 0);
    EXPECT_EQ(ListsSent(Journal()), 2);
    EXPECT_EQ(QxLv_GetCircleResultCount(h), 0);  // the board found nothing to look for
    EXPECT_EQ(QxLv_GetCircleDetectParamCount(h, nullptr), 0);

    // The steel tube replaces the list and is sent at once; its deviations
    // are the maximum deviation, as for every added entry.
    ASSERT_EQ(QxLv_SetSteelTubeDetectParam(h, 40), 0);
    EXPECT_EQ(ListsSent(Journal()), 1);
    EXPECT_EQ(Entry(0), (std::vector<int>{5, 40, 40, 8, 8}));
}

TEST_F(Circle, OutputAndThirdParametersReachTheBoardAndReadBack) {
    for (int flag : {1, 2, 0x101, 0}) {
        ASSERT_EQ(QxLv_SetCircleDetectOutputParam(h, flag, 2.5 * flag), 0);
        double v = 0;
        uint8_t f = 9;
        ASSERT_EQ(QxLv_GetCircleDetectOutputParam(h, &v, &f), 0);
        EXPECT_EQ(v, 2.5 * flag);
        EXPECT_EQ(f, (flag & 0xFF) == 1 ? 1 : 0) << flag;
    }
    float third[3] = {1.5f, -2.0f, 7.25f}, back[3] = {};
    ASSERT_EQ(QxLv_SetCircleThirdDetectParam(h, third), 0);
    ASSERT_EQ(QxLv_GetCircleThirdDetectParam(h, back), 0);  // answered through the board's callback
    EXPECT_EQ(memcmp(third, back, sizeof third), 0);
    double v = 0;
    EXPECT_EQ(QxLv_GetCircleDetectOutputParam(h, &v, nullptr), keErrorCode_NullParam);
    EXPECT_EQ(QxLv_SetCircleThirdDetectParam(h, nullptr), keErrorCode_NullParam);
    setenv("QX_NUBRA_STUB_SCENE", "refuse_cmd=135", 1);
    float kept[3] = {9, 9, 9};
    EXPECT_EQ(QxLv_GetCircleThirdDetectParam(h, kept), keErrorCode_NotSupportedByBoard);
    EXPECT_EQ(kept[0], 9.0f);
}

// Deep copies of a detection of a single circle and concentric rings: the
// circles lie on their radii, the copies are the caller's.
TEST_F(Circle, SingleDetectionDeepCopiesAndImages) {
    SQxLv3DCircleObjectResult* c3 = nullptr;
    SQxLv2DCircleObjectResult* c2 = nullptr;
    int n = -1;
    EXPECT_EQ(QxLv_GetCircle3DResult(h, &c3, &n), keErrorCode_NoResult);
    EXPECT_EQ(QxLv_GetCircleResultCount(h), 0);
    int rings[2] = {10, 20};
    ASSERT_EQ(QxLv_AddConcentricCircleDetectParam(h, rings, 2), 0);
    ASSERT_EQ(QxLv_DetectCircle(h), 0);
    ASSERT_EQ(QxLv_GetCircleResultCount(h), 2);
    ASSERT_EQ(QxLv_GetCircle3DResult(h, &c3, &n), 0);
    ASSERT_EQ(n, 2);
    ASSERT_EQ(QxLv_GetCircle2DResult(h, &c2, &n), 0);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(c3[0].eType, 3);
    EXPECT_EQ(c3[1].eType, 4);
    ASSERT_EQ(c3[0].nCircleCount, 1);
    ASSERT_EQ(c3[1].nCircleCount, 2);
    ASSERT_EQ(c2[1].nCircleCount, 2);
    const SQxLv3DCircleResult& ring = c3[1].pCircles[1];
    EXPECT_EQ(ring.fValue, 20.0f);
    EXPECT_EQ(ring.sCenter.x, 20.0f);
    EXPECT_EQ(ring.sCenter.z, 500.0f);
    ASSERT_EQ(ring.nPointCount, 8);
    for (int i = 0; i < 8; ++i) {
        const SQxLv3DPointF& p = ring.pPoints1[i];
        EXPECT_NEAR(std::hypot(p.x - ring.sCenter.x, p.y - ring.sCenter.y), 20.0, 1e-3);
        EXPECT_EQ(ring.pPoints2[i].z, 501.0f);
    }
    const SQxLv2DCircleResult& ring2D = c2[1].pCircles[1];
    EXPECT_EQ(ring2D.dValue, 20.0);
    EXPECT_EQ(ring2D.sLeftCenter.x, 680);
    EXPECT_EQ(ring2D.sRightCenter.x, 630);
    EXPECT_EQ(ring2D.pLeftPoints[0].x, 720);  // the first point lies along x
    EXPECT_EQ(ring2D.pRightPoints[0].x, 670);
    // The copies stay the caller's after the next detection.
    ASSERT_EQ(QxLv_ClearCircleDetectParam(h), 0);
    ASSERT_EQ(QxLv_DetectCircle(h), 0);
    EXPECT_EQ(QxLv_GetCircleResultCount(h), 0);
    EXPECT_EQ(c3[1].pCircles[1].pPoints1[0].x, 40.0f);
    QxLv_ReleaseCircle3DResult(c3, 2);
    QxLv_ReleaseCircle2DResult(c2, 2);
    QxLv_ReleaseCircle3DResult(nullptr, 3);
    // No objects: nothing allocated; a null out pointer only counts.
    c3 = nullptr;
    n = 5;
    ASSERT_EQ(QxLv_GetCircle3DResult(h, &c3, &n), 0);
    EXPECT_EQ(c3, nullptr);
    EXPECT_EQ(n, 0);
    ASSERT_EQ(QxLv_AddCircleDetectParam(h, 12), 0);
    ASSERT_EQ(QxLv_DetectCircle(h), 0);
    ASSERT_EQ(QxLv_GetCircle2DResult(h, nullptr, &n), 0);
    EXPECT_EQ(n, 1);
    SQxLvImageData *left = nullptr, *right = nullptr;
    ASSERT_EQ(QxLv_GetCircleImageResult(h, &left, &right), 0);
    ASSERT_NE(left, nullptr);
    ASSERT_NE(right, nullptr);
    EXPECT_EQ(left->nWidth, 1280u);  // the board's 64 x 48 pair at the device's output size
    QxLv_ReleaseImage(&left);
    QxLv_ReleaseImage(&right);
    EXPECT_EQ(QxLv_GetCircleImageResult(h, nullptr, nullptr), 0);
}

// Start, busy, stop, restart; the callback gets the board's circles and images.
TEST_F(Circle, ContinuousDetectionStartStopRestart) {
    EXPECT_EQ(QxLv_StartAutoDetectCircle(h, nullptr, nullptr), keErrorCode_NullCallback);
    for (int round = 0; round < 2; ++round) {
        SQxCircles s{h};
        ASSERT_EQ(QxLv_StartAutoDetectCircle(h, OnCircles, &s), 0);
        EXPECT_EQ(QxLv_StartAutoDetectCircle(h, OnCircles, &s), keErrorCode_Busy);
        ASSERT_TRUE(WaitFrames(s, 10));
        EXPECT_EQ(QxLv_StopAutoDetectCircle(h), 0);
        const int stopped = s.frames;
        Settle(s);
        EXPECT_EQ(s.frames.load(), stopped) << "no frame after the stop";
        EXPECT_EQ(s.good.load(), s.frames.load());
    }
    EXPECT_EQ(ListsSent(Journal()), 0) << "a start sends no list";
}

// A board that goes silent ends the detection by itself: the callback gets
// nothing more, the stop answers 0 and the next start works.
TEST_F(Circle, SilentBoardEndsTheDetection) {
    setenv("QX_NUBRA_STUB_SCENE", "period_ms=2;silent_after=6", 1);
    SQxCircles s{h};
    ASSERT_EQ(QxLv_StartAutoDetectCircle(h, OnCircles, &s), 0);
    ASSERT_TRUE(WaitFrames(s, 6));
    std::string told;
    for (int i = 0; i < 1000 && told.find("silent") == std::string::npos; ++i) {
        told += Journal();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_NE(told.find("silent"), std::string::npos);
    Settle(s);
    EXPECT_EQ(s.frames.load(), 6);
    EXPECT_EQ(QxLv_StopAutoDetectCircle(h), 0);
    setenv("QX_NUBRA_STUB_SCENE", "period_ms=2", 1);
    SQxCircles again{h};
    ASSERT_EQ(QxLv_StartAutoDetectCircle(h, OnCircles, &again), 0);
    ASSERT_TRUE(WaitFrames(again, 3));
    EXPECT_EQ(QxLv_StopAutoDetectCircle(h), 0);
    EXPECT_EQ(s.frames.load(), 6);
}

// A start the board refuses keeps no callback; the next start works.
TEST_F(Circle, FailedStartKeepsNoCallback) {
    setenv("QX_NUBRA_STUB_SCENE", "period_ms=2;refuse_start=12", 1);
    SQxCircles s;
    EXPECT_EQ(QxLv_StartAutoDetectCircle(h, OnCircles, &s), keErrorCode_NotSupportedByBoard);
    setenv("QX_NUBRA_STUB_SCENE", "period_ms=2", 1);
    SQxCircles ok{h};
    ASSERT_EQ(QxLv_StartAutoDetectCircle(h, OnCircles, &ok), 0);
    ASSERT_TRUE(WaitFrames(ok, 3));
    EXPECT_EQ(QxLv_StopAutoDetectCircle(h), 0);
    EXPECT_EQ(s.frames.load(), 0);
}

// The callback stops the detection, then ends the tool, from inside.
TEST_F(Circle, ConcurrencyCallbackStopsAndEnds) {
    for (bool end : {false, true}) {
        std::atomic<bool> done{false};
        SQxCircles s{h};
        void* handle = h;
        s.onFrame = [&] {
            if (s.frames == 3 && !done) {
                end ? void(QxLv_EndDetectCircle(handle)) : void(QxLv_StopAutoDetectCircle(handle));
                done = true;
            }
        };
        ASSERT_EQ(QxLv_StartAutoDetectCircle(h, OnCircles, &s), 0);
        ASSERT_TRUE(qxtest::WaitUntil([&] { return done.load(); }, 30000));
        Settle(s);
        EXPECT_EQ(s.frames.load(), 3);
    }
    EXPECT_EQ(QxLv_StopAutoDetectCircle(h), keErrorCode_ToolNotBound);
    EXPECT_EQ(QxLv_AddCircleDetectParam(h, 1), keErrorCode_InvalidMulDevHandle);
    EXPECT_EQ(QxLv_BeginDetectCircle(h), 0);
}

// A board that refuses circle detection gets no tool.
TEST_F(Circle, BoardRefusingTheDetectionGetsNoTool) {
    EXPECT_EQ(QxLv_EndDetectCircle(h), 0);
    setenv("QX_NUBRA_STUB_SCENE", "refuse_algo=12", 1);
    EXPECT_EQ(QxLv_BeginDetectCircle(h), keErrorCode_CreateToolFailed);
    EXPECT_EQ(QxLv_DetectCircle(h), keErrorCode_InvalidMulDevHandle);
    setenv("QX_NUBRA_STUB_SCENE", "", 1);
    EXPECT_EQ(QxLv_BeginDetectCircle(h), 0);
}

// Without the board plug-in: the frame's codes, and a sensor gets no circle tool.
TEST(CircleWithoutBoard, FrameCodesAndSensor) {
    EXPECT_EQ(QxLv_BeginDetectCircle(nullptr), keErrorCode_NotInitialized);
    EXPECT_EQ(QxLv_EndDetectCircle(nullptr), keErrorCode_NotInitialized);
    EXPECT_EQ(QxLv_GetCircleResultCount(nullptr), 0);
    EXPECT_EQ(QxLv_GetCircleImageResult(nullptr, nullptr, nullptr), keErrorCode_NoResult);
    QxLv_ReleaseCircle2DResult(nullptr, 1);
    qxe2e::CQxWorkDir work{"qxlv-circle"};
    setenv("QXLV_PLUGIN_DIR", std::filesystem::current_path().c_str(), 1);  // no plug-in there
    qxsim::SimConfig cfg;
    auto sim = qxe2e::StartSimIn(94, cfg, 1);
    ASSERT_NE(sim, nullptr);
    void* sensor = nullptr;
    qxe2e::OpenOnlyListedSensor(cfg.ip, sensor);
    ASSERT_NE(sensor, nullptr);
    EXPECT_EQ(QxLv_BeginDetectCircle(nullptr), keErrorCode_NullHandle);
    EXPECT_EQ(QxLv_BeginDetectCircle(sensor), keErrorCode_CreateToolFailed);
    EXPECT_EQ(QxLv_AddCircleDetectParam(sensor, 1), keErrorCode_InvalidMulDevHandle);
    EXPECT_EQ(QxLv_SetCircleMaxRDeviation(sensor, 8), keErrorCode_InvalidMulDevHandle);
    int status = 0;
    EXPECT_EQ(QxLv_GetCircleDetectParamCount(sensor, &status), 0);
    EXPECT_EQ(status, keErrorCode_InvalidMulDevHandle);
    EXPECT_EQ(QxLv_StartAutoDetectCircle(sensor, OnCircles, nullptr), keErrorCode_ToolNotBound);
    EXPECT_EQ(QxLv_StopAutoDetectCircle(sensor), keErrorCode_ToolNotBound);
    SQxLv3DCircleObjectResult* c3 = nullptr;
    EXPECT_EQ(QxLv_GetCircle3DResult(sensor, &c3, nullptr), keErrorCode_NoResult);
    EXPECT_EQ(QxLv_EndDetectCircle(sensor), 0);
    EXPECT_EQ(QxLv_CloseDevice(sensor), 0);
    QxLv_Destroy();
    unsetenv("QXLV_PLUGIN_DIR");
    sim->Stop();
}

}  // namespace
