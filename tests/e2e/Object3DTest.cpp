// 3D model object detection through the C interface on the stand-in board
// plug-in (boards cannot run here), loaded by the library's own loader: the
// board's settings, single detections with copies of an object's
// description and image result, grab points and line results, continuous
// detection through the callback (start, stop, restart, stop and end from
// inside, a board that goes silent). Without the plug-in a simulated sensor
// (127.95.0.0/16 belongs to this test) gets no 3D-object tool.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "BoardUtil.h"
#include "E2EUtil.h"
#include "common/QxTestWait.h"
#include "QxLvDetect.h"

namespace {

using qxboard::Journal;

struct SQxObjects {
    // The handle whose detection is stopped before the counters go, also when
    // an assertion ends the test while the board still streams.
    explicit SQxObjects(void* handle = nullptr) : h(handle) {}
    void* h;
    ~SQxObjects() {
        if (h) QxLv_StopAutoDetect3DObject(h);
    }
    std::atomic<int> frames{0};
    std::atomic<int> good{0};  // frames whose objects were the board's two cubes
    std::function<void()> onFrame;
};
int OnObjects(SQxLv3DObjectDesc* objects, SQxLv3DObject2DResult* results2D, int count, void* user) {
    auto* s = static_cast<SQxObjects*>(user);
    if (count == 2 && objects[1].nPointCount == 8 && objects[1].nPanelCount == 6 && objects[1].pGrabPoint->x == 30 &&
        results2D[1].nLeftPointCount == 8 && results2D[1].pLeftGrabPoint->x == 700)
        ++s->good;
    ++s->frames;
    if (s->onFrame) s->onFrame();
    return 0;
}
// Bounded in time, not in turns: the sanitizers slow the stream down.
bool WaitFrames(const SQxObjects& s, int n) {
    return qxtest::WaitUntil([&] { return s.frames >= n; }, 30000);
}
void Settle(const SQxObjects& s) {
    for (int last = -1; last != s.frames;) {
        last = s.frames;
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
    }
}

class Object3D : public qxboard::CQxBoardTest {
protected:
    Object3D() : CQxBoardTest("period_ms=2") {}
    void SetUp() override {
        CQxBoardTest::SetUp();
        Journal();
        ASSERT_EQ(QxLv_BeginDetect3DObject(h), 0);
        EXPECT_NE(Journal().find("switch 11 0"), std::string::npos);
    }
    void TearDown() override {
        EXPECT_EQ(QxLv_EndDetect3DObject(h), 0);
        CQxBoardTest::TearDown();
    }
};

// The settings reach the board; a refused range is not kept, and objects
// outside the range kept are not found.
TEST_F(Object3D, SettingsReachTheBoard) {
    EXPECT_EQ(QxLv_Get3DObjectResultCount(h), keErrorCode_NoResult);
    setenv("QX_NUBRA_STUB_SCENE", "refuse_cmd=65537", 1);
    EXPECT_EQ(QxLv_ConfigDetect3DObjectDistance(h, 100, 200), keErrorCode_NotSupportedByBoard);
    setenv("QX_NUBRA_STUB_SCENE", "", 1);
    ASSERT_EQ(QxLv_Detect3DObject(h), 0);
    EXPECT_EQ(QxLv_Get3DObjectResultCount(h), 2);  // the range stayed open
    ASSERT_EQ(QxLv_ConfigDetect3DObjectDistance(h, 100, 200), 0);
    ASSERT_EQ(QxLv_Detect3DObject(h), 0);
    EXPECT_EQ(QxLv_Get3DObjectResultCount(h), 0);  // the cubes lie at 600
    ASSERT_EQ(QxLv_ConfigDetect3DObjectDistance(h, 500, 700), 0);
    ASSERT_EQ(QxLv_ConfigDetect3DObjectMinEdges(h, 7), 0);
    ASSERT_EQ(QxLv_Detect3DObject(h), 0);
    EXPECT_EQ(QxLv_Get3DObjectResultCount(h), 0);  // a cube has six sides
    ASSERT_EQ(QxLv_ConfigDetect3DObjectMinEdges(h, 4), 0);
    ASSERT_EQ(QxLv_ConfigDetect3DObjectThres(h, 1.5, 2.5, 3.5), 0);
    SQxLv3DPoint grab{1, 2, 3};
    SQxLv3DObjectDesc entity{};
    entity.pGrabPoint = &grab;
    entity.nGrabPointCount = 1;
    Journal();
    ASSERT_EQ(QXLV_SetDetectObject(h, &entity, 1), 0);
    EXPECT_NE(Journal().find("65540 28 01000000000000000000f03f"), std::string::npos);  // count 1, grab point 1, 2, 3
    EXPECT_EQ(QXLV_SetDetectObject(h, nullptr, 1), keErrorCode_InvalidParam);
    EXPECT_EQ(QXLV_SetDetectObject(h, &entity, -1), keErrorCode_InvalidParam);
    ASSERT_EQ(QxLv_Detect3DObject(h), 0);
    EXPECT_EQ(QxLv_Get3DObjectResultCount(h), 2);
}

// Copies of one object's description and image result, its grab point and
// the line results.
TEST_F(Object3D, SingleDetectionCopies) {
    SQxLv3DObjectDesc* d = nullptr;
    EXPECT_EQ(QxLv_Get3DObject3DResult(h, 0, &d), keErrorCode_NoResult);
    ASSERT_EQ(QxLv_Detect3DObject(h), 0);
    ASSERT_EQ(QxLv_Get3DObjectResultCount(h), 2);
    ASSERT_EQ(QxLv_Get3DObject3DResult(h, 1, &d), 0);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->nGrabPointCount, 1);
    EXPECT_EQ(d->pGrabPoint->x, 30.0);
    EXPECT_EQ(d->pGrabPoint->z, 600.0);
    ASSERT_EQ(d->nPointCount, 8);
    EXPECT_EQ(d->pPoints[7].z, 610.0);
    ASSERT_EQ(d->nLineCount, 12);
    EXPECT_EQ(d->pLines[0].nEnd, 1u);
    ASSERT_EQ(d->nPanelCount, 6);
    ASSERT_EQ(d->pPanels[5].nIndexCount, 4);
    EXPECT_EQ(d->pPanels[5].pIndices[3], 5u);
    SQxLv3DObject2DResult* e = nullptr;
    ASSERT_EQ(QxLv_Get3DObject2DResult(h, 1, &e), 0);
    EXPECT_EQ(e->bValid, 1);
    EXPECT_EQ(e->pLeftGrabPoint->x, 700);
    EXPECT_EQ(e->pRightGrabPoint->x, 650);
    ASSERT_EQ(e->nLeftPointCount, 8);
    EXPECT_EQ(e->pRightPoints[0].x, 650 - 20);
    EXPECT_EQ(e->nPanelCount, 6);
    SQxLv3DPoint grab{};
    ASSERT_EQ(QxLv_Get3DObjectResultGrabPoint(h, 0, &grab), 0);
    EXPECT_EQ(grab.x, -30.0);
    // Past the objects: nothing allocated.
    SQxLv3DObjectDesc* none = nullptr;
    EXPECT_EQ(QxLv_Get3DObject3DResult(h, 2, &none), keErrorCode_NoResult);
    EXPECT_EQ(QxLv_Get3DObject3DResult(h, -1, &none), keErrorCode_NoResult);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(QxLv_Get3DObjectResultGrabPoint(h, 2, &grab), keErrorCode_NoResult);
    EXPECT_EQ(QxLv_Get3DObject3DResult(h, 0, nullptr), keErrorCode_NullHandle);
    EXPECT_EQ(QxLv_Get3DObjectResultGrabPoint(h, 0, nullptr), keErrorCode_NullHandle);
    SQxLv2DLineResult l2[4];
    SQxLv3DLineResult l3[1];
    int n = 4;
    ASSERT_EQ(QxLv_Get3DObjectLine2DResult(h, l2, &n), 0);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(l2[1].dValue, 20.0);
    n = 1;
    ASSERT_EQ(QxLv_Get3DObjectLine3DResult(h, l3, &n), 0);
    EXPECT_EQ(n, 2);  // the number available; one copied
    EXPECT_EQ(l3[0].sPoint[1].x, -20.0);
    EXPECT_EQ(QxLv_Get3DObjectLine3DResult(h, l3, nullptr), -1);
    // The copies are the caller's; a release nulls the pointer and a second does nothing.
    ASSERT_EQ(QxLv_Detect3DObject(h), 0);
    EXPECT_EQ(d->pPoints[0].z, 590.0);
    EXPECT_EQ(QxLv_Release3DObject3DResult(&d), 0);
    EXPECT_EQ(d, nullptr);
    EXPECT_EQ(QxLv_Release3DObject3DResult(&d), 0);
    EXPECT_EQ(QxLv_Release3DObject3DResult(nullptr), 0);
    EXPECT_EQ(QxLv_Release3DObject2DResult(&e), 0);
    EXPECT_EQ(e, nullptr);
}

