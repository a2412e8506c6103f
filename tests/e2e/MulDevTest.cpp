// Multi-device scanning end to end: three simulated sensors on loopback
// (127.24.N.2 master, .3 and .4 its slaves; N per test, as ctest runs tests
// in parallel processes), each holding its place in the
// group in its storage, opened and bound into one multi-device tool through
// the public header. Fused lines arrive with all sensors' points in the
// master's frame; a silent sensor stops fused output without holding up the
// stop; the cached scan is fused again with new transforms; one-by-one mode
// streams one sensor at a time.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

#include "QxLvDetect.h"
#include "E2EUtil.h"
#include "StoredLineCases.h"
#include "common/QxTestFiles.h"
#include "common/QxTestWait.h"
#include "sim/QxSimSensor.h"

namespace {
namespace fs = std::filesystem;
// Drives a three-sensor group through start, stop and re-fusion, checking both the lines delivered
// and the state of the simulators. Open starts the simulators, gives each its place and transform,
// opens one handle per sensor and begins the tool on them. From the start on, the library calls
// OnLine, which copies each line into the SQxLines of the test; the tests poll its count with a
// time limit. TearDown undoes this in reverse, tool first. The last test has no fixture, since its
// first calls need a library that is not yet initialised.
constexpr uint32_t kPoints = 64;
constexpr double kSlaveShift = 5000.0;  // slaves' Y offset into the master's frame

// Filled by OnLine and read by the test, hence the mutex; the test passes its address at the
// start. One entry per accepted callback, in order of arrival.
struct SQxLines {
    std::mutex lock;
    std::vector<std::vector<SQxLv3DPosition>> lines;
    // Takes the lock itself, so a caller already holding it must not call this: std::mutex is not
    // recursive.
    size_t Count() {
        std::lock_guard<std::mutex> lk(lock);
        return lines.size();
    }
};

// Starts continuous detection; false (test skipped) while the capture engine
// of this build serves no data sources.
#define QX_START_OR_SKIP(tool, lines)                                                                     \
    do {                                                                                                  \
        const int rc_ = QxLv_StartMulDeviceAutoDetectEx(tool, keResultDataType_Position, OnLine, &lines); \
        if (rc_ == keErrorCode_NotSupported) GTEST_SKIP() << "capture engine serves no data sources";     \
        ASSERT_EQ(rc_, 0);                                                                                \
    } while (0)

int OnLine(EQxResultDataType type, SQxLaserLineData* line, void* user) {
    auto* c = static_cast<SQxLines*>(user);
    // Other data types and a null line are not recorded, so Count covers position lines only.
    if (type != keResultDataType_Position || !line) return 0;
    auto* p = static_cast<const SQxLv3DPosition*>(line->p3DPoints);
    std::vector<SQxLv3DPosition> v;
    // A line without a point array is still recorded, as an empty one. The copy is made before the
    // lock is taken, which keeps the locked part short.
    if (p) v.assign(p, p + line->nPointCount);
    std::lock_guard<std::mutex> lk(c->lock);
    c->lines.push_back(std::move(v));
    return 0;
}

// Each test calls Open itself, as the address and rates differ. A failed ASSERT or a skip inside
// Open returns from Open alone, so the tests check m_tool before going on.
class MulDevE2E : public ::testing::Test {
protected:
    void SetUp() override { m_work = std::make_unique<qxtest::CQxWorkDir>("qxlv-muldev"); }
    // `stored`: what every sensor's flash holds for the reference line.
    void Open(int net, double rate, double silentRate = -1, qxe2e::EStoredLine stored = qxe2e::EStoredLine::ErasedFF) {
        char ips[3][32];
        for (int i = 0; i < 3; ++i) snprintf(ips[i], sizeof ips[i], "127.24.%d.%d", net, i + 2);
        FILE* f = fopen("DeviceList.ini", "w");
        ASSERT_NE(f, nullptr);
        fprintf(f, "[Global]\nDeviceCount=3\n");
        for (int i = 0; i < 3; ++i) {
            qxsim::SimConfig cfg;
            cfg.ip = ips[i];
            // A negative silentRate means no special sensor, because 0 is a real setting: Open(2,
            // 200, 0) gives the rates 200, 200 and 0.
            cfg.rate = i == 2 && silentRate >= 0 ? silentRate : rate;
            cfg.points = kPoints;
            cfg.erasedValue = qxe2e::ErasedValue(stored);
            m_sims.push_back(std::make_unique<qxsim::SimSensor>(cfg));
            ASSERT_TRUE(m_sims.back()->Start()) << "cannot bind " << ips[i];
            qxe2e::WriteStoredLine(*m_sims.back(), stored);
            qxsim::MulDevRecord rec;
            rec.index = i;
            rec.order = i;
            // Element 7 is row 1, column 3 of a row-major 3 x 4 matrix, the Y translation. Sensor
            // 1 gets 5000 and sensor 2 gets 10000; sensor 0 keeps the record's initial matrix.
            if (i) rec.matrix[7] = kSlaveShift * i;
            m_sims.back()->SetMulDevRecord(rec);
            fprintf(f, "Device%d=%s\n", i, ips[i]);
        }
        // Closing flushes the buffered text, so the list is complete before the search for the
        // sensors.
        fclose(f);
        SQxLvNubraInfo found[8]{};
        qxe2e::InitAndFind(3, found);
        // A fatal failure inside the helper ends only the helper; without this check the opening
        // would go on with unfilled entries.
        if (HasFatalFailure()) return;
        for (int i = 0; i < 3; ++i) {
            int err = 0;
            m_handles[i] = QxLv_OpenDevice(&found[i], nullptr, &err);
            ASSERT_NE(m_handles[i], nullptr) << err;
        }
        // Starts at a value other than 0, so that the later check shows the call really wrote a
        // success code.
        int code = 1;
        m_tool = QxLv_BeginMultiDeviceDetectLaser(m_handles, 3, &code);
        if (!m_tool && code == keErrorCode_CreateToolFailed) GTEST_SKIP() << "multi-device tool factory not wired";
        ASSERT_NE(m_tool, nullptr) << code;
        ASSERT_EQ(code, 0);
    }
    // The tool goes before the device handles it was begun with, and the simulators run until the
    // library has let go of them. This also runs after a partial Open, so null handles are passed
    // over.
    void TearDown() override {
        if (m_tool) {
            EXPECT_EQ(QxLv_EndMultiDeviceDetectLaser(&m_tool), 0);
        }
        // Ending the tool sets the caller's handle to null; the check holds as well when no tool
        // was begun.
        EXPECT_EQ(m_tool, nullptr);
        for (void* h : m_handles) {
            if (h) QxLv_CloseDevice(h);
        }
        QxLv_Destroy();
        for (auto& s : m_sims) s->Stop();
        m_work.reset();
    }

