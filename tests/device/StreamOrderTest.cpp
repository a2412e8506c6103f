// The stream's order unit without sockets: tables of frame-id sequences
// through the ordering, the gap cache, resend requests and reported losses,
// the unordered road's gap count, the resend thread's pacing and the push
// queue's bounds.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <thread>
#include <string>
#include <vector>

#include "QxDeviceTestFakes.h"
#include "device/QxStreamOrder.h"

namespace {

using Range = SQxXilinxGetLaserData;

// One step of a sequence: a frame arrives, the cache is offered again, or
// the sensor answers a resend request with the ids it no longer has.
struct Step {
    enum Kind { Frame, Flush, Reply } kind = Frame;
    uint32_t id = 0;
    Range range{};
    std::vector<uint32_t> gone;
};
Step F(uint32_t id) { return {Step::Frame, id, {}, {}}; }
Step Flush() { return {Step::Flush, 0, {}, {}}; }
Step Gone(Range r, std::vector<uint32_t> ids) { return {Step::Reply, 0, r, std::move(ids)}; }

struct OrderCase {
    std::string name;
    uint32_t idMode;
    uint32_t firstId;
    std::vector<Step> steps;
    std::vector<uint32_t> delivered;  // ids in the order they reached the queue
    std::vector<Range> sent;          // ranges the resend thread sends (a repeat within 200 ms is not)
    uint64_t lost;
    size_t cached;
    uint64_t droppedAtBound = 0;
};

class StreamOrder : public ::testing::Test {
protected:
    void TearDown() override {
        SQxXilinxPushDataEle e;
        while (queue.Pop(e)) e.pBlock.reset();
    }
    // Hands a frame to the order; its block is remembered by id.
    bool Frame(uint32_t id) {
        IQxMemBlock* b = qxtest::MakeBlock(qxtest::U32(id));
        ids[b] = id;
        bool kept = false;
        return order.PushLaserData(id, CQxRef<IQxMemBlock>(b), 4, kept);
    }
    std::vector<uint32_t> Drain() {
        std::vector<uint32_t> out;
        SQxXilinxPushDataEle e;
        while (queue.Pop(e)) {
            EXPECT_EQ(e.nType, keXilinxPushDataType_LaserData);
            out.push_back(ids[e.pBlock.get()]);
            e.pBlock.reset();
        }
        return out;
    }
    std::vector<Range> Requests() {
        std::vector<Range> out;
        order.OnRequestTick(
            false, true, [] { return uint64_t(0); },
            [&](const Range& r) {
                out.push_back(r);
                return 0;
            });
        return out;
    }
    void Reply(const Range& r, const std::vector<uint32_t>& gone) {
        order.OnResendReply(r, reinterpret_cast<const uint8_t*>(gone.data()), gone.size() * 4);
    }

