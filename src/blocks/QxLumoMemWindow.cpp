/*
 * Cuts a range out of a parent block: the range is checked at creation and again on each lock,
 * because the parent's size may change. A successful lock holds the parent's lock until
 * UnLockMemory.
 */
#include "blocks/QxLumoMemWindow.h"

#include <new>

CQxLumoMemWindow::CQxLumoMemWindow(IQxMemBlock* parent, uint32_t offset, uint32_t size)
    : m_pParent(QxSafeAddRef(parent)), m_nOffset(offset), m_nSize(size) {}

CQxLumoMemWindow::~CQxLumoMemWindow() { QxSafeRelease(&m_pParent); }

bool CQxLumoMemWindow::CreateInstance(IQxMemBlock* parent, uint64_t offset, uint64_t size, IQxMemBlock** out) {
    if (!out) return false;
    *out = nullptr;
    if (!parent) return false;
    SQxLockMemory mem;
    if (!parent->LockMemory(mem)) return false;
    parent->UnLockMemory();
    // Subtracting avoids overflow in offset + size: for 100 bytes and offset 96, size 8 fails as 8
    // > 4.
    if (offset > mem.size || size > mem.size - offset) return false;
    *out = new (std::nothrow) CQxLumoMemWindow(parent, uint32_t(offset), uint32_t(size));
    return *out != nullptr;
}

bool CQxLumoMemWindow::LockMemory(SQxLockMemory& mem) {
    SQxLockMemory p;
    if (!m_pParent->LockMemory(p)) return false;
    if (m_nOffset > p.size || m_nSize > p.size - m_nOffset) {  // parent shrank: refuse
        // A failed lock must leave the parent unlocked.
        m_pParent->UnLockMemory();
        return false;
    }
    mem.data = p.data + m_nOffset;
    mem.size = m_nSize;
    return true;
}

void CQxLumoMemWindow::UnLockMemory() { m_pParent->UnLockMemory(); }
