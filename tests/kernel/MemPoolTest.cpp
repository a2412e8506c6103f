// The random memory-block pool, plain blocks and surfaces.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "kernel/QxMemBlock.h"
#include "kernel/QxSurface.h"

namespace {

// The default of 60 seconds is far longer than a test runs, so idle blocks stay in the pool and
// the tests on reuse can count on them.
CQxRef<IQxRandomMemBlockPool> MakePool(double keepSeconds = 60.0) {
    CQxRef<IQxRandomMemBlockPool> pool;
    EXPECT_TRUE(QxCreateRandomMemPool(keepSeconds, pool.put()));
    return pool;
}

// Returns the address and size after unlocking again. The tests go on using the address, which
// stays good while they hold a reference to the block.
SQxLockMemory Lock(IQxMemBlock* b) {
    SQxLockMemory m;
    EXPECT_TRUE(b->LockMemory(m));
    b->UnLockMemory();
    return m;
}

TEST(RandomMemPool, RefusesZeroAndOversizedRequests) {
    auto pool = MakePool();
    for (uint32_t size : {0u, kQxMaxMemBlockSize + 1, 0xFFFFFFFFu}) {
        // A non-null start value shows that a refused query sets the pointer to null and does not
        // just leave it as it was.
        IQxMemBlock* b = reinterpret_cast<IQxMemBlock*>(1);
        EXPECT_FALSE(pool->QueryBlock(size, &b)) << size;
        EXPECT_EQ(b, nullptr);
    }
    IQxMemBlock* b = nullptr;
    EXPECT_FALSE(QxCreateCustomMemBlock(0, &b));
    EXPECT_FALSE(QxCreateCustomMemBlock(kQxMaxMemBlockSize + 1, &b));
}

// Blocks of a page or more start on a page boundary (copies between two of
// them never meet the slow 4 KiB-aliasing case of memcpy); smaller ones on
// a cache line. Plain blocks too, and they start zeroed.
TEST(RandomMemPool, BlocksStartOnAPageOrACacheLine) {
    auto pool = MakePool();
    // The sizes lie on both sides of the page limit: 4095 needs 64-byte alignment, 4096 and 4097
    // need 4096.
    for (uint32_t size : {1u, 100u, 4095u, 4096u, 4097u, 49168u, 300000u}) {
        CQxRef<IQxMemBlock> a, b;
        ASSERT_TRUE(pool->QueryBlock(size, a.put()));
        ASSERT_TRUE(QxCreateCustomMemBlock(size, b.put()));
        const uintptr_t align = size >= 4096 ? 4096 : 64;
        const SQxLockMemory ma = Lock(a.get()), mb = Lock(b.get());
        EXPECT_EQ(uintptr_t(ma.data) % align, 0u) << size;
        EXPECT_EQ(uintptr_t(mb.data) % align, 0u) << size;
        EXPECT_EQ(mb.data[size - 1], 0) << size;
    }
}

TEST(RandomMemPool, ReleasedBlockComesBackOnceAndIsReused) {
    auto pool = MakePool();
    IQxMemBlock* b = nullptr;
    ASSERT_TRUE(pool->QueryBlock(1000, &b));
    EXPECT_EQ(b->GetRefCount(), 2u);  // the caller's and the pool's
    SQxLockMemory m = Lock(b);
    EXPECT_EQ(m.size, 1000u);
    memset(m.data, 0xAB, m.size);
    b->AddRef();
    // The count goes from 2 to 3 with AddRef and back to 2. The next Release drops the caller's
    // reference and leaves the pool's, so b may still be compared and handed out below.
    EXPECT_EQ(b->Release(), 2u);
    EXPECT_EQ(b->Release(), 1u);  // back in the pool, not deleted
    // Compared with "at least", as the pool may set aside more than was asked for.
    uint64_t total = pool->GetMemorySize();
    EXPECT_GE(total, 1000u);

    IQxMemBlock* again = nullptr;
    ASSERT_TRUE(pool->QueryBlock(900, &again));
    EXPECT_EQ(again, b);
    // The reused block reports the 900 bytes of the new request, not the 1000 it was first made
    // for.
    EXPECT_EQ(Lock(again).size, 900u);
    EXPECT_EQ(pool->GetMemorySize(), total);  // no new memory
    again->Release();
}

// Of idle blocks of one size the one returned last is handed out first: its
// bytes are the likeliest still in cache.
TEST(RandomMemPool, LastReturnedBlockOfASizeComesFirst) {
    auto pool = MakePool();
    IQxMemBlock* b[3] = {};
    // All three are taken before one is given back, so they are three different blocks. Returned
    // in the order 0, 1, 2, they must come out as 2, 1, 0.
    for (auto*& p : b) ASSERT_TRUE(pool->QueryBlock(5000, &p));
    for (auto* p : b) p->Release();
    for (int k = 2; k >= 0; --k) {
        IQxMemBlock* again = nullptr;
        ASSERT_TRUE(pool->QueryBlock(5000, &again));
        EXPECT_EQ(again, b[k]) << k;
    }
    // The loop above took each block out again, so each has one caller's reference to give back.
    for (auto* p : b) p->Release();
}

TEST(RandomMemPool, FreeUnuseMemoryTrimsIdleBlocksOnly) {
    auto pool = MakePool(0.0);  // idle blocks are not kept
    IQxMemBlock *idle = nullptr, *held = nullptr;
    ASSERT_TRUE(pool->QueryBlock(4096, &idle));
    ASSERT_TRUE(pool->QueryBlock(8192, &held));
    idle->Release();
    pool->FreeUnuseMemory();
    // After the trim the total is exactly the held block's 8192 bytes: the idle block is gone and
    // the one in use was not touched.
    EXPECT_EQ(pool->GetMemorySize(), Lock(held).size);
    held->Release();
    pool->FreeUnuseMemory();
    EXPECT_EQ(pool->GetMemorySize(), 0u);
}

TEST(RandomMemPool, KeepsIdleBlocksForTheKeepTime) {
    // The counterpart of the test above: with an hour to go, the same call must leave the idle
    // block alone.
    auto pool = MakePool(3600.0);
    IQxMemBlock* b = nullptr;
    ASSERT_TRUE(pool->QueryBlock(4096, &b));
    b->Release();
    pool->FreeUnuseMemory();
    EXPECT_GT(pool->GetMemorySize(), 0u);
}

TEST(RandomMemPool, BlockOutlivesThePool) {
    IQxMemBlock* b = nullptr;
    {
        auto pool = MakePool();
        ASSERT_TRUE(pool->QueryBlock(64, &b));
    }
    SQxLockMemory m = Lock(b);
    memset(m.data, 1, m.size);    // still valid (ASan checks)
    // The 1 is the pool's own reference as counted at the release; b must not be used after this.
    EXPECT_EQ(b->Release(), 1u);  // goes to the closed pool, which frees it
}

TEST(RandomMemPool, ConcurrencyQueryAndReleaseFromManyThreads) {
    auto pool = MakePool();
    // The workers just count failures, and the main thread judges the sum after the joins.
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            std::vector<IQxMemBlock*> held;
            for (int i = 0; i < 2000; ++i) {
                IQxMemBlock* b = nullptr;
                // Sizes run from 64 to 5063 and differ between threads at the same step; thread 0
                // asks for 101 bytes at i = 1. Blocks of many sizes are thus returned and reused
                // across threads.
                if (!pool->QueryBlock(uint32_t(64 + (i * 37 + t) % 5000), &b)) {
                    ++failures;
                    continue;
                }
                SQxLockMemory m = Lock(b);
                memset(m.data, t, m.size);
                held.push_back(b);
                // Each thread keeps its newest eight blocks and releases the oldest, so blocks in
                // use and idle ones exist side by side while other threads query and trim.
                if (held.size() > 8) {
                    held.front()->Release();
                    held.erase(held.begin());
                }
                if (i % 100 == 0) pool->FreeUnuseMemory();
            }
            for (auto* b : held) b->Release();
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(failures.load(), 0);
}

TEST(CustomMemBlock, ZeroFilledAndPlainCounted) {
    IQxMemBlock* b = nullptr;
    ASSERT_TRUE(QxCreateCustomMemBlock(100, &b));
    SQxLockMemory m = Lock(b);
    ASSERT_EQ(m.size, 100u);
    for (uint32_t i = 0; i < m.size; ++i) ASSERT_EQ(m.data[i], 0);
    // No pool holds a reference here, so the count drops to 0, where a pool's block would stop at
    // 1.
    EXPECT_EQ(b->Release(), 0u);
}

TEST(Surface, BytesPerPixelAndChannels) {
    struct Case {
        uint32_t type, bpp;
        uint8_t channels;
    } cases[] = {{keLvImageType_Mono8, 1, 1},   {keLvImageType_RGB24, 3, 3},   {keLvImageType_BGR24, 3, 3},
                 {keLvImageType_BayerRG, 1, 1}, {keLvImageType_RGBA32, 4, 4},  {keLvImageType_Mono16, 2, 1},
                 {keLvImageType_YUV422, 2, 2},  {keLvImageType_Unknown, 0, 0}, {99, 0, 0}};
    // Bytes and channels are separate facts: Mono16 has 2 bytes in 1 channel. An unknown type, or
    // a number outside the list such as 99, gives 0 for both.
    for (const auto& c : cases) {
        EXPECT_EQ(QxImageBytesPerPixel(c.type), c.bpp) << c.type;
        EXPECT_EQ(QxImageChannelCount(c.type), c.channels) << c.type;
    }
}

TEST(Surface, PoolGivesZeroFilledSurfaces) {
    auto pool = MakePool();
    CQxRef<IQxSurfacePool> surfaces;
    ASSERT_TRUE(QxCreateSurfacePool(pool.get(), surfaces.put()));
    // Dirty a block first so that reuse must clear it.
    IQxMemBlock* b = nullptr;
    // 30 bytes are just what the 5 x 2 RGB24 surface below needs, so the block filled with 0xFF
    // fits its request.
    ASSERT_TRUE(pool->QueryBlock(30, &b));
    memset(Lock(b).data, 0xFF, 30);
    b->Release();

    CQxRef<IQxSurface> s;
    ASSERT_TRUE(surfaces->QuerySurface(5, 2, keLvImageType_RGB24, s.put()));
    SQxSurfaceDesc d;
    s->GetDesc(d);
    EXPECT_EQ(d.nWidth, 5u);
    EXPECT_EQ(d.nHeight, 2u);
    // 5 pixels of 3 bytes: the rows follow one another without padding, and 2 rows make the 30
    // bytes checked below.
    EXPECT_EQ(d.nPitch, 15u);
    EXPECT_EQ(d.nChannels, 3);
    SQxLockMemory m;
    ASSERT_TRUE(s->LockSurface(m));
    EXPECT_EQ(m.size, 30u);
    for (uint32_t i = 0; i < m.size; ++i) ASSERT_EQ(m.data[i], 0) << i;
    s->UnLockSurface();
    EXPECT_FALSE(surfaces->QuerySurface(0, 2, keLvImageType_Mono8, s.put()));
    EXPECT_FALSE(surfaces->QuerySurface(4, 4, 99, s.put()));
    // 70000 x 70000 x 4 is 19.6 billion bytes, more than 32 bits hold, so the size must be worked
    // out in a wider type before it meets the cap.
    EXPECT_FALSE(surfaces->QuerySurface(70000, 70000, keLvImageType_RGBA32, s.put()));  // above the cap
}

TEST(Surface, CustomSurfaceMustFitItsBlock) {
    IQxMemBlock* raw = nullptr;
    ASSERT_TRUE(QxCreateCustomMemBlock(100, &raw));
    // Takes over the reference from the create call without adding one, which is why the counts
    // further down are 2 and then 1.
    CQxRef<IQxMemBlock> block(raw);
    uint8_t* base = Lock(raw).data;
    struct Case {
        uint32_t offset, w, h, type, pitch;
        bool ok;
    } cases[] = {
        {0, 10, 10, keLvImageType_Mono8, 0, true},                                                  // exactly the block
        {0, 10, 11, keLvImageType_Mono8, 0, false},                                                 // one row too many
        {10, 10, 9, keLvImageType_Mono8, 0, true},    {10, 10, 10, keLvImageType_Mono8, 0, false},  // runs past the end
        {0, 5, 5, keLvImageType_Mono8, 20, true},     {0, 5, 6, keLvImageType_Mono8, 20, false},
        {0, 5, 5, keLvImageType_RGB24, 10, false},  // pitch below a row
        {0, 10, 10, keLvImageType_Unknown, 0, false},
    };
    // A pitch of 0 stands for rows without padding, so 10 x 10 Mono8 fills the 100 bytes and
    // offset 10 leaves room for 9 rows. With a pitch of 20, five rows fit and the sixth would
    // start at byte 100. An RGB24 row of 5 pixels needs 15 bytes, so a pitch of 10 is refused.
    for (const auto& c : cases) {
        CQxRef<IQxSurface> s;
        EXPECT_EQ(QxCreateCustomSurface(raw, base + c.offset, c.w, c.h, c.type, c.pitch, s.put()), c.ok)
            << c.offset << " " << c.w << "x" << c.h << " pitch " << c.pitch;
    }
    // Memory that is not part of the block is refused even though a single pixel would easily fit
    // the block's size.
    uint8_t outside[4];
    CQxRef<IQxSurface> s;
    EXPECT_FALSE(QxCreateCustomSurface(raw, outside, 1, 1, keLvImageType_Mono8, 0, s.put()));
    // The surface keeps its block.
    ASSERT_TRUE(QxCreateCustomSurface(raw, nullptr, 10, 10, keLvImageType_Mono8, 0, s.put()));
    EXPECT_EQ(raw->GetRefCount(), 2u);
    s = CQxRef<IQxSurface>();
    EXPECT_EQ(raw->GetRefCount(), 1u);
}

}  // namespace
