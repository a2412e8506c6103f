// Reference-counted memory blocks and the pools that hand them out.
#pragma once
#include <chrono>
#include <cstdint>

#include "kernel/QxUnknown.h"

struct SQxLockMemory {
    uint8_t* data = nullptr;
    uint32_t size = 0;
};

class IQxMemBlock;

class IQxMemBlockPool : public IQxUnknown {
public:
    // Takes a block back; the pool then holds its last reference.
    virtual bool RecoveryResource(IQxMemBlock* block) = 0;
    virtual void FreeUnuseMemory() = 0;
    virtual uint64_t GetMemorySize() = 0;
};

class IQxRandomMemBlockPool : public IQxMemBlockPool {
public:
    virtual bool QueryBlock(uint32_t size, IQxMemBlock** out) = 0;
};

class IQxMemBlock : public IQxUnknown {
public:
    explicit IQxMemBlock(IQxMemBlockPool* pool = nullptr) : m_pOwnerPool(pool) {}
    // A block whose count falls from 2 to 1 goes back to its owning pool.
    // The pool is read before the decrement: once our reference is gone,
    // another holder may delete the block.
    uint32_t Release() override {
        IQxMemBlockPool* pool = m_pOwnerPool;
        uint32_t n = m_nRef.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (n == 1 && pool)
            pool->RecoveryResource(this);
        else if (n == 0)
            delete this;
        return n;
    }
    // Locking is a shared pin: it never excludes other holders.
    virtual bool LockMemory(SQxLockMemory& mem) = 0;
    virtual void UnLockMemory() = 0;
    virtual std::chrono::system_clock::time_point GetRecoveryTime() = 0;
    virtual void ClearResource() = 0;

protected:
    IQxMemBlockPool* m_pOwnerPool;  // no reference held
};

// Largest single block the random pool hands out.
constexpr uint32_t kQxMaxMemBlockSize = 256u * 1024 * 1024;

// The process-wide random memory-block pool. `keepSeconds` is how long an
// idle block is kept for reuse before FreeUnuseMemory gives it back (measured
// on the replaceable clock). Thread-safe. QueryBlock refuses a size of 0 or
// above kQxMaxMemBlockSize; a block's bytes are not cleared (a reused block
// holds what its last user wrote) and LockMemory reports the requested size.
// Blocks still held when the pool is released stay valid until their last
// holder releases them.
bool QxCreateRandomMemPool(double keepSeconds, IQxRandomMemBlockPool** out);

// A plain zero-filled heap block of the given size, without a pool; refuses
// a size of 0 or above kQxMaxMemBlockSize.
bool QxCreateCustomMemBlock(uint32_t size, IQxMemBlock** out);
