// The processing thread of an application detector: its work event, the
// thread itself, and the last release of the tool from inside one of its own
// callbacks (a sink callback that ends the tool): on the tool's own thread the
// deletion is left to the loop, which hands the tool to another thread once
// the callback has returned.
#pragma once
#include <atomic>
#include <cstdint>

#include "kernel/QxClock.h"
#include "kernel/QxThread.h"

// Waits in 1 ms steps while pred holds, at most ms; false on time-out.
template <class Pred>
bool QxWaitWhile(Pred pred, uint32_t ms) {
    for (uint32_t i = 0; pred(); ++i) {
        if (i >= ms) return false;
        QxClock::SleepMs(1);
    }
    return true;
}

class CQxDetectToolThread {
public:
    // The work event (manual reset, clear) and the thread bound to fn under
    // name (setting 4), started; false when any of it cannot be made.
    bool Create(IQxThread::ThreadFn fn, const char* name) {
        if (!QxKernel::QxCreateEvent(m_pWorkEvent.put(), true, false) || !m_pWorkEvent) return false;
        if (!QxKernel::QxCreateThread(m_pThread.put()) || !m_pThread) return false;
        m_pThread->Bind(std::move(fn), name);
        m_pThread->SetLevel(4);
        return m_pThread->Start();
    }
    IQxEvent* Work() const { return m_pWorkEvent.get(); }
    bool IsCurrent() const { return QxKernel::IsCurrentThread(m_pThread.get()); }
    // Stops the thread, waits for it at most 2000 ms and releases it.
    void Stop() {
        if (!m_pThread) return;
        m_pThread->Stop();
        m_pThread->Wait(2000);
        m_pThread.reset();
    }
    // For the tool's Release once its count reached 0: true when it may be
    // deleted now; on its own thread it is marked orphaned instead.
    bool MayDeleteNow() {
        if (!IsCurrent()) return true;
        m_bOrphaned = true;
        return false;
    }
    bool IsOrphaned() const { return m_bOrphaned; }
    // From the loop of an orphaned tool: its last reference is dropped on
    // another thread, whose deletion waits for the loop to return.
    static void HandOff(IQxUnknown* tool, std::atomic<uint32_t>& ref) {
        ref.store(1, std::memory_order_release);
        QxKernel::ReleaseOffLibraryThread(tool);
    }

private:
    CQxRef<IQxThread> m_pThread;
    CQxRef<IQxEvent> m_pWorkEvent;
    std::atomic<bool> m_bOrphaned{false};
};
