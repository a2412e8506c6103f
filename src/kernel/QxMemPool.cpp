// The random memory-block pool and plain heap blocks.
//
// A pooled block is handed out with two references: the caller's and the
// pool's. When the caller's last reference goes (count 2 -> 1) the block comes
// back to the pool's free list and waits there for reuse; FreeUnuseMemory
// frees the blocks idle for longer than the keep time. The public pool object
// and the free list are separate objects: every block holds a reference on
// the free list, so releasing the pool while blocks are out is safe; those
// blocks are freed when their holders let go.
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "kernel/QxClock.h"
#include "kernel/QxLogUtils.h"
#include "kernel/QxMemBlock.h"

namespace {

// Storage of a block. Blocks of a page or more start on a page boundary, so
// that a copy between two of them at the same offset is a whole number of
// pages long in distance: glibc's memcpy runs about twenty times slower
// when the destination lies a few bytes past a multiple of 4 KiB from the
// source, and blocks placed by chance fall there. Smaller blocks start on a
// cache line.
constexpr size_t kPageBytes = 4096, kLineBytes = 64;
struct SQxBlockBytesDelete {
    size_t nAlign = kLineBytes;
    void operator()(uint8_t* p) const { ::operator delete[](p, std::align_val_t(nAlign)); }
};
using QxBlockBytes = std::unique_ptr<uint8_t[], SQxBlockBytesDelete>;

QxBlockBytes AllocBytes(uint32_t n, bool zero = false) {
    const size_t align = n >= kPageBytes ? kPageBytes : kLineBytes;
    auto* p = static_cast<uint8_t*>(::operator new[](n, std::align_val_t(align), std::nothrow));
    if (p && zero) std::memset(p, 0, n);
    return QxBlockBytes(p, SQxBlockBytesDelete{align});
}

// Heap storage with a shared pin count. Locking never excludes other holders.
class CQxHeapBlock : public IQxMemBlock {
public:
    CQxHeapBlock(IQxMemBlockPool* pool, QxBlockBytes data, uint32_t capacity, uint32_t size)
        : IQxMemBlock(pool), m_pData(std::move(data)), m_nCapacity(capacity), m_nSize(size) {}

    bool LockMemory(SQxLockMemory& mem) override {
        m_nPins.fetch_add(1, std::memory_order_acq_rel);
        mem.data = m_pData.get();
        mem.size = m_nSize;
        return true;
    }
    void UnLockMemory() override {
        uint32_t n = m_nPins.load(std::memory_order_acquire);
        while (n > 0 && !m_nPins.compare_exchange_weak(n, n - 1, std::memory_order_acq_rel)) {
        }
    }
    std::chrono::system_clock::time_point GetRecoveryTime() override {
        std::lock_guard<std::mutex> lk(m_timeMutex);
        return m_recoveryTime;
    }
    // The storage lives as long as the block; there is nothing to clear early.
    void ClearResource() override {}

    uint32_t Capacity() const { return m_nCapacity; }
    // Pool side only (under the pool's mutex): reuse with a new visible size.
    void Reuse(uint32_t size) { m_nSize = size; }
    void MarkRecovered(uint64_t nowUs) {
        std::lock_guard<std::mutex> lk(m_timeMutex);
        m_recoveryTime = std::chrono::system_clock::now();
        m_nRecoveredUs = nowUs;
    }
    uint64_t RecoveredUs() {
        std::lock_guard<std::mutex> lk(m_timeMutex);
        return m_nRecoveredUs;
    }

private:
    QxBlockBytes m_pData;
    uint32_t m_nCapacity;
    uint32_t m_nSize;
    std::atomic<uint32_t> m_nPins{0};
    std::mutex m_timeMutex;
    std::chrono::system_clock::time_point m_recoveryTime{};
    uint64_t m_nRecoveredUs = 0;
};

// A block made by the pool releases its reference on the pool's core when deleted.
class CQxPooledBlock final : public CQxHeapBlock {
public:
    using CQxHeapBlock::CQxHeapBlock;
    ~CQxPooledBlock() override {
        if (m_pOwnerPool) m_pOwnerPool->Release();
    }
};

// The free list and the accounting. Reference counted: the public pool holds
// one reference and every block it made holds one.
class CQxPoolCore final : public IQxMemBlockPool {
public:
    explicit CQxPoolCore(double keepSeconds) : m_nKeepUs(keepSeconds > 0 ? uint64_t(keepSeconds * 1e6) : 0) {}

    bool Query(uint32_t size, IQxMemBlock** out) {
        {
            std::lock_guard<std::mutex> lk(m_mutex);
            // Smallest idle block that fits without wasting more than half of
            // it; of those the one returned last (first of its key, see
            // RecoveryResource): its bytes are the likeliest still in cache.
            auto it = m_free.lower_bound(size);
            if (it != m_free.end() && uint64_t(it->first) <= uint64_t(size) * 2 + 4096) {
                CQxHeapBlock* b = it->second;
                m_free.erase(it);
                m_nFreeBytes -= b->Capacity();
                b->Reuse(size);
                b->AddRef();  // the caller's reference; the pool keeps its own
                *out = b;
                return true;
            }
        }
        // Round small requests up a little so that similar sizes share blocks.
        uint32_t capacity = size;
        if (size <= kQxMaxMemBlockSize - 63) capacity = (size + 63) & ~63u;
        auto bytes = AllocBytes(capacity);
        if (!bytes) {
            QxLogUtils::PrintLog(1, "QxMemPool: allocation of %u bytes failed", capacity);
            return false;
        }
        AddRef();  // held by the block
        auto* b = new (std::nothrow) CQxPooledBlock(this, std::move(bytes), capacity, size);
        if (!b) {
            Release();
            return false;
        }
        b->AddRef();  // count 2: the caller's and the pool's
        m_nTotalBytes.fetch_add(capacity, std::memory_order_relaxed);
        *out = b;
        return true;
    }

