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
        o.items[slot] = {i, 2000, false};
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
