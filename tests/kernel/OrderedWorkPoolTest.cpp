#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "kernel/QxOrderedWorkPool.h"

namespace {

// The owner's items: what each slot holds, and the order the workers
// finished them in.
struct SOwner {
    struct SItem {
        uint32_t seq = 0;
        uint32_t delayUs = 0;
        bool done = false;
        std::thread::id ranOn;
    };
    std::vector<SItem> items;
    std::mutex lock;
    std::vector<uint32_t> finished;
    std::atomic<int> running{0}, maxRunning{0};

    static void Work(void* self, uint32_t slot) {
        auto* o = static_cast<SOwner*>(self);
        const int now = ++o->running;
        for (int m = o->maxRunning.load(); now > m && !o->maxRunning.compare_exchange_weak(m, now);) {
        }
        SItem& it = o->items[slot];
        std::this_thread::sleep_for(std::chrono::microseconds(it.delayUs));
        it.ranOn = std::this_thread::get_id();
        it.done = true;
        --o->running;
        std::lock_guard<std::mutex> g(o->lock);
        o->finished.push_back(it.seq);
    }
};

}  // namespace

TEST(OrderedWorkPool, DefaultWorkersFollowTheCoresWithACap) {
    const uint32_t n = CQxOrderedWorkPool::DefaultWorkers();
    EXPECT_GE(n, 1u);
    EXPECT_LE(n, CQxOrderedWorkPool::kMaxWorkers);
    const uint32_t hw = std::thread::hardware_concurrency();
    if (hw >= 2) {
        EXPECT_LE(n, hw / 2);
    }
}

TEST(OrderedWorkPool, RefusesBadArguments) {
    CQxOrderedWorkPool pool;
    SOwner o;
    EXPECT_FALSE(pool.Start(0, 4, &SOwner::Work, &o));
    EXPECT_FALSE(pool.Start(CQxOrderedWorkPool::kMaxWorkers + 1, 4, &SOwner::Work, &o));
    EXPECT_FALSE(pool.Start(2, 0, &SOwner::Work, &o));
    EXPECT_FALSE(pool.Start(2, 65, &SOwner::Work, &o));
    EXPECT_FALSE(pool.Start(2, 4, nullptr, &o));
    uint32_t slot = 0;
    EXPECT_FALSE(pool.Front(slot, false, 0)) << "nothing in flight";
}

// Items whose work takes longer the earlier they were handed out finish out
// of order on the workers, and still come back in hand-out order; items
// without work keep their place between them.
TEST(OrderedWorkPool, ConcurrencyOutOfOrderFinishesComeBackInOrder) {
    constexpr uint32_t kDepth = 12, kItems = 600;
    SOwner o;
    o.items.resize(kDepth);
    CQxOrderedWorkPool pool;
    ASSERT_TRUE(pool.Start(4, kDepth, &SOwner::Work, &o));
    std::vector<uint32_t> delivered;
    uint32_t next = 0, slot = 0;
    while (delivered.size() < kItems) {
        while (next < kItems && pool.Reserve(slot)) {
            SOwner::SItem& it = o.items[slot];
            it.seq = next;
            it.delayUs = 50 * (8 - next % 8);  // later items are quicker
            it.done = false;
            const bool run = next % 10 != 9;  // every tenth has nothing to run
            pool.Submit(slot, run);
            ++next;
        }
        if (next < kItems) {
            EXPECT_FALSE(pool.Reserve(slot)) << "more than depth in flight";
        }
        ASSERT_TRUE(pool.Front(slot, true, 5000));
        const SOwner::SItem& it = o.items[slot];
        EXPECT_EQ(it.done, it.seq % 10 != 9) << "item " << it.seq;
        delivered.push_back(it.seq);
        pool.Retire();
    }
    EXPECT_EQ(pool.InFlight(), 0u);
    pool.Stop();
    for (uint32_t i = 0; i < kItems; ++i) ASSERT_EQ(delivered[i], i);
    // The workers did finish items out of order, several at a time.
    bool outOfOrder = false;
    for (size_t i = 1; i < o.finished.size(); ++i) outOfOrder |= o.finished[i] < o.finished[i - 1];
    EXPECT_TRUE(outOfOrder);
    EXPECT_GT(o.maxRunning.load(), 1);
    EXPECT_EQ(o.finished.size(), size_t(kItems - kItems / 10));
}

