// A stop from inside the callback and a restart from another thread at once,
// on the built-in sensor class against the simulator on loopback
// (127.144.7.0/24 belongs to this file, one host per test and family): the restart
// always wins over the rest of the stop, and a stop from another thread
// while the callback stops as well returns on both sides. One row per tool
// family whose start and stop share that shape; two tools of one sensor
// taking turns the same way.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "E2EUtil.h"
#include "QxLvDetect.h"
#include "common/QxTestWait.h"
#include "sim/QxSimFeatures.h"
#include "sim/QxSimSensor.h"

namespace {

struct SRace {
    void* handle = nullptr;
    std::atomic<int (*)(void*)> stop{nullptr};
    std::atomic<int> calls{0};
    std::atomic<int> stopRc{1};
    std::atomic<bool> inside{false};            // the callback has begun
    std::atomic<int> holdMs{0};                 // the callback waits this long before its stop
    std::atomic<void (*)(void*)> end{nullptr};  // set: the callback also ends its tool after the stop
    std::atomic<bool> ended{false};             // ... and has done so
    std::atomic<int> afterMs{0};                // the callback waits this long before it returns
};

// Every call stops the detection from inside.
void StopInside(void* user) {
    auto* r = static_cast<SRace*>(user);
    r->inside = true;
    if (const int ms = r->holdMs) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    r->stopRc = r->stop.load()(r->handle);
    if (auto* end = r->end.exchange(nullptr)) {
        end(r->handle);
        r->ended = true;
        if (const int ms = r->afterMs) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
    ++r->calls;
}
void OnBar(SQxLvDivRebarBlockData*, void* user) { StopInside(user); }
int OnPoints(SQxLv3DPosition*, SQxLv2DPosition*, int, uint64_t, double, double, SQxLvImageData*, SQxLvImageData*,
             void* user) {
    StopInside(user);
    return 0;
}
int OnLine(EQxResultDataType, SQxLaserLineData*, void* user) {
    StopInside(user);
    return 0;
}
int OnFrame(SQxLvImageData*, SQxLvImageData*, SQxLvImageData*, const SQxOutputFrameProps*, void* user) {
    StopInside(user);
    return 0;
}

struct SFamily {
    const char* name;
    int host;
    uint32_t capability;
    bool images;
    int (*begin)(void*);
    int (*start)(void*, SRace*);
    int (*stop)(void*);
    void (*end)(void*);
    void (*feed)(qxsim::SimSensor&);  // one unit that reaches the callback once
};

void PrintTo(const SFamily& f, std::ostream* os) { *os << f.name; }

int NoTool(void*) { return 0; }
void NoEnd(void*) {}
int BeginDivRebar(void* h) {
    const int rc = QxLv_BeginDetectDivRebar(h);
    return rc ? rc : QxLv_SetDivRebarScanMaxLine(h, 100);
}
void FeedBar(qxsim::SimSensor& sim) {
    for (const auto& p : qxsim::SimDivRebarBlock(sim.Model(), 2)) ASSERT_TRUE(sim.Push(p.command, p.payload));
}
void FeedFrame(qxsim::SimSensor& sim) { sim.SendFrames(1); }

const SFamily kFamilies[] = {
    {"DividedRebar", 1, 0x80, false, BeginDivRebar,
     [](void* h, SRace* r) { return QxLv_StartDivRebarAutoDetect(h, OnBar, r); }, QxLv_StopDivRebarAutoDetect,
     QxLv_EndDetectDivRebar, FeedBar},
    {"LaserPoints", 2, 0, false, QxLv_BeginDetectLaser,
     [](void* h, SRace* r) { return QxLv_StartAutoDetect(h, 0, OnPoints, r); }, QxLv_StopAutoDetect,
     QxLv_EndDetectLaser, FeedFrame},
    {"LaserLines", 3, 0, false, QxLv_BeginDetectLaser,
     [](void* h, SRace* r) { return QxLv_StartAutoDetectEx(h, keResultDataType_Position, 0, OnLine, r); },
     QxLv_StopAutoDetect, QxLv_EndDetectLaser, FeedFrame},
    {"Images", 4, 0, true, NoTool, [](void* h, SRace* r) { return QxLv_StartCapture(h, OnFrame, r); }, QxLv_StopCapture,
     NoEnd, FeedFrame},
};

class StartStopRaceBase : public ::testing::Test {
protected:
    // A sensor at 127.144.7.host with the capability and images of f, opened.
    void Open(const SFamily& f, int host) {
        qxsim::SimConfig cfg;
        cfg.ip = "127.144.7." + std::to_string(host);
        cfg.rate = 0;  // frames only when fed
        cfg.points = 16;
        cfg.capabilityExtra = f.capability;
        cfg.images = f.images;
        m_sim = std::make_unique<qxsim::SimSensor>(cfg);
        ASSERT_TRUE(m_sim->Start()) << "cannot bind " << cfg.ip;
        if (f.images) {
            // A sensor of the images' size (a square one: images must fit a
            // side): a capture scales its images to the sensor's resolution,
            // and scaling up to 2048 x 2048 took ThreadSanitizer a fifth of a
            // second a frame alone, seconds under load.
            const uint16_t side = std::max(cfg.imageWidth, cfg.imageHeight);
            auto lk = m_sim->Model().Lock();
            m_sim->Model().Identity().width = side;
            m_sim->Model().Identity().height = side;
        }
        qxe2e::OpenOnlyListedSensor(cfg.ip, m_handle);
        ASSERT_NE(m_handle, nullptr);
        m_race.handle = m_handle;
    }
    // Binds f's tool; the teardown stops and ends it.
    void Begin(const SFamily& f) {
        m_begun.push_back(&f);
        ASSERT_EQ(f.begin(m_handle), 0) << f.name;
    }
    void TearDown() override {
        if (m_handle) {
            for (const SFamily* f : m_begun) {
                f->stop(m_handle);
                f->end(m_handle);
            }
        }
        qxe2e::CloseLaserSensorAndLibrary(m_handle);
        if (m_sim) m_sim->Stop();
    }
    bool WaitCalls(int n) {
        return qxtest::WaitUntil([&] { return m_race.calls >= n; }, 10000, 1);
    }
    // f's start, taken as soon as it may be (busy while a stream runs).
    int StartSoon(const SFamily& f) {
        m_race.stop = f.stop;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        int rc = -1;
        while ((rc = f.start(m_handle, &m_race)) != 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
        return rc;
    }
    qxe2e::CQxWorkDir m_dir{"qxlv-startstoprace"};
    std::unique_ptr<qxsim::SimSensor> m_sim;
    void* m_handle = nullptr;
    std::vector<const SFamily*> m_begun;
    SRace m_race;
};

class StartStopRace : public StartStopRaceBase, public ::testing::WithParamInterface<SFamily> {
protected:
    // Each test of a family on a host of its own (test `slot` 0 or 1).
    void Open(int slot) {
        ASSERT_NO_FATAL_FAILURE(StartStopRaceBase::Open(GetParam(), GetParam().host + 100 * slot));
        ASSERT_NO_FATAL_FAILURE(Begin(GetParam()));
        m_race.stop = GetParam().stop;
    }
    void Feed() { GetParam().feed(*m_sim); }
    int Start() { return GetParam().start(m_handle, &m_race); }
};

// Every callback stops the detection from inside while this thread restarts
// it as soon as it may: every restart delivers the next unit.
TEST_P(StartStopRace, ConcurrencyRestartWhileTheCallbackStops) {
    ASSERT_NO_FATAL_FAILURE(Open(0));
    ASSERT_EQ(Start(), 0);
    constexpr int kRounds = 40;
    for (int round = 0; round < kRounds; ++round) {
        Feed();
        // The first start that is taken must hold.
        ASSERT_EQ(StartSoon(GetParam()), 0) << round;
        ASSERT_TRUE(WaitCalls(round + 1)) << round;
        EXPECT_EQ(m_race.stopRc, 0) << round;
    }
    Feed();
    ASSERT_TRUE(WaitCalls(kRounds + 1)) << "the last restart delivers";
}

// A stop from this thread while the callback stops from inside: both return
// (neither waits for the other), nothing arrives afterwards, and a new start
// delivers again.
TEST_P(StartStopRace, ConcurrencyStopHereWhileTheCallbackStops) {
    ASSERT_NO_FATAL_FAILURE(Open(1));
    for (int round = 0; round < 5; ++round) {
        m_race.inside = false;
        m_race.holdMs = 30 + 10 * round;
        ASSERT_EQ(Start(), 0) << round;
        Feed();
        ASSERT_TRUE(qxtest::WaitUntil([&] { return m_race.inside.load(); }, 10000, 1)) << round;
        auto stop = std::async(std::launch::async, [&] { return GetParam().stop(m_handle); });
        ASSERT_EQ(stop.wait_for(std::chrono::seconds(20)), std::future_status::ready) << round;
        EXPECT_EQ(stop.get(), 0) << round;
        ASSERT_TRUE(WaitCalls(round + 1)) << round;
        EXPECT_EQ(m_race.stopRc, 0) << round;
    }
    Feed();
    qxtest::WaitUntil([] { return false; }, 100, 10);
    EXPECT_EQ(m_race.calls, 5);
    m_race.holdMs = 0;
    ASSERT_EQ(Start(), 0);
    Feed();
    ASSERT_TRUE(WaitCalls(6));
}

// The callback stops and ends its tool, then stays a while; meanwhile this
// thread binds a new tool of the family and starts it. The ended tool goes
// only once its callback has returned, and that leaves the new tool's stream
// alone: the next unit reaches the new tool.
TEST_P(StartStopRace, ConcurrencyToolEndedInsideItsCallbackLeavesTheNextToolsStream) {
    if (GetParam().end == NoEnd) GTEST_SKIP() << "no tool to end";
    ASSERT_NO_FATAL_FAILURE(Open(2));
    for (int round = 0; round < 3; ++round) {
        m_race.ended = false;
        m_race.afterMs = 300;
        m_race.end = GetParam().end;
        ASSERT_EQ(Start(), 0) << round;
        Feed();
        ASSERT_TRUE(qxtest::WaitUntil([&] { return m_race.ended.load(); }, 10000, 1)) << round;
        ASSERT_EQ(GetParam().begin(m_handle), 0) << round;
        ASSERT_EQ(StartSoon(GetParam()), 0) << round;
        ASSERT_TRUE(WaitCalls(2 * round + 1)) << round;               // the ended tool's callback returns
        std::this_thread::sleep_for(std::chrono::milliseconds(200));  // and the tool is gone
        Feed();
        ASSERT_TRUE(WaitCalls(2 * round + 2)) << round << ": the new tool's stream was ended";
        EXPECT_EQ(m_race.stopRc, 0) << round;
    }
}

// Two tools of one sensor take turns: each one's callback stops it from
// inside while this thread starts the other at once; every start delivers.
using StartStopRaceAcross = StartStopRaceBase;
TEST_F(StartStopRaceAcross, ConcurrencyOtherToolStartsWhileTheCallbackStops) {
    const SFamily& bars = kFamilies[0];
    const SFamily& points = kFamilies[1];
    ASSERT_NO_FATAL_FAILURE(Open(bars, 50));
    ASSERT_NO_FATAL_FAILURE(Begin(bars));
    ASSERT_NO_FATAL_FAILURE(Begin(points));
    constexpr int kRounds = 20;
    for (int round = 0; round < kRounds; ++round) {
        const SFamily& f = round % 2 ? bars : points;
        ASSERT_EQ(StartSoon(f), 0) << round << " " << f.name;
        f.feed(*m_sim);
        ASSERT_TRUE(WaitCalls(round + 1)) << round << " " << f.name;
        EXPECT_EQ(m_race.stopRc, 0) << round;
    }
}

// The divided-rebar callback stops and ends its tool. Once it has returned,
// the ended tool (gone on another thread) stops the sensor's stream and drops
// the capture, its stop answered late here; this thread starts the image
// capture in the middle of that. The capture's stream is its own: the next
// frame reaches it.
TEST_F(StartStopRaceAcross, ConcurrencyCaptureStartedWhileTheEndedToolLetsGoOfTheStream) {
    const SFamily& bars = kFamilies[0];
    const SFamily& images = kFamilies[3];
    SFamily both = bars;
    both.images = true;
    ASSERT_NO_FATAL_FAILURE(Open(both, 51));
    ASSERT_NO_FATAL_FAILURE(Begin(bars));
    m_race.stop = bars.stop;
    m_race.end = bars.end;
    ASSERT_EQ(bars.start(m_handle, &m_race), 0);
    // The stop from inside goes through; the ended tool's own stop is answered 500 ms late.
    const size_t stops = m_sim->CountCommand(qxsim::cmd::StopCapture);
    qxsim::Fault late{qxsim::Fault::Delay};
    late.delayMs = 500;
    late.skip = 1;
    late.count = 1;
    m_sim->SetFault(qxsim::cmd::StopCapture, qxsim::kAnyAddress, late);
    bars.feed(*m_sim);
    ASSERT_TRUE(WaitCalls(1));
    ASSERT_TRUE(m_sim->WaitForCommand(qxsim::cmd::StopCapture, stops + 2, 10000)) << "the ended tool stops nothing";
    ASSERT_EQ(StartSoon(images), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(600));  // the late stop is answered
    images.feed(*m_sim);
    ASSERT_TRUE(WaitCalls(2)) << "the capture's stream was ended";
}

INSTANTIATE_TEST_SUITE_P(Families, StartStopRace, ::testing::ValuesIn(kFamilies),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