    SQxStreamCounters counters;
    CQxPushQueue queue;
    CQxStreamOrder order{queue, counters};
    std::map<IQxMemBlock*, uint32_t> ids;
};

std::vector<uint32_t> Iota(uint32_t first, uint32_t n) {
    std::vector<uint32_t> v(n);
    for (uint32_t i = 0; i < n; ++i) v[i] = first + i;
    return v;
}

TEST_F(StreamOrder, SequencesOfFrameIds) {
    const uint32_t M16 = 0xFFFF, M32 = 0xFFFFFFFF;
    std::vector<Step> fullCache{F(0)};
    for (uint32_t id = 2; id <= 1002; ++id) fullCache.push_back(F(id));
    fullCache.push_back(F(1));
    std::vector<uint32_t> fullOut = Iota(0, 1002);
    const std::vector<OrderCase> cases = {
        {"in order", 0, 0, {F(0), F(1), F(2)}, {0, 1, 2}, {}, 0, 0},
        {"late frame fills a gap", 0, 0, {F(0), F(1), F(3), F(4), F(2)}, {0, 1, 2, 3, 4}, {{2, 2}}, 0, 0},
        {"first frame is not 0", 0, 0, {F(5)}, {}, {{0, 4}}, 0, 1},
        {"two gaps ask for the first", 0, 0, {F(0), F(2), F(5)}, {0}, {{1, 1}}, 0, 2},
        {"repeated and old frames", 0, 0, {F(0), F(1), F(1), F(0)}, {0, 1}, {}, 0, 0},
        {"repeated frame in the cache", 0, 0, {F(0), F(2), F(2), F(1)}, {0, 1, 2}, {{1, 1}}, 0, 0},
        {"32-bit wrap", 0, M32 - 1, {F(M32 - 1), F(M32), F(0), F(1)}, {M32 - 1, M32, 0, 1}, {}, 0, 0},
        {"gap over the 32-bit wrap",
         0,
         M32 - 1,
         {F(M32 - 1), F(0), F(1), F(M32)},
         {M32 - 1, M32, 0, 1},
         {{M32, M32}},
         0,
         0},
        {"16-bit wrap", 1, M16 - 1, {F(M16 - 1), F(M16), F(0), F(1)}, {M16 - 1, M16, 0, 1}, {}, 0, 0},
        {"gap over the 16-bit wrap",
         1,
         M16 - 1,
         {F(M16 - 1), F(1), F(0), F(M16)},
         {M16 - 1, M16, 0, 1},
         {{M16, 0}, {M16, M16}},
         0,
         0},
        {"16-bit ids read from wider words", 1, 0, {F(0x10000), F(0x20001)}, {0x10000, 0x20001}, {}, 0, 0},
        {"reported loss lets the cache through",
         0,
         0,
         {F(0), F(1), F(3), F(4), Gone({2, 2}, {2}), F(5)},
         {0, 1, 3, 4, 5},
         {{2, 2}},
         1,
         0},
        {"reported loss at the swing time-out",
         0,
         0,
         {F(0), F(3), Gone({1, 2}, {1, 2}), Flush()},
         {0, 3},
         {{1, 2}},
         2,
         0},
        {"reply ids outside the range are ignored",
         0,
         0,
         {F(0), F(2), Gone({1, 1}, {7, 0}), Flush()},
         {0},
         {{1, 1}},
         0,
         1},
        {"reported loss over the 16-bit wrap",
         1,
         M16 - 1,
         {F(M16 - 1), F(2), Gone({M16, 1}, {M16, 0, 1}), Flush()},
         {M16 - 1, 2},
         {{M16, 1}},
         3,
         0},
        {"full cache drops at the bound", 0, 0, fullCache, fullOut, {{1, 1}}, 0, 0, 1},
    };
    queue.SetLimits(2000, 1 << 20);  // room for every case's frames
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(c.name);
        order.Reset(c.idMode, c.firstId);
        const uint64_t lost0 = counters.nLostFrames, bound0 = counters.nQueueFull;
        for (const Step& s : c.steps) {
            if (s.kind == Step::Frame) Frame(s.id), order.PushCacheLaserData();
            if (s.kind == Step::Flush) order.PushCacheLaserData();
            if (s.kind == Step::Reply) Reply(s.range, s.gone);
        }
        EXPECT_EQ(Drain(), c.delivered);
        EXPECT_EQ(Requests(), c.sent);
        EXPECT_EQ(counters.nLostFrames - lost0, c.lost);
        EXPECT_EQ(order.CacheSize(), c.cached);
        EXPECT_EQ(counters.nQueueFull - bound0, c.droppedAtBound);
        order.OnRequestTick(true, false, nullptr, nullptr);  // the stream ends
    }
}

// A full push queue keeps the expected frame in the cache; it goes on when
// the queue has room again.
TEST_F(StreamOrder, FullQueueKeepsTheFrameInOrder) {
    queue.SetLimits(2, 1 << 20);
    order.Reset(0);
    for (uint32_t id : {0u, 1u, 2u, 3u}) Frame(id), order.PushCacheLaserData();
    EXPECT_EQ(order.CacheSize(), 2u);
    EXPECT_EQ(Drain(), (std::vector<uint32_t>{0, 1}));
    order.PushCacheLaserData();
    EXPECT_EQ(Drain(), (std::vector<uint32_t>{2, 3}));
    EXPECT_EQ(Requests().size(), 0u);
    EXPECT_EQ(counters.nResent.load(), 0u);  // no gap was filled
}

