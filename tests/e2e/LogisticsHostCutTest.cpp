// Parcels cut on the host: a sensor of the parcel program that leaves cutting
// the stream into parcels to the host (device capability 0x20) sends raw
// logistics lines of its belt scene; the logistics tool feeds them to the
// segmentation package "parcelcutlinux" (the stand-in under tools/stubs,
// loaded through the real factory), whose lines and objects come back through
// the public header. 127.118.0.0/24 belongs to this file, one host per test.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "OneSensorFixture.h"
#include "common/QxTestWait.h"
#include "sim/QxSimFeatures.h"

namespace {
using qxtest::WaitUntil;

const std::vector<std::string> kNames = {"ParcelsOfTheBeltSceneArriveWithTheirSizesAndXOffsets",
                                         "WithoutThePackageTheSensorGetsNoTool",
                                         "ConcurrencyStartStopRestartAndStopInsideTheCallback"};

constexpr float kPitch = 5.0f;     // mm along the belt from line to line
constexpr double kSpeed = 5000.0;  // mm/s: one pitch a line, the lines 1 ms apart
constexpr uint32_t kPoints = 65;   // across the belt, y = -96 + 3 i
// The stand-in measures from the points: with every edge on a line and on a
// point of the line the sizes are exact up to the time-stamp arithmetic.
constexpr double kTol = 1e-6;

struct SBox {
    double lo[3], hi[3];
    uint32_t points;
};
struct SLine {
    int status;
    uint64_t timeStamp;
    double xOffset;
    std::vector<SBox> objects;
};
struct SSeen {
    std::mutex m;
    std::vector<SLine> lines;
    std::atomic<int> ends{0};
    std::atomic<int> inside{0};  // at the next status 3: 1 stop, 2 stop and end, 3 close
    std::atomic<int> insideCode{1};
    void* handle = nullptr;
    size_t Count() {
        std::lock_guard<std::mutex> lk(m);
        return lines.size();
    }
    std::vector<SLine> Take() {
        std::lock_guard<std::mutex> lk(m);
        return std::move(lines);
    }
};

int OnLine(EQxLogisticsResultStatus status, SQxLogisticsResultData* d, void* user) {
    auto* s = static_cast<SSeen*>(user);
    SLine line{int(status), d->nTimeStamp, d->dXOffset, {}};
    for (int i = 0; i < d->nObjCount; ++i) {
        const SQxLogisticsObjInfo& o = d->pObjs[i];
        SBox b{{1e9, 1e9, 1e9}, {-1e9, -1e9, -1e9}, o.nPointCount};
        for (const SQxLv3DPoint& c : o.sCorners) {
            const double v[3] = {c.x, c.y, c.z};
            for (int k = 0; k < 3; ++k) b.lo[k] = std::min(b.lo[k], v[k]), b.hi[k] = std::max(b.hi[k], v[k]);
        }
        line.objects.push_back(b);
    }
    {
        std::lock_guard<std::mutex> lk(s->m);
        s->lines.push_back(line);
    }
    if (status != keLogisticsResultStatus_ObjResult) return 0;
    if (const int how = s->inside.exchange(0)) {
        int rc = QxLv_StopLogisticsAutoDetect(s->handle);
        if (how == 2) QxLv_EndDetectLogistics(s->handle);
        if (how == 3) rc = QxLv_CloseDevice(s->handle);
        s->insideCode = rc;
    }
    ++s->ends;
    return 0;
}

class LogisticsHostCut : public qxe2e::COneSensorTest {
protected:
    void Open(const char* algoDir) {
        qxsim::SimConfig cfg;
        cfg.projectType = 2;
        cfg.capabilityExtra = 0x80;  // reported by the device as capability 0x20
        cfg.rate = 0;                // lines only when a test pushes them
        cfg.points = kPoints;
        setenv("QXLV_ALGO_DIR", algoDir, 1);
        OpenSensor("127.118.0.", kNames, cfg);
    }
    // A tool over a calibrated belt: the package gets the belt's height when
    // the tool is made.
    void BeginCalibrated() {
        ASSERT_EQ(QxLv_BeginDetectLogistics(m_handle), 0);
        ASSERT_EQ(QxLv_LogisticsCalibration(m_handle), 0);
        ASSERT_EQ(QxLv_BeginDetectLogistics(m_handle), 0);
        double base = 0;
        ASSERT_EQ(QxLv_GetLogisticsBasePlaneHeight(m_handle, &base), 0);
        ASSERT_EQ(base, qxsim::kSimBeltZ);
        ASSERT_EQ(QxLv_SetLogisticsSpeed(m_handle, kSpeed), 0);
        ASSERT_EQ(QxLv_AutoResetForObjectInterval(m_handle, 1e11), 0);
        ASSERT_EQ(QxLv_AutoResetForXTotleLength(m_handle, 1e11), 0);
        ASSERT_EQ(QxLv_AutoResetForObjectTimeOut(m_handle, 1e11), 0);
    }
    void Belt(const std::vector<qxsim::SimParcel>& parcels, uint32_t lines) {
        for (const qxsim::SimPush& p : qxsim::SimLogisticsRawBelt(m_sim->Model(), parcels, kPitch, lines))
            ASSERT_TRUE(m_sim->Push(p.command, p.payload));
    }
    void TearDown() override {
        if (m_handle) QxLv_EndDetectLogistics(m_handle);
        COneSensorTest::TearDown();
        unsetenv("QXLV_ALGO_DIR");
    }
};

// Points of a parcel on the scene's grid: lines from front edge to far end,
// points across its width.
uint32_t GridPoints(const qxsim::SimParcel& p) {
    return (uint32_t(p.length / kPitch) + 1) * (uint32_t(p.width / 3) + 1);
}

TEST_F(LogisticsHostCut, ParcelsOfTheBeltSceneArriveWithTheirSizesAndXOffsets) {
    Open(QX_ALGO_STUB_DIR);
    BeginCalibrated();
    SSeen seen;
    ASSERT_EQ(QxLv_StartLogisticsAutoDetect(m_handle, OnLine, &seen), 0);
    // Three parcels one after another, then two side by side in one cut.
    const std::vector<qxsim::SimParcel> scene = {{120, 60, 60, 50, 12, 0},
                                                 {200, 48, 35, 250, -30, 0},
                                                 {90, 90, 90, 520, 0, 0},
                                                 {100, 30, 40, 700, -45, 0},
                                                 {100, 30, 20, 700, 45, 0}};
    const uint32_t lines = 171;  // x from 0 to 850
    Belt(scene, lines);
    ASSERT_TRUE(WaitUntil([&] { return seen.ends.load() >= 4; }, 10000)) << seen.ends.load();
    ASSERT_TRUE(WaitUntil([&] { return seen.Count() >= lines; }, 10000));
    EXPECT_EQ(QxLv_StopLogisticsAutoDetect(m_handle), 0);
    const std::vector<SLine> got = seen.Take();
    ASSERT_EQ(got.size(), lines);
    const double t0 = double(got[0].timeStamp);
    for (uint32_t i = 0; i < lines; ++i) {
        // Every line moves along the belt by its time since the first line
        // times the speed: here one pitch a line.
        EXPECT_NEAR(got[i].xOffset, (double(got[i].timeStamp) - t0) * kSpeed * 1e-6, kTol) << i;
        EXPECT_NEAR(got[i].xOffset, i * kPitch, kTol) << i;
    }
    // The cuts: begun on the first line of their parcels, ended with the
    // objects on the first line of bare belt behind them; 2 everywhere else.
    struct Cut {
        uint32_t begin, end;
        std::vector<size_t> parcels;  // in the order of their y
    };
    const Cut cuts[] = {{10, 35, {0}}, {50, 91, {1}}, {104, 123, {2}}, {140, 161, {3, 4}}};
    std::vector<int> status(lines, keLogisticsResultStatus_Working);
    for (const Cut& c : cuts) status[c.begin] = 1, status[c.end] = 3;
    for (uint32_t i = 0; i < lines; ++i) EXPECT_EQ(got[i].status, status[i]) << i;
    for (const Cut& c : cuts) {
        const SLine& end = got[c.end];
        ASSERT_EQ(end.objects.size(), c.parcels.size()) << c.begin;
        for (size_t k = 0; k < c.parcels.size(); ++k) {
            const SBox& o = end.objects[k];
            const qxsim::SimParcel& p = scene[c.parcels[k]];
            // The scene's sizes, placed where the parcel lies on the belt.
            EXPECT_NEAR(o.hi[0] - o.lo[0], p.length, kTol) << c.begin << " " << k;
            EXPECT_NEAR(o.hi[1] - o.lo[1], p.width, kTol) << c.begin << " " << k;
            EXPECT_NEAR(o.hi[2] - o.lo[2], p.height, kTol) << c.begin << " " << k;
            EXPECT_NEAR(o.lo[0], p.xStart, kTol) << c.begin << " " << k;
            EXPECT_NEAR(o.lo[0], got[c.begin].xOffset, kTol) << c.begin << " " << k;
            EXPECT_NEAR((o.lo[1] + o.hi[1]) / 2, p.yCenter, kTol) << c.begin << " " << k;
            EXPECT_NEAR(o.hi[2], qxsim::kSimBeltZ, kTol) << c.begin << " " << k;
            EXPECT_EQ(o.points, GridPoints(p)) << c.begin << " " << k;
        }
    }
}

TEST_F(LogisticsHostCut, WithoutThePackageTheSensorGetsNoTool) {
    Open(m_dir.path.c_str());  // a directory without the package, and no image on the sensor
    EXPECT_EQ(QxLv_BeginDetectLogistics(m_handle), keErrorCode_CreateToolFailed);
    double d = 0;
    EXPECT_EQ(QxLv_GetLogisticsFilterHeight(m_handle, &d), keErrorCode_ToolNotBound);
    SSeen seen;
    EXPECT_EQ(QxLv_StartLogisticsAutoDetect(m_handle, OnLine, &seen), keErrorCode_ToolNotBound);
    // With the package there the same sensor gets its tool.
    setenv("QXLV_ALGO_DIR", QX_ALGO_STUB_DIR, 1);
    EXPECT_EQ(QxLv_BeginDetectLogistics(m_handle), 0);
}

TEST_F(LogisticsHostCut, ConcurrencyStartStopRestartAndStopInsideTheCallback) {
    Open(QX_ALGO_STUB_DIR);
    BeginCalibrated();
    SSeen seen;
    seen.handle = m_handle;
    const qxsim::SimParcel parcel{40, 30, 20, 10, 0, 0};  // lines 2 to 10, ended on line 11
    for (int round = 0; round < 3; ++round) {
        ASSERT_EQ(QxLv_StartLogisticsAutoDetect(m_handle, OnLine, &seen), 0);
        const int before = seen.ends;
        Belt({parcel}, 14);
        ASSERT_TRUE(WaitUntil([&] { return seen.ends.load() > before; }, 10000)) << round;
        ASSERT_EQ(QxLv_StopLogisticsAutoDetect(m_handle), 0);
    }
    // A cut half done when detection stops is forgotten: after the restart the
    // next object is the next parcel, whole.
    ASSERT_EQ(QxLv_StartLogisticsAutoDetect(m_handle, OnLine, &seen), 0);
    Belt({parcel}, 6);
    ASSERT_TRUE(WaitUntil([&] { return seen.Count() >= 6; }, 10000));
    ASSERT_EQ(QxLv_StopLogisticsAutoDetect(m_handle), 0);
    seen.Take();
    ASSERT_EQ(QxLv_StartLogisticsAutoDetect(m_handle, OnLine, &seen), 0);
    const int before = seen.ends;
    Belt({parcel}, 14);
    ASSERT_TRUE(WaitUntil([&] { return seen.ends.load() > before; }, 10000));
    ASSERT_EQ(QxLv_StopLogisticsAutoDetect(m_handle), 0);
    {
        const std::vector<SLine> got = seen.Take();
        ASSERT_GE(got.size(), 12u);
        EXPECT_EQ(got[0].status, keLogisticsResultStatus_Working);  // bare belt, no end of the old cut
        EXPECT_EQ(got[2].status, keLogisticsResultStatus_ObjBegin);
        ASSERT_EQ(got[11].objects.size(), 1u);
        EXPECT_NEAR(got[11].objects[0].hi[0] - got[11].objects[0].lo[0], parcel.length, kTol);
        EXPECT_EQ(got[11].objects[0].points, GridPoints(parcel));
    }
    // Starts and stops from this thread while another sends the belt.
    std::atomic<bool> sending{true};
    std::thread sender([&] {
        while (sending) Belt({parcel}, 14);
    });
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(QxLv_StartLogisticsAutoDetect(m_handle, OnLine, &seen), 0) << i;
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        EXPECT_EQ(QxLv_StopLogisticsAutoDetect(m_handle), 0) << i;
    }
    sending = false;
    sender.join();
    // Stop from inside the callback, then stop and end, then close.
    for (int how = 1; how <= 3; ++how) {
        if (how == 3) {
            ASSERT_EQ(QxLv_BeginDetectLogistics(m_handle), 0);
        }
        seen.inside = how;
        seen.insideCode = 1;
        ASSERT_EQ(QxLv_StartLogisticsAutoDetect(m_handle, OnLine, &seen), 0) << how;
        Belt({parcel}, 14);
        ASSERT_TRUE(WaitUntil([&] { return seen.insideCode.load() != 1; }, 10000)) << how;
        EXPECT_EQ(seen.insideCode.load(), 0) << how;
        if (how == 2) {
            EXPECT_EQ(QxLv_StopLogisticsAutoDetect(m_handle), keErrorCode_ToolNotBound);
        }
    }
    m_handle = nullptr;  // closed
}
}  // namespace
