// Events, signals, threads and alarm clocks.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "kernel/QxClock.h"
#include "kernel/QxThread.h"

namespace {

CQxRef<IQxSignal> MakeSignal() {
    CQxRef<IQxSignal> s;
    // EXPECT and not ASSERT: a failing ASSERT returns without a value, which does not compile in a
    // function that returns one.
    EXPECT_TRUE(QxKernel::QxCreateSignal(s.put()));
    return s;
}

TEST(Signal, WaitResults) {
    struct Case {
        bool fire, close;
        int want;
    } cases[] = {
        {false, false, keSignalWait_Pending},
        {true, false, keSignalWait_Signaled},
        {false, true, keSignalWait_Closed},
        {true, true, keSignalWait_Closed},  // closed wins
    };
    for (const auto& c : cases) {
        auto s = MakeSignal();
        if (c.fire) s->Fire();
        if (c.close) s->Close();
        EXPECT_EQ(s->Wait(0), c.want) << c.fire << c.close;
        // The second wait must give the same answer as the first, so a wait does not use up the
        // fired state.
        EXPECT_EQ(s->Wait(5), c.want) << "sticky " << c.fire << c.close;
    }
}

TEST(Signal, ConcurrencyFireWakesWaiter) {
    auto s = MakeSignal();
    std::thread t([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        s->Fire();
    });
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(s->Wait(5000), keSignalWait_Signaled);
    // The signal fires after about 20 ms and the wait may take 5 s, so ending below 2 s shows that
    // Fire woke the waiter and not the time-out.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
    t.join();
}

TEST(Event, ManualAndAutoReset) {
    IQxEvent *manual = nullptr, *autoEv = nullptr;
    ASSERT_TRUE(QxKernel::QxCreateEvent(&manual, true, false));
    ASSERT_TRUE(QxKernel::QxCreateEvent(&autoEv, false, true));
    CQxRef<IQxEvent> m(manual), a(autoEv);
    EXPECT_FALSE(m->Wait(0));
    EXPECT_FALSE(m->Wait(10));  // times out
    m->Set();
    EXPECT_TRUE(m->Wait(0));
    EXPECT_TRUE(m->Wait(0));  // stays set
    m->Reset();
    EXPECT_FALSE(m->IsSet());
    EXPECT_TRUE(a->Wait(0));   // initially set
    EXPECT_FALSE(a->Wait(0));  // consumed by the wait
}

TEST(Thread, ConcurrencyStopAndJoin) {
    CQxRef<IQxThread> t;
    ASSERT_TRUE(QxKernel::QxCreateThread(t.put()));
    std::atomic<int> loops{0};
    // The bound function gets the stop event and waits on it for 1 ms per round, so it counts
    // loops while running and ends soon after Stop.
    ASSERT_TRUE(t->Bind(
        [&](IQxEvent* stop) {
            while (!stop->Wait(1)) ++loops;
        },
        "loop"));
    ASSERT_TRUE(t->Start());
    EXPECT_FALSE(t->Start());  // already running
    while (loops.load() < 3) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(t->IsRunning());
    EXPECT_FALSE(t->Wait(10));  // still running: the wait times out
    t->Stop();
    EXPECT_TRUE(t->Wait(2000));
    EXPECT_FALSE(t->IsRunning());
    // Restartable after a join.
    ASSERT_TRUE(t->Start());
    // Stop may arrive before the function has done a single round, so only the join is checked
    // here and not the loop count.
    t->Stop();
    EXPECT_TRUE(t->Wait(2000));
}

TEST(Thread, ConcurrencyReleaseJoinsRunningThread) {
    // Declared outside the block so that it outlives the thread, which writes it while the
    // reference is being released.
    std::atomic<bool> finished{false};
    {
        CQxRef<IQxThread> t;
        ASSERT_TRUE(QxKernel::QxCreateThread(t.put()));
        t->Bind(
            [&](IQxEvent* stop) {
                while (!stop->Wait(1)) {
                }
                finished = true;
            },
            "release");
        ASSERT_TRUE(t->Start());
    }
    EXPECT_TRUE(finished.load());  // the release stopped and joined it
}

TEST(Thread, ConcurrencyThreadDropsItsOwnLastReference) {
    // A raw pointer, because the thread function itself gives up the only reference; a CQxRef here
    // would release it a second time.
    IQxThread* t = nullptr;
    ASSERT_TRUE(QxKernel::QxCreateThread(&t));
    std::atomic<bool> done{false};
    t->Bind(
        [&, t](IQxEvent*) {
            t->Release();  // the object goes away under the running function
            done = true;
        },
        "self");
    ASSERT_TRUE(t->Start());
    while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Nothing is left to join, so a short pause gives the thread time to leave its function after
    // setting done.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

TEST(Thread, ConcurrencyKnowsItsOwnThreadAndNeverWaitsForItself) {
    CQxRef<IQxThread> t, other;
    ASSERT_TRUE(QxKernel::QxCreateThread(t.put()));
    ASSERT_TRUE(QxKernel::QxCreateThread(other.put()));
    EXPECT_FALSE(QxKernel::IsCurrentThread(t.get()));
    EXPECT_FALSE(QxKernel::IsCurrentThread(nullptr));
    EXPECT_FALSE(QxKernel::IsLibraryThread());
    std::atomic<int> seen{0};
    IQxThread* raw = t.get();
    IQxThread* rawOther = other.get();
    t->Bind(
        [&](IQxEvent*) {
            // One bit per check: 1 for knowing itself, 2 for not being the other thread, 4 for
            // being a library thread, 8 for the refused wait. All four passing gives 1 + 2 + 4 + 8
            // = 15.
            int bits = 0;
            if (QxKernel::IsCurrentThread(raw)) bits |= 1;
            if (!QxKernel::IsCurrentThread(rawOther)) bits |= 2;
            if (QxKernel::IsLibraryThread()) bits |= 4;
            if (!raw->Wait(1000)) bits |= 8;  // refuses at once instead of waiting for itself
            seen = bits;
        },
        "self-check");
    ASSERT_TRUE(t->Start());
    EXPECT_TRUE(t->Wait(5000));
    EXPECT_EQ(seen.load(), 15);
    {
        // While the mark lives, the test's own thread counts as the thread of rawOther; the end of
        // the block takes that back, as the last two checks show.
        QxKernel::SQxLibraryThreadMark mark(rawOther);
        EXPECT_TRUE(QxKernel::IsCurrentThread(rawOther));
        EXPECT_TRUE(QxKernel::IsLibraryThread());
    }
    EXPECT_FALSE(QxKernel::IsCurrentThread(rawOther));
    EXPECT_FALSE(QxKernel::IsLibraryThread());
}

TEST(AlarmClock, RunsOutOnTheScaledTestClock) {
    CQxScaledClock clock(1000.0);  // 8 s of product time pass in 8 ms
    // Source and scale are global and the clock is a local, so both are put back at the end,
    // before the clock goes away.
    QxClock::SetSource(&clock);
    QxClock::SetTimeScale(1000.0);
    CQxRef<IQxAlarmClock> alarm;
    ASSERT_TRUE(QxCreateAlarmClock(alarm.put()));
    EXPECT_FALSE(alarm->IsTimeOut());  // not armed
    alarm->Arm(8000);
    EXPECT_FALSE(alarm->IsTimeOut());
    EXPECT_GT(alarm->RemainingMs(), 0u);
    auto t0 = std::chrono::steady_clock::now();
    // The limit lies well above the armed 8000 ms, so true means that the alarm ran out and not
    // that the wait gave up.
    EXPECT_TRUE(alarm->Wait(60000));
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
    EXPECT_TRUE(alarm->IsTimeOut());
    EXPECT_EQ(alarm->RemainingMs(), 0u);
    alarm->Restart();
    EXPECT_FALSE(alarm->IsTimeOut());
    alarm->Stop();
    EXPECT_FALSE(alarm->Wait(100));  // stopped: never runs out
    QxClock::SetSource(nullptr);
    QxClock::SetTimeScale(1.0);
}

TEST(Event, WaitIsShortenedByTheTimeScale) {
    QxClock::SetTimeScale(1000.0);
    CQxRef<IQxEvent> e;
    ASSERT_TRUE(QxKernel::QxCreateEvent(e.put(), true, false));
    auto t0 = std::chrono::steady_clock::now();
    // 3000 ms divided by the scale of 1000 leaves about 3 ms of real waiting, far below the second
    // allowed.
    EXPECT_FALSE(e->Wait(3000));
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(1));
    QxClock::SetTimeScale(1.0);
}

}  // namespace
