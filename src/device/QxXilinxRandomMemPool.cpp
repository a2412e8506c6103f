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

CQxXilinxRandomMemPool::~CQxXilinxRandomMemPool() {
    QxSafeRelease(&m_pChunk);
    QxSafeRelease(&m_pPool);
}

void CQxXilinxRandomMemPool::_SetUnderlying(IQxRandomMemBlockPool* pool) {
    QxSafeAddRef(pool);
    QxSafeRelease(&m_pPool);
    m_pPool = pool;
}

bool CQxXilinxRandomMemPool::QueryBlock(uint32_t size, IQxMemBlock** out) {
    if (!out) return false;
    if (size == 0) {
        QxLogUtils::PrintLog(1, "Query Block Size 0??");
        return false;
    }
    if (m_nRemaining < size) {
        uint32_t length = size > kChunkSize ? size : kChunkSize;
        // Windows already handed out keep the old chunk alive.
        QxSafeRelease(&m_pChunk);
        m_pCursor = nullptr;
        m_nRemaining = 0;
        if (!m_pPool || !m_pPool->QueryBlock(length, &m_pChunk) || !m_pChunk) {
            m_pChunk = nullptr;
            QxLogUtils::PrintLog(1, "Req Mem Block Failed %d", int(length));
            return false;
        }
        SQxLockMemory mem;
        if (!m_pChunk->LockMemory(mem)) {
            QxSafeRelease(&m_pChunk);
            QxLogUtils::PrintLog(1, "Req Mem Block Failed %d", int(length));
            return false;
        }
        m_pChunk->UnLockMemory();
        // A chunk smaller than asked for must not serve this request.
        if (mem.size < size) {
            QxSafeRelease(&m_pChunk);
            QxLogUtils::PrintLog(1, "Req Mem Block Failed %d", int(length));
            return false;
        }
        m_pCursor = mem.data;
        m_nRemaining = mem.size;
    }
    if (!CQxXilinxLumoMemBlock::CreateInstance(m_pChunk, m_pCursor, size, false, out)) return false;
    m_pCursor += size;
    m_nRemaining -= size;
    return true;
}

uint64_t CQxXilinxRandomMemPool::GetMemorySize() { return m_pPool ? m_pPool->GetMemorySize() : 0; }
