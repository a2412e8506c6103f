// A memory block that is a window on part of another block; it keeps the
// parent alive and locks it for every lock of its own.
#pragma once
#include <cstdint>

#include "kernel/QxMemBlock.h"

class CQxLumoMemWindow : public IQxMemBlock {
public:
    // The window [offset, offset + size) must lie inside the parent's locked
    // area; false without a block otherwise.
    static bool CreateInstance(IQxMemBlock* parent, uint64_t offset, uint64_t size, IQxMemBlock** out);

    bool LockMemory(SQxLockMemory& mem) override;
    void UnLockMemory() override;
    std::chrono::system_clock::time_point GetRecoveryTime() override { return {}; }
    void ClearResource() override {}

private:
    CQxLumoMemWindow(IQxMemBlock* parent, uint32_t offset, uint32_t size);
    ~CQxLumoMemWindow() override;

    IQxMemBlock* m_pParent;
    uint32_t m_nOffset;
    uint32_t m_nSize;
};
