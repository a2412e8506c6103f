// Bump allocator for the receive path: carves windows out of 12 MiB chunks
// taken from the application's random memory-block pool, so the receive
// thread does not ask the base layer for memory once per frame.
//
// No lock: one pool belongs to the receive thread of one TCP client. The
// windows it hands out are reference counted atomically and may be released
// on any thread; a chunk lives until its last window is released.
#pragma once
#include "kernel/QxMemBlock.h"

class CQxXilinxRandomMemPool : public IQxRandomMemBlockPool {
public:
    static constexpr uint32_t kChunkSize = 0xC00000;  // 12 MiB

    // Takes a reference on the underlying pool for the new pool's life.
    static bool CreateInstance(IQxRandomMemBlockPool* underlying, IQxRandomMemBlockPool** out);

    // A window of exactly size bytes; a request that does not fit in what is
    // left of the current chunk starts a new chunk (of the request's size
    // when that is larger than a chunk).
    bool QueryBlock(uint32_t size, IQxMemBlock** out) override;
    bool RecoveryResource(IQxMemBlock*) override { return true; }
    void FreeUnuseMemory() override {}
    uint64_t GetMemorySize() override;

protected:
    CQxXilinxRandomMemPool() = default;
    ~CQxXilinxRandomMemPool() override;

private:
    void _SetUnderlying(IQxRandomMemBlockPool* pool);

    CQxRef<IQxRandomMemBlockPool> m_pPool;
    CQxRef<IQxMemBlock> m_pChunk;
    uint8_t* m_pCursor = nullptr;
    uint32_t m_nRemaining = 0;
};
