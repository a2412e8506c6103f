// Frame windows and the receive pool's bump allocation.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "device/QxXilinxLumoMemBlock.h"
#include "device/QxXilinxRandomMemPool.h"
#include "kernel/QxLogUtils.h"

namespace {

// Drives a bump allocator and its memory windows through a counted heap block and a fake
// underlying pool that records the chunk lengths it is asked for. The table test replays scripted
// requests and compares two things per step: whether a chunk was requested, and whether a window
// starts where the last one ended. Direct tests cover logging, reference counts and parent
// pinning, and a threaded test swaps the fake for a real pool. This counter is shared by the tests
// and compared with absolute values, so a block leaked in one test also upsets later ones.
std::atomic<int> g_liveBlocks{0};

// A heap block that counts its instances and can refuse to be locked.
class CTestBlock final : public IQxMemBlock {
public:
    CTestBlock(IQxMemBlockPool* pool, uint32_t size) : IQxMemBlock(pool), m_bytes(size) { ++g_liveBlocks; }
    ~CTestBlock() override { --g_liveBlocks; }
    bool LockMemory(SQxLockMemory& mem) override {
        // Refusal comes before any write, so neither the pin count nor the caller's struct changes
        // on a failed lock.
        if (refuseLock) return false;
        ++pins;
        mem.data = m_bytes.data();
        mem.size = uint32_t(m_bytes.size());
        return true;
    }
    void UnLockMemory() override { --pins; }
    std::chrono::system_clock::time_point GetRecoveryTime() override { return {}; }
    void ClearResource() override {}
    bool refuseLock = false;
    std::atomic<int> pins{0};

private:
    std::vector<uint8_t> m_bytes;
};

// Underlying pool: records every chunk length asked for; can be made to fail.
class CTestPool final : public IQxRandomMemBlockPool {
public:
    bool QueryBlock(uint32_t size, IQxMemBlock** out) override {
        // The length is recorded before the failure checks, so a refused request still shows up in
        // the list. The above-cap case depends on that.
        lengths.push_back(size);
        if (fail || size > kQxMaxMemBlockSize) return false;
        *out = new CTestBlock(nullptr, size);
        return true;
    }
    // Only counts the call and keeps no pointer, so the test must still drop the last reference
    // itself.
    bool RecoveryResource(IQxMemBlock*) override {
        ++recoveries;
        return true;
    }
    void FreeUnuseMemory() override {}
    // An arbitrary recognisable value, used to show that the tested pool forwards the question.
    uint64_t GetMemorySize() override { return 4242; }
    std::vector<uint32_t> lengths;
    bool fail = false;
    int recoveries = 0;
};

constexpr uint32_t kChunk = CQxXilinxRandomMemPool::kChunkSize;

struct Step {
    uint32_t size;
    bool ok;
    // Can be non-zero while ok is false: the chunk was asked for and the underlying pool refused
    // it.
    uint32_t newChunk;  // length of the chunk this request asks for, 0 for none
    bool failUnderlying = false;
};

struct PoolCase {
    const char* name;
    std::vector<Step> steps;
};

// GoogleTest finds this by argument lookup and prints the case name instead of the raw bytes of
// the struct.
void PrintTo(const PoolCase& c, std::ostream* os) { *os << c.name; }

class RandomMemPoolTable : public ::testing::TestWithParam<PoolCase> {};

TEST_P(RandomMemPoolTable, ServesRequestsAsSpecified) {
    CTestPool* under = new CTestPool();
    IQxRandomMemBlockPool* pool = nullptr;
    ASSERT_TRUE(CQxXilinxRandomMemPool::CreateInstance(under, &pool));
    // One reference belongs to the test and one to the pool under test, which is why the final
    // Release must return 0.
    EXPECT_EQ(under->GetRefCount(), 2u);
    std::vector<IQxMemBlock*> held;
    // Address at which the next window must begin if no new chunk is taken; null while there is no
    // current chunk.
    uint8_t* expectNext = nullptr;
    for (size_t i = 0; i < GetParam().steps.size(); ++i) {
        const Step& s = GetParam().steps[i];
        under->fail = s.failUnderlying;
        size_t asked = under->lengths.size();
        IQxMemBlock* w = nullptr;
        ASSERT_EQ(pool->QueryBlock(s.size, &w), s.ok) << "step " << i;
        if (s.newChunk) {
            ASSERT_EQ(under->lengths.size(), asked + 1) << "step " << i;
            EXPECT_EQ(under->lengths.back(), s.newChunk) << "step " << i;
        } else {
            EXPECT_EQ(under->lengths.size(), asked) << "step " << i << " asked for a chunk";
        }
        if (!s.ok) {
            // A failed chunk request also gives up the current chunk, so the next request must ask
            // for a new one. A refused size 0 asks for nothing and keeps the position: after 8
            // bytes, the following window still starts at offset 8.
            if (s.newChunk) expectNext = nullptr;
            continue;
        }
        SQxLockMemory m;
        // The lock serves to learn the address. The pointer stays usable after unlocking because
        // the test block's vector is not resized while the block lives.
        ASSERT_TRUE(w->LockMemory(m));
        w->UnLockMemory();
        EXPECT_EQ(m.size, s.size);
        if (!s.newChunk) {
            EXPECT_EQ(m.data, expectNext) << "step " << i << " not bumped from the last window";
        }
        // Windows follow each other without padding: after a 10-byte window at offset 0, the next
        // one starts at offset 10.
        expectNext = m.data + m.size;
        memset(m.data, int(i), m.size);  // the whole window is writable
        held.push_back(w);
    }
    // The pool goes first on purpose, so the windows alone must keep their chunks alive until the
    // loop below releases them.
    pool->Release();  // windows keep their chunks
    for (auto* w : held) w->Release();
    EXPECT_EQ(g_liveBlocks.load(), 0);
    EXPECT_EQ(under->Release(), 0u);
}

// In the first case kChunk - 100 plus 100 fills the chunk exactly, so one more byte needs another.
// In the third, an oversized request replaces a chunk with only 10 bytes used, and the 5 bytes
// after it ask for a fresh chunk rather than going back.
INSTANTIATE_TEST_SUITE_P(
    Cases, RandomMemPoolTable,
    ::testing::Values(
        PoolCase{"ExactFitThenNewChunk", {{kChunk - 100, true, kChunk}, {100, true, 0}, {1, true, kChunk}}},
        PoolCase{"OversizedGetsOwnChunk", {{20000000, true, 20000000}, {10, true, kChunk}, {10, true, 0}}},
        PoolCase{"OversizedAfterSmall", {{10, true, kChunk}, {20000000, true, 20000000}, {5, true, kChunk}}},
        PoolCase{"SizeZeroRefused", {{0, false, 0}, {8, true, kChunk}, {0, false, 0}, {8, true, 0}}},
        PoolCase{"AboveCapRefusedThenRecovers",
                 {{8, true, kChunk}, {kQxMaxMemBlockSize + 1, false, kQxMaxMemBlockSize + 1}, {8, true, kChunk}}},
        PoolCase{"UnderlyingFailureAsksAgain", {{8, false, kChunk, true}, {8, true, kChunk}, {8, true, 0}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RandomMemPool, LogsRefusedSizes) {
    std::vector<std::string> lines;
    QxLogUtils::SetCaptureHook([&](int, const std::string& t) { lines.push_back(t); });
    CTestPool* under = new CTestPool();
    // With the underlying pool failing, the 5-byte request gets as far as asking for a whole
    // chunk, so the log names kChunk and not 5. Size 0 is refused before that.
    under->fail = true;
    IQxRandomMemBlockPool* pool = nullptr;
    ASSERT_TRUE(CQxXilinxRandomMemPool::CreateInstance(under, &pool));
    IQxMemBlock* w = nullptr;
    EXPECT_FALSE(pool->QueryBlock(0, &w));
    EXPECT_FALSE(pool->QueryBlock(5, &w));
    EXPECT_EQ(pool->GetMemorySize(), 4242u);  // passed through
    // The hook captures a local vector by reference, so it is removed before the assertion below
    // can leave the test.
    QxLogUtils::SetCaptureHook(nullptr);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Query Block Size 0??");
    EXPECT_EQ(lines[1], "Req Mem Block Failed " + std::to_string(kChunk));
    pool->Release();
    under->Release();
}

TEST(MemBlock, ReleaseFromTwoToOneRecoversExactlyOnce) {
    CTestPool owner;
    auto* b = new CTestBlock(&owner, 16);
    // Raises the count to two. Dropping to one hands the block to its owner once, and dropping to
    // zero destroys it without a second call.
    b->AddRef();
    EXPECT_EQ(b->Release(), 1u);
    EXPECT_EQ(owner.recoveries, 1);
    EXPECT_EQ(g_liveBlocks.load(), 1);  // the pool holds it
    EXPECT_EQ(b->Release(), 0u);
    EXPECT_EQ(owner.recoveries, 1);
    EXPECT_EQ(g_liveBlocks.load(), 0);
}

TEST(LumoMemBlock, WindowKeepsParentAndPinsIt) {
    auto* parent = new CTestBlock(nullptr, 64);
    SQxLockMemory pm;
    ASSERT_TRUE(parent->LockMemory(pm));
    parent->UnLockMemory();
    IQxMemBlock *pinned = nullptr, *plain = nullptr;
    // The pinned window covers parent bytes 8 to 23 and the plain one bytes 24 to 27. Both take a
    // reference, giving three with the test's own.
    ASSERT_TRUE(CQxXilinxLumoMemBlock::CreateInstance(parent, pm.data + 8, 16, true, &pinned));
    ASSERT_TRUE(CQxXilinxLumoMemBlock::CreateInstance(parent, pm.data + 24, 4, false, &plain));
    EXPECT_EQ(parent->GetRefCount(), 3u);
    parent->Release();  // the windows keep it alive

    SQxLockMemory m;
    ASSERT_TRUE(pinned->LockMemory(m));
    EXPECT_EQ(m.data, pm.data + 8);
    EXPECT_EQ(m.size, 16u);
    EXPECT_EQ(parent->pins.load(), 1);
    pinned->UnLockMemory();
    EXPECT_EQ(parent->pins.load(), 0);
    ASSERT_TRUE(plain->LockMemory(m));
    EXPECT_EQ(parent->pins.load(), 0);  // flag clear: the parent is not locked
    plain->UnLockMemory();

    parent->refuseLock = true;
    // The pointer is a marker that is never dereferenced; the size 7 shows whether a failed lock
    // wrote to the struct.
    SQxLockMemory untouched{reinterpret_cast<uint8_t*>(1), 7};
    EXPECT_FALSE(pinned->LockMemory(untouched));
    EXPECT_EQ(untouched.size, 7u);
    EXPECT_TRUE(plain->LockMemory(untouched));

    EXPECT_EQ(pinned->Release(), 0u);
    EXPECT_EQ(g_liveBlocks.load(), 1);
    EXPECT_EQ(plain->Release(), 0u);
    EXPECT_EQ(g_liveBlocks.load(), 0);
}

TEST(LumoMemBlock, NullParentWindow) {
    uint8_t bytes[4];
    IQxMemBlock* w = nullptr;
    ASSERT_TRUE(CQxXilinxLumoMemBlock::CreateInstance(nullptr, bytes, 4, false, &w));
    SQxLockMemory m;
    EXPECT_TRUE(w->LockMemory(m));
    EXPECT_EQ(m.data, bytes);
    w->Release();
    // The same window with the pin flag set cannot be locked, because locking it needs a parent.
    ASSERT_TRUE(CQxXilinxLumoMemBlock::CreateInstance(nullptr, bytes, 4, true, &w));
    EXPECT_FALSE(w->LockMemory(m));  // nothing to pin
    w->Release();
}

// The receive thread allocates; windows are released on other threads.
TEST(RandomMemPool, ConcurrencyWindowsReleasedOnOtherThreads) {
    IQxRandomMemBlockPool* base = nullptr;
    ASSERT_TRUE(QxCreateRandomMemPool(60.0, &base));
    IQxRandomMemBlockPool* pool = nullptr;
    ASSERT_TRUE(CQxXilinxRandomMemPool::CreateInstance(base, &pool));
    // The pool under test holds its own reference, so the base stays alive without this one.
    base->Release();
    std::mutex mu;
    std::vector<IQxMemBlock*> handoff;
    std::atomic<bool> done{false};
    std::vector<std::thread> releasers;
    for (int t = 0; t < 4; ++t)
        releasers.emplace_back([&] {
            for (;;) {
                IQxMemBlock* w = nullptr;
                {
                    std::lock_guard<std::mutex> lk(mu);
                    if (!handoff.empty()) {
                        // Taking from the back releases windows out of allocation order, so
                        // neighbours in one chunk can end on different threads.
                        w = handoff.back();
                        handoff.pop_back();
                    }
                }
                if (w) {
                    SQxLockMemory m;
                    if (w->LockMemory(m)) {
                        // The volatile read keeps the compiler from dropping the access to the
                        // window's last byte.
                        volatile uint8_t x = m.data[m.size - 1];
                        (void)x;
                        w->UnLockMemory();
                    }
                    w->Release();
                } else if (done) {
                    return;
                } else {
                    std::this_thread::yield();
                }
            }
        });
    for (int i = 0; i < 3000; ++i) {
        IQxMemBlock* w = nullptr;
        // Sizes run from 1000 to 200999 in a scattered order: i = 1 gives 8919, i = 25 gives
        // 198975 and i = 26 wraps to 6894.
        ASSERT_TRUE(pool->QueryBlock(uint32_t(1000 + (i * 7919) % 200000), &w));
        SQxLockMemory m;
        ASSERT_TRUE(w->LockMemory(m));
        memset(m.data, i & 0xFF, m.size);
        w->UnLockMemory();
        // Passing the window on under the mutex also makes the bytes written above visible to the
        // thread that takes it.
        std::lock_guard<std::mutex> lk(mu);
        handoff.push_back(w);
    }
    pool->Release();
    // Set only after the last push, since a releaser that finds the list empty leaves once it sees
    // this flag.
    done = true;
    for (auto& t : releasers) t.join();
}

}  // namespace
