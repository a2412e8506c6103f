// Reference-counted memory blocks and the pools that hand them out.
#pragma once
#include <chrono>
#include <cstdint>

#include "kernel/QxUnknown.h"
#include "QxLv/plugin/QxLvPluginMemory.h"

// Largest single block the random pool hands out.
constexpr uint32_t kQxMaxMemBlockSize = 256u * 1024 * 1024;

// The process-wide random memory-block pool. `keepSeconds` is how long an
// idle block is kept for reuse before FreeUnuseMemory gives it back (measured
// on the replaceable clock). Thread-safe. QueryBlock refuses a size of 0 or
// above kQxMaxMemBlockSize; a block's bytes are not cleared (a reused block
// holds what its last user wrote) and LockMemory reports the requested size.
// Blocks still held when the pool is released stay valid until their last
// holder releases them.
bool QxCreateRandomMemPool(double keepSeconds, IQxRandomMemBlockPool** out);

// A plain zero-filled heap block of the given size, without a pool; refuses
// a size of 0 or above kQxMaxMemBlockSize.
bool QxCreateCustomMemBlock(uint32_t size, IQxMemBlock** out);