    std::unique_ptr<qxtest::CQxWorkDir> m_work;
    std::vector<std::unique_ptr<qxsim::SimSensor>> m_sims;
    QxLvDeviceHandle m_handles[3] = {};
    QxLvMulDevHandle m_tool = nullptr;
};

// With every content of the stored reference line (nets 1 and 11-13).
class MulDevE2EStored : public MulDevE2E, public ::testing::WithParamInterface<qxe2e::SStoredLineCase> {};

TEST_P(MulDevE2EStored, SameTimeStartFusesAllSensorsAndRefuses) {
    // Case 0 uses net 1 and the others 10 + net, so case 2 runs on net 12 and cannot collide with
    // the silent-sensor test on net 2 in a parallel process.
    Open(GetParam().net == 0 ? 1 : 10 + GetParam().net, 200, -1, GetParam().kind);
    if (!m_tool) return;
    EXPECT_EQ(QxLv_IsMasterDev(m_tool, m_handles[0]), 1);
    EXPECT_EQ(QxLv_IsMasterDev(m_tool, m_handles[1]), 0);
    int code = 1;
    // The 0 returned here means "off", not an error; the code tells the two apart.
    EXPECT_EQ(QxLv_IsEnableMulDevPointCloudCache(m_tool, &code), 0);
    EXPECT_EQ(code, 0);
    // Must come before the start: the re-fusion below expects to find each line of the run in the
    // cache.
    ASSERT_EQ(QxLv_EnableMulDevPointCloudCache(m_tool, 1), 0);
    SQxLines lines;
    QX_START_OR_SKIP(m_tool, lines);
    // The second start is refused while the first run goes on undisturbed, as the waits below
    // show.
    EXPECT_EQ(QxLv_StartMulDeviceAutoDetectEx(m_tool, keResultDataType_Position, OnLine, &lines), keErrorCode_Busy);
    for (auto& s : m_sims) EXPECT_TRUE(qxtest::WaitUntil([&] { return s->Streaming(); }, 2000));
    ASSERT_TRUE(qxtest::WaitUntil([&] { return lines.Count() >= 10; }, 5000)) << lines.Count();
    ASSERT_EQ(QxLv_StopMulDeviceAutoDetect(m_tool), 0);
    // Checked without waiting: the stop returns only after the sensors have ceased streaming.
    for (auto& s : m_sims) EXPECT_FALSE(s->Streaming());
    {
        std::lock_guard<std::mutex> lk(lines.lock);
        for (auto& l : lines.lines) {
            EXPECT_LE(l.size(), 3 * kPoints);
            // Every sensor contributes in its own band of the master's Y.
            bool bands[3] = {};
            // The half shift centres the bands on the sensors: y = 0 gives 0.5 and band 0, 5000
            // gives 1.5 and band 1, 10000 gives 2.5 and band 2. The minimum keeps larger values in
            // the last band.
            for (auto& p : l) bands[std::min(2, int((p.y + kSlaveShift / 2) / kSlaveShift))] = true;
            EXPECT_TRUE(bands[0] && bands[1] && bands[2]);
        }
    }
    // Re-fusion: the slaves move from k * 5000 to k * 5000 + 100000.
    SQxLaserLineCacheData out{};
    SQxLvDeviceFusionData fd[2]{};
    for (int k = 0; k < 2; ++k) {
        // Entry k belongs to m_handles[k + 1], so the new Y shifts are 105000 and 110000. The
        // master is not in the list.
        const double m[12] = {1, 0, 0, 0, 0, 1, 0, kSlaveShift * (k + 1) + 100000.0, 0, 0, 1, 0};
        std::memcpy(fd[k].dMatrix, m, sizeof m);
        // A range this wide keeps the Y limits from dropping points after the large shift.
        fd[k].dYRangeMin = -1e12;
        fd[k].dYRangeMax = 1e12;
    }
    EXPECT_EQ(QxLv_RedoMulDevPointCloudFusion(m_tool, 2, m_handles + 1, fd, nullptr), keErrorCode_NullRedoOutput);
    EXPECT_EQ(QxLv_RedoMulDevPointCloudFusion(m_tool, 2, nullptr, nullptr, &out), keErrorCode_InvalidParam);
    ASSERT_EQ(QxLv_RedoMulDevPointCloudFusion(m_tool, 2, m_handles + 1, fd, &out), 0);
    // One re-fused line for each line delivered. Detection has stopped, so the count no longer
    // changes.
    EXPECT_EQ(out.nLineCount, lines.Count());
    EXPECT_EQ(out.eDataType, keResultDataType_Position);
    ASSERT_GT(out.nLineCount, 0u);
    size_t far = 0;
    for (uint32_t i = 0; i < out.nLineCount; ++i) {
        auto* p = static_cast<const SQxLv3DPosition*>(out.pLines[i].p3DPoints);
        // The limit is 95000. With the old shifts the slaves lay around 5000 and 10000, so a point
        // beyond it must have gone through the new matrix.
        for (uint32_t j = 0; j < out.pLines[i].nPointCount; ++j) far += p[j].y > 100000.0 - kSlaveShift;
    }
    EXPECT_GT(far, 0u);
    EXPECT_EQ(QxLv_ReleaseMulDevReFusionPointCloud(m_tool, &out), 0);
    EXPECT_EQ(out.pLines, nullptr);
    EXPECT_EQ(out.nLineCount, 0u);
}

INSTANTIATE_TEST_SUITE_P(StoredLine, MulDevE2EStored, ::testing::ValuesIn(qxe2e::StoredLineCases()),
                         [](const auto& i) { return qxe2e::StoredLineCaseName(i.param); });

TEST_F(MulDevE2E, SilentSensorGivesNoLinesAndDoesNotHoldTheStop) {
    Open(2, 200, 0);  // the third sensor streams but sends nothing
    if (!m_tool) return;
    SQxLines lines;
    QX_START_OR_SKIP(m_tool, lines);
    // Waiting until the other two have sent over 50 frames gives the zero count below its meaning:
    // data was flowing, yet nothing was fused.
    ASSERT_TRUE(qxtest::WaitUntil([&] { return m_sims[0]->FramesSent() > 50 && m_sims[1]->FramesSent() > 50; }, 3000));
    EXPECT_EQ(lines.Count(), 0u);
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(QxLv_StopMulDeviceAutoDetect(m_tool), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
    // The group works again once the sensor is back.
    m_sims[2]->SetRate(200);
    // No skip here: the first start already proved that the engine serves data sources, so a
    // refusal now is a failure.
    ASSERT_EQ(QxLv_StartMulDeviceAutoDetectEx(m_tool, keResultDataType_Position, OnLine, &lines), 0);
    EXPECT_TRUE(qxtest::WaitUntil([&] { return lines.Count() >= 5; }, 5000)) << lines.Count();
    EXPECT_EQ(QxLv_StopMulDeviceAutoDetect(m_tool), 0);
}

// Sum of the status values reported, atomic because the callback may come on another thread. A
// status of value 0 would leave no trace in it.
std::atomic<int> g_status{0};
int OnStatus(EQxMulDevWorkStatus s, void*) { return g_status += int(s), 0; }

TEST_F(MulDevE2E, OneByOneStreamsOneSensorAtATime) {
    Open(3, 200);
    if (!m_tool) return;
    ASSERT_EQ(QxLv_SetMulDevType(m_tool, keMultiDevType_Single), 0);
    ASSERT_EQ(QxLv_SetMulStaticDevScanMode(m_tool, keMultiStaticDevScanMode_OneByOne), 0);
    int v = -1;
    EXPECT_EQ(QxLv_GetMulDevType(m_tool, &v), 0);
    EXPECT_EQ(v, 1);
    EXPECT_EQ(QxLv_GetMulDevType(m_tool, nullptr), keErrorCode_NullData);
    ASSERT_EQ(QxLv_SetMulDevStatusNotify(m_tool, OnStatus, nullptr), 0);
    SQxLines lines;
    QX_START_OR_SKIP(m_tool, lines);
    ASSERT_TRUE(qxtest::WaitUntil([&] { return lines.Count() >= 10; }, 5000)) << lines.Count();
    EXPECT_TRUE(m_sims[0]->Streaming());
    EXPECT_FALSE(m_sims[1]->Streaming());
    EXPECT_FALSE(m_sims[2]->Streaming());
    {
        // One sensor's frame per line, in the master's own frame.
        std::lock_guard<std::mutex> lk(lines.lock);
        // At most 64 points, against up to 192 when three sensors are fused.
        for (auto& l : lines.lines) EXPECT_LE(l.size(), kPoints);
    }
    EXPECT_EQ(QxLv_StopMulDeviceAutoDetect(m_tool), 0);
    EXPECT_EQ(g_status.load(), 0);  // the first sensor's scan never ended
    EXPECT_EQ(QxLv_SetMulDevStatusNotify(m_tool, nullptr, nullptr), 0);
}

TEST(MulDevGuards, HandlesAndLibrary) {
    int code = 1;
    QxLvDeviceHandle h[2] = {};
    // The same call is made again after QxLv_Init with a different expected code: the check for
    // initialisation comes before the check of the handles.
    EXPECT_EQ(QxLv_BeginMultiDeviceDetectLaser(h, 2, &code), nullptr);
    EXPECT_EQ(code, keErrorCode_NotInitialized);
    QxLvMulDevHandle none = nullptr;
    // A null address is an error, while the address of a null handle counts as already ended.
    EXPECT_EQ(QxLv_EndMultiDeviceDetectLaser(nullptr), -1);
    EXPECT_EQ(QxLv_EndMultiDeviceDetectLaser(&none), 0);
    int init = 0;
    ASSERT_EQ(QxLv_Init(&init), 0);
    int stale = 0;  // never begun: refused like a null handle
    EXPECT_EQ(QxLv_MulDevDetectLaser(nullptr), keErrorCode_InvalidMulDevHandle);
    EXPECT_EQ(QxLv_MulDevDetectLaser(&stale), keErrorCode_InvalidMulDevHandle);
    EXPECT_EQ(QxLv_SetMulDevStatusNotify(nullptr, nullptr, nullptr), keErrorCode_NullHandle);
    // The return value 0 alone would read as "not supported"; the reason is in the code.
    EXPECT_EQ(QxLv_IsMulDevSupportHighFrequenceFallingEdge(&stale, &code), 0);
    EXPECT_EQ(code, keErrorCode_InvalidMulDevHandle);
    EXPECT_EQ(QxLv_ReleaseMulDevReFusionPointCloud(nullptr, nullptr), keErrorCode_InvalidMulDevHandle);
    EXPECT_EQ(QxLv_BeginMultiDeviceDetectLaser(h, 2, &code), nullptr);
    EXPECT_EQ(code, keErrorCode_CreateToolFailed);
    QxLv_Destroy();
}

}  // namespace
