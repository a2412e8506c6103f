/*
 * Runs a bounded FIFO queue through its single-threaded rules and then through a race of producers
 * and consumers. The first cases fix the order, the failed pop on an empty queue and the refusal
 * of a push at the bound. The threaded case relies on that refusal: producers retry until their
 * value is taken, so a matching count and sum at the end show that nothing was lost or doubled.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "kernel/QxMultiThreadQueue.h"

namespace {

TEST(MultiThreadQueue, FifoAndEmptyPop) {
    CQxMultiThreadQueue<int> q;
    int v = -1;
    EXPECT_TRUE(q.IsEmpty());
    // -1 is never pushed, so the next check shows that a failed pop leaves the output as it was.
    EXPECT_FALSE(q.Pop(v));
    EXPECT_EQ(v, -1);
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(q.Push(i));
    EXPECT_EQ(q.GetCount(), 5u);
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(q.Pop(v));
        EXPECT_EQ(v, i);
    }
    EXPECT_TRUE(q.IsEmpty());
}

TEST(MultiThreadQueue, BoundAndSetMaxCount) {
    CQxMultiThreadQueue<int> q;
    EXPECT_EQ(q.GetMaxCount(), 0xFFFFFFFFu);
    q.SetMaxCount(2);
    EXPECT_TRUE(q.Push(1));
    EXPECT_TRUE(q.Push(2));
    EXPECT_FALSE(q.Push(3));  // full: nothing stored
    EXPECT_EQ(q.GetCount(), 2u);
    // Lowering the bound keeps what is queued but refuses new elements.
    EXPECT_TRUE(q.Push(0) == false);
    q.SetMaxCount(1);
    EXPECT_EQ(q.GetCount(), 2u);
    int v;
    ASSERT_TRUE(q.Pop(v));
    EXPECT_EQ(v, 1);
    EXPECT_FALSE(q.Push(4));  // still holds the bound
    ASSERT_TRUE(q.Pop(v));
    EXPECT_EQ(v, 2);
    EXPECT_TRUE(q.Push(5));
    q.SetMaxCount(0);
    // Drops the queued 5, so that the refusal below comes from the bound alone.
    q.Clear();
    EXPECT_FALSE(q.Push(6));  // a bound of 0 refuses everything
}

TEST(MultiThreadQueue, ConcurrencyProducersAndConsumers) {
    CQxMultiThreadQueue<uint64_t> q;
    q.SetMaxCount(64);
    constexpr int kProducers = 4, kPerProducer = 20000;
    std::atomic<uint64_t> sum{0}, popped{0}, refused{0};
    std::atomic<bool> producing{true};
    std::vector<std::thread> threads;
    for (int p = 0; p < kProducers; ++p)
        threads.emplace_back([&, p] {
            for (int i = 0; i < kPerProducer; ++i) {
                // Gives each producer its own range: producer 1 starts at 20001, and together they
                // push 1 to 80000 once each.
                uint64_t v = uint64_t(p) * kPerProducer + i + 1;
                while (!q.Push(v)) {
                    ++refused;
                    std::this_thread::yield();
                }
            }
        });
    std::vector<std::thread> consumers;
    for (int c = 0; c < 3; ++c)
        consumers.emplace_back([&] {
            uint64_t v;
            while (producing || !q.IsEmpty())
                if (q.Pop(v)) {
                    sum += v;
                    ++popped;
                    EXPECT_LE(q.GetCount(), 64u);
                }
        });
    for (auto& t : threads) t.join();
    // Cleared only after the producers have joined; from then on an empty queue is final and
    // consumers may leave.
    producing = false;
    for (auto& t : consumers) t.join();
    const uint64_t n = uint64_t(kProducers) * kPerProducer;
    EXPECT_EQ(popped.load(), n);
    EXPECT_EQ(sum.load(), n * (n + 1) / 2);
}

}  // namespace
