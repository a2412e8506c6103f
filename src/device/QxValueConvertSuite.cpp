/*
 * Adds the steps of a wrapping counter to a 64-bit total, one Convert per value after
 * BeginConvert.
 */
#include "device/QxValueConvertSuite.h"

#include "kernel/QxLogUtils.h"

void CQxValueConvertSuite::BeginConvert() {
    m_nLastValue = kNone;
    m_nValue = 0;
}

uint64_t CQxValueConvertSuite::Convert(uint32_t raw) {
    uint32_t delta;
    if (m_nLastValue == kNone) {
        delta = raw;
    } else {
        // With maximum 65535, last 65534 and raw 3 give 3 + 1 + 1 = 5.
        delta = raw < m_nLastValue ? raw + (m_nMaxValue - m_nLastValue) + 1 : raw - m_nLastValue;
        // Only logged; the step is still added.
        if (delta > m_nMaxDelta) QxLogUtils::PrintLog(3, "%s Delta %d", m_strName.c_str(), int(delta));
    }
    m_nValue += delta;
    m_nLastValue = raw;
    return m_nValue;
}

bool QxCreateValueConvertSuite(const char* name, IQxValueConvertSuite** out) {
    if (!out) return false;
    *out = new CQxValueConvertSuite(name);
    return true;
}
