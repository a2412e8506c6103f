/*
 * Tests a pool that hands out reference-counted elements and takes them back for reuse. A
 * handed-out element carries two references, the pool's and the holder's; when the holder's last
 * one goes, the element is cleared and queued for the next query. The test element counts its
 * clearings and living instances, which is how the tests see reuse, destruction with the pool, and
 * survival in a holder's hands.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "detect/QxResultPool.h"

namespace {

class IItem : public IQxPoolElement {
public:
    virtual int Tag() = 0;
};
// A second element interface that CItem does not implement, used to give a pool elements of the
// wrong kind.
class IOther : public IQxPoolElement {};

// Shared by all tests, so they compare it with the value read at their own start instead of with
// zero.
std::atomic<int> g_alive{0};

class CItem final : public IItem {
public:
    CItem() { ++g_alive; }
    ~CItem() override { --g_alive; }
    int Tag() override { return 1; }
    void ClearResource() override {
        ++cleared;
        data = 0;
    }
    // Opens the base class's pool pointer to the tests: set while the element is handed out, null
    // when it is free or its pool is gone.
    IQxPoolUnknown* Parent() const { return m_pParentPool; }
    std::atomic<int> cleared{0};
    int data = 0;
    std::atomic<bool> inUse{false};
};
using CItemAlloc = CQxElementAllocOf<CItem>;

CQxRef<IQxPool<IItem>> MakePool(uint32_t capacity) {
    CQxRef<IQxElementAlloc> alloc(new CItemAlloc);
    CQxRef<IQxPool<IItem>> pool;
    EXPECT_TRUE(CQxPool<IItem>::CreateInstance(alloc.get(), capacity, pool.put()));
    return pool;
}

// Returns null when the pool refuses. Otherwise the caller owns one reference and must release it.
// The downcast holds because the allocator behind these pools makes only CItem objects.
CItem* Query(IQxPool<IItem>* pool) {
    IItem* out = nullptr;
    if (!pool->QueryPoolElement(0, nullptr, &out)) return nullptr;
    return static_cast<CItem*>(out);
}

TEST(ResultPool, CreateRefusesTable) {
    CQxRef<IQxElementAlloc> alloc(new CItemAlloc);
    struct Case {
        IQxElementAlloc* alloc;
        uint32_t capacity;
    } cases[] = {{nullptr, 5}, {alloc.get(), 0}, {nullptr, 0}};
    for (const Case& c : cases) {
        // Starts as a non-null marker, so the check below proves that a refused creation sets the
        // pointer to null.
        IQxPool<IItem>* pool = reinterpret_cast<IQxPool<IItem>*>(&cases);
        EXPECT_FALSE(CQxPool<IItem>::CreateInstance(c.alloc, c.capacity, &pool));
        EXPECT_EQ(pool, nullptr);
    }
    EXPECT_FALSE(CQxPool<IItem>::CreateInstance(alloc.get(), 5, nullptr));
    // Only the local reference is left: the refused creations kept none on the allocator.
    EXPECT_EQ(alloc->GetRefCount(), 1u);
    CQxRef<IQxPool<IItem>> pool = MakePool(1);
    EXPECT_FALSE(pool->QueryPoolElement(0, nullptr, nullptr));
    EXPECT_FALSE(pool->RecoveryResource(nullptr));
}

TEST(ResultPool, ReleasedElementIsClearedAndReusedFirstInFirstOut) {
    CQxRef<IQxPool<IItem>> pool = MakePool(CQxPool<IItem>::keUnbounded);
    CItem* a = Query(pool.get());
    CItem* b = Query(pool.get());
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    EXPECT_EQ(a->GetRefCount(), 2u);
    EXPECT_EQ(a->Parent(), pool.get());
    a->data = 7;
    // Going from 2 to 1 means only the pool's reference remains, and that is the moment the
    // element is cleared and taken back.
    EXPECT_EQ(a->Release(), 1u);
    EXPECT_EQ(b->Release(), 1u);
    EXPECT_EQ(a->cleared, 1);
    EXPECT_EQ(a->data, 0);
    EXPECT_EQ(a->Parent(), nullptr);
    EXPECT_EQ(a->GetRefCount(), 1u);
    EXPECT_EQ(Query(pool.get()), a);  // handed back longest ago
    EXPECT_EQ(a->GetRefCount(), 2u);
    EXPECT_EQ(Query(pool.get()), b);
    // Clearing happens on the way back only; handing the element out again does not repeat it.
    EXPECT_EQ(a->cleared, 1);
    a->Release();
    b->Release();
}

TEST(ResultPool, FullPoolAnswersFalseUntilOneComesBack) {
    CQxRef<IQxPool<IItem>> pool = MakePool(2);
    CItem* a = Query(pool.get());
    CItem* b = Query(pool.get());
    ASSERT_TRUE(a && b);
    // At capacity the query fails at once; it neither waits nor makes a third element.
    EXPECT_EQ(Query(pool.get()), nullptr);
    b->Release();
    EXPECT_EQ(Query(pool.get()), b);
    a->Release();
    b->Release();
}

TEST(ResultPool, ElementWithoutPoolBehavesLikePlainObject) {
    int before = g_alive;
    CItem* item = new CItem;
    item->AddRef();
    EXPECT_EQ(item->Release(), 1u);  // from 2: stays alive, not cleared
    EXPECT_EQ(item->cleared, 0);
    EXPECT_EQ(g_alive, before + 1);
    EXPECT_EQ(item->Release(), 0u);
    EXPECT_EQ(g_alive, before);
}

TEST(ResultPool, DestroyedPoolDetachesHeldElements) {
    int before = g_alive;
    CQxRef<IQxPool<IItem>> pool = MakePool(CQxPool<IItem>::keUnbounded);
    CItem* once = Query(pool.get());
    CItem* twice = Query(pool.get());
    CItem* back = Query(pool.get());
    ASSERT_TRUE(once && twice && back);
    // Brings this element to three references. The pool's end takes one away, so two releases are
    // still needed below, against one for the other held element.
    twice->AddRef();
    back->Release();
    once->data = 5;
    EXPECT_EQ(g_alive, before + 3);
    pool.reset();
    EXPECT_EQ(g_alive, before + 2);  // the free element went with the pool
    EXPECT_EQ(once->Parent(), nullptr);
    EXPECT_EQ(twice->Parent(), nullptr);
    EXPECT_EQ(once->data, 5);  // its holder still reads its data
    EXPECT_EQ(once->GetRefCount(), 1u);
    EXPECT_EQ(once->Release(), 0u);
    EXPECT_EQ(twice->Release(), 1u);
    EXPECT_EQ(twice->Release(), 0u);
    EXPECT_EQ(g_alive, before);
}

TEST(ResultPool, ElementOfAnotherKindIsNotHandedOut) {
    int before = g_alive;
    {
        CQxRef<IQxElementAlloc> alloc(new CItemAlloc);
        CQxRef<IQxPool<IOther>> pool;
        ASSERT_TRUE(CQxPool<IOther>::CreateInstance(alloc.get(), 1, pool.put()));
        IOther* out = nullptr;
        EXPECT_FALSE(pool->QueryPoolElement(0, nullptr, &out));
        EXPECT_EQ(out, nullptr);
        // With a capacity of 1, the unsuitable element from the first query fills the pool. The
        // second query meets it again, so the count of living elements stays at one more than
        // before.
        EXPECT_FALSE(pool->QueryPoolElement(0, nullptr, &out));  // the same one, kept
        EXPECT_EQ(g_alive, before + 1);
    }
    EXPECT_EQ(g_alive, before);
}

TEST(ResultPool, AcquireReleaseConcurrency) {
    constexpr uint32_t kCapacity = 4;
    CQxRef<IQxPool<IItem>> pool = MakePool(kCapacity);
    std::atomic<int> handed{0}, clashes{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                CItem* item = Query(pool.get());
                if (!item) continue;  // all out: the pool does not wait
                // exchange returns the old value, so true means another thread holds the same
                // element right now.
                if (item->inUse.exchange(true)) ++clashes;
                item->data = i;  // the holder owns it alone
                ++handed;
                if (i % 3 == 0) {  // a second holder releases on another thread
                    item->AddRef();
                    // Joined at once, so this release is over before the holder's own. The element
                    // then returns to the pool from whichever thread releases last.
                    std::thread([item] { item->Release(); }).join();
                }
                // Must come before the release: afterwards another thread may already have the
                // element, and a late reset would wipe that thread's mark.
                item->inUse = false;
                item->Release();
            }
        });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(clashes, 0);
    EXPECT_GT(handed, 0);
    std::vector<CItem*> all;
    // Drains the pool after the threads are done. Whatever it still hands out, it must be empty
    // after kCapacity queries.
    for (uint32_t i = 0; i < kCapacity; ++i) {
        CItem* item = Query(pool.get());
        if (item) all.push_back(item);
    }
    EXPECT_EQ(Query(pool.get()), nullptr);  // never more than capacity made
    for (CItem* item : all) item->Release();
}

}  // namespace
