// A few worker threads that run the items one thread hands them and give
// them back to that thread in the order it handed them out.
//
// The items themselves live with the owner, in an array of `depth` entries
// addressed by slot number; the pool only keeps their order and state. One
// thread (the dispatcher) reserves, submits, takes the front and retires;
// the workers only run the work function. The work function must not call
// back into the pool, and must never wait for the dispatcher.
//
// The dispatcher may run queued items itself (RunQueued) instead of waiting
// for a worker: with a share of `keep` items the workers are woken only
// while more than that many are queued and leave the last `keep` to the
// dispatcher, so a stream the dispatcher keeps up with wakes no worker.
//
// Per item: two lock round trips and at most two wake-ups; nothing is
// allocated after Start.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

class CQxOrderedWorkPool {
public:
    // Runs item `slot` of the owner on a worker thread.
    using Work = void (*)(void* owner, uint32_t slot);

    static constexpr uint32_t kMaxWorkers = 4;

    // min(kMaxWorkers, cores / 2), at least 1.
    static uint32_t DefaultWorkers();

    CQxOrderedWorkPool() = default;
    ~CQxOrderedWorkPool() { Stop(); }
    CQxOrderedWorkPool(const CQxOrderedWorkPool&) = delete;
    CQxOrderedWorkPool& operator=(const CQxOrderedWorkPool&) = delete;

    // Starts `workers` threads (1 to kMaxWorkers) for `depth` slots (1 to 64);
    // the dispatcher's share `keep` (0 to depth) of queued items is left to
    // RunQueued. False when already started or an argument is out of range.
    bool Start(uint32_t workers, uint32_t depth, Work work, void* owner, uint32_t keep = 0);
    // Lets the running items finish, then joins the workers; items not yet
    // taken stay queued and are not run. Never call it from a worker.
    void Stop();
    bool IsStarted() const { return !m_Threads.empty(); }
    uint32_t Workers() const { return uint32_t(m_Threads.size()); }
    uint32_t Depth() const { return m_nDepth; }

    // ---- dispatcher ----
    // The next slot in hand-out order; false when all slots are in flight.
    bool Reserve(uint32_t& slot);
    // Hands a reserved slot on: to the workers, or (run false) straight to
    // the done state, so that items without work keep their place in order.
    void Submit(uint32_t slot, bool run);
    // The oldest slot in flight. True when it is done; with wait, waits up to
    // timeoutMs for it. False (and no slot) when nothing is in flight.
    bool Front(uint32_t& slot, bool wait, uint32_t timeoutMs);
    // Frees the oldest slot (it must be done).
    void Retire();
    // Runs the oldest queued item on the calling thread; false when none is
    // queued or the pool is stopped.
    bool RunQueued();
    // Every queued item is done without having run.
    void DropQueued();
    uint32_t InFlight() const;

private:
    enum EState : uint8_t { keFree, keReserved, keQueued, keRunning, keDone };
    void _Loop();
    // The oldest queued slot, marked running (under the lock; one is queued).
    uint32_t _TakeQueued();

    mutable std::mutex m_Lock;
    std::condition_variable m_WorkCv;  // workers: an item is queued, or stop
    std::condition_variable m_DoneCv;  // dispatcher: an item is done
    std::vector<std::thread> m_Threads;
    std::vector<EState> m_State;
    Work m_Work = nullptr;
    void* m_pOwner = nullptr;
    uint32_t m_nDepth = 0;
    uint32_t m_nHead = 0;    // oldest slot in flight
    uint32_t m_nCount = 0;   // slots in flight (reserved, queued, running or done)
    uint32_t m_nQueued = 0;  // slots waiting for a worker
    uint32_t m_nKeep = 0;    // queued slots the workers leave to the dispatcher
    bool m_bStop = false;
    bool m_bFrontWaited = false;  // the dispatcher sleeps on the front item
};
