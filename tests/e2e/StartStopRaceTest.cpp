// A stop from inside the callback and a restart from another thread at once,
// on the built-in sensor class against the simulator on loopback
// (127.144.7.0/24 belongs to this file, one host per test): the restart
// always wins over the rest of the stop, and a stop from another thread
// while the callback stops as well returns on both sides.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "E2EUtil.h"
#include "QxLvDetect.h"
#include "common/QxTestWait.h"
#include "sim/QxSimFeatures.h"
#include "sim/QxSimSensor.h"

namespace {

struct SRace {
    void* handle = nullptr;
    std::atomic<int> calls{0};
    std::atomic<int> stopRc{1};
    std::atomic<bool> inside{false};  // the callback has begun
    std::atomic<int> holdMs{0};       // the callback waits this long before its stop
};

void StopInside(SQxLvDivRebarBlockData*, void* user) {
    auto* r = static_cast<SRace*>(user);
    r->inside = true;
    if (const int ms = r->holdMs) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    r->stopRc = QxLv_StopDivRebarAutoDetect(r->handle);
    ++r->calls;
}

class StartStopRace : public ::testing::Test {
protected:
    void Open(int host) {
        qxsim::SimConfig cfg;
        cfg.ip = "127.144.7." + std::to_string(host);
        cfg.rate = 0;
        cfg.points = 16;
        cfg.capabilityExtra = 0x80;  // the divided-rebar program
        m_sim = std::make_unique<qxsim::SimSensor>(cfg);
        ASSERT_TRUE(m_sim->Start()) << "cannot bind " << cfg.ip;
        qxe2e::OpenOnlyListedSensor(cfg.ip, m_handle);
        ASSERT_NE(m_handle, nullptr);
        m_race.handle = m_handle;
        ASSERT_EQ(QxLv_BeginDetectDivRebar(m_handle), 0);
        ASSERT_EQ(QxLv_SetDivRebarScanMaxLine(m_handle, 100), 0);
    }
    void TearDown() override {
        if (m_handle) {
            QxLv_StopDivRebarAutoDetect(m_handle);
            QxLv_EndDetectDivRebar(m_handle);
        }
        qxe2e::CloseLaserSensorAndLibrary(m_handle);
        if (m_sim) m_sim->Stop();
    }
    void Bar() {
        for (const auto& p : qxsim::SimDivRebarBlock(m_sim->Model(), 2)) ASSERT_TRUE(m_sim->Push(p.command, p.payload));
    }
    bool WaitCalls(int n) {
        return qxtest::WaitUntil([&] { return m_race.calls >= n; }, 10000, 1);
    }
    int Start() { return QxLv_StartDivRebarAutoDetect(m_handle, StopInside, &m_race); }
    qxe2e::CQxWorkDir m_dir{"qxlv-startstoprace"};
    std::unique_ptr<qxsim::SimSensor> m_sim;
    void* m_handle = nullptr;
    SRace m_race;
};

// Every bar's callback stops the detection from inside while this thread
// restarts it as soon as it may: every restart delivers the next bar.
TEST_F(StartStopRace, ConcurrencyRestartWhileTheCallbackStops) {
    Open(1);
    ASSERT_EQ(Start(), 0);
    constexpr int kRounds = 40;
    for (int round = 0; round < kRounds; ++round) {
        Bar();
        // Busy while the stream runs; the first start that is taken must hold.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        int rc = -1;
        while ((rc = Start()) != 0 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
        ASSERT_EQ(rc, 0) << round;
        ASSERT_TRUE(WaitCalls(round + 1)) << round;
        EXPECT_EQ(m_race.stopRc, 0) << round;
    }
    Bar();
    ASSERT_TRUE(WaitCalls(kRounds + 1)) << "the last restart delivers";
}

// A stop from this thread while the callback stops from inside: both return
// (neither waits for the other), nothing arrives afterwards, and a new start
// delivers again.
TEST_F(StartStopRace, ConcurrencyStopHereWhileTheCallbackStops) {
    Open(2);
    for (int round = 0; round < 5; ++round) {
        m_race.inside = false;
        m_race.holdMs = 30 + 10 * round;
        ASSERT_EQ(Start(), 0) << round;
        Bar();
        ASSERT_TRUE(qxtest::WaitUntil([&] { return m_race.inside.load(); }, 10000, 1)) << round;
        auto stop = std::async(std::launch::async, [&] { return QxLv_StopDivRebarAutoDetect(m_handle); });
        ASSERT_EQ(stop.wait_for(std::chrono::seconds(20)), std::future_status::ready) << round;
        EXPECT_EQ(stop.get(), 0) << round;
        ASSERT_TRUE(WaitCalls(round + 1)) << round;
        EXPECT_EQ(m_race.stopRc, 0) << round;
    }
    Bar();
    qxtest::WaitUntil([] { return false; }, 100, 10);
    EXPECT_EQ(m_race.calls, 5);
    m_race.holdMs = 0;
    ASSERT_EQ(Start(), 0);
    Bar();
    ASSERT_TRUE(WaitCalls(6));
}

}  // namespace
