#include "device/QxXilinxLumoMemBlock.h"

#include <new>

CQxXilinxLumoMemBlock::CQxXilinxLumoMemBlock(IQxMemBlock* parent, uint8_t* data, uint32_t size, bool lockParent)
    : IQxMemBlock(nullptr),
      m_pParent(CQxRef<IQxMemBlock>::Share(parent)),
      m_pData(data),
      m_nSize(size),
      m_bLockParent(lockParent) {}

CQxXilinxLumoMemBlock::~CQxXilinxLumoMemBlock() { ClearResource(); }

bool CQxXilinxLumoMemBlock::CreateInstance(IQxMemBlock* parent, uint8_t* data, uint32_t size, bool lockParent,
                                           IQxMemBlock** out) {
    return QxHandOut(new (std::nothrow) CQxXilinxLumoMemBlock(parent, data, size, lockParent), out);
}

uint32_t CQxXilinxLumoMemBlock::Release() { return IQxUnknown::Release(); }

bool CQxXilinxLumoMemBlock::LockMemory(SQxLockMemory& mem) {
    if (m_bLockParent) {
        SQxLockMemory parentMem = mem;
        if (!m_pParent || !m_pParent->LockMemory(parentMem)) return false;
    }
    mem.data = m_pData;
    mem.size = m_nSize;
    return true;
}

void CQxXilinxLumoMemBlock::UnLockMemory() {
    if (m_bLockParent && m_pParent) m_pParent->UnLockMemory();
}

std::chrono::system_clock::time_point CQxXilinxLumoMemBlock::GetRecoveryTime() {
    return std::chrono::system_clock::now();
}

void CQxXilinxLumoMemBlock::ClearResource() { m_pParent.reset(); }

void CQxXilinxLumoMemBlock::Dump(const char*) {}
