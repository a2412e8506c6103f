/*
 * Provides events, latching signals, joinable threads, a timeout clock and a background worker for
 * jobs that library threads must not run themselves. A thread is bound, started, asked to stop
 * through its event and joined by Wait or the destructor. While its function runs, thread-local
 * marks tell which thread object it belongs to. RunOffLibraryThread and ReleaseOffLibraryThread
 * read these marks to choose between acting at once and queueing for the worker.
 */
#include "kernel/QxThread.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "kernel/QxClock.h"
#include "kernel/QxLogUtils.h"

namespace {
// Which kernel thread (if any) the caller runs in, and whether it is one of
// the library's threads at all.
thread_local const IQxThread* t_currentThread = nullptr;
thread_local bool t_libraryThread = false;
thread_local bool t_reaperThread = false;

using Clock = std::chrono::steady_clock;

// An absolute point on the steady clock, so neither early wakeups nor changes of the system time
// stretch a wait.
Clock::time_point Deadline(uint32_t ms) { return Clock::now() + std::chrono::microseconds(QxClock::ScaledWaitUs(ms)); }

// An auto-reset event is used up by the Wait that succeeds, so one Set lets one waiter through; a
// manual one stays set until Reset.
class CQxEvent final : public IQxEvent {
public:
    CQxEvent(bool manual, bool initial) : m_manual(manual), m_set(initial) {}
    void Set() override {
        {
            std::lock_guard<std::mutex> lk(m_mutex);
            m_set = true;
        }
        m_cv.notify_all();
    }
    void Reset() override {
        std::lock_guard<std::mutex> lk(m_mutex);
        m_set = false;
    }
    bool Wait(uint32_t ms) override {
        std::unique_lock<std::mutex> lk(m_mutex);
        // With ms 0 this only polls the flag. The predicate is tested under the mutex, so a Set
        // just before the sleep is not lost.
        bool ok = m_set || (ms > 0 && m_cv.wait_until(lk, Deadline(ms), [&] { return m_set; }));
        if (ok && !m_manual) m_set = false;
        return ok;
    }
    bool IsSet() override {
        std::lock_guard<std::mutex> lk(m_mutex);
        return m_set;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_manual;
    bool m_set;
};

class CQxSignal final : public IQxSignal {
public:
    void Fire() override {
        {
            std::lock_guard<std::mutex> lk(m_mutex);
            m_fired = true;
        }
        m_cv.notify_all();
    }
    void Close() override {
        {
            std::lock_guard<std::mutex> lk(m_mutex);
            m_closed = true;
        }
        m_cv.notify_all();
    }
    int Wait(uint32_t ms) override {
        std::unique_lock<std::mutex> lk(m_mutex);
        auto done = [&] { return m_fired || m_closed; };
        if (!done() && ms > 0) m_cv.wait_until(lk, Deadline(ms), done);
        // Close wins over Fire: after both, waiters get Closed. Neither flag is ever cleared, so
        // later waits return at once.
        if (m_closed) return keSignalWait_Closed;
        if (m_fired) return keSignalWait_Signaled;
        return keSignalWait_Pending;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_fired = false;
    bool m_closed = false;
};

// The state the running thread touches lives in a shared block, so a thread
// function that drops the last reference to its own thread object (the
// object is then detached, not joined) never runs on freed memory.
struct SQxThreadState {
    IQxThread::ThreadFn fn;
    CQxRef<IQxEvent> stop;
    std::mutex mutex;
    std::condition_variable cv;
    // Starts as true so that IsRunning is false before the first Start.
    bool done = true;
};

class CQxThread final : public IQxThread {
public:
    CQxThread() : m_state(std::make_shared<SQxThreadState>()) {
        // Manual reset, so the thread function can test the stop request repeatedly without using
        // it up.
        QxKernel::QxCreateEvent(m_state->stop.put(), true, false);
    }
    // Joins without a time limit, so the bound function must return once its stop event is set.
    ~CQxThread() override {
        Stop();
        std::lock_guard<std::mutex> jl(m_joinMutex);
        if (m_thread.joinable()) {
            if (m_thread.get_id() == std::this_thread::get_id())
                m_thread.detach();  // last reference dropped by the thread itself
            else
                m_thread.join();
        }
    }
    bool Bind(ThreadFn fn, const char* description) override {
        std::lock_guard<std::mutex> jl(m_joinMutex);
        if (m_thread.joinable()) return false;
        m_state->fn = std::move(fn);
        m_desc = description ? description : "";
        return bool(m_state->fn);
    }
    void SetLevel(int level) override { m_level = level; }
    bool Start() override {
        std::lock_guard<std::mutex> jl(m_joinMutex);
        // A thread whose function has returned stays joinable until Wait joins it, so a restart
        // needs a successful Wait first.
        if (!m_state->fn || m_thread.joinable()) return false;
        // Clears the request left by an earlier Stop, which would end the new run at once. A Stop
        // made before Start is therefore lost.
        m_state->stop->Reset();
        {
            std::lock_guard<std::mutex> lk(m_state->mutex);
            // Set before the thread exists: otherwise a Wait soon after Start could still see true
            // and go into the join, which has no time limit.
            m_state->done = false;
        }
        try {
            // The lambda shares the state block but takes this only as an address for the mark,
            // which is compared and not dereferenced.
            m_thread = std::thread([st = m_state, self = static_cast<const IQxThread*>(this)] {
                QxKernel::SQxLibraryThreadMark mark(self);
                st->fn(st->stop.get());
                {
                    std::lock_guard<std::mutex> lk(st->mutex);
                    st->done = true;
                }
                st->cv.notify_all();
            });
        } catch (...) {
            {
                std::lock_guard<std::mutex> lk(m_state->mutex);
                // Takes back the early mark, or IsRunning would report a thread that never began.
                m_state->done = true;
            }
            QxLogUtils::PrintLog(1, "Create Thread %s Failed", m_desc.c_str());
            return false;
        }
        return true;
    }
    void Stop() override { m_state->stop->Set(); }
    bool Wait(uint32_t ms) override {
        // Never waits for itself (asked before the lock, which another waiter
        // may hold while this thread runs).
        if (QxKernel::IsCurrentThread(this)) return false;
        // Held for the whole wait, so Bind, Start and other waiters block meanwhile. After a
        // timeout the thread is still joinable and Wait may be called again.
        std::lock_guard<std::mutex> jl(m_joinMutex);
        if (!m_thread.joinable()) return true;
        if (m_thread.get_id() == std::this_thread::get_id()) return false;
        {
            std::unique_lock<std::mutex> lk(m_state->mutex);
            if (!m_state->done && !m_state->cv.wait_until(lk, Deadline(ms), [&] { return m_state->done; }))
                return false;
        }
        m_thread.join();
        return true;
    }
    bool IsRunning() override {
        std::lock_guard<std::mutex> lk(m_state->mutex);
        return !m_state->done;
    }

private:
    std::shared_ptr<SQxThreadState> m_state;
    std::string m_desc;
    std::atomic<int> m_level{0};
    std::thread m_thread;
    std::mutex m_joinMutex;  // guards m_thread
};

class CQxAlarmClock final : public IQxAlarmClock {
public:
    void Arm(uint32_t ms) override {
        std::lock_guard<std::mutex> lk(m_mutex);
        m_timeout = ms;
        m_deadline = QxClock::NowUs() + uint64_t(ms) * 1000;
        m_armed = true;
    }
    void Restart() override {
        std::lock_guard<std::mutex> lk(m_mutex);
        // Reuses the timeout of the last Arm; without one it is 0 and the clock is due at once.
        m_deadline = QxClock::NowUs() + uint64_t(m_timeout) * 1000;
        m_armed = true;
    }
    void Stop() override {
        std::lock_guard<std::mutex> lk(m_mutex);
        m_armed = false;
    }
    bool IsTimeOut() override {
        std::lock_guard<std::mutex> lk(m_mutex);
        return m_armed && QxClock::NowUs() >= m_deadline;
    }
    uint64_t RemainingMs() override {
        std::lock_guard<std::mutex> lk(m_mutex);
        uint64_t now = QxClock::NowUs();
        // Rounds down: with 900 microseconds left this gives 0 although IsTimeOut is still false.
        return (!m_armed || now >= m_deadline) ? 0 : (m_deadline - now) / 1000;
    }
    // Polls and takes the mutex anew each time, so Arm or Stop from another thread acts during the
    // wait. A stopped clock never times out, and the call then returns false after ms.
    bool Wait(uint32_t ms) override {
        uint64_t end = QxClock::NowUs() + uint64_t(ms) * 1000;
        while (!IsTimeOut()) {
            if (QxClock::NowUs() >= end) return false;
            QxClock::SleepMs(1);
        }
        return true;
    }

private:
    std::mutex m_mutex;
    uint32_t m_timeout = 0;
    uint64_t m_deadline = 0;
    bool m_armed = false;
};
}  // namespace

bool QxKernel::QxCreateEvent(IQxEvent** out, bool manualReset, bool initial) {
    if (!out) return false;
    *out = new CQxEvent(manualReset, initial);
    return true;
}
bool QxKernel::QxCreateSignal(IQxSignal** out) {
    if (!out) return false;
    *out = new CQxSignal();
    return true;
}
bool QxKernel::QxCreateThread(IQxThread** out) {
    if (!out) return false;
    *out = new CQxThread();
    return true;
}
bool QxKernel::IsCurrentThread(const IQxThread* thread) { return thread && t_currentThread == thread; }
bool QxKernel::IsLibraryThread() { return t_libraryThread; }
// Saves the previous marks so that nested marks unwind correctly.
QxKernel::SQxLibraryThreadMark::SQxLibraryThreadMark(const IQxThread* owner)
    : m_prevOwner(t_currentThread), m_prevLibrary(t_libraryThread) {
    t_currentThread = owner;
    t_libraryThread = true;
}
QxKernel::SQxLibraryThreadMark::~SQxLibraryThreadMark() {
    t_currentThread = m_prevOwner;
    t_libraryThread = m_prevLibrary;
}
namespace {
// Runs what library threads may not do on themselves. Lives for the whole
// process (never destroyed, its thread detached), so no exit-time order matters.
class CQxReaper {
public:
    static CQxReaper& Get() {
        static CQxReaper* r = new CQxReaper();
        return *r;
    }
    void Push(std::function<void()> job) {
        std::lock_guard<std::mutex> lk(m_mutex);
        if (!m_started) {
            // The new thread blocks on m_mutex until this Push has queued its job. If creating it
            // throws, m_started stays false and the next Push tries again.
            std::thread([this] { _Run(); }).detach();
            m_started = true;
        }
        m_jobs.push_back(std::move(job));
        ++m_pushed;
        m_cv.notify_all();
    }
    bool Flush(uint32_t ms) {
        std::unique_lock<std::mutex> lk(m_mutex);
        // Jobs pushed later do not prolong the wait: with 5 pushed and 3 done it ends when the
        // fifth is done, even if a sixth has arrived.
        const uint64_t target = m_pushed;
        return m_doneCv.wait_until(lk, Deadline(ms), [&] { return m_done >= target; });
    }

private:
    void _Run() {
        t_reaperThread = true;
        std::unique_lock<std::mutex> lk(m_mutex);
        for (;;) {
            m_cv.wait(lk, [&] { return !m_jobs.empty(); });
            std::function<void()> job = std::move(m_jobs.front());
            m_jobs.pop_front();
            // Runs the job unlocked, so it may itself push further jobs.
            lk.unlock();
            job();
            // Destroys what the job captured before it counts as done, so a successful Flush also
            // covers those releases.
            job = nullptr;
            lk.lock();
            ++m_done;
            m_doneCv.notify_all();
        }
    }
    std::mutex m_mutex;
    std::condition_variable m_cv, m_doneCv;
    std::deque<std::function<void()>> m_jobs;
    uint64_t m_pushed = 0, m_done = 0;
    bool m_started = false;
};
}  // namespace

void QxKernel::RunOffLibraryThread(std::function<void()> job) {
    if (!job) return;
    // The worker does not set this mark, so a nested call inside a job runs directly.
    if (!t_libraryThread) {
        job();
        return;
    }
    CQxReaper::Get().Push(std::move(job));
}

void QxKernel::ReleaseOffLibraryThread(IQxUnknown* object) {
    CQxRef<IQxUnknown> ref(object);        // takes over the caller's reference
    if (!ref || !t_libraryThread) return;  // released here
    CQxReaper::Get().Push([ref = std::move(ref)]() mutable { ref.reset(); });
}

bool QxKernel::FlushOffLibraryThread(uint32_t ms) {
    // The worker would wait for its own job, and a queued job may be waiting for the calling
    // library thread to end.
    if (t_libraryThread || t_reaperThread) return false;
    return CQxReaper::Get().Flush(ms);
}

bool QxCreateAlarmClock(IQxAlarmClock** out) {
    if (!out) return false;
    *out = new CQxAlarmClock();
    return true;
}
