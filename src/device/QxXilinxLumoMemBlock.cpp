/*
 * Creates a memory window over part of a parent block without throwing when allocation fails, and
 * dumps nothing.
 */
#include "device/QxXilinxLumoMemBlock.h"

#include <new>

bool CQxXilinxLumoMemBlock::CreateInstance(IQxMemBlock* parent, uint8_t* data, uint32_t size, bool lockParent,
                                           IQxMemBlock** out) {
    return QxHandOut(new (std::nothrow) CQxXilinxLumoMemBlock(parent, data, size, lockParent), out);
}

void CQxXilinxLumoMemBlock::Dump(const char*) {}