// A stop with items still queued returns; the queued front comes back done
// without having run, so the owner can release it.
TEST(OrderedWorkPool, ConcurrencyStopWithQueuedItems) {
    SOwner o;
    o.items.resize(8);
    CQxOrderedWorkPool pool;
    ASSERT_TRUE(pool.Start(1, 8, &SOwner::Work, &o));
    uint32_t slot = 0;
    for (uint32_t i = 0; i < 8 && pool.Reserve(slot); ++i) {
        o.items[slot] = {i, 2000, false, {}};
        pool.Submit(slot, true);
    }
    pool.Stop();
    uint32_t n = 0;
    while (pool.Front(slot, true, 1000)) {
        pool.Retire();
        ++n;
    }
    EXPECT_EQ(n, 8u);
    EXPECT_LT(o.finished.size(), 8u) << "queued items are not run after a stop";
}

// With a dispatcher's share the workers leave that many queued items alone:
// the dispatcher runs them on its own thread, the workers take only those
// beyond; items dropped from the queue come back done without having run.
TEST(OrderedWorkPool, ConcurrencyDispatcherShareStaysWithTheDispatcher) {
    constexpr uint32_t kDepth = 8, kKeep = 3;
    SOwner o;
    o.items.resize(kDepth);
    CQxOrderedWorkPool pool;
    ASSERT_TRUE(pool.Start(2, kDepth, &SOwner::Work, &o, kKeep));
    EXPECT_FALSE(CQxOrderedWorkPool().Start(2, kDepth, &SOwner::Work, &o, kDepth + 1));
    const std::thread::id me = std::this_thread::get_id();
    auto submit = [&](uint32_t n, uint32_t first) {
        uint32_t slot = 0;
        for (uint32_t i = 0; i < n; ++i) {
            ASSERT_TRUE(pool.Reserve(slot));
            o.items[slot] = {first + i, 0, false, {}};
            pool.Submit(slot, true);
        }
    };
    auto finished = [&] {
        std::lock_guard<std::mutex> g(o.lock);
        return o.finished.size();
    };
    // Drains the pool in order; true when every item ran on the expected side.
    uint32_t next = 0;
    auto drain = [&](uint32_t n, uint32_t onWorkers) {
        uint32_t slot = 0, workers = 0;
        for (uint32_t i = 0; i < n; ++i) {
            while (!pool.Front(slot, false, 0) && pool.RunQueued()) {
            }
            EXPECT_TRUE(pool.Front(slot, true, 5000));
            EXPECT_EQ(o.items[slot].seq, next++);
            EXPECT_TRUE(o.items[slot].done);
            workers += o.items[slot].ranOn != me;
            pool.Retire();
        }
        EXPECT_EQ(workers, onWorkers);
    };

    // Within the share: no worker runs anything.
    submit(kKeep, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(finished(), 0u);
    drain(kKeep, 0);
    EXPECT_FALSE(pool.RunQueued()) << "nothing queued";

    // Beyond it the workers take the oldest ones and leave the share.
    submit(kDepth, kKeep);
    for (int i = 0; i < 5000 && finished() < kKeep + kDepth - kKeep; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(finished(), size_t(kKeep + kDepth - kKeep));
    drain(kDepth, kDepth - kKeep);

    // Dropped from the queue: done, not run.
    submit(2, next);
    pool.DropQueued();
    EXPECT_FALSE(pool.RunQueued());
    uint32_t slot = 0;
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(pool.Front(slot, false, 0));
        EXPECT_FALSE(o.items[slot].done);
        pool.Retire();
    }
    EXPECT_EQ(pool.InFlight(), 0u);
    pool.Stop();
    EXPECT_EQ(finished(), size_t(kKeep + kDepth));
}
