/*
 * Holds the conversion data that result blocks read. Setters copy whole arrays of 16 doubles and
 * ignore a null pointer, keeping the earlier matrix. The two RT setters also derive a flag from
 * the new matrix, so changes made through the mutable getters leave that flag as it was.
 */
#include "device/QxXilinxDeviceFrameParamData.h"

#include <cstring>

#include "kernel/QxMatrixUtils.h"

CQxXilinxDeviceFrameParamData::CQxXilinxDeviceFrameParamData() {
    memset(m_dQMatrix, 0, sizeof m_dQMatrix);
    // The three transformations start as the identity so a block that reads
    // them before the device sets them converts nothing; the flags say so.
    QxMatrixUtils::SetIdentity(m_dInverseRT);
    QxMatrixUtils::SetIdentity(m_dResultRT);
    QxMatrixUtils::SetIdentity(m_dStereo2Left);
    memset(m_nRefPoint, 0, sizeof m_nRefPoint);
    memset(&m_sLeftROI, 0, sizeof m_sLeftROI);
    memset(&m_sRightROI, 0, sizeof m_sRightROI);
}

void CQxXilinxDeviceFrameParamData::UpdateQMatrix(const double* q) {
    if (q) memcpy(m_dQMatrix, q, sizeof m_dQMatrix);
}

void CQxXilinxDeviceFrameParamData::SetInverseRT(const double* m) {
    if (!m) return;
    memcpy(m_dInverseRT, m, sizeof m_dInverseRT);
    // Derived on each set, so matrix and flag change together.
    m_bPositive = QxMatrixUtils::IsPositiveMatrix(m);
}

void CQxXilinxDeviceFrameParamData::SetResultRT(const double* m) {
    if (!m) return;
    memcpy(m_dResultRT, m, sizeof m_dResultRT);
    // The opposite sense of m_bPositive: an identity here means that there is no output
    // transformation to apply.
    m_bNeedResult = !QxMatrixUtils::IsPositiveMatrix(m);
}

void CQxXilinxDeviceFrameParamData::SetRefPoint(int x, int y, int z) {
    m_nRefPoint[0] = x;
    m_nRefPoint[1] = y;
    m_nRefPoint[2] = z;
}

void CQxXilinxDeviceFrameParamData::GetRefPoint(int& x, int& y, int& z) const {
    x = m_nRefPoint[0];
    y = m_nRefPoint[1];
    z = m_nRefPoint[2];
}

void CQxXilinxDeviceFrameParamData::UpdateUsingCalibROI(const SQxLvROIRect& left, const SQxLvROIRect& right) {
    m_sLeftROI = left;
    m_sRightROI = right;
}

void CQxXilinxDeviceFrameParamData::GetUsingCalibROI(SQxLvROIRect& left, SQxLvROIRect& right) const {
    left = m_sLeftROI;
    right = m_sRightROI;
}

// Leaves the enable switch alone; EnableStereo2LeftConvert sets that separately.
void CQxXilinxDeviceFrameParamData::SetStereo2LeftMatrix(const double* m) {
    if (m) memcpy(m_dStereo2Left, m, sizeof m_dStereo2Left);
}
