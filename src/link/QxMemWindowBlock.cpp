/*
 * Hands out a pointer and length inside a parent block, holding a reference on the parent from
 * construction until ClearResource, and passes lock and unlock on to it when asked to.
 */
#include "link/QxMemWindowBlock.h"

#include <new>

CQxMemWindowBlock::CQxMemWindowBlock(IQxMemBlock* parent, uint8_t* data, uint32_t size, bool lockParent)
    : IQxMemBlock(nullptr), m_pParent(QxSafeAddRef(parent)), m_pData(data), m_nSize(size), m_bLockParent(lockParent) {}

bool CQxMemWindowBlock::CreateInstance(IQxMemBlock* parent, uint8_t* data, uint32_t size, bool lockParent,
                                       IQxMemBlock** out) {
    if (!out) return false;
    *out = new (std::nothrow) CQxMemWindowBlock(parent, data, size, lockParent);
    return *out != nullptr;
}

bool CQxMemWindowBlock::LockMemory(SQxLockMemory& mem) {
    if (!m_pParent && !m_pData) return false;
    // The parent is pinned first, so a parent that refuses its lock leaves mem untouched.
    // UnLockMemory undoes this pin, so each successful lock needs one unlock.
    if (m_bLockParent && m_pParent) {
        SQxLockMemory parentMem;
        if (!m_pParent->LockMemory(parentMem)) return false;
    }
    mem.data = m_pData;
    mem.size = m_nSize;
    return true;
}

void CQxMemWindowBlock::UnLockMemory() {
    if (m_bLockParent && m_pParent) m_pParent->UnLockMemory();
}

void CQxMemWindowBlock::ClearResource() {
    QxSafeRelease(&m_pParent);
    m_pData = nullptr;
    m_nSize = 0;
}
