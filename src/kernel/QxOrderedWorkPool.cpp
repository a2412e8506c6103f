/*
 * Keeps the slots in flight as a ring: m_nHead is the oldest and m_nCount the length. A slot moves
 * from free through reserved, queued and running to done, and Submit can skip the middle states.
 * Work may finish out of order, but Front and Retire look only at the head, so results leave in
 * Reserve order. m_Lock guards states and counters and is released while the work function runs.
 */
#include "kernel/QxOrderedWorkPool.h"

#include <algorithm>
#include <chrono>

uint32_t CQxOrderedWorkPool::DefaultWorkers() {
    // The standard lets this return 0 when the count is unknown; the outer max turns that, or a
    // single core, into 1. Eight cores give 4.
    const uint32_t hw = std::thread::hardware_concurrency();
    return std::max(1u, std::min(kMaxWorkers, hw / 2));
}

bool CQxOrderedWorkPool::Start(uint32_t workers, uint32_t depth, Work work, void* owner, uint32_t keep) {
    if (IsStarted() || !work || workers == 0 || workers > kMaxWorkers || depth == 0 || depth > 64 || keep > depth)
        return false;
    {
        std::lock_guard<std::mutex> g(m_Lock);
        m_State.assign(depth, keFree);
        m_Work = work;
        m_pOwner = owner;
        m_nDepth = depth;
        m_nKeep = keep;
        m_nHead = m_nCount = m_nQueued = 0;
        m_bStop = false;
    }
    m_Threads.reserve(workers);
    for (uint32_t i = 0; i < workers; ++i) m_Threads.emplace_back([this] { _Loop(); });
    return true;
}

void CQxOrderedWorkPool::Stop() {
    if (m_Threads.empty()) return;
    {
        std::lock_guard<std::mutex> g(m_Lock);
        m_bStop = true;
    }
    m_WorkCv.notify_all();
    for (std::thread& t : m_Threads) t.join();
    m_Threads.clear();
}

bool CQxOrderedWorkPool::Reserve(uint32_t& slot) {
    std::lock_guard<std::mutex> g(m_Lock);
    if (m_nCount >= m_nDepth) return false;
    // Wraps round the ring: with depth 4, head 3 and two slots in flight, the next slot is (3 + 2)
    // % 4 = 1.
    slot = (m_nHead + m_nCount) % m_nDepth;
    m_State[slot] = keReserved;
    ++m_nCount;
    return true;
}

void CQxOrderedWorkPool::Submit(uint32_t slot, bool run) {
    {
        std::lock_guard<std::mutex> g(m_Lock);
        if (slot >= m_nDepth || m_State[slot] != keReserved) return;
        // Without threads the item goes straight to done without running, so it cannot block the
        // head.
        if (!run || m_Threads.empty()) {
            m_State[slot] = keDone;
            return;
        }
        m_State[slot] = keQueued;
        // With a share of 2, the first two queued items wake nobody and the third wakes one
        // worker.
        if (++m_nQueued <= m_nKeep) return;  // the dispatcher's share
    }
    m_WorkCv.notify_one();
}

bool CQxOrderedWorkPool::Front(uint32_t& slot, bool wait, uint32_t timeoutMs) {
    std::unique_lock<std::mutex> g(m_Lock);
    if (m_nCount == 0) return false;
    slot = m_nHead;
    if (m_State[slot] == keDone || !wait) return m_State[slot] == keDone;
    // A stopped pool runs nothing more: a queued front would never finish.
    if (m_bStop && m_State[slot] == keQueued) {
        --m_nQueued;
        m_State[slot] = keDone;
        return true;
    }
    // Workers signal only while this flag is set. The slot stays the head during the wait because
    // only the dispatcher retires.
    m_bFrontWaited = true;
    m_DoneCv.wait_for(g, std::chrono::milliseconds(timeoutMs), [&] { return m_State[slot] == keDone; });
    m_bFrontWaited = false;
    return m_State[slot] == keDone;
}

void CQxOrderedWorkPool::Retire() {
    std::lock_guard<std::mutex> g(m_Lock);
    if (m_nCount == 0 || m_State[m_nHead] != keDone) return;
    m_State[m_nHead] = keFree;
    m_nHead = (m_nHead + 1) % m_nDepth;
    --m_nCount;
}

bool CQxOrderedWorkPool::RunQueued() {
    std::unique_lock<std::mutex> g(m_Lock);
    if (m_bStop || m_nQueued == 0) return false;
    const uint32_t slot = _TakeQueued();
    // The slot is already marked running, so no worker can take it while the lock is released.
    g.unlock();
    m_Work(m_pOwner, slot);
    g.lock();
    m_State[slot] = keDone;
    return true;
}

void CQxOrderedWorkPool::DropQueued() {
    std::lock_guard<std::mutex> g(m_Lock);
    for (uint32_t i = 0, slot = m_nHead; i < m_nCount && m_nQueued > 0; ++i, slot = (slot + 1) % m_nDepth) {
        if (m_State[slot] != keQueued) continue;
        m_State[slot] = keDone;
        --m_nQueued;
    }
}

// Needs the lock held and m_nQueued above 0; otherwise the scan would mark a slot that is not
// queued as running.
uint32_t CQxOrderedWorkPool::_TakeQueued() {
    // The oldest queued slot first, so the front is never starved.
    uint32_t slot = m_nHead;
    for (uint32_t i = 0; i < m_nCount; ++i, slot = (slot + 1) % m_nDepth)
        if (m_State[slot] == keQueued) break;
    m_State[slot] = keRunning;
    --m_nQueued;
    return slot;
}

uint32_t CQxOrderedWorkPool::InFlight() const {
    std::lock_guard<std::mutex> g(m_Lock);
    return m_nCount;
}

void CQxOrderedWorkPool::_Loop() {
    std::unique_lock<std::mutex> g(m_Lock);
    for (;;) {
        m_WorkCv.wait(g, [&] { return m_bStop || m_nQueued > m_nKeep; });
        // Stop is tested before an item is taken, so queued items are left behind once it is set.
        if (m_bStop) return;
        const uint32_t slot = _TakeQueued();
        g.unlock();
        m_Work(m_pOwner, slot);
        g.lock();
        m_State[slot] = keDone;
        // Only the front being done lets the dispatcher go on.
        if (slot == m_nHead && m_bFrontWaited) m_DoneCv.notify_one();
    }
}