// The unordered road counts every id it never saw, over both wraps.
TEST_F(StreamOrder, GapsOfTheUnorderedRoadAreCounted) {
    struct Case {
        uint32_t idMode, firstId;
        std::vector<uint32_t> ids;
        uint64_t lost;
    };
    const std::vector<Case> cases = {
        {0, 0, {0, 1, 2, 3}, 0},
        {0, 0, {0, 1, 4, 5, 9}, 5},
        {0, 0, {3}, 3},                          // the first frame of a stream is 0
        {0, 0, {0, 5, 3, 6}, 4},                 // a late frame is not a gap
        {0, 0xFFFFFFFE, {0xFFFFFFFE, 1}, 2},     // 32-bit wrap
        {1, 0xFFFE, {0xFFFE, 0xFFFF, 0, 2}, 1},  // 16-bit wrap
        {0, 0, {0, 1, 1000000, 0, 1}, 999998},   // a sensor that numbers anew is followed
    };
    for (const Case& c : cases) {
        order.Reset(c.idMode, c.firstId);
        const uint64_t before = counters.nLostFrames;
        for (uint32_t id : c.ids) order.CountFrame(id);
        EXPECT_EQ(counters.nLostFrames - before, c.lost) << c.ids.size() << " ids from " << c.firstId;
    }
}

// The resend thread: a range repeated within 200 ms is sent once, later
// again; a gap asked for more than the retries is given up as lost.
TEST_F(StreamOrder, ResendPacingAndGivingUp) {
    order.Reset(0);
    Frame(0), Frame(2);
    std::vector<Range> sent;
    auto send = [&](const Range& r) {
        sent.push_back(r);
        return 0;
    };
    uint64_t now = 1000;
    const auto clock = [&] { return now; };
    for (int tick = 0; tick < 3; ++tick) {
        Frame(3 + tick);  // every new frame behind the gap asks again
        now += 10;
        order.OnRequestTick(false, true, clock, send);
    }
    EXPECT_EQ(sent.size(), 1u);
    for (uint32_t i = 0; i < CQxStreamOrder::kiResendRetries; ++i) {
        Frame(10 + i);
        now += 250;
        order.OnRequestTick(false, true, clock, send);
    }
    EXPECT_EQ(sent.size(), size_t(CQxStreamOrder::kiResendRetries));
    EXPECT_EQ(counters.nResendRequests.load(), uint64_t(CQxStreamOrder::kiResendRetries));
    EXPECT_TRUE(order.IsLostLaserFrameId(1));
    Frame(100);
    order.PushCacheLaserData();
    EXPECT_EQ(Drain().front(), 0u);
    EXPECT_EQ(counters.nLostFrames.load(), 1u);
    // No stream: nothing is sent, queued ranges wait.
    Frame(200);
    now += 1000;
    order.OnRequestTick(false, false, clock, send);
    EXPECT_EQ(sent.size(), size_t(CQxStreamOrder::kiResendRetries));
}

// A sensor-sized reply fills at most the table's cap; consecutive ids are
// one range.
TEST_F(StreamOrder, LostTableIsCapped) {
    order.Reset(0);
    std::vector<uint32_t> every(1 << 20), everyOther(1 << 20);
    for (uint32_t i = 0; i < every.size(); ++i) every[i] = i, everyOther[i] = 2 * i;
    Reply({0, 0x7FFFFFFF}, every);
    EXPECT_EQ(order.LostRanges(), 1u);
    order.Reset(0);
    Reply({0, 0x7FFFFFFF}, everyOther);
    EXPECT_EQ(order.LostRanges(), size_t(CQxStreamOrder::kiLostRangesMax));
    EXPECT_TRUE(order.IsLostLaserFrameId(0));
    EXPECT_FALSE(order.IsLostLaserFrameId(1));
    // A full table still takes ids that join ranges it holds.
    Reply({0, 0x7FFFFFFF}, {1, 3});
    EXPECT_TRUE(order.IsLostLaserFrameId(1) && order.IsLostLaserFrameId(3));
    EXPECT_EQ(order.LostRanges(), size_t(CQxStreamOrder::kiLostRangesMax) - 2);
    EXPECT_FALSE(order.IsLostLaserFrameId(2 * CQxStreamOrder::kiLostRangesMax + 2));
    // A range given up is one entry however wide.
    order.Reset(0);
    Frame(0x7FFFFFF0);
    for (uint32_t i = 0; i <= CQxStreamOrder::kiResendRetries; ++i) {
        Frame(0x7FFFFFF1 + i);
        order.OnRequestTick(
            false, true, [i] { return uint64_t(1000 + 300 * i); }, [](const Range&) { return 0; });
    }
    EXPECT_EQ(order.LostRanges(), 1u);
    Frame(0x7FFFFFFF);
    order.PushCacheLaserData();
    EXPECT_EQ(Drain().size(), 7u);  // the frames before the gap behind them
    EXPECT_EQ(counters.nLostFrames.load(), 0x7FFFFFF0u);
}

