// Steady clock and sleep that tests can replace, so long waits (heartbeats,
// motor waits, strobe switch-off) run in milliseconds. Product code never
// reads the wall clock for elapsed time.
#pragma once
#include <cstdint>

class IQxClockSource {
public:
    virtual ~IQxClockSource() = default;
    virtual uint64_t NowUs() = 0;  // monotonic microseconds
    virtual void SleepUs(uint64_t us) = 0;
};

namespace QxClock {
uint64_t NowUs();
inline uint64_t NowMs() { return NowUs() / 1000; }
void SleepMs(uint32_t ms);
void SleepUs(uint64_t us);
// Installs a replacement source (null restores the real clock). Not owned.
void SetSource(IQxClockSource* src);
IQxClockSource* GetSource();
// Factor by which waits on events and signals are shortened (test clock).
// Real time 1.0; a test clock that runs N times faster sets N.
void SetTimeScale(double scale);
double GetTimeScale();
// Converts a product time-out in ms to real wall time in µs under the scale.
uint64_t ScaledWaitUs(uint32_t ms);
}  // namespace QxClock

// A clock that runs `scale` times faster than real time. Install with
// CQxScaledClock c(100); QxClock::SetSource(&c); QxClock::SetTimeScale(100).
class CQxScaledClock : public IQxClockSource {
public:
    explicit CQxScaledClock(double scale);
    ~CQxScaledClock() override;
    uint64_t NowUs() override;
    void SleepUs(uint64_t us) override;

private:
    double m_scale;
    uint64_t m_base;
};
