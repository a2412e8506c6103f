// A window on a parent memory block: a pointer and a length inside the
// parent's memory. The window keeps its parent alive, so a frame header, a
// payload or one image of a frame is handed on without copying.
#pragma once
#include "kernel/QxMemBlock.h"

class CQxWindowMemBlock : public IQxMemBlock {
public:
    // Takes a reference on the parent (none for a null parent). With
    // lockParent set, locking the window pins the parent as well.
    static bool CreateInstance(IQxMemBlock* parent, uint8_t* data, uint32_t size, bool lockParent, IQxMemBlock** out);

    // Plain reference count: a window is deleted at 0 and never goes to a pool.
    uint32_t Release() override;
    bool LockMemory(SQxLockMemory& mem) override;
    void UnLockMemory() override;
    std::chrono::system_clock::time_point GetRecoveryTime() override;
    // Releases the parent; the window's data must not be used afterwards.
    void ClearResource() override;

protected:
    CQxWindowMemBlock(IQxMemBlock* parent, uint8_t* data, uint32_t size, bool lockParent);
    ~CQxWindowMemBlock() override;

private:
    CQxRef<IQxMemBlock> m_pParent;
    uint8_t* m_pData;
    uint32_t m_nSize;
    bool m_bLockParent;
};

// The same as a free function, for layers that take the window maker as a hook.
bool QxCreateWindowMemBlock(IQxMemBlock* parent, uint8_t* data, uint32_t size, bool lockParent, IQxMemBlock** out);
