/*
 * Stores the points of many laser lines in two parallel memory blocks, 3D and 2D, with a table of
 * line records that point into them. ReAllocMem provides the room; for each line QueryCurSpace
 * shows the free space and UseSpace claims what was filled. ResetMem rewinds without giving memory
 * back.
 */
#include "detectors/QxDetectDivRebarResult.h"

#include "kernel/QxLogUtils.h"

bool CQxDetectDivRebarResult::CreateInstance(IQxRandomMemBlockPool* pool, IQxDetectResult** out) {
    if (!out) return false;
    *out = nullptr;
    if (!pool) return false;
    auto* r = new (std::nothrow) CQxDetectDivRebarResult();
    if (!r) return false;
    r->m_pPool = QxShare(pool);
    *out = r;
    return true;
}

SQxLaserLineData* CQxDetectDivRebarResult::QueryLaserLine(uint32_t& count) {
    count = m_nUsedLines;
    return m_Lines.data();
}

bool CQxDetectDivRebarResult::ReAllocMem(uint32_t capacity) {
    // The blocks only grow: a smaller request keeps the larger ones.
    if (capacity > m_nCapacity) {
        m_p3DBlock.reset();
        m_p2DBlock.reset();
        m_nCapacity = 0;
        m_p3DBase = nullptr;
        m_p2DBase = nullptr;
        const uint64_t bytes3D = uint64_t(capacity) * sizeof(SQxLv3DPosition);
        const uint64_t bytes2D = uint64_t(capacity) * sizeof(SQxLv2DPosition);
        // The size is worked out in 64 bits and held against the limit before it is narrowed to
        // 32.
        if (bytes3D > kQxMaxMemBlockSize || !m_pPool->QueryBlock(uint32_t(bytes3D), m_p3DBlock.put()) ||
            !m_pPool->QueryBlock(uint32_t(bytes2D), m_p2DBlock.put())) {
            QxLogUtils::PrintLog(1, "DivRebar Block Of %u Points Not Allocated", capacity);
            m_p3DBlock.reset();
            m_p2DBlock.reset();
            ResetMem();
            return false;
        }
        m_nCapacity = capacity;
    }
    if (m_nCapacity > 0) {
        SQxLockMemory a, b;
        if (m_p3DBlock->LockMemory(a)) {
            m_p3DBase = reinterpret_cast<SQxLv3DPosition*>(a.data);
            m_p3DBlock->UnLockMemory();
        }
        if (m_p2DBlock->LockMemory(b)) {
            m_p2DBase = reinterpret_cast<SQxLv2DPosition*>(b.data);
            m_p2DBlock->UnLockMemory();
        }
        // With capacity 0 QueryCurSpace refuses every line, so a null base is never handed out.
        if (!m_p3DBase || !m_p2DBase) m_nCapacity = 0;
    }
    ResetMem();
    return true;
}

void CQxDetectDivRebarResult::ResetMem() {
    m_p3DCursor = m_p3DBase;
    m_p2DCursor = m_p2DBase;
    m_nUsedPoints = 0;
    m_nUsedLines = 0;
}

SQxLaserLineData* CQxDetectDivRebarResult::QueryCurSpace(uint32_t points) {
    // The sum must stay below the capacity: with 900 of 1000 points used, 99 more fit and 100 do
    // not.
    if (m_nUsedLines >= kMaxLines || uint64_t(m_nUsedPoints) + points >= m_nCapacity) return nullptr;
    SQxLaserLineData& line = m_Lines[m_nUsedLines];
    line = SQxLaserLineData{};
    line.p3DPoints = m_p3DCursor;
    line.p2DPoints = m_p2DCursor;
    return &line;
}

// Checks nothing itself, so it must follow a successful QueryCurSpace, with no more points than
// were asked for there.
uint32_t CQxDetectDivRebarResult::UseSpace(uint32_t points) {
    m_p3DCursor += points;
    m_p2DCursor += points;
    m_nUsedPoints += points;
    m_nUsedLines += 1;
    return m_nUsedPoints;
}
