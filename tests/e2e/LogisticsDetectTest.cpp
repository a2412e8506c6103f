// Logistics detection through the public header against the simulator's
// parcel program (project type 2, tools/sim/QxSimLogistics.cpp) on loopback
// (127.117.0.0/24 belongs to this file, one host per test): the tool binds,
// its settings reach the sensor's program and come back, the belt calibrates
// (plain and extended, and an extended calibration is aborted), parcels
// passing under the line arrive as object records whose sizes and X offsets
// equal the scene's, and detection starts, stops, restarts and is stopped,
// ended or closed from inside the callback.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "OneSensorFixture.h"
#include "common/QxTestWait.h"
#include "sim/QxSimColour.h"
#include "sim/QxSimFeatures.h"

namespace {
using qxtest::WaitUntil;

const std::vector<std::string> kNames = {"SettingsReachTheSensorProgramAndComeBack",
                                         "BeltCalibratesPlainAndExtendedAndAnAbortClearsIt",
                                         "ParcelsArriveWithTheirSizesAndXOffsets",
                                         "ConcurrencyStartStopRestartAndStopEndCloseFromTheCallback",
                                         "GuardsAndCodesOfTheFamily",
                                         "ASensorWithoutTheProgramGetsNoTool",
                                         "AColourClipAndTheCodeReadOnItComeWithTheObject"};

// Tolerance of sizes and offsets (mm): the sensor reports object points as
// floats, the corners as doubles.
constexpr double kTol = 1e-3;
constexpr double kSpeed = 100.0;  // mm/s

struct SObject {
    double xMin, xMax, yMin, yMax, zMin, zMax;
    uint32_t points;
    int clip;  // 1 with a clip of the colour image
    uint32_t clipWidth, clipHeight;
    std::vector<std::string> codes;  // list 1
    int codeImages;                  // codes of list 1 with an image
};
struct SLine {
    int status;
    uint64_t timeStamp;
    double xOffset;
    int reset;
    std::vector<SObject> objects;
};
struct SSeen {
    std::mutex m;
    std::vector<SLine> lines;
    std::atomic<int> count{0};
    std::atomic<int> inside{0};  // 1 stop, 2 stop + end, 3 close: at the first complete object
    void* handle = nullptr;
    std::atomic<int> insideCode{1};
};

int OnLine(EQxLogisticsResultStatus status, SQxLogisticsResultData* d, void* user) {
    auto* s = static_cast<SSeen*>(user);
    SLine line{int(status), d->nTimeStamp, d->dXOffset, d->bResetOffset, {}};
    for (int i = 0; i < d->nObjCount; ++i) {
        const SQxLogisticsObjInfo& o = d->pObjs[i];
        SObject b{1e9, -1e9, 1e9, -1e9, 1e9, -1e9, o.nPointCount, o.bHasClipImage, 0, 0, {}, 0};
        if (o.bHasClipImage) b.clipWidth = o.sClipImage.nWidth, b.clipHeight = o.sClipImage.nHeight;
        for (uint32_t k = 0; k < o.nCodeCount1; ++k) {
            b.codes.push_back(o.pCodeInfo1[k].szCode);
            b.codeImages += o.pCodeInfo1[k].bHasImage;
        }
        for (const SQxLv3DPoint& c : o.sCorners) {
            b.xMin = std::min(b.xMin, c.x), b.xMax = std::max(b.xMax, c.x);
            b.yMin = std::min(b.yMin, c.y), b.yMax = std::max(b.yMax, c.y);
            b.zMin = std::min(b.zMin, c.z), b.zMax = std::max(b.zMax, c.z);
        }
        line.objects.push_back(b);
    }
    {
        std::lock_guard<std::mutex> lk(s->m);
        s->lines.push_back(line);
    }
    ++s->count;
    if (status == keLogisticsResultStatus_ObjResult && s->inside) {
        const int how = s->inside.exchange(0);
        int rc = QxLv_StopLogisticsAutoDetect(s->handle);
        if (how == 2) QxLv_EndDetectLogistics(s->handle);
        if (how == 3) rc = QxLv_CloseDevice(s->handle);
        s->insideCode = rc;
    }
    return 0;
}

class LogisticsTest : public qxe2e::COneSensorTest {
protected:
    void Open(uint32_t projectType = 2, uint32_t capability = 0) {
        qxsim::SimConfig cfg;
        cfg.projectType = projectType;
        cfg.capabilityExtra = capability;
        cfg.rate = 0;  // lines only when a test pushes them
        cfg.points = 64;
        setenv("QXLV_ALGO_DIR", QX_ALGO_STUB_DIR, 1);  // the stand-in code reader
        OpenSensor("127.117.0.", kNames, cfg);
    }
    // The program's restart limits as large as a sensor keeps them by default.
    void NoRestarts() {
        ASSERT_EQ(QxLv_AutoResetForObjectInterval(m_handle, 1e11), 0);
        ASSERT_EQ(QxLv_AutoResetForXTotleLength(m_handle, 1e11), 0);
        ASSERT_EQ(QxLv_AutoResetForObjectTimeOut(m_handle, 1e11), 0);
    }
    void Pass(const qxsim::SimParcel& parcel, uint32_t part, uint32_t lines) {
        for (const qxsim::SimPush& p : qxsim::SimLogisticsPart(m_sim->Model(), parcel, part, lines))
            ASSERT_TRUE(m_sim->Push(p.command, p.payload));
    }
    // The bytes the sensor's program holds for a set id.
    template <class T>
    T Held(uint32_t id) {
        const std::vector<uint8_t> b = qxsim::SimLogisticsValue(m_sim->Model(), id);
        T v{};
        if (b.size() == sizeof v) std::memcpy(&v, b.data(), sizeof v);
        return v;
    }
    void TearDown() override {
        if (m_handle) QxLv_EndDetectLogistics(m_handle);
        COneSensorTest::TearDown();
        unsetenv("QXLV_ALGO_DIR");
    }
};

TEST_F(LogisticsTest, SettingsReachTheSensorProgramAndComeBack) {
    Open();
    ASSERT_EQ(QxLv_BeginDetectLogistics(m_handle), 0);
    void* h = m_handle;
    struct DoubleCase {
        int (*set)(QxLvDeviceHandle, double);
        int (*get)(QxLvDeviceHandle, double*);
        uint32_t id;
        double value;
    };
    const DoubleCase doubles[] = {
        {QxLv_SetLogisticsFilterHeight, QxLv_GetLogisticsFilterHeight, 4, 12.5},
        {QxLv_AutoStopForMaxScanBlockLen, QxLv_GetAutoStopForMaxScanBlockLen, 12, 1500},
        {QxLv_AutoResetForXTotleLength, QxLv_GetAutoResetForXTotleLength, 14, 9000},
        {QxLv_AutoResetForObjectInterval, QxLv_GetAutoResetForObjectInterval, 16, 300},
        {QxLv_AutoResetForObjectTimeOut, QxLv_GetAutoResetForObjectTimeOut, 18, 2500},
        {QxLv_SetLogisticsYDelta, QxLv_GetLogisticsYDelta, 20, -4.25},
        {QxLv_SetLogisticsSpeed, QxLv_GetLogisticsSpeed, 7, 250},
    };
    for (const DoubleCase& c : doubles) {
        double v = 0;
        ASSERT_EQ(c.get(h, &v), 0) << c.id;
        EXPECT_NE(v, c.value) << c.id;
        ASSERT_EQ(c.set(h, c.value), 0) << c.id;
        EXPECT_EQ(c.get(h, &v), 0) << c.id;
        EXPECT_EQ(v, c.value) << c.id;
        EXPECT_EQ(Held<double>(c.id), c.value) << c.id;
        EXPECT_EQ(c.get(h, nullptr), keErrorCode_NullParam) << c.id;
    }
    struct CountCase {
        int (*set)(QxLvDeviceHandle, int);
        int (*get)(QxLvDeviceHandle, uint32_t*);
        uint32_t id;
        int value;
    };
    const CountCase counts[] = {
        {QxLv_SetLogisticsObjMinPoint, QxLv_GetLogisticsObjMinPoint, 23, 40},
        {QxLv_SetLogisticsSplitObjDeltaHeight, QxLv_GetLogisticsSplitObjDeltaHeight, 25, 15},
        {QxLv_SetLogisticsScanDelay, QxLv_GetLogisticsScanDelay, 27, 3},
        {QxLv_SetLogisticsScanMaxLine, QxLv_GetLogisticsScanMaxLine, 29, 4000},
        {QxLv_SetLogisticsPackageSyncType, QxLv_GetLogisticsPackageSyncType, 42, 2},
    };
    for (const CountCase& c : counts) {
        uint32_t v = 99;
        ASSERT_EQ(c.set(h, c.value), 0) << c.id;
        EXPECT_EQ(c.get(h, &v), 0) << c.id;
        EXPECT_EQ(v, uint32_t(c.value)) << c.id;
        EXPECT_EQ(Held<uint32_t>(c.id), uint32_t(c.value)) << c.id;
        EXPECT_EQ(c.get(h, nullptr), keErrorCode_NullParam) << c.id;
    }
    float f = 0;
    ASSERT_EQ(QxLv_SetLogisticsEncodeDistance(h, 0.125f), 0);
    EXPECT_EQ(QxLv_GetLogisticsEncodeDistance(h, &f), 0);
    EXPECT_EQ(f, 0.125f);
    EXPECT_EQ(Held<float>(38), 0.125f);
    // Run mode and the run signal, allowed in run mode 1 only (nothing sent otherwise).
    int mode = -1;
    ASSERT_EQ(QxLv_SetLogisticsRunMode(h, 2), 0);
    EXPECT_EQ(QxLv_GetLogisticsRunMode(h, &mode), 0);
    EXPECT_EQ(mode, 2);
    m_sim->ClearLog();
    EXPECT_EQ(QxLv_LogisticsGenRunSignal(h, 1), keErrorCode_NotSupported);
    EXPECT_EQ(m_sim->CountCommand(100), 0u);
    ASSERT_EQ(QxLv_SetLogisticsRunMode(h, 1), 0);
    EXPECT_EQ(QxLv_LogisticsGenRunSignal(h, 0x101), 0);
    EXPECT_EQ(Held<uint32_t>(11), 1u);  // the value's low byte
    // Begin offset, angle search, clip mode without a camera, data type.
    EXPECT_EQ(QxLv_ResetLogisticsBeginOffsetValue(h, 250.0), 0);
    EXPECT_EQ(Held<double>(6), 250.0);
    EXPECT_EQ(QxLv_SetLogisticsCalibAngleRange(h, -10, 10), 0);
    EXPECT_EQ(QxLv_SetLogisticsCalibAngleStep(h, 0.5), 0);
    for (double bad : {0.0, -0.1, double(NAN)})
        EXPECT_EQ(QxLv_SetLogisticsCalibAngleStep(h, bad), keErrorCode_InvalidParam);
    EXPECT_EQ(QxLv_EnableLogisticsOutputClipImageMode(h, 1), keErrorCode_NotSupported);
    EXPECT_EQ(QxLv_SetLogisticsDetectDataType(h, 3), 0);
    // A speed the sensor refuses: 0 all the same, and the copy stays.
    m_sim->SetFault(100, qxsim::kAnyAddress, qxsim::Fault{qxsim::Fault::Error, -5});
    double speed = 0;
    EXPECT_EQ(QxLv_SetLogisticsSpeed(h, 777), 0);
    EXPECT_EQ(QxLv_SetLogisticsFilterHeight(h, 1), -5);
    m_sim->ClearFaults();
    EXPECT_EQ(QxLv_GetLogisticsSpeed(h, &speed), 0);
    EXPECT_EQ(speed, 250.0);
    // A new tool reads the values back from the sensor.
    ASSERT_EQ(QxLv_BeginDetectLogistics(h), 0);
    double filter = 0;
    EXPECT_EQ(QxLv_GetLogisticsFilterHeight(h, &filter), 0);
    EXPECT_EQ(filter, 12.5);
    EXPECT_EQ(QxLv_GetLogisticsSpeed(h, &speed), 0);
    EXPECT_EQ(speed, 250.0);
}

TEST_F(LogisticsTest, BeltCalibratesPlainAndExtendedAndAnAbortClearsIt) {
    Open();
    ASSERT_EQ(QxLv_BeginDetectLogistics(m_handle), 0);
    uint8_t calibrated = 9;
    EXPECT_EQ(QxLv_LogisticsIsCalibration(m_handle, &calibrated), 0);
    EXPECT_EQ(calibrated, 0);
    ASSERT_EQ(QxLv_LogisticsCalibration(m_handle), 0);
    EXPECT_EQ(QxLv_LogisticsIsCalibration(m_handle, &calibrated), 0);
    EXPECT_EQ(calibrated, 1);
    double base = 0;
    EXPECT_EQ(QxLv_GetLogisticsBasePlaneHeight(m_handle, &base), 0);
    EXPECT_EQ(base, qxsim::kSimBeltZ);
    double inverse[3][4];
    ASSERT_EQ(QxLv_QueryLogisticsInverseRT(m_handle, inverse), 0);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(inverse[r][c], r == c ? 1.0 : 0.0);
    EXPECT_EQ(QxLv_ClearLogisticsCalibration(m_handle), 0);
    EXPECT_EQ(QxLv_LogisticsIsCalibration(m_handle, &calibrated), 0);
    EXPECT_EQ(calibrated, 0);

    // Extended: one parcel passes; its footprint is square to the belt, so the
    // angle found is 0 and the matrix written back (command 40) is the
    // identity with the leading values {1, 0}.
    SSeen seen;
    ASSERT_EQ(QxLv_SetLogisticsSpeed(m_handle, kSpeed), 0);
    auto done = std::async(std::launch::async, [&] { return QxLv_LogisticsCalibrationEx(m_handle, OnLine, &seen); });
    ASSERT_TRUE(WaitUntil([&] { return m_sim->Streaming(); }));  // calibrated, detecting
    Pass({120, 80, 60, 0, 0, 0}, 0, 30);
    ASSERT_EQ(done.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(done.get(), 0);
    const std::vector<uint8_t> written = qxsim::SimLogisticsValue(m_sim->Model(), 22);
    ASSERT_EQ(written.size(), 152u);
    double record[19];
    std::memcpy(record, written.data(), sizeof record);
    EXPECT_NEAR(record[0], 1.0, 1e-9);
    EXPECT_NEAR(record[1], 0.0, 1e-9);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(record[2 + i], i % 5 == 0 ? 1.0 : 0.0, 1e-9) << i;
    EXPECT_GT(seen.count.load(), 0);

    // A turned object: the angle is found and the matrix written is turned by it.
    ASSERT_EQ(QxLv_SetLogisticsCalibAngleRange(m_handle, -20, 20), 0);
    auto turned = std::async(std::launch::async, [&] { return QxLv_LogisticsCalibrationEx(m_handle, OnLine, &seen); });
    ASSERT_TRUE(WaitUntil([&] { return m_sim->Streaming(); }));  // calibrated, detecting
    Pass({120, 80, 60, 0, 0, 10}, 1, 30);
    ASSERT_EQ(turned.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(turned.get(), 0);
    std::memcpy(record, qxsim::SimLogisticsValue(m_sim->Model(), 22).data(), sizeof record);
    EXPECT_GT(std::fabs(record[2 + 1]), 0.01);  // R[0][1] = sin of the angle found
    EXPECT_NEAR(record[2 + 1] * record[2 + 1] + record[2 + 5] * record[2 + 5], 1.0, 1e-9);
    EXPECT_NEAR(record[0], record[2 + 5], 1e-9);  // cos of the angle times the leading value 1

    // Aborted before any object: the sensor's calibration is cleared, detection stops.
    auto aborted = std::async(std::launch::async, [&] { return QxLv_LogisticsCalibrationEx(m_handle, OnLine, &seen); });
    ASSERT_TRUE(WaitUntil([&] { return m_sim->Streaming(); }));  // calibrated, detecting
    EXPECT_EQ(QxLv_LogisticsAbortCalibrationEx(m_handle), 0);
    ASSERT_EQ(aborted.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(aborted.get(), keErrorCode_CalibrationAborted);
    EXPECT_EQ(QxLv_LogisticsIsCalibration(m_handle, &calibrated), 0);
    EXPECT_EQ(calibrated, 0);
    // Not while detecting; a null callback is refused before the handle.
    ASSERT_EQ(QxLv_StartLogisticsAutoDetect(m_handle, OnLine, &seen), 0);
    EXPECT_EQ(QxLv_LogisticsCalibrationEx(m_handle, OnLine, &seen), keErrorCode_Busy);
    EXPECT_EQ(QxLv_StopLogisticsAutoDetect(m_handle), 0);
    EXPECT_EQ(QxLv_LogisticsCalibrationEx(nullptr, nullptr, nullptr), keErrorCode_NullParam);
    EXPECT_EQ(QxLv_LogisticsCalibrationEx(nullptr, OnLine, nullptr), keErrorCode_NullHandle);
}

TEST_F(LogisticsTest, ParcelsArriveWithTheirSizesAndXOffsets) {
    Open();
    ASSERT_EQ(QxLv_BeginDetectLogistics(m_handle), 0);
    ASSERT_EQ(QxLv_SetLogisticsSpeed(m_handle, kSpeed), 0);
    NoRestarts();
    SSeen seen;
    ASSERT_EQ(QxLv_StartLogisticsAutoDetect(m_handle, OnLine, &seen), 0);
    EXPECT_EQ(QxLv_StartLogisticsAutoDetect(m_handle, OnLine, &seen), keErrorCode_Busy);
    const qxsim::SimParcel parcels[] = {{120, 80, 60, 0, 10, 0}, {200, 50, 35, 0, -20, 0}, {90, 90, 90, 0, 0, 0}};
    const uint32_t lines[] = {25, 40, 20};
    uint32_t total = 0;
    for (uint32_t i = 0; i < 3; ++i) {
        Pass(parcels[i], i, lines[i]);
        total += lines[i];
    }
    ASSERT_TRUE(WaitUntil([&] { return seen.count.load() >= int(total); }, 10000)) << seen.count.load();
    EXPECT_EQ(QxLv_StopLogisticsAutoDetect(m_handle), 0);
    std::lock_guard<std::mutex> lk(seen.m);
    ASSERT_EQ(seen.lines.size(), total);
    uint32_t first = 0;
    for (uint32_t i = 0; i < 3; ++i) {
        const SLine& begin = seen.lines[first];
        const SLine& end = seen.lines[first + lines[i] - 1];
        EXPECT_EQ(begin.status, keLogisticsResultStatus_ObjBegin) << i;
        EXPECT_EQ(end.status, keLogisticsResultStatus_ObjResult) << i;
        // Every line moves along the belt by its time since the first line times the speed.
        const double t0 = double(seen.lines[0].timeStamp);
        EXPECT_NEAR(begin.xOffset, (double(begin.timeStamp) - t0) * kSpeed * 1e-6, kTol) << i;
        EXPECT_NEAR(end.xOffset, (double(end.timeStamp) - t0) * kSpeed * 1e-6, kTol) << i;
        EXPECT_EQ(begin.reset, 0) << i;
        if (i > 0) {
            EXPECT_GT(begin.xOffset, 0) << i;
        }
        ASSERT_EQ(end.objects.size(), 1u) << i;
        const SObject& o = end.objects[0];
        const qxsim::SimParcel& p = parcels[i];
        // Sizes of the scene's parcel, placed where its object began along the belt.
        EXPECT_NEAR(o.xMax - o.xMin, p.length, kTol) << i;
        EXPECT_NEAR(o.yMax - o.yMin, p.width, kTol) << i;
        EXPECT_NEAR(o.zMax - o.zMin, p.height, kTol) << i;
        EXPECT_NEAR(o.xMin, p.xStart + begin.xOffset, kTol) << i;
        EXPECT_NEAR((o.yMin + o.yMax) / 2, p.yCenter, kTol) << i;
        EXPECT_EQ(o.points, 32u) << i;
        for (uint32_t k = 1; k + 1 < lines[i]; ++k) EXPECT_EQ(seen.lines[first + k].status, 2) << i << " " << k;
        first += lines[i];
    }
}

TEST_F(LogisticsTest, ConcurrencyStartStopRestartAndStopEndCloseFromTheCallback) {
    Open();
    ASSERT_EQ(QxLv_BeginDetectLogistics(m_handle), 0);
    SSeen seen;
    seen.handle = m_handle;
    const qxsim::SimParcel parcel{60, 40, 20, 0, 0, 0};
    uint32_t part = 0;
    for (int round = 0; round < 3; ++round) {
        ASSERT_EQ(QxLv_StartLogisticsAutoDetect(m_handle, OnLine, &seen), 0);
        const int before = seen.count;
        Pass(parcel, part++, 10);
        ASSERT_TRUE(WaitUntil([&] { return seen.count.load() >= before + 10; }, 10000)) << round;
        ASSERT_EQ(QxLv_StopLogisticsAutoDetect(m_handle), 0);
    }
    // Stop from inside the callback: nothing more arrives.
    seen.inside = 1;
    ASSERT_EQ(QxLv_StartLogisticsAutoDetect(m_handle, OnLine, &seen), 0);
    Pass(parcel, part++, 10);
    ASSERT_TRUE(WaitUntil([&] { return seen.insideCode.load() != 1; }, 10000));
    EXPECT_EQ(seen.insideCode.load(), 0);
    // Stop and end from inside: the tool is gone afterwards.
    seen.inside = 2;
    seen.insideCode = 1;
    ASSERT_EQ(QxLv_StartLogisticsAutoDetect(m_handle, OnLine, &seen), 0);
    Pass(parcel, part++, 10);
    ASSERT_TRUE(WaitUntil([&] { return seen.insideCode.load() != 1; }, 10000));
    EXPECT_EQ(QxLv_StopLogisticsAutoDetect(m_handle), keErrorCode_ToolNotBound);
    // Close the device from inside the callback.
    ASSERT_EQ(QxLv_BeginDetectLogistics(m_handle), 0);
    seen.inside = 3;
    seen.insideCode = 1;
    ASSERT_EQ(QxLv_StartLogisticsAutoDetect(m_handle, OnLine, &seen), 0);
    Pass(parcel, part++, 10);
    ASSERT_TRUE(WaitUntil([&] { return seen.insideCode.load() != 1; }, 10000));
    EXPECT_EQ(seen.insideCode.load(), 0);
    m_handle = nullptr;  // closed
}

TEST_F(LogisticsTest, GuardsAndCodesOfTheFamily) {
    Open();
    double d = 0;
    uint32_t u = 0;
    // No tool bound: -89995; null out pointers first: -79993.
    EXPECT_EQ(QxLv_GetLogisticsSpeed(m_handle, &d), keErrorCode_ToolNotBound);
    EXPECT_EQ(QxLv_GetLogisticsSpeed(m_handle, nullptr), keErrorCode_NullParam);
    EXPECT_EQ(QxLv_GetLogisticsScanDelay(m_handle, &u), keErrorCode_ToolNotBound);
    EXPECT_EQ(QxLv_LogisticsCalibration(m_handle), keErrorCode_ToolNotBound);
    EXPECT_EQ(QxLv_LogisticsCalibrationEx(m_handle, OnLine, nullptr), keErrorCode_ToolNotBound);
    EXPECT_EQ(QxLv_StartLogisticsAutoDetect(m_handle, OnLine, nullptr), keErrorCode_ToolNotBound);
    double inverse[3][4];
    EXPECT_EQ(QxLv_QueryLogisticsInverseRT(m_handle, inverse), keErrorCode_ToolNotBound);
    int err = 0;
    SQxLv3DPoint pt{0, 0, 500};
    SQxLvROIRect r = QxLv_GetLogisticsRectFromPoints(m_handle, &pt, 1, 0, &err);
    EXPECT_EQ(err, keErrorCode_InvalidMulDevHandle);
    EXPECT_EQ(r.nLeft | r.nRight | r.nTop | r.nBottom, 0);
    r = QxLv_GetLogisticsRectFromPoints(nullptr, &pt, 1, 0, &err);
    EXPECT_EQ(err, keErrorCode_NullHandle);
    // Null handle and callback.
    EXPECT_EQ(QxLv_SetLogisticsSpeed(nullptr, 1), keErrorCode_NullHandle);
    ASSERT_EQ(QxLv_BeginDetectLogistics(m_handle), 0);
    EXPECT_EQ(QxLv_StartLogisticsAutoDetect(m_handle, nullptr, nullptr), keErrorCode_NullCallback);
    EXPECT_EQ(QxLv_StopLogisticsAutoDetect(m_handle), 0);
    QxLv_EndDetectLogistics(m_handle);
    EXPECT_EQ(QxLv_GetLogisticsSpeed(m_handle, &d), keErrorCode_ToolNotBound);
}

TEST_F(LogisticsTest, ASensorWithoutTheProgramGetsNoTool) {
    Open(0);
    EXPECT_EQ(QxLv_BeginDetectLogistics(m_handle), keErrorCode_CreateToolFailed);
    double d = 0;
    EXPECT_EQ(QxLv_GetLogisticsFilterHeight(m_handle, &d), keErrorCode_ToolNotBound);
}
// A colour camera (capability 0x2) sends one colour image as the parcel
// begins; a label of grey bands is painted where the parcel lies in it. The
// complete object carries the clip of the colour image around the parcel and
// the stand-in code reader's text of the label, with the code's image.
TEST_F(LogisticsTest, AColourClipAndTheCodeReadOnItComeWithTheObject) {
    Open(2, 0x2);
    ASSERT_EQ(QxLv_SetCaptureMode(m_handle, 2), 0);
    ASSERT_EQ(QxLv_EnableRGB(m_handle, 1), 0);
    ASSERT_EQ(QxLv_BeginDetectLogistics(m_handle), 0);
    ASSERT_EQ(QxLv_LogisticsCalibration(m_handle), 0);
    ASSERT_EQ(QxLv_SetLogisticsSpeed(m_handle, kSpeed), 0);
    NoRestarts();
    ASSERT_EQ(QxLv_EnableLogisticsOutputClipImageMode(m_handle, 1 | 2), 0);
    ASSERT_EQ(QxLv_SetLogisticsDetectDataType(m_handle, 1), 0);
    const qxsim::SimParcel parcel{60, 50, 40, -30, 0, 0};
    std::vector<SQxLv3DPoint> pts;
    for (const qxsim::SimPoint3& q : qxsim::SimParcelPoints(parcel)) pts.push_back({q.x, q.y, q.z});
    int err = 1;
    const SQxLvROIRect r = QxLv_GetLogisticsRectFromPoints(m_handle, pts.data(), int(pts.size()), 0, &err);
    ASSERT_EQ(err, 0);
    // Moved along the belt, the rectangle moves against it and keeps its size.
    const SQxLvROIRect moved = QxLv_GetLogisticsRectFromPoints(m_handle, pts.data(), int(pts.size()), 5, &err);
    EXPECT_LT(moved.nLeft, r.nLeft);
    EXPECT_NEAR(moved.nRight - moved.nLeft, r.nRight - r.nLeft, 1);
    const int w = 640, hgt = 480;  // the simulated colour camera
    const int cx = std::clamp((r.nLeft + r.nRight) / 2, 40, w - 40),
              cy = std::clamp((r.nTop + r.nBottom) / 2, 4, hgt - 4);
    ASSERT_GT(r.nRight - r.nLeft, 60) << "the parcel must cover the label";
    // The colour image (Y U Y V) with the label "PX-17" in 3-pixel bands, 5 rows high.
    std::vector<uint8_t> body = qxsim::ColourPushBody(m_sim->Model(), 1, 0, 0);
    const std::string text = "PX-17";
    std::vector<uint8_t> bands{255};
    for (char c : text) bands.push_back(0), bands.push_back(uint8_t(c));
    bands.push_back(0);
    bands.push_back(255);
    const int x0 = cx - int(bands.size()) * 3 / 2;
    for (int row = cy - 2; row <= cy + 2; ++row)
        for (size_t b = 0; b < bands.size(); ++b)
            for (int k = 0; k < 3; ++k) {
                const size_t at = qxsim::colour::kBodyPixels + (size_t(row) * w + size_t(x0 + int(b) * 3 + k)) * 2;
                body[at] = bands[b];
                body[at + 1] = 128;
            }
    SSeen seen;
    ASSERT_EQ(QxLv_StartLogisticsAutoDetect(m_handle, OnLine, &seen), 0);
    ASSERT_TRUE(m_sim->PushKind(qxsim::colour::kPushFrame, body));
    Pass(parcel, 0, 20);
    ASSERT_TRUE(WaitUntil([&] { return seen.count.load() >= 20; }, 10000)) << seen.count.load();
    EXPECT_EQ(QxLv_StopLogisticsAutoDetect(m_handle), 0);
    std::lock_guard<std::mutex> lk(seen.m);
    ASSERT_EQ(seen.lines.back().status, keLogisticsResultStatus_ObjResult);
    ASSERT_EQ(seen.lines.back().objects.size(), 1u);
    const SObject& o = seen.lines.back().objects[0];
    EXPECT_EQ(o.clip, 1);
    EXPECT_GE(o.clipWidth, uint32_t(std::min(r.nRight - r.nLeft, w)));
    EXPECT_EQ(o.clipWidth % 4, 0u);
    ASSERT_EQ(o.codes.size(), 1u);
    EXPECT_EQ(o.codes[0], text);
    EXPECT_EQ(o.codeImages, 1);
}
}  // namespace
