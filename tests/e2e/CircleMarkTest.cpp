// Circle-mark detection through the public header against the simulator's
// mark program (a sensor with capability bit 0x40; its scene of five marks
// at known places, tools/sim/QxSimMarks.cpp) on loopback: 127.186.0.0/24
// belongs to this file, one host per test. Single shots, continuous
// detection with mark frames and with traced marks, the settings as the
// sensor receives them, and stop and end from inside the callback.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "E2EUtil.h"
#include "common/QxTestWait.h"
#include "QxLvDetect.h"
#include "sim/QxSimFeatures.h"
#include "sim/QxSimSensor.h"

namespace {

struct SSeen {
    std::mutex m;
    std::vector<std::vector<SQxCircleMarkPosInfo>> results;
    void* handle = nullptr;
    int inside = 0;  // 1: stop from inside the callback, 2: stop and end
    std::atomic<int> insideRc{1};
    size_t Count() {
        std::lock_guard<std::mutex> lk(m);
        return results.size();
    }
};

int OnMarks(SQxCircleMarkPosInfo* marks, int count, void* user) {
    auto* s = static_cast<SSeen*>(user);
    {
        std::lock_guard<std::mutex> lk(s->m);
        s->results.emplace_back(marks, marks + count);
    }
    if (s->inside) {
        s->insideRc = QxLv_StopAutoDetectCircleMark(s->handle);
        if (s->inside == 2) QxLv_EndDetectCircleMark(s->handle);
    }
    return 0;
}

// The scene's marks in mark order (y, then x, then z).
std::vector<qxsim::SimMark> SortedScene() {
    auto v = qxsim::SimMarkScene();
    std::sort(v.begin(), v.end(), [](const qxsim::SimMark& a, const qxsim::SimMark& b) {
        return a.y != b.y ? a.y < b.y : a.x != b.x ? a.x < b.x : a.z < b.z;
    });
    return v;
}

// Marks of an ordinary frame: the scene's places in mark order, tags as sent.
void ExpectSceneMarks(const std::vector<SQxCircleMarkPosInfo>& got) {
    const auto want = SortedScene();
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].x, want[i].x) << i;
        EXPECT_EQ(got[i].y, want[i].y) << i;
        EXPECT_EQ(got[i].z, want[i].z) << i;
        EXPECT_EQ(got[i].nSeqId, -1) << i;
        EXPECT_EQ(got[i].nTag, want[i].tag) << i;
        EXPECT_EQ(got[i].nTagLow, want[i].tag & 0xFF) << i;
    }
}

class CircleMark : public ::testing::Test {
protected:
    void Open(int host, bool markProgram = true, uint32_t frameRate = 0) {
        qxsim::SimConfig cfg;
        cfg.ip = "127.186.0." + std::to_string(host);
        cfg.rate = 0;  // no laser frames of their own
        cfg.images = true;
        cfg.capabilityExtra = markProgram ? 0x40 : 0;
        m_sim = std::make_unique<qxsim::SimSensor>(cfg);
        if (frameRate) m_sim->SetRegisterU32(qxsim::reg::FrameRate, frameRate);
        ASSERT_TRUE(m_sim->Start()) << "cannot bind " << cfg.ip;
        qxe2e::OpenOnlyListedSensor(cfg.ip, m_handle);
        m_seen.handle = m_handle;
    }
    // The program's next push of its scene.
    void Push() { ASSERT_TRUE(m_sim->Push(qxsim::cmd::PushData, qxsim::SimMarkPush(m_sim->Model()))); }
    // Payloads of the special commands (command 100) the sensor received with this id.
    std::vector<qxsim::Bytes> Special(uint32_t id) {
        std::vector<qxsim::Bytes> out;
        for (const auto& e : m_sim->Log(100))
            if (e.payload.size() >= 4 && qxsim::LoadU32(e.payload.data()) == id)
                out.emplace_back(e.payload.begin() + 4, e.payload.end());
        return out;
    }
    void TearDown() override {
        if (m_handle) {
            QxLv_StopAutoDetectCircleMark(m_handle);
            QxLv_EndDetectCircleMark(m_handle);
        }
        qxe2e::CloseLaserSensorAndLibrary(m_handle);
        if (m_sim) m_sim->Stop();
    }
    qxe2e::CQxWorkDir m_dir{"qxlv-circle-mark"};
    std::unique_ptr<qxsim::SimSensor> m_sim;
    void* m_handle = nullptr;
    SSeen m_seen;
};

