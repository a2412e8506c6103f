// Locked view of a memory block for the scope.
#pragma once
#include <cstdint>

#include "kernel/QxMemBlock.h"

// Holds a memory block locked from construction to destruction, unlocking only if the lock
// succeeded. The block must outlive the view, and Ok() should be checked before Data() is read.
class CQxBlockView {
public:
    explicit CQxBlockView(IQxMemBlock* b) : m_pBlock(b) {
        if (m_pBlock && m_pBlock->LockMemory(m_Mem)) m_bLocked = true;
    }
    ~CQxBlockView() {
        if (m_bLocked) m_pBlock->UnLockMemory();
    }
    bool Ok() const { return m_bLocked && m_Mem.data; }
    const uint8_t* Data() const { return m_Mem.data; }
    uint32_t Size() const { return m_bLocked ? m_Mem.size : 0; }

private:
    IQxMemBlock* m_pBlock;
    SQxLockMemory m_Mem;
    bool m_bLocked = false;
};