    // Called when a block's count falls from 2 to 1: the remaining reference
    // is the pool's. The block may be deleted here, and with it this object,
    // so nothing touches members after the final Release.
    bool RecoveryResource(IQxMemBlock* block) override {
        auto* b = static_cast<CQxHeapBlock*>(block);
        {
            std::lock_guard<std::mutex> lk(m_mutex);
            if (!m_bClosed) {
                b->MarkRecovered(QxClock::NowUs());
                // In front of the blocks of the same size, so that it is handed
                // out first (last in, first out).
                m_free.emplace_hint(m_free.lower_bound(b->Capacity()), b->Capacity(), b);
                m_nFreeBytes += b->Capacity();
                return true;
            }
        }
        Drop(b);
        return true;
    }

    void FreeUnuseMemory() override { Trim(false); }
    uint64_t GetMemorySize() override { return m_nTotalBytes.load(std::memory_order_relaxed); }

    // Frees idle blocks: all of them, or those idle longer than the keep time.
    void Trim(bool all) {
        std::vector<CQxHeapBlock*> drop;
        {
            std::lock_guard<std::mutex> lk(m_mutex);
            uint64_t now = QxClock::NowUs();
            for (auto it = m_free.begin(); it != m_free.end();) {
                CQxHeapBlock* b = it->second;
                uint64_t since = b->RecoveredUs();
                if (all || (now > since && now - since >= m_nKeepUs) || m_nKeepUs == 0) {
                    m_nFreeBytes -= b->Capacity();
                    drop.push_back(b);
                    it = m_free.erase(it);
                } else {
                    ++it;
                }
            }
        }
        AddRef();  // the last block may hold the last reference on this object
        for (CQxHeapBlock* b : drop) Drop(b);
        Release();
    }

    // The public pool is gone: free the idle blocks and those still out as
    // they come back.
    void Close() {
        {
            std::lock_guard<std::mutex> lk(m_mutex);
            m_bClosed = true;
        }
        Trim(true);
    }

    uint64_t FreeBytes() {
        std::lock_guard<std::mutex> lk(m_mutex);
        return m_nFreeBytes;
    }

private:
    void Drop(CQxHeapBlock* b) {
        m_nTotalBytes.fetch_sub(b->Capacity(), std::memory_order_relaxed);
        b->Release();  // 1 -> 0: deletes the block, which releases this object
    }

    ~CQxPoolCore() override = default;

    std::mutex m_mutex;
    std::multimap<uint32_t, CQxHeapBlock*> m_free;
    uint64_t m_nFreeBytes = 0;
    std::atomic<uint64_t> m_nTotalBytes{0};
    uint64_t m_nKeepUs;
    bool m_bClosed = false;
};

class CQxRandomMemPool final : public IQxRandomMemBlockPool {
public:
    explicit CQxRandomMemPool(double keepSeconds) : m_pCore(new CQxPoolCore(keepSeconds)) {}
    ~CQxRandomMemPool() override { m_pCore->Close(); }
    bool QueryBlock(uint32_t size, IQxMemBlock** out) override {
        if (!out) return false;
        *out = nullptr;
        if (size == 0 || size > kQxMaxMemBlockSize) {
            QxLogUtils::PrintLog(1, "QxMemPool: refused block of %u bytes (limit %u)", size, kQxMaxMemBlockSize);
            return false;
        }
        return m_pCore->Query(size, out);
    }
    bool RecoveryResource(IQxMemBlock* block) override { return block && m_pCore->RecoveryResource(block); }
    void FreeUnuseMemory() override { m_pCore->FreeUnuseMemory(); }
    uint64_t GetMemorySize() override { return m_pCore->GetMemorySize(); }

private:
    CQxRef<CQxPoolCore> m_pCore;
};

}  // namespace

bool QxCreateRandomMemPool(double keepSeconds, IQxRandomMemBlockPool** out) {
    if (!out) return false;
    *out = new (std::nothrow) CQxRandomMemPool(keepSeconds);
    return *out != nullptr;
}

bool QxCreateCustomMemBlock(uint32_t size, IQxMemBlock** out) {
    if (!out) return false;
    *out = nullptr;
    if (size == 0 || size > kQxMaxMemBlockSize) {
        QxLogUtils::PrintLog(1, "QxCreateCustomMemBlock: refused block of %u bytes (limit %u)", size,
                             kQxMaxMemBlockSize);
        return false;
    }
    QxBlockBytes bytes = AllocBytes(size, true);
    if (!bytes) return false;
    *out = new (std::nothrow) CQxHeapBlock(nullptr, std::move(bytes), size, size);
    return *out != nullptr;
}
