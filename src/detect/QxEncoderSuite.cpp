/*
 * Turns raw encoder counts into a signed running distance. The parameter setters refresh the
 * distance per count through _UpdateStep; ConvertEncodeData adds each count difference to a total
 * and multiplies that total by the step. Clear, also reached through BeginConvertEncodeData, has
 * to come before a new scan, or its first value is measured from the last one of the scan before.
 */
#include "detect/QxEncoderSuite.h"

#include <cmath>

#include "kernel/QxLogUtils.h"

CQxEncoderSuite::CQxEncoderSuite(const char* name) : m_strName(name ? name : "") {}

void CQxEncoderSuite::_UpdateStep() {
    if (m_eParamType == keEncodeParamType_RollerRadius) {
        // A resolution of 0 would make the step infinite; such a value is never kept.
        m_dStep = (m_dRollerRadius * 3.1415926 + m_dRollerRadius * 3.1415926) / double(m_nResolution);
    } else if (m_eParamType == keEncodeParamType_DistancePerPulse) {
        m_dStep = m_dDistancePerPulse;
    }
}

void CQxEncoderSuite::SetEncodeParamType(EQxEncodeParamType t) {
    m_eParamType = t;
    _UpdateStep();
}

void CQxEncoderSuite::SetRollerRadius(double r) {
    if (std::fabs(m_dRollerRadius - r) >= 1e-7) {
        m_dRollerRadius = r;
        _UpdateStep();
    }
}

void CQxEncoderSuite::SetResolution(uint32_t n) {
    if (n == 0) {
        QxLogUtils::PrintLog(2, "%s: encoder resolution 0 refused", m_strName.c_str());
        return;
    }
    if (n != m_nResolution) {
        m_nResolution = n;
        _UpdateStep();
    }
}

void CQxEncoderSuite::SetEncodeDistancePerPulse(double d) {
    m_dDistancePerPulse = d;
    _UpdateStep();
}

int CQxEncoderSuite::SetMaxEncoderNo(uint32_t n) {
    if (n == 0) return -1;
    m_nMaxEncoderNo = n;
    return 0;
}

void CQxEncoderSuite::Clear() {
    m_nLastEncoderNo = kNone;
    m_nCount = 0;
}

// The direction sign is applied on reading, so SetRunDirection needs no _UpdateStep.
double CQxEncoderSuite::GetEncodeStep() { return m_eRunDirection != 0 ? -m_dStep : m_dStep; }

double CQxEncoderSuite::ConvertEncodeData(uint32_t raw) {
    uint32_t delta;
    if (m_nLastEncoderNo == kNone)
        delta = raw;  // the first value of a scan counts from zero
    else if (raw < m_nLastEncoderNo)
        delta = raw + (m_nMaxEncoderNo - m_nLastEncoderNo);  // wrapped
    else
        delta = raw - m_nLastEncoderNo;
    m_nCount += delta;
    m_nLastEncoderNo = raw;
    // The whole total is scaled by the step in force now: 100 counts at 0.5 give 50, and -50 once
    // the direction is switched to reverse.
    return double(m_nCount) * GetEncodeStep();
}

bool QxCreateEncodeSuite(const char* name, IQxEncoderSuite** out) {
    if (!out) return false;
    *out = new CQxEncoderSuite(name);
    return *out != nullptr;
}
