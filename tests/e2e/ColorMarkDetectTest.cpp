// Colour-mark detection through the public header against the simulator's
// colour-mark scene (tools/sim/QxSimColorMarks.cpp: three red marks moving up
// and down the images and passing each other, one green mark) on a sensor with
// colour left/right image sensors, on loopback (127.113.0.0/24 belongs to this
// file, one host per test): the marks are found at the scene's places, keep
// their tracking identities from pair to pair and reach the C callback; every
// export of the family; starts, stops, restarts and releases during the
// stream, also from inside the callback.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "E2EUtil.h"
#include "QxLvDetect.h"
#include "sim/QxSimColour.h"
#include "sim/QxSimFeatures.h"
#include "sim/QxSimFrames.h"
#include "sim/QxSimSensor.h"

namespace {

constexpr uint16_t kW = 384, kH = 128;

struct SSeen {
    std::mutex m;
    std::vector<std::vector<SQxLvColorMarkResult>> pairs;  // one per callback
    std::atomic<int> calls{0};
    std::atomic<int> withImages{0};
    void* handle = nullptr;
    std::atomic<int> endInside{0};  // > 0: stop and end the detector from inside the callback at that call
};

int OnMarks(SQxLvColorMarkResult* marks, int count, SQxLvImageData* left, SQxLvImageData* right, void* user) {
    auto* s = static_cast<SSeen*>(user);
    {
        std::lock_guard<std::mutex> lock(s->m);
        s->pairs.emplace_back(marks, marks + count);
    }
    if (left && right && left->nWidth == kW && right->nHeight == kH) ++s->withImages;
    const int n = ++s->calls;
    if (s->endInside == n) {
        QxLv_StopColorMarkAutoDetect(s->handle);
        QxLv_EndDetectColorMark(s->handle);
    }
    return 0;
}

template <class Pred>
bool WaitFor(Pred p, int ms = 10000) {
    for (int i = 0; i < ms / 5; ++i) {
        if (p()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return p();
}

// The scene's red marks in 3D through the simulator's Q matrix (f 2000 px,
// baseline 60 mm, centre (1024, 1024)): disparity 120, so w = 2 and z = 1000.
double MarkX(uint32_t column) { return (column + 3.5 - 1024.0) / 2.0; }
double MarkY(uint32_t row) { return (row + 3.5 - 1024.0) / 2.0; }

class ColorMarkDetect : public ::testing::Test {
protected:
    void Open(int host, double rate = 200) {
        setenv("QXLV_ALGO_DIR", QX_ALGO_STUB_DIR, 1);
        qxsim::SimConfig cfg;
        cfg.ip = "127.113.0." + std::to_string(host);
        cfg.rate = rate;
        cfg.points = 64;
        cfg.scene = qxsim::SceneKind::ColorMarks;
        cfg.images = true;
        cfg.imageWidth = kW;
        cfg.imageHeight = kH;
        m_sim = std::make_unique<qxsim::SimSensor>(cfg);
        m_sim->SetRegisterU32(qxsim::colour::LRSensorType, 1);  // colour left/right sensors: Bayer images
        ASSERT_TRUE(m_sim->Start()) << "cannot bind " << cfg.ip;
        qxe2e::OpenOnlyListedSensor(cfg.ip, m_handle);
        m_seen.handle = m_handle;
    }
    void Bind() {
        ASSERT_EQ(QxLv_BeginDetectColorMark(m_handle), 0);
        SQxLvROIRect l{0, kW, 0, kH}, r{0, kW, 0, kH};
        ASSERT_EQ(QxLv_ConfigColorMarkROI(m_handle, &l, &r), 0);
        ASSERT_EQ(QxLv_SetColorMarkTrackPointCount(m_handle, 3), 0);
    }
    void TearDown() override {
        if (m_handle) {
            QxLv_StopColorMarkAutoDetect(m_handle);
            QxLv_EndDetectColorMark(m_handle);
        }
        qxe2e::CloseLaserSensorAndLibrary(m_handle);
        if (m_sim) m_sim->Stop();
        unsetenv("QXLV_ALGO_DIR");
    }
    qxe2e::CQxWorkDir m_dir{"qxlv-colormark"};
    std::unique_ptr<qxsim::SimSensor> m_sim;
    void* m_handle = nullptr;
    SSeen m_seen;
};

TEST_F(ColorMarkDetect, MarksOfTheSceneKeepTheirIdentitiesAcrossPairs) {
    // One frame at a time, the next after the callback of the last: the
    // detector takes the newest pair and tracks each mark within 50 pixels of
    // its last place, so frames dropped behind a stalled detection (a loaded
    // sanitizer run: half a second is a hundred frames at 200 frames/s) let
    // a mark leave its region and that pair lacks it.
    Open(2, 0);
    ASSERT_NE(m_handle, nullptr);
    Bind();
    ASSERT_EQ(QxLv_StartColorMarkAutoDetect(m_handle, OnMarks, &m_seen), 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);  // slow under the sanitizers
    while (m_seen.calls < 150 && std::chrono::steady_clock::now() < deadline) {
        const int before = m_seen.calls;
        m_sim->SendFrames(1);
        WaitFor([&] { return m_seen.calls > before; }, 5000);  // a frame lost on the way: the next one
    }
    ASSERT_GE(m_seen.calls, 150);
    ASSERT_EQ(QxLv_StopColorMarkAutoDetect(m_handle), 0);
    const int after = m_seen.calls;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(m_seen.calls, after);  // nothing after the stop
    EXPECT_EQ(m_seen.withImages, after);

    std::lock_guard<std::mutex> lock(m_seen.m);
    std::map<int, int> columnOf;  // identity -> left column of the mark's box
    int reorders = 0;
    std::vector<int> lastRowOrder;
    for (size_t i = 0; i < m_seen.pairs.size(); ++i) {
        const auto& marks = m_seen.pairs[i];
        ASSERT_EQ(marks.size(), 3u) << "pair " << i;
        std::vector<std::pair<int, int>> byRow;
        for (const SQxLvColorMarkResult& m : marks) {
            // At a place of the scene: one of the red marks' columns, its 3D position from its image positions.
            const int column = m.sLeftRect.nLeft;
            ASSERT_TRUE(column == 120 || column == 190 || column == 260) << column;
            EXPECT_EQ(m.sLeftRect.nRight, column + 7);
            EXPECT_EQ(m.sRightRect.nLeft, column - 120);
            EXPECT_EQ(m.sRightRect.nTop, m.sLeftRect.nTop);
            EXPECT_EQ(m.sLeftRect.nBottom - m.sLeftRect.nTop, 7);
            EXPECT_EQ(m.nLeftX, column + 3);
            EXPECT_EQ(m.nRightX, column - 117);
            EXPECT_EQ(m.nLeftY, m.sLeftRect.nTop + 3);
            EXPECT_NEAR(m.sPoint.x, MarkX(uint32_t(column)), 1e-9);
            EXPECT_NEAR(m.sPoint.y, MarkY(uint32_t(m.sLeftRect.nTop)), 1e-9);
            EXPECT_NEAR(m.sPoint.z, 1000.0, 1e-9);
            if (i == 0) continue;  // the first pair is reported before tracking starts
            auto [it, fresh] = columnOf.emplace(m.nID, column);
            EXPECT_EQ(it->second, column) << "identity " << m.nID << " moved to another mark at pair " << i;
            byRow.push_back({m.sLeftRect.nTop * 1000 + column, m.nID});
        }
        if (i == 0) continue;
        for (size_t k = 0; k < marks.size(); ++k) EXPECT_EQ(marks[k].nID, int(k));  // listed by identity
        std::sort(byRow.begin(), byRow.end());
        std::vector<int> order;
        for (auto& p : byRow) order.push_back(p.second);
        if (!lastRowOrder.empty() && order != lastRowOrder) ++reorders;
        lastRowOrder = order;
    }
    EXPECT_EQ(columnOf.size(), 3u);
    EXPECT_GE(reorders, 1);  // the marks passed each other while their identities stayed
}

TEST_F(ColorMarkDetect, EveryExportOfTheFamily) {
    Open(3, 100);
    ASSERT_NE(m_handle, nullptr);
    // Without a detector.
    SQxLvROIRect l{0, kW, 0, kH}, r{0, kW, 0, kH};
    EXPECT_EQ(QxLv_ConfigColorMarkAutoROIExternLength(m_handle, 20), -1);
    EXPECT_EQ(QxLv_SetColorMarkTrackPointCount(m_handle, 3), -1);
    EXPECT_EQ(QxLv_ConfigColorMarkDetectColor(m_handle, 2), -1);
    EXPECT_EQ(QxLv_ConfigColorMarkROI(m_handle, &l, &r), -1);
    EXPECT_EQ(QxLv_DetectColorMark(m_handle), -1);
    EXPECT_EQ(QxLv_StartColorMarkAutoDetect(m_handle, OnMarks, &m_seen), keErrorCode_ToolNotBound);
    EXPECT_EQ(QxLv_StopColorMarkAutoDetect(m_handle), keErrorCode_ToolNotBound);
    EXPECT_EQ(QxLv_GetResultColorMarkCount(m_handle), 0);
    int n = 4;
    EXPECT_EQ(QxLv_GetColorMarkResult(m_handle, nullptr, &n), keErrorCode_NoResult);
    SQxLvImageData *li = nullptr, *ri = nullptr;
    EXPECT_EQ(QxLv_GetColorMarkImageResult(m_handle, &li, &ri), keErrorCode_NoResult);

    Bind();
    EXPECT_EQ(QxLv_GetResultColorMarkCount(m_handle), 0);
    EXPECT_EQ(QxLv_GetColorMarkResult(m_handle, nullptr, &n), keErrorCode_NoResult);  // before any Detect
    EXPECT_EQ(QxLv_ConfigColorMarkAutoROIExternLength(m_handle, 20), 0);
    EXPECT_EQ(QxLv_ConfigColorMarkROI(m_handle, nullptr, &r), keErrorCode_NullParam);
    EXPECT_EQ(QxLv_StartColorMarkAutoDetect(m_handle, nullptr, nullptr), keErrorCode_NullCallback);
    // Single shot on the caller's thread: the three red marks of one pair.
    ASSERT_EQ(QxLv_DetectColorMark(m_handle), 0);
    ASSERT_EQ(QxLv_GetResultColorMarkCount(m_handle), 3);
    n = 0;
    EXPECT_EQ(QxLv_GetColorMarkResult(m_handle, nullptr, &n), 0);  // capacity 0: the count only
    EXPECT_EQ(n, 3);
    SQxLvColorMarkResult marks[3] = {};
    n = 2;
    ASSERT_EQ(QxLv_GetColorMarkResult(m_handle, marks, &n), 0);
    EXPECT_EQ(n, 3);
    EXPECT_NE(marks[1].sLeftRect.nRight, 0);
    EXPECT_EQ(marks[2].sLeftRect.nRight, 0);  // beyond the capacity: untouched
    EXPECT_EQ(QxLv_GetColorMarkResult(m_handle, marks, nullptr), -1);
    n = 3;
    ASSERT_EQ(QxLv_GetColorMarkResult(m_handle, marks, &n), 0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(marks[i].nID, i);
        EXPECT_NEAR(marks[i].sPoint.z, 1000.0, 1e-9);
        EXPECT_NEAR(marks[i].sPoint.x, MarkX(uint32_t(marks[i].sLeftRect.nLeft)), 1e-9);
    }
    ASSERT_EQ(QxLv_GetColorMarkImageResult(m_handle, &li, &ri), 0);
    ASSERT_NE(li, nullptr);
    ASSERT_NE(ri, nullptr);
    EXPECT_EQ(li->nWidth, kW);
    EXPECT_EQ(ri->nHeight, kH);
    QxLv_ReleaseImage(&li);
    QxLv_ReleaseImage(&ri);
    SQxLvImageData* only = nullptr;
    EXPECT_EQ(QxLv_GetColorMarkImageResult(m_handle, nullptr, &only), 0);
    ASSERT_NE(only, nullptr);
    QxLv_ReleaseImage(&only);
    // The green mark alone in green; blue finds nothing; other values change nothing.
    ASSERT_EQ(QxLv_ConfigColorMarkDetectColor(m_handle, 2), 0);
    ASSERT_EQ(QxLv_DetectColorMark(m_handle), 0);
    ASSERT_EQ(QxLv_GetResultColorMarkCount(m_handle), 1);
    n = 1;
    ASSERT_EQ(QxLv_GetColorMarkResult(m_handle, marks, &n), 0);
    EXPECT_EQ(marks[0].sLeftRect.nLeft, 330);
    EXPECT_EQ(marks[0].sLeftRect.nTop, 56);
    EXPECT_EQ(QxLv_ConfigColorMarkDetectColor(m_handle, 9), 0);
    ASSERT_EQ(QxLv_ConfigColorMarkDetectColor(m_handle, 3), 0);
    ASSERT_EQ(QxLv_DetectColorMark(m_handle), 0);
    EXPECT_EQ(QxLv_GetResultColorMarkCount(m_handle), 0);
    // A region that leaves out the first red mark.
    ASSERT_EQ(QxLv_ConfigColorMarkDetectColor(m_handle, 1), 0);
    SQxLvROIRect part{150, kW, 0, kH};
    ASSERT_EQ(QxLv_ConfigColorMarkROI(m_handle, &part, &r), 0);
    ASSERT_EQ(QxLv_DetectColorMark(m_handle), 0);
    EXPECT_EQ(QxLv_GetResultColorMarkCount(m_handle), 2);

    // Points between 3D and the images with the sensor's Q matrix (fixed disparity 0).
    const SQxLv3DPoint p3[2] = {{-450.25, -440.0, 1000.0}, {12.5, 30.0, 800.0}};
    SQxLv2DPoint pl[2] = {}, pr[2] = {};
    ASSERT_EQ(QxLv_Calc2DPointFrom3DPoint(m_handle, p3, pl, pr, 2), 0);
    EXPECT_EQ(pl[0].x, 124);  // -450.25 * 2 + 1024 = 123.5, rounded
    EXPECT_EQ(pl[0].y, 144);
    EXPECT_EQ(pr[0].x, 4);  // disparity 120
    EXPECT_EQ(pr[0].y, 144);
    SQxLv3DPoint back[2] = {};
    ASSERT_EQ(QxLv_Calc3DPointFrom2DPoint(m_handle, pl, pr, back, 2), 0);
    for (int i = 0; i < 2; ++i) {
        EXPECT_NEAR(back[i].x, p3[i].x, 0.5 * p3[i].z / 2000 * 2) << i;
        EXPECT_NEAR(back[i].y, p3[i].y, 0.5 * p3[i].z / 2000 * 2) << i;
        EXPECT_NEAR(back[i].z, p3[i].z, 0.5 * p3[i].z * p3[i].z / 120000 * 2) << i;
    }
    // A right point to the right of the left one: a huge unsigned disparity, z close to 0.
    const SQxLv2DPoint nl{100, 100}, nr{101, 100};
    SQxLv3DPoint neg{};
    ASSERT_EQ(QxLv_Calc3DPointFrom2DPoint(m_handle, &nl, &nr, &neg, 1), 0);
    EXPECT_GT(neg.z, 0.0);
    EXPECT_LT(neg.z, 1e-4);
    EXPECT_EQ(QxLv_Calc3DPointFrom2DPoint(m_handle, nullptr, &nr, &neg, 1), keErrorCode_NullHandle);
    EXPECT_EQ(QxLv_Calc3DPointFrom2DPoint(nullptr, &nl, &nr, &neg, 1), keErrorCode_NullHandle);
    EXPECT_EQ(QxLv_Calc2DPointFrom3DPoint(m_handle, nullptr, pl, pr, 1), keErrorCode_NullParam);
    EXPECT_EQ(QxLv_Calc2DPointFrom3DPoint(m_handle, nullptr, nullptr, nullptr, 0), 0);

    // Continuous detection reaches the callback; a single shot meanwhile is refused by the busy sensor.
    ASSERT_EQ(QxLv_StartColorMarkAutoDetect(m_handle, OnMarks, &m_seen), 0);
    ASSERT_TRUE(WaitFor([&] { return m_seen.calls >= 5; }));
    EXPECT_NE(QxLv_DetectColorMark(m_handle), 0);
    EXPECT_EQ(QxLv_GetResultColorMarkCount(m_handle), 0);  // the failed shot left no result
    ASSERT_EQ(QxLv_StopColorMarkAutoDetect(m_handle), 0);
    {
        std::lock_guard<std::mutex> lock(m_seen.m);
        EXPECT_EQ(m_seen.pairs.back().size(), 2u);  // the region set before the start
    }
    QxLv_EndDetectColorMark(m_handle);
    EXPECT_EQ(QxLv_DetectColorMark(m_handle), -1);
    QxLv_EndDetectColorMark(m_handle);  // nothing bound: nothing happens
}

TEST_F(ColorMarkDetect, ConcurrencyStartStopRestartAndReleaseDuringTheStream) {
    Open(4, -1);  // full speed
    ASSERT_NE(m_handle, nullptr);
    Bind();
    for (int round = 0; round < 3; ++round) {
        ASSERT_EQ(QxLv_StartColorMarkAutoDetect(m_handle, OnMarks, &m_seen), 0);
        const int before = m_seen.calls;
        ASSERT_TRUE(WaitFor([&] { return m_seen.calls > before + 5; }));
        // A second start restarts the stream.
        ASSERT_EQ(QxLv_StartColorMarkAutoDetect(m_handle, OnMarks, &m_seen), 0);
        const int again = m_seen.calls;
        ASSERT_TRUE(WaitFor([&] { return m_seen.calls > again + 5; }));
        // Settings and queries from another thread while the stream runs.
        std::thread side([&] {
            for (int i = 0; i < 20; ++i) {
                QxLv_ConfigColorMarkAutoROIExternLength(m_handle, 30 + i);
                QxLv_SetColorMarkTrackPointCount(m_handle, 3);
                QxLv_ConfigColorMarkDetectColor(m_handle, 1);
                QxLv_DetectColorMark(m_handle);
                QxLv_GetResultColorMarkCount(m_handle);
            }
        });
        side.join();
        ASSERT_EQ(QxLv_StopColorMarkAutoDetect(m_handle), 0);
    }
    // Released while it detects.
    ASSERT_EQ(QxLv_StartColorMarkAutoDetect(m_handle, OnMarks, &m_seen), 0);
    ASSERT_TRUE(WaitFor([&] { return m_seen.calls > 3; }));
    QxLv_EndDetectColorMark(m_handle);
    EXPECT_EQ(QxLv_StopColorMarkAutoDetect(m_handle), keErrorCode_ToolNotBound);
    // Stopped and released from inside its own callback.
    Bind();
    m_seen.calls = 0;
    m_seen.endInside = 3;
    ASSERT_EQ(QxLv_StartColorMarkAutoDetect(m_handle, OnMarks, &m_seen), 0);
    ASSERT_TRUE(WaitFor([&] { return QxLv_DetectColorMark(m_handle) == -1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(m_seen.calls, 3);
    // A new detector streams again on the same sensor.
    Bind();
    m_seen.endInside = 0;
    ASSERT_EQ(QxLv_StartColorMarkAutoDetect(m_handle, OnMarks, &m_seen), 0);
    ASSERT_TRUE(WaitFor([&] { return m_seen.calls > 8; }));
    ASSERT_EQ(QxLv_StopColorMarkAutoDetect(m_handle), 0);
}

}  // namespace

namespace {

// The smart-camera path over the stand-in smart camera (plug-in libQxTavixDevice.so from <build>/plugins, loaded
// by the library's loader; smart cameras cannot run here): B G R pairs with a red, a green and a blue square of
// 40 x 40 pixels at left columns 100, 300 and 500, seen 20 columns further left on the right, moving down.
TEST(ColorMarkSmartCamera, MarksOfTheCameraReachTheCallback) {
    const std::string lib = QX_LIB_PATH;
    setenv("QXLV_PLUGIN_DIR", (lib.substr(0, lib.rfind('/')) + "/plugins").c_str(), 1);
    setenv("QXLV_ALGO_DIR", QX_ALGO_STUB_DIR, 1);
    setenv("QX_TAVIX_STUB_SCENE", "callback=1;period_ms=5", 1);
    qxe2e::CQxWorkDir dir{"qxlv-colormark-cam"};
    int init = 3;
    ASSERT_EQ(QxLv_Init(&init), 0);
    ASSERT_EQ(QxLv_ResearchDevice(0x8), 0);
    int count = 0;
    ASSERT_EQ(QxLv_GetNubraDeviceInfo(nullptr, &count), 0);
    std::vector<SQxLvNubraInfo> found(size_t(std::max(count, 1)));
    ASSERT_EQ(QxLv_GetNubraDeviceInfo(found.data(), &count), 0);
    void* handle = nullptr;
    for (int i = 0; i < count && !handle; ++i) {
        if (std::string(found[size_t(i)].szKey) != "SMART-STUB") continue;
        SQxLvOpenDeviceParam open;
        open.nResolutionIndex = 1;
        int err = 1;
        handle = QxLv_OpenDevice(&found[size_t(i)], &open, &err);
    }
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(QxLv_BeginDetectColorMark(handle), 0);
    SQxLvROIRect l{0, 640, 0, 480}, r{0, 640, 0, 480};
    ASSERT_EQ(QxLv_ConfigColorMarkROI(handle, &l, &r), 0);
    SSeen seen;
    seen.handle = handle;
    ASSERT_EQ(QxLv_StartColorMarkAutoDetect(handle, OnMarks, &seen), 0);
    // A pair of 640 x 480 images takes about half a second in a sanitizer build on a loaded machine.
    ASSERT_TRUE(WaitFor([&] { return seen.calls >= 20; }, 60000));
    ASSERT_EQ(QxLv_StopColorMarkAutoDetect(handle), 0);
    int whole = 0;
    {
        std::lock_guard<std::mutex> lock(seen.m);
        for (const auto& marks : seen.pairs)
            for (const SQxLvColorMarkResult& m : marks) {
                EXPECT_EQ(m.sLeftRect.nLeft, 100);  // red only
                EXPECT_EQ(m.sRightRect.nLeft, 80);
                if (m.sLeftRect.nBottom - m.sLeftRect.nTop == 39) ++whole;
            }
    }
    EXPECT_GT(whole, 0);
    // The green square alone in green, by single shot.
    ASSERT_EQ(QxLv_ConfigColorMarkDetectColor(handle, 2), 0);
    ASSERT_EQ(QxLv_DetectColorMark(handle), 0);
    SQxLvColorMarkResult marks[3] = {};
    int n = 3;
    ASSERT_EQ(QxLv_GetColorMarkResult(handle, marks, &n), 0);
    ASSERT_GE(n, 1);
    EXPECT_EQ(marks[0].sLeftRect.nLeft, 300);
    QxLv_EndDetectColorMark(handle);
    QxLv_CloseDevice(handle);
    QxLv_Destroy();
    unsetenv("QX_TAVIX_STUB_SCENE");
    unsetenv("QXLV_ALGO_DIR");
    unsetenv("QXLV_PLUGIN_DIR");
}

}  // namespace