// The push queue is bounded in elements and in bytes; an empty queue takes
// one element of any size.
TEST_F(StreamOrder, PushQueueBounds) {
    struct Case {
        uint32_t maxCount;
        uint64_t maxBytes;
        std::vector<uint64_t> sizes;
        std::vector<bool> taken;
    };
    const std::vector<Case> cases = {
        {3, 100, {10, 10, 10, 10}, {true, true, true, false}},
        {10, 100, {60, 50, 40, 1}, {true, false, true, false}},
        {10, 100, {500, 1}, {true, false}},
        {0, 100, {1}, {false}},
    };
    for (const Case& c : cases) {
        queue.SetLimits(c.maxCount, c.maxBytes);
        uint64_t held = 0;
        for (size_t i = 0; i < c.sizes.size(); ++i) {
            SQxXilinxPushDataEle e{keXilinxPushDataType_LaserData, CQxRef<IQxMemBlock>(qxtest::MakeBlock({1}))};
            const bool ok = queue.Push(std::move(e), c.sizes[i]);
            EXPECT_EQ(ok, c.taken[i]) << "push " << i << " of " << c.sizes[i] << " bytes";
            EXPECT_EQ(ok, e.pBlock == nullptr) << "a refused push keeps its block";
            if (ok) held += c.sizes[i];
        }
        EXPECT_EQ(queue.GetBytes(), held);
        queue.ReleaseAll();
        EXPECT_EQ(queue.GetBytes(), 0u);
        EXPECT_TRUE(queue.IsEmpty());
    }
    EXPECT_EQ(CQxPushQueue().GetBytes(), 0u);
}

// The processing thread's brief wait for the next element: it ends at once
// on an element already queued, with the element another thread pushes
// while it waits, and after its time on an empty queue.
TEST_F(StreamOrder, ConcurrencySpinForPushSeesAPushFromAnotherThread) {
    using Clock = std::chrono::steady_clock;
    const auto t0 = Clock::now();
    EXPECT_FALSE(queue.SpinForPush(2000));
    EXPECT_GE(Clock::now() - t0, std::chrono::microseconds(2000));
    std::thread pusher([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        queue.Push({keXilinxPushDataType_LaserData, CQxRef<IQxMemBlock>(qxtest::MakeBlock({1}))}, 1);
    });
    EXPECT_TRUE(queue.SpinForPush(10000000)) << "the push ends the wait";
    pusher.join();
    EXPECT_TRUE(queue.SpinForPush(0)) << "already queued";
    queue.ReleaseAll();
    EXPECT_FALSE(queue.SpinForPush(0));
}

TEST(StreamLogRateLimit, OneLinePerPeriodCountsTheRest) {
    CQxLogRateLimit limit(1000);
    uint64_t held = 99;
    EXPECT_TRUE(limit.Allow(5000, held));
    EXPECT_EQ(held, 0u);
    for (uint64_t t = 5001; t < 6000; t += 100) EXPECT_FALSE(limit.Allow(t, held));
    EXPECT_TRUE(limit.Allow(6000, held));
    EXPECT_EQ(held, 10u);
}

}  // namespace
