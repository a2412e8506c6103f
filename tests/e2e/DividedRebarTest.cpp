// Divided-rebar detection through the public header against the simulator's
// divided-rebar program (capability 0x80) on loopback (127.137.2.0/24 belongs
// to this file, one host per test): the settings reach the sensor program and
// come back, the bars' blocks arrive whole, in parts and only at the line
// with the finish bit, with their X offsets; starts, stops and restarts, also
// from inside the callback.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

#include "E2EUtil.h"
#include "QxLvDetect.h"
#include "common/QxTestWait.h"
#include "sim/QxSimFeatures.h"
#include "sim/QxSimSensor.h"

namespace {

struct SLine {
    uint32_t points;
    double x, dx;
    uint64_t frame;
    uint32_t encoder;
    double y0, z0;
};

struct SSeen {
    std::mutex m;
    std::vector<std::vector<SLine>> blocks;
    std::atomic<int> calls{0};
    std::atomic<int> stopInside{0};  // at this call, stop (1) or stop and end (2) from inside the callback
    std::atomic<int> insideAction{0};
    void* handle = nullptr;
};

void OnBlock(SQxLvDivRebarBlockData* block, void* user) {
    auto* s = static_cast<SSeen*>(user);
    std::vector<SLine> lines;
    for (uint32_t i = 0; i < block->nLineCount; ++i) {
        const SQxLaserLineData& l = block->pLines[i];
        const auto* p = static_cast<const SQxLv3DPosition*>(l.p3DPoints);
        lines.push_back({l.nPointCount, l.dXOffset, l.dFrameOffset, l.nFrameIndex, l.nEncoderNo,
                         l.nPointCount ? p[0].y : 0, l.nPointCount ? p[l.nPointCount / 2].z : 0});
    }
    {
        std::lock_guard<std::mutex> lk(s->m);
        s->blocks.push_back(std::move(lines));
    }
    if (++s->calls == s->stopInside) {
        QxLv_StopDivRebarAutoDetect(s->handle);
        if (s->insideAction == 2) QxLv_EndDetectDivRebar(s->handle);
    }
}

class DividedRebar : public ::testing::Test {
protected:
    void Open(int host, uint32_t capability = 0x80) {
        qxsim::SimConfig cfg;
        cfg.ip = "127.137.2." + std::to_string(host);
        cfg.rate = 0;
        cfg.points = 16;
        cfg.capabilityExtra = capability;
        m_sim = std::make_unique<qxsim::SimSensor>(cfg);
        ASSERT_TRUE(m_sim->Start()) << "cannot bind " << cfg.ip;
        qxe2e::OpenOnlyListedSensor(cfg.ip, m_handle);
        ASSERT_NE(m_handle, nullptr);
        m_seen.handle = m_handle;
    }
    void TearDown() override {
        if (m_handle) {
            QxLv_StopDivRebarAutoDetect(m_handle);
            QxLv_EndDetectDivRebar(m_handle);
        }
        qxe2e::CloseLaserSensorAndLibrary(m_handle);
        if (m_sim) m_sim->Stop();
    }
    void Bar(uint32_t lines, uint32_t from = 0, uint32_t count = ~0u) {
        const auto pushes = qxsim::SimDivRebarBlock(m_sim->Model(), lines);
        for (uint32_t i = from; i < pushes.size() && i - from < count; ++i)
            ASSERT_TRUE(m_sim->Push(pushes[i].command, pushes[i].payload));
    }
    // The bar's pushes, to send in parts.
    std::vector<qxsim::SimPush> BarPushes(uint32_t lines) { return qxsim::SimDivRebarBlock(m_sim->Model(), lines); }
    std::vector<std::vector<SLine>> Blocks() {
        std::lock_guard<std::mutex> lk(m_seen.m);
        return m_seen.blocks;
    }
    bool WaitCalls(int n) {
        return qxtest::WaitUntil([&] { return m_seen.calls >= n; }, 8000, 2);
    }
    qxe2e::CQxWorkDir m_dir{"qxlv-divrebar"};
    std::unique_ptr<qxsim::SimSensor> m_sim;
    void* m_handle = nullptr;
    SSeen m_seen;
};

template <class T>
T Value(const qxsim::Bytes& b) {
    T v{};
    if (b.size() == sizeof(T)) std::memcpy(&v, b.data(), sizeof(T));
    return v;
}

// Every setting goes to the program as its special command and comes back;
// getters answer null outs first; without a detector -89995.
TEST_F(DividedRebar, SettingsReachTheProgramAndComeBack) {
    Open(2);
    EXPECT_EQ(QxLv_SetDivRebarSpeed(m_handle, 1.0), keErrorCode_ToolNotBound);
    m_sim->Model().Handle(qxsim::MakeRequest(100, {21, 3}));  // the program runs in mode 3
    ASSERT_EQ(QxLv_BeginDetectDivRebar(m_handle), 0);
    int mode = 0;
    EXPECT_EQ(QxLv_GetDivRebarRunMode(m_handle, &mode), 0);
    EXPECT_EQ(mode, 3);  // read at Begin
    EXPECT_EQ(QxLv_SetDivRebarFilterZRange(m_handle, 400.5f, 520.25f), 0);
    EXPECT_EQ(QxLv_SetDivRebarFilterYRange(m_handle, -90.0f, 95.5f), 0);
    EXPECT_EQ(QxLv_SetDivRebarScanDelay(m_handle, 7), 0);
    EXPECT_EQ(QxLv_SetDivRebarScanMaxLine(m_handle, 200), 0);
    EXPECT_EQ(QxLv_SetDivRebarSpeed(m_handle, 123.5), 0);
    EXPECT_EQ(QxLv_SetDivRebarRunMode(m_handle, 2), 0);
    EXPECT_EQ(QxLv_SetDivRebarEncodeDistance(m_handle, 0.25f), 0);
    EXPECT_EQ(QxLv_SetDivRebarValidLines(m_handle, 9), 0);
    EXPECT_EQ(QxLv_SetDivRebarBlockMinLines(m_handle, 4), 0);
    qxsim::SimModel& m = m_sim->Model();
    EXPECT_EQ(Value<float>(qxsim::SimDivRebarValue(m, 5)), 400.5f);
    EXPECT_EQ(Value<float>(qxsim::SimDivRebarValue(m, 7)), 520.25f);
    EXPECT_EQ(Value<float>(qxsim::SimDivRebarValue(m, 9)), -90.0f);
    EXPECT_EQ(Value<float>(qxsim::SimDivRebarValue(m, 11)), 95.5f);
    EXPECT_EQ(Value<uint32_t>(qxsim::SimDivRebarValue(m, 1)), 7u);
    EXPECT_EQ(Value<uint32_t>(qxsim::SimDivRebarValue(m, 3)), 200u);
    EXPECT_EQ(Value<double>(qxsim::SimDivRebarValue(m, 17)), 123.5);
    EXPECT_EQ(Value<uint32_t>(qxsim::SimDivRebarValue(m, 21)), 2u);
    EXPECT_EQ(Value<float>(qxsim::SimDivRebarValue(m, 19)), 0.25f);
    EXPECT_EQ(Value<uint32_t>(qxsim::SimDivRebarValue(m, 13)), 9u);
    EXPECT_EQ(Value<uint32_t>(qxsim::SimDivRebarValue(m, 15)), 4u);
    float a = 0, b = 0;
    EXPECT_EQ(QxLv_GetDivRebarFilterZRange(m_handle, &a, &b), 0);
    EXPECT_EQ(a, 400.5f);
    EXPECT_EQ(b, 520.25f);
    EXPECT_EQ(QxLv_GetDivRebarFilterYRange(m_handle, &a, &b), 0);
    EXPECT_EQ(b, 95.5f);
    uint32_t u = 0;
    double d = 0;
    float f = 0;
    EXPECT_EQ(QxLv_GetDivRebarScanDelay(m_handle, &u), 0);
    EXPECT_EQ(u, 7u);
    EXPECT_EQ(QxLv_GetDivRebarScanMaxLine(m_handle, &u), 0);
    EXPECT_EQ(u, 200u);
    EXPECT_EQ(QxLv_GetDivRebarSpeed(m_handle, &d), 0);
    EXPECT_EQ(d, 123.5);
    EXPECT_EQ(QxLv_GetDivRebarRunMode(m_handle, &mode), 0);
    EXPECT_EQ(mode, 2);
    EXPECT_EQ(QxLv_GetDivRebarEncodeDistance(m_handle, &f), 0);
    EXPECT_EQ(f, 0.25f);
    EXPECT_EQ(QxLv_GetDivRebarValidLines(m_handle, &u), 0);
    EXPECT_EQ(u, 9u);
    EXPECT_EQ(QxLv_GetDivRebarBlockMinLines(m_handle, &u), 0);
    EXPECT_EQ(u, 4u);
    // Null outs: -79931 for run mode, valid and minimum lines, -79993 for the rest.
    struct Null {
        const char* what;
        int code, want;
    } nulls[] = {
        {"run mode", QxLv_GetDivRebarRunMode(m_handle, nullptr), keErrorCode_NullData},
        {"valid lines", QxLv_GetDivRebarValidLines(m_handle, nullptr), keErrorCode_NullData},
        {"block minimum", QxLv_GetDivRebarBlockMinLines(m_handle, nullptr), keErrorCode_NullData},
        {"scan delay", QxLv_GetDivRebarScanDelay(m_handle, nullptr), keErrorCode_NullParam},
        {"scan lines", QxLv_GetDivRebarScanMaxLine(m_handle, nullptr), keErrorCode_NullParam},
        {"speed", QxLv_GetDivRebarSpeed(m_handle, nullptr), keErrorCode_NullParam},
        {"distance", QxLv_GetDivRebarEncodeDistance(m_handle, nullptr), keErrorCode_NullParam},
        {"z range", QxLv_GetDivRebarFilterZRange(m_handle, &a, nullptr), keErrorCode_NullParam},
        {"y range", QxLv_GetDivRebarFilterYRange(m_handle, nullptr, &b), keErrorCode_NullParam},
        {"no callback", QxLv_StartDivRebarAutoDetect(m_handle, nullptr, nullptr), keErrorCode_NullCallback},
        {"null handle", QxLv_SetDivRebarSpeed(nullptr, 1.0), keErrorCode_NullHandle},
    };
    for (const Null& n : nulls) EXPECT_EQ(n.code, n.want) << n.what;
    // A filter the program refuses is still kept; a refused count is not.
    const qxsim::RequestHandler program = m.CommandHandlerOf(100);
    m.SetCommand(100, [](const qxsim::Request&) { return qxsim::Reply{-7, {}}; });
    EXPECT_EQ(QxLv_SetDivRebarFilterZRange(m_handle, 1.0f, 2.0f), 0);
    EXPECT_EQ(QxLv_SetDivRebarValidLines(m_handle, 11), -7);
    EXPECT_EQ(QxLv_SetDivRebarSpeed(m_handle, 5.0), 0);
    m.SetCommand(100, program);
    EXPECT_EQ(QxLv_GetDivRebarFilterZRange(m_handle, &a, &b), 0);
    EXPECT_EQ(a, 1.0f);
    EXPECT_EQ(QxLv_GetDivRebarValidLines(m_handle, &u), 0);
    EXPECT_EQ(u, 9u);
    EXPECT_EQ(QxLv_GetDivRebarSpeed(m_handle, &d), 0);
    EXPECT_EQ(d, 123.5);
    QxLv_EndDetectDivRebar(m_handle);
    EXPECT_EQ(QxLv_GetDivRebarScanDelay(m_handle, &u), keErrorCode_ToolNotBound);
}

TEST_F(DividedRebar, SensorWithoutTheProgramBindsNoDetector) {
    Open(3, 0);
    EXPECT_EQ(QxLv_BeginDetectDivRebar(m_handle), keErrorCode_CreateToolFailed);
    EXPECT_EQ(QxLv_StartDivRebarAutoDetect(m_handle, OnBlock, &m_seen), keErrorCode_ToolNotBound);
}

// A bar's lines reach the callback as one block at the line with the finish
// bit, whether they come at once or in parts; X offsets grow by the distance
// per pulse (run mode 3), the distance since the previous line rides along.
TEST_F(DividedRebar, BlocksArriveWholeInPartsAndAtTheFinishBit) {
    Open(4);
    ASSERT_EQ(QxLv_BeginDetectDivRebar(m_handle), 0);
    ASSERT_EQ(QxLv_SetDivRebarScanMaxLine(m_handle, 200), 0);
    ASSERT_EQ(QxLv_SetDivRebarRunMode(m_handle, 3), 0);
    ASSERT_EQ(QxLv_SetDivRebarEncodeDistance(m_handle, 0.5f), 0);
    ASSERT_EQ(QxLv_StartDivRebarAutoDetect(m_handle, OnBlock, &m_seen), 0);
    EXPECT_EQ(QxLv_StartDivRebarAutoDetect(m_handle, OnBlock, &m_seen), keErrorCode_Busy);
    Bar(5);  // whole
    ASSERT_TRUE(WaitCalls(1));
    const auto parts = BarPushes(6);  // in parts: four lines, a pause, two more
    for (size_t i = 0; i < 4; ++i) ASSERT_TRUE(m_sim->Push(parts[i].command, parts[i].payload));
    qxtest::WaitUntil([] { return false; }, 100, 10);
    EXPECT_EQ(m_seen.calls, 1);  // no finish bit yet
    for (size_t i = 4; i < 6; ++i) ASSERT_TRUE(m_sim->Push(parts[i].command, parts[i].payload));
    ASSERT_TRUE(WaitCalls(2));
    EXPECT_EQ(QxLv_StopDivRebarAutoDetect(m_handle), 0);
    const auto blocks = Blocks();
    ASSERT_EQ(blocks.size(), 2u);
    ASSERT_EQ(blocks[0].size(), 5u);
    ASSERT_EQ(blocks[1].size(), 6u);
    for (size_t b = 0; b < 2; ++b) {
        for (size_t i = 0; i < blocks[b].size(); ++i) {
            const SLine& l = blocks[b][i];
            const size_t n = b * 5 + i;  // lines since the start
            EXPECT_EQ(l.points, 16u) << n;
            EXPECT_EQ(l.frame, n) << n;
            EXPECT_EQ(l.encoder, 2 * n) << n;
            EXPECT_DOUBLE_EQ(l.x, 0.5 * n) << n;  // the first line of a run: step 0
            EXPECT_DOUBLE_EQ(l.dx, n == 0 ? 0.0 : 0.5) << n;
            EXPECT_NEAR(l.y0, -96.0, 1e-3) << n;
            EXPECT_NEAR(l.z0, qxsim::kSimBeltZ - 8.0, 1e-3) << n;  // the bar under the line's middle
        }
    }
}

// Start, stop and restart; a stop and an end from inside the callback return
// and nothing more arrives.
TEST_F(DividedRebar, ConcurrencyStartStopRestartAndStopInsideTheCallback) {
    Open(5);
    ASSERT_EQ(QxLv_BeginDetectDivRebar(m_handle), 0);
    ASSERT_EQ(QxLv_SetDivRebarScanMaxLine(m_handle, 100), 0);
    for (int round = 0; round < 3; ++round) {
        ASSERT_EQ(QxLv_StartDivRebarAutoDetect(m_handle, OnBlock, &m_seen), 0) << round;
        Bar(3);
        ASSERT_TRUE(WaitCalls(round + 1)) << round;
        ASSERT_EQ(QxLv_StopDivRebarAutoDetect(m_handle), 0) << round;
    }
    // Lines while stopped go nowhere.
    Bar(3);
    qxtest::WaitUntil([] { return false; }, 100, 10);
    EXPECT_EQ(m_seen.calls, 3);
    // Stop from inside the callback, then restart.
    m_seen.stopInside = 4;
    m_seen.insideAction = 1;
    ASSERT_EQ(QxLv_StartDivRebarAutoDetect(m_handle, OnBlock, &m_seen), 0);
    Bar(2);
    ASSERT_TRUE(WaitCalls(4));
    ASSERT_TRUE(
        qxtest::WaitUntil([&] { return QxLv_StartDivRebarAutoDetect(m_handle, OnBlock, &m_seen) == 0; }, 8000, 5));
    // Stop and end from inside the callback: the detector is gone.
    m_seen.stopInside = 5;
    m_seen.insideAction = 2;
    Bar(2);
    ASSERT_TRUE(WaitCalls(5));
    ASSERT_TRUE(qxtest::WaitUntil(
        [&] {
            uint32_t v = 0;
            return QxLv_GetDivRebarScanMaxLine(m_handle, &v) == keErrorCode_ToolNotBound;
        },
        8000, 5));
    Bar(2);
    qxtest::WaitUntil([] { return false; }, 100, 10);
    EXPECT_EQ(m_seen.calls, 5);
    ASSERT_EQ(QxLv_BeginDetectDivRebar(m_handle), 0);  // a new detector on the same handle
    ASSERT_EQ(QxLv_SetDivRebarScanMaxLine(m_handle, 100), 0);
    ASSERT_EQ(QxLv_StartDivRebarAutoDetect(m_handle, OnBlock, &m_seen), 0);
    Bar(2);
    ASSERT_TRUE(WaitCalls(6));
}

}  // namespace
