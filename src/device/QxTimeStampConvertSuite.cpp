/*
 * Sums the steps between wrapping 32-bit stamps into a 64-bit tick total and returns it scaled.
 * BeginConvert must come before the optional SetStartTimeStamp, since it clears the state that one
 * seeds. Convert advances the total; FormatConvert only places a stamp relative to it.
 */
#include "device/QxTimeStampConvertSuite.h"

#include <cstdlib>

#include "kernel/QxClock.h"
#include "kernel/QxLogUtils.h"

void CQxTimeStampConvertSuite::BeginConvert() {
    m_nLastTimeStamp = kNone;
    m_nValue = 0;
    m_nLastDelta = kNone;
    m_WarnLimit.Reset();
}

// The low 32 bits become the last raw stamp: start 0x100000010, then raw 0x30, adds 0x20 ticks.
// The factor set before is replaced.
void CQxTimeStampConvertSuite::SetStartTimeStamp(uint64_t start) {
    m_nLastTimeStamp = uint32_t(start);
    m_nValue = start;
    m_nLastDelta = kNone;
    m_dFactor = 0.01;
}

uint64_t CQxTimeStampConvertSuite::Convert(uint32_t raw) {
    uint32_t delta;
    if (m_nLastTimeStamp == kNone) {
        delta = raw;  // the first stamp counts from zero
    } else {
        // A lower stamp counts as a wrap, so stamps must come in order.
        if (raw < m_nLastTimeStamp)
            delta = raw + (m_nMaxTimeStamp - m_nLastTimeStamp) + 1;  // wrapped
        else
            delta = raw - m_nLastTimeStamp;
        if (m_bAutoCheck) {
            if (m_nLastDelta != kNone) {
                int64_t diff = std::llabs(int64_t(int32_t(delta - m_nLastDelta)));
                uint64_t held = 0;
                // After a step of 100, a step of 151 warns and 150 does not.
                if (diff > int64_t(m_nLastDelta / 2) && QxLogUtils::IsLevelOn(2) &&
                    m_WarnLimit.Allow(QxClock::NowMs(), held))
                    QxLogUtils::PrintLog(2, "%s TimeStamp Delta %u %u [%u,%u] (%llu more held back)", m_strName.c_str(),
                                         delta, m_nLastDelta, raw, m_nLastTimeStamp, (unsigned long long)held);
            }
            m_nLastDelta = delta;
        }
    }
    m_nValue += delta;
    m_nLastTimeStamp = raw;
    return _Scale(m_nValue);
}

uint64_t CQxTimeStampConvertSuite::FormatConvert(uint32_t raw) {
    if (m_nLastTimeStamp == kNone) return raw;
    uint32_t forward, backward;
    if (raw < m_nLastTimeStamp) {
        forward = raw + (m_nMaxTimeStamp - m_nLastTimeStamp);
        backward = m_nLastTimeStamp - raw;
    } else {
        forward = raw - m_nLastTimeStamp;
        backward = m_nLastTimeStamp + (m_nMaxTimeStamp - raw);
    }
    // Takes the shorter way round, forward on a tie; backward < m_nValue keeps the unsigned result
    // from going below zero.
    uint64_t v = (forward > backward && backward < m_nValue) ? m_nValue - backward : m_nValue + forward;
    return _Scale(v);
}

bool QxCreateTimeStampConvertSuite(const char* name, IQxTimeStampConvertSuite** out) {
    if (!out) return false;
    *out = new CQxTimeStampConvertSuite(name);
    return true;
}