TEST_F(CircleMark, SingleShotFindsAndSortsTheScenesMarks) {
    Open(2);
    ASSERT_NE(m_handle, nullptr);
    EXPECT_EQ(QxLv_DetectCircleMark(m_handle), -1);  // no tool yet
    ASSERT_EQ(QxLv_BeginDetectCircleMark(m_handle, 1), 0);
    ASSERT_EQ(Special(1).size(), 1u);  // the mark program entered with 1
    EXPECT_EQ(Special(1)[0], qxsim::U32s({1}));
    EXPECT_EQ(QxLv_GetCircleMarkResultPointCount(m_handle), 0);
    int n = 8;
    EXPECT_EQ(QxLv_GetCircleMark3DResult(m_handle, nullptr, &n), keErrorCode_NoResult);
    ASSERT_EQ(QxLv_DetectCircleMark(m_handle), 0);
    ASSERT_EQ(QxLv_GetCircleMarkResultPointCount(m_handle), 5);
    std::vector<SQxCircleMarkPosInfo> marks(8);
    n = 8;
    ASSERT_EQ(QxLv_GetCircleMark3DResult(m_handle, marks.data(), &n), 0);
    ASSERT_EQ(n, 5);
    marks.resize(5);
    ExpectSceneMarks(marks);
    // A smaller array gets the first marks; a null count copies nothing.
    SQxCircleMarkPosInfo two[2]{};
    n = 2;
    ASSERT_EQ(QxLv_GetCircleMark3DResult(m_handle, two, &n), 0);
    EXPECT_EQ(n, 5);
    EXPECT_EQ(std::memcmp(two, marks.data(), sizeof two), 0);
    EXPECT_EQ(QxLv_GetCircleMark3DResult(m_handle, two, nullptr), 0);
    // Flag 0 binds a second tool under type 19; the type-18 tool stays.
    ASSERT_EQ(QxLv_BeginDetectCircleMark(m_handle, 0), 0);
    EXPECT_EQ(QxLv_DetectCircleMark(m_handle), 0);
    QxLv_EndDetectCircleMark(m_handle);
    EXPECT_EQ(QxLv_DetectCircleMark(m_handle), -1);
    EXPECT_EQ(QxLv_GetCircleMarkResultPointCount(m_handle), 0);
}

