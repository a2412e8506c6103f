/*
 * Sends time reads and sleeps through one atomic source pointer and falls back to the steady clock
 * while it is null. The time scale is a separate value used by ScaledWaitUs, so a faster clock
 * needs both SetSource and SetTimeScale. CQxScaledClock reads and sleeps on real time itself,
 * which keeps an installed instance from calling back into itself.
 */
#include "kernel/QxClock.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {
uint64_t RealNowUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
std::atomic<IQxClockSource*> g_source{nullptr};
std::atomic<double> g_scale{1.0};
}  // namespace

uint64_t QxClock::NowUs() {
    IQxClockSource* s = g_source.load(std::memory_order_acquire);
    return s ? s->NowUs() : RealNowUs();
}
void QxClock::SleepUs(uint64_t us) {
    IQxClockSource* s = g_source.load(std::memory_order_acquire);
    if (s)
        s->SleepUs(us);
    else
        std::this_thread::sleep_for(std::chrono::microseconds(us));
}
void QxClock::SleepMs(uint32_t ms) { SleepUs(uint64_t(ms) * 1000); }
void QxClock::SetSource(IQxClockSource* src) { g_source.store(src, std::memory_order_release); }
IQxClockSource* QxClock::GetSource() { return g_source.load(std::memory_order_acquire); }
void QxClock::SetTimeScale(double scale) { g_scale.store(scale > 0 ? scale : 1.0); }
double QxClock::GetTimeScale() { return g_scale.load(); }
// At scale 100 a time-out of 500 ms becomes 500000 / 100 = 5000 µs.
uint64_t QxClock::ScaledWaitUs(uint32_t ms) { return uint64_t(double(ms) * 1000.0 / GetTimeScale()); }

CQxScaledClock::CQxScaledClock(double scale) : m_scale(scale > 0 ? scale : 1.0), m_base(RealNowUs()) {}
CQxScaledClock::~CQxScaledClock() {
    // A source installed after this one stays in place, together with its scale.
    if (QxClock::GetSource() == this) {
        QxClock::SetSource(nullptr);
        QxClock::SetTimeScale(1.0);
    }
}
// Only the time since construction is stretched: at scale 100, 2 ms of real time read as m_base +
// 200000.
uint64_t CQxScaledClock::NowUs() { return m_base + uint64_t(double(RealNowUs() - m_base) * m_scale); }
void CQxScaledClock::SleepUs(uint64_t us) {
    std::this_thread::sleep_for(std::chrono::microseconds(uint64_t(double(us) / m_scale)));
}
