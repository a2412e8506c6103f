// Threads, events, signals and alarm clocks of the base layer.
#pragma once
#include <cstdint>
#include <functional>

#include "kernel/QxUnknown.h"

enum EQxSignalWait : int {
    keSignalWait_Signaled = 1,
    keSignalWait_Closed = 2,
    keSignalWait_Pending = 3,
};

// Manual- or auto-reset event; waits are in product milliseconds.
class IQxEvent : public IQxUnknown {
public:
    virtual void Set() = 0;
    virtual void Reset() = 0;
    // True when the event is (or becomes) set within ms; 0 polls.
    virtual bool Wait(uint32_t ms) = 0;
    virtual bool IsSet() = 0;
};

// Sticky signal: once fired a wait answers fired; once closed, closed; closed
// wins over fired.
class IQxSignal : public IQxUnknown {
public:
    virtual void Fire() = 0;
    virtual void Close() = 0;
    virtual int Wait(uint32_t ms) = 0;  // EQxSignalWait
};

// A thread running a bound function that receives the stop event and polls it.
class IQxThread : public IQxUnknown {
public:
    using ThreadFn = std::function<void(IQxEvent* stop)>;
    virtual bool Bind(ThreadFn fn, const char* description) = 0;
    virtual void SetLevel(int level) = 0;
    virtual bool Start() = 0;
    virtual void Stop() = 0;              // sets the stop event
    virtual bool Wait(uint32_t ms) = 0;   // true when the function has returned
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
}  // namespace QxKernel
bool QxCreateAlarmClock(IQxAlarmClock** out);
