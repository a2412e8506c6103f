/*
 * Presents part of another block's memory as a block of its own. The window holds a counted
 * reference on its parent and passes locks through to it when asked, while the pointer and size it
 * reports stay its own.
 */
#include "kernel/QxWindowMemBlock.h"

#include <new>

CQxWindowMemBlock::CQxWindowMemBlock(IQxMemBlock* parent, uint8_t* data, uint32_t size, bool lockParent)
    : IQxMemBlock(nullptr),
      m_pParent(CQxRef<IQxMemBlock>::Share(parent)),
      m_pData(data),
      m_nSize(size),
      m_bLockParent(lockParent) {}

CQxWindowMemBlock::~CQxWindowMemBlock() { ClearResource(); }

// The range is taken as given; the caller keeps it inside the parent's memory.
bool CQxWindowMemBlock::CreateInstance(IQxMemBlock* parent, uint8_t* data, uint32_t size, bool lockParent,
                                       IQxMemBlock** out) {
    return QxHandOut(new (std::nothrow) CQxWindowMemBlock(parent, data, size, lockParent), out);
}

bool QxCreateWindowMemBlock(IQxMemBlock* parent, uint8_t* data, uint32_t size, bool lockParent, IQxMemBlock** out) {
    return CQxWindowMemBlock::CreateInstance(parent, data, size, lockParent, out);
}

uint32_t CQxWindowMemBlock::Release() { return IQxUnknown::Release(); }

bool CQxWindowMemBlock::LockMemory(SQxLockMemory& mem) {
    if (m_bLockParent) {
        // The parent fills a copy, so a failed parent lock leaves mem untouched.
        SQxLockMemory parentMem = mem;
        if (!m_pParent || !m_pParent->LockMemory(parentMem)) return false;
    }
    mem.data = m_pData;
    mem.size = m_nSize;
    return true;
}

void CQxWindowMemBlock::UnLockMemory() {
    // Pairs with the parent lock taken in LockMemory, one unlock for each success.
    if (m_bLockParent && m_pParent) m_pParent->UnLockMemory();
}

std::chrono::system_clock::time_point CQxWindowMemBlock::GetRecoveryTime() { return std::chrono::system_clock::now(); }

void CQxWindowMemBlock::ClearResource() { m_pParent.reset(); }