TEST_F(CircleMark, SettingsReachTheSensor) {
    Open(3);
    ASSERT_NE(m_handle, nullptr);
    // Without a tool: the setters answer -1, the getter -1 and leaves the status.
    int status = 7;
    EXPECT_EQ(QxLv_SetCircleMarkDiameter(m_handle, 9), -1);
    EXPECT_EQ(QxLv_SetCircleMarkSatureate(m_handle, 9), -1);
    EXPECT_EQ(QxLv_GetCircleMarkSatureate(m_handle, &status), -1);
    EXPECT_EQ(status, 7);
    EXPECT_EQ(QxLv_EnableTraceMark(m_handle, 1), -1);
    EXPECT_EQ(QxLv_StopAutoDetectCircleMark(m_handle), keErrorCode_ToolNotBound);
    ASSERT_EQ(QxLv_BeginDetectCircleMark(m_handle, 1), 0);
    EXPECT_EQ(QxLv_SetCircleMarkDiameter(m_handle, 17), 0);
    ASSERT_EQ(Special(2).size(), 1u);
    EXPECT_EQ(Special(2)[0], qxsim::U32s({17}));
    EXPECT_EQ(QxLv_SetCircleMarkSatureate(m_handle, 321), 0);
    EXPECT_EQ(m_sim->GetRegister(0x610000), qxsim::U32s({321}));
    EXPECT_EQ(QxLv_GetCircleMarkSatureate(m_handle, &status), 321);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(QxLv_GetCircleMarkSatureate(m_handle, nullptr), 321);
    // The trace settings of the earlier family reach the same tool.
    EXPECT_EQ(QxLv_EnableTraceMark(m_handle, 1), 0);
    uint8_t on = 0;
    EXPECT_EQ(QxLv_IsEnableTraceMark(m_handle, &on), 0);
    EXPECT_EQ(on, 1);
    EXPECT_EQ(QxLv_SetMarkTraceDistance(m_handle, 2.5f), 0);
    float d = 0;
    EXPECT_EQ(QxLv_GetMarkTraceDistance(m_handle, &d), 0);
    EXPECT_EQ(d, 2.5f);
    uint32_t ids[8] = {};
    uint32_t first = 100;
    EXPECT_EQ(QxLv_ResetMarkSequenceID(m_handle, &first, 1), 0);
    uint32_t count = 0;
    EXPECT_EQ(QxLv_GetMarkSequenceID(m_handle, nullptr, &count), 0);  // only the count
    EXPECT_EQ(count, 5u);
    EXPECT_EQ(Special(11).size(), 0u);
    count = 3;  // capacity: the first three ids
    EXPECT_EQ(QxLv_GetMarkSequenceID(m_handle, ids, &count), 0);
    EXPECT_EQ(count, 5u);
    EXPECT_EQ(ids[0], 100u);
    EXPECT_EQ(ids[2], 102u);
    EXPECT_EQ(ids[3], 0u);
    // Tracing at the sensor's 1000 frames per second: the start is refused.
    EXPECT_EQ(QxLv_StartAutoDetectCircleMark(m_handle, OnMarks, &m_seen), keErrorCode_FrameRateMismatch);
    EXPECT_EQ(QxLv_StartAutoDetectCircleMark(m_handle, nullptr, &m_seen), keErrorCode_NullCallback);
    EXPECT_EQ(m_sim->CountCommand(qxsim::cmd::StartCapture), 0u);
}

TEST_F(CircleMark, SensorWithoutTheMarkProgramBindsNoTool) {
    Open(4, false);
    ASSERT_NE(m_handle, nullptr);
    EXPECT_EQ(QxLv_BeginDetectCircleMark(m_handle, 1), keErrorCode_CreateToolFailed);
    EXPECT_EQ(QxLv_DetectCircleMark(m_handle), -1);
    EXPECT_EQ(QxLv_StartAutoDetectCircleMark(m_handle, OnMarks, &m_seen), keErrorCode_ToolNotBound);
}

TEST_F(CircleMark, ContinuousDetectionDeliversEveryMarkFrame) {
    Open(5);
    ASSERT_NE(m_handle, nullptr);
    ASSERT_EQ(QxLv_BeginDetectCircleMark(m_handle, 1), 0);
    ASSERT_EQ(QxLv_StartAutoDetectCircleMark(m_handle, OnMarks, &m_seen), 0);
    const auto starts = m_sim->Log(qxsim::cmd::StartCapture);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].payload, qxsim::U32s({18}));
    EXPECT_EQ(QxLv_DetectCircleMark(m_handle), keErrorCode_Busy);  // no single shot while streaming
    for (int i = 0; i < 3; ++i) Push();
    ASSERT_TRUE(qxtest::WaitUntil([&] { return m_seen.Count() == 3; }));
    for (const auto& r : m_seen.results) ExpectSceneMarks(r);
    EXPECT_EQ(QxLv_StopAutoDetectCircleMark(m_handle), 0);
    Push();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(m_seen.Count(), 3u);  // none after the stop
}

