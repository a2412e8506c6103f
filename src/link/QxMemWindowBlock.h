// A window on a parent memory block (a pointer and a length inside the
// parent's memory) that keeps the parent alive, so a frame's payload reaches
// its reader without a copy.
#pragma once
#include "kernel/QxMemBlock.h"

class CQxMemWindowBlock final : public IQxMemBlock {
public:
    // Takes a reference on the parent. With lockParent set, locking the window
    // pins the parent as well.
    static bool CreateInstance(IQxMemBlock* parent, uint8_t* data, uint32_t size, bool lockParent,
                               IQxMemBlock** out);

    bool LockMemory(SQxLockMemory& mem) override;
    void UnLockMemory() override;
    std::chrono::system_clock::time_point GetRecoveryTime() override { return {}; }
    // Releases the parent; the window's data must not be used afterwards.
    void ClearResource() override;

private:
    CQxMemWindowBlock(IQxMemBlock* parent, uint8_t* data, uint32_t size, bool lockParent);
    ~CQxMemWindowBlock() override { ClearResource(); }

    IQxMemBlock* m_pParent;
    uint8_t* m_pData;
    uint32_t m_nSize;
    bool m_bLockParent;
};
