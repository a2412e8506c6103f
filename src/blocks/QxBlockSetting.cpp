/*
 * Holds a flag, off at start, whose relaxed accesses order no other data between threads.
 */
#include "blocks/QxBlockSetting.h"

#include <atomic>

namespace {
std::atomic<bool> g_bAppAlgo{false};
}

bool QxBlockSetting::IsAppAlgoEnabled() { return g_bAppAlgo.load(std::memory_order_relaxed); }
void QxBlockSetting::SetAppAlgoEnabled(bool on) { g_bAppAlgo.store(on, std::memory_order_relaxed); }
