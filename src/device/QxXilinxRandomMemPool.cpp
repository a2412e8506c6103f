/*
 * Serves each request as a window cut from the front of the current chunk, and turns to the
 * underlying pool only when the rest of that chunk is too small. The chunk, the cursor and the
 * remaining count describe one state and change together. A failed refill leaves them empty, so
 * the next request tries for a new chunk.
 */
#include "device/QxXilinxRandomMemPool.h"

#include <new>

#include "device/QxXilinxLumoMemBlock.h"
#include "kernel/QxLogUtils.h"

bool CQxXilinxRandomMemPool::CreateInstance(IQxRandomMemBlockPool* underlying, IQxRandomMemBlockPool** out) {
    return QxHandOut(new (std::nothrow) CQxXilinxRandomMemPool(), out, [&](CQxXilinxRandomMemPool* pool) {
        pool->_SetUnderlying(underlying);
        return true;
    });
}

CQxXilinxRandomMemPool::~CQxXilinxRandomMemPool() = default;  // the chunk goes before the pool

void CQxXilinxRandomMemPool::_SetUnderlying(IQxRandomMemBlockPool* pool) {
    m_pPool = CQxRef<IQxRandomMemBlockPool>::Share(pool);
}

bool CQxXilinxRandomMemPool::QueryBlock(uint32_t size, IQxMemBlock** out) {
    if (!out) return false;
    if (size == 0) {
        QxLogUtils::PrintLog(1, "Query Block Size 0??");
        return false;
    }
    if (m_nRemaining < size) {
        // A 1 MiB request takes a full 12 MiB chunk, a 13 MiB request takes exactly 13 MiB. The
        // rest of the old chunk is given up: with 7 MiB left, an 8 MiB request abandons those 7.
        uint32_t length = size > kChunkSize ? size : kChunkSize;
        // Windows already handed out keep the old chunk alive.
        m_pChunk.reset();
        m_pCursor = nullptr;
        m_nRemaining = 0;
        if (!m_pPool || !m_pPool->QueryBlock(length, m_pChunk.put()) || !m_pChunk) {
            m_pChunk.reset();
            QxLogUtils::PrintLog(1, "Req Mem Block Failed %d", int(length));
            return false;
        }
        SQxLockMemory mem;
        if (!m_pChunk->LockMemory(mem)) {
            m_pChunk.reset();
            QxLogUtils::PrintLog(1, "Req Mem Block Failed %d", int(length));
            return false;
        }
        m_pChunk->UnLockMemory();
        // A chunk smaller than asked for must not serve this request.
        if (mem.size < size) {
            m_pChunk.reset();
            QxLogUtils::PrintLog(1, "Req Mem Block Failed %d", int(length));
            return false;
        }
        m_pCursor = mem.data;
        m_nRemaining = mem.size;
    }
    // The cursor moves only after the window exists, so a failed creation leaves these bytes for
    // the next request.
    if (!CQxXilinxLumoMemBlock::CreateInstance(m_pChunk.get(), m_pCursor, size, false, out)) return false;
    m_pCursor += size;
    m_nRemaining -= size;
    return true;
}

uint64_t CQxXilinxRandomMemPool::GetMemorySize() { return m_pPool ? m_pPool->GetMemorySize() : 0; }
