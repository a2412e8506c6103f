// Threads, events, signals and alarm clocks of the base layer.
#pragma once
#include <cstdint>
#include <functional>

#include "kernel/QxUnknown.h"
#include "QxLv/plugin/QxLvPluginObjects.h"

// Manual- or auto-reset event; waits are in product milliseconds.
class IQxEvent : public IQxUnknown {
public:
    virtual void Set() = 0;
    virtual void Reset() = 0;
    // True when the event is (or becomes) set within ms; 0 polls.
    virtual bool Wait(uint32_t ms) = 0;
    virtual bool IsSet() = 0;
};

// A thread running a bound function that receives the stop event and polls it.
class IQxThread : public IQxUnknown {
public:
    using ThreadFn = std::function<void(IQxEvent* stop)>;
    virtual bool Bind(ThreadFn fn, const char* description) = 0;
    virtual void SetLevel(int level) = 0;
    virtual bool Start() = 0;
    virtual void Stop() = 0;             // sets the stop event
    virtual bool Wait(uint32_t ms) = 0;  // true when the function has returned
    virtual bool IsRunning() = 0;
    // Releasing a thread stops it and always joins it.
};

// Counts down a time-out on the replaceable clock.
class IQxAlarmClock : public IQxUnknown {
public:
    virtual void Arm(uint32_t ms) = 0;
    virtual void Restart() = 0;  // re-arms with the last time-out
    virtual void Stop() = 0;
    virtual bool IsTimeOut() = 0;
    // Sleeps until the alarm runs out or ms passes; true when it ran out.
    virtual bool Wait(uint32_t ms) = 0;
    virtual uint64_t RemainingMs() = 0;
};

namespace QxKernel {
bool QxCreateEvent(IQxEvent** out, bool manualReset = true, bool initial = false);
bool QxCreateSignal(IQxSignal** out);
bool QxCreateThread(IQxThread** out);

// True when the caller runs inside the bound function of `thread` (a null
// thread is never current). Code that waits for a thread asks this first and
// never waits for itself.
bool IsCurrentThread(const IQxThread* thread);
// True when the caller runs on any thread of this library (a kernel thread or
// a worker that marked itself with SQxLibraryThreadMark), for example a
// callback into the user's code.
bool IsLibraryThread();

// Runs `job` at once when the caller is not a library thread; otherwise hands
// it to the reaper, a thread outside the library (so the job may stop and join
// library threads, the caller's among them), which runs jobs in order.
void RunOffLibraryThread(std::function<void()> job);
// Drops one reference to `object`: at once off library threads, on the
// reaper from a library thread (the reference may be the last, and the
// destructor may join that very thread).
void ReleaseOffLibraryThread(IQxUnknown* object);
// Waits up to ms until the reaper has run every job handed to it so far;
// true when it has. On a library thread it answers false at once.
bool FlushOffLibraryThread(uint32_t ms);

// Marks the current thread as one of the library's for its lifetime; for
// workers that are not kernel threads. `owner` (may be null) is what
// IsCurrentThread compares against.
struct SQxLibraryThreadMark {
    explicit SQxLibraryThreadMark(const IQxThread* owner = nullptr);
    ~SQxLibraryThreadMark();
    SQxLibraryThreadMark(const SQxLibraryThreadMark&) = delete;
    SQxLibraryThreadMark& operator=(const SQxLibraryThreadMark&) = delete;

private:
    const IQxThread* m_prevOwner;
    bool m_prevLibrary;
};
}  // namespace QxKernel
bool QxCreateAlarmClock(IQxAlarmClock** out);