TEST_F(CircleMark, TracedMarksKeepTheirOrderAndIds) {
    Open(6, true, 120);
    ASSERT_NE(m_handle, nullptr);
    ASSERT_EQ(QxLv_BeginDetectCircleMark(m_handle, 1), 0);
    ASSERT_EQ(QxLv_EnableTraceMark(m_handle, 1), 0);
    uint32_t first = 40;
    ASSERT_EQ(QxLv_ResetMarkSequenceID(m_handle, &first, 1), 0);
    ASSERT_EQ(QxLv_StartAutoDetectCircleMark(m_handle, OnMarks, &m_seen), 0);
    Push();
    ASSERT_TRUE(qxtest::WaitUntil([&] { return m_seen.Count() == 1; }));
    const auto& scene = qxsim::SimMarkScene();
    const auto& got = m_seen.results[0];
    ASSERT_EQ(got.size(), scene.size());
    for (size_t i = 0; i < scene.size(); ++i) {  // in the order sent
        EXPECT_EQ(got[i].x, scene[i].x) << i;
        EXPECT_EQ(got[i].y, scene[i].y) << i;
        EXPECT_EQ(got[i].nSeqId, int(40 + i)) << i;
        EXPECT_EQ(got[i].nTagLow, 40 + i) << i;
        EXPECT_EQ(got[i].nTag, 0u) << i;
    }
}

TEST_F(CircleMark, CallbackStopsAndEndsItsOwnTool) {
    for (int inside : {1, 2}) {
        SCOPED_TRACE(inside);
        m_seen.results.clear();
        Open(7 + inside);
        ASSERT_NE(m_handle, nullptr);
        m_seen.inside = inside;
        ASSERT_EQ(QxLv_BeginDetectCircleMark(m_handle, 1), 0);
        ASSERT_EQ(QxLv_StartAutoDetectCircleMark(m_handle, OnMarks, &m_seen), 0);
        Push();
        ASSERT_TRUE(qxtest::WaitUntil([&] { return m_seen.insideRc.load() != 1; }));
        EXPECT_EQ(m_seen.insideRc.load(), 0);
        Push();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(m_seen.Count(), 1u);
        EXPECT_EQ(QxLv_DetectCircleMark(m_handle), inside == 2 ? -1 : 0);
        m_seen.insideRc = 1;
        TearDown();
        m_handle = nullptr;
        m_sim.reset();
    }
}

// Mark frames the sensor sends broken are refused with a log line and never
// reach the callback; the frames around them do.
TEST_F(CircleMark, MalformedMarkFramesAreDropped) {
    Open(10);
    ASSERT_NE(m_handle, nullptr);
    ASSERT_EQ(QxLv_BeginDetectCircleMark(m_handle, 1), 0);
    ASSERT_EQ(QxLv_StartAutoDetectCircleMark(m_handle, OnMarks, &m_seen), 0);
    const auto good = qxsim::BuildMarkFramePayload(qxsim::SimMarkScene(), 0, true, 64, 32);
    auto put = [](qxsim::Bytes b, size_t at, uint32_t v) {
        qxsim::StoreU32(b.data() + at, v);
        return b;
    };
    const qxsim::Bytes cases[] = {
        put(good, 136, 3),                                                    // kind 3
        put(good, 12, 0xFFFFFF00u),                                           // marks past the end
        qxsim::Bytes(good.begin(), good.end() - 1),                           // last mark cut
        put(good, 172 + 4, 9),                                                // left image kind 9
        put(good, 4, uint32_t(good.size())),                                  // left image outside the frame
        qxsim::Bytes(good.begin(), good.begin() + 200),                       // head cut
        put(qxsim::Bytes(300, 0xFF), 0, 5),                                   // erased behind the kind word
        put(qxsim::BuildMarkTracePayload(qxsim::SimMarkScene(), {}), 12, 6),  // trace count over its records
    };
    for (const auto& c : cases) ASSERT_TRUE(m_sim->Push(qxsim::cmd::PushData, c));
    Push();
    ASSERT_TRUE(qxtest::WaitUntil([&] { return m_seen.Count() >= 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(m_seen.Count(), 1u);
    ExpectSceneMarks(m_seen.results[0]);
}

}  // namespace