TEST_F(Object3D, ContinuousDetectionStartStopRestartAndSilentBoard) {
    EXPECT_EQ(QxLv_StartAutoDetect3DObject(h, nullptr, &h), keErrorCode_NullCallback);
    for (int round = 0; round < 2; ++round) {
        SQxObjects s{h};
        ASSERT_EQ(QxLv_StartAutoDetect3DObject(h, OnObjects, &s), 0);
        EXPECT_EQ(QxLv_StartAutoDetect3DObject(h, OnObjects, &s), keErrorCode_Busy);
        ASSERT_TRUE(WaitFrames(s, 10));
        EXPECT_EQ(QxLv_StopAutoDetect3DObject(h), 0);
        const int stopped = s.frames;
        Settle(s);
        EXPECT_EQ(s.frames.load(), stopped) << "no frame after the stop";
        EXPECT_EQ(s.good.load(), s.frames.load());
    }
    // A board that goes silent ends the detection; the next start works.
    setenv("QX_NUBRA_STUB_SCENE", "period_ms=2;silent_after=5", 1);
    SQxObjects quiet{h};
    ASSERT_EQ(QxLv_StartAutoDetect3DObject(h, OnObjects, &quiet), 0);
    std::string told;
    for (int i = 0; i < 1000 && told.find("silent") == std::string::npos; ++i) {
        told += Journal();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_NE(told.find("silent"), std::string::npos);
    Settle(quiet);
    EXPECT_EQ(quiet.frames.load(), 5);
    EXPECT_EQ(QxLv_StopAutoDetect3DObject(h), 0);
    setenv("QX_NUBRA_STUB_SCENE", "period_ms=2;refuse_start=11", 1);
    SQxObjects refused;
    EXPECT_EQ(QxLv_StartAutoDetect3DObject(h, OnObjects, &refused), keErrorCode_NotSupportedByBoard);
    setenv("QX_NUBRA_STUB_SCENE", "period_ms=2", 1);
    SQxObjects again{h};
    ASSERT_EQ(QxLv_StartAutoDetect3DObject(h, OnObjects, &again), 0);
    ASSERT_TRUE(WaitFrames(again, 3));
    EXPECT_EQ(QxLv_StopAutoDetect3DObject(h), 0);
    EXPECT_EQ(quiet.frames.load(), 5);
    EXPECT_EQ(refused.frames.load(), 0);
}

// The callback stops the detection, then ends the tool, from inside.
TEST_F(Object3D, ConcurrencyCallbackStopsAndEnds) {
    for (bool end : {false, true}) {
        std::atomic<bool> done{false};
        SQxObjects s{h};
        void* handle = h;
        s.onFrame = [&] {
            if (s.frames == 3 && !done) {
                end ? void(QxLv_EndDetect3DObject(handle)) : void(QxLv_StopAutoDetect3DObject(handle));
                done = true;
            }
        };
        ASSERT_EQ(QxLv_StartAutoDetect3DObject(h, OnObjects, &s), 0);
        ASSERT_TRUE(qxtest::WaitUntil([&] { return done.load(); }, 30000));
        Settle(s);
        EXPECT_EQ(s.frames.load(), 3);
    }
    EXPECT_EQ(QxLv_StopAutoDetect3DObject(h), keErrorCode_ToolNotBound);
    EXPECT_EQ(QxLv_Detect3DObject(h), keErrorCode_InvalidMulDevHandle);
    setenv("QX_NUBRA_STUB_SCENE", "refuse_algo=11", 1);
    EXPECT_EQ(QxLv_BeginDetect3DObject(h), keErrorCode_CreateToolFailed);
    setenv("QX_NUBRA_STUB_SCENE", "", 1);
    EXPECT_EQ(QxLv_BeginDetect3DObject(h), 0);
}

// Without the board plug-in: the frame's codes, and a sensor gets no 3D-object tool.
TEST(Object3DWithoutBoard, FrameCodesAndSensor) {
    EXPECT_EQ(QxLv_BeginDetect3DObject(nullptr), keErrorCode_NotInitialized);
    EXPECT_EQ(QxLv_EndDetect3DObject(nullptr), keErrorCode_NotInitialized);
    EXPECT_EQ(QxLv_Release3DObject2DResult(nullptr), 0);
    qxe2e::CQxWorkDir work{"qxlv-object3d"};
    setenv("QXLV_PLUGIN_DIR", std::filesystem::current_path().c_str(), 1);  // no plug-in there
    qxsim::SimConfig cfg;
    auto sim = qxe2e::StartSimIn(95, cfg, 1);
    ASSERT_NE(sim, nullptr);
    void* sensor = nullptr;
    qxe2e::OpenOnlyListedSensor(cfg.ip, sensor);
    ASSERT_NE(sensor, nullptr);
    EXPECT_EQ(QxLv_BeginDetect3DObject(nullptr), keErrorCode_NullHandle);
    EXPECT_EQ(QxLv_BeginDetect3DObject(sensor), keErrorCode_CreateToolFailed);
    EXPECT_EQ(QxLv_ConfigDetect3DObjectDistance(sensor, 1, 2), keErrorCode_InvalidMulDevHandle);
    SQxLv3DObjectDesc entity{};
    EXPECT_EQ(QXLV_SetDetectObject(sensor, nullptr, 0), keErrorCode_InvalidParam);
    EXPECT_EQ(QXLV_SetDetectObject(sensor, &entity, 1), keErrorCode_InvalidMulDevHandle);
    EXPECT_EQ(QxLv_Get3DObjectResultCount(sensor), keErrorCode_NoResult);
    EXPECT_EQ(QxLv_StartAutoDetect3DObject(sensor, OnObjects, nullptr), keErrorCode_ToolNotBound);
    EXPECT_EQ(QxLv_StopAutoDetect3DObject(sensor), keErrorCode_ToolNotBound);
    EXPECT_EQ(QxLv_EndDetect3DObject(sensor), 0);
    EXPECT_EQ(QxLv_CloseDevice(sensor), 0);
    QxLv_Destroy();
    unsetenv("QXLV_PLUGIN_DIR");
    sim->Stop();
}

}  // namespace
