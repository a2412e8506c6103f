#include "detect/QxLumoDetectLaserPeakValleyResult.h"

#include "detect/QxLumoLaserGeometry.h"

bool CQxLumoDetectLaserPeakValleyResult::CreateInstance(IQxDetectLaserResult* line, double minSlotDeep,
                                                        IQxDetectLaserPeakValleyResult** out) {
    return QxHandOut(new (std::nothrow) CQxLumoDetectLaserPeakValleyResult(), out,
                     [&](CQxLumoDetectLaserPeakValleyResult* r) {
                         r->SetDetectLaserResult(line, minSlotDeep);
                         return true;
                     });
}

void CQxLumoDetectLaserPeakValleyResult::SetDetectLaserResult(IQxDetectLaserResult* line, double minSlotDeep) {
    if (!line) return;
    m_vecPeaks.clear();
    m_vecValleys.clear();
    m_pLine = CQxRef<IQxDetectLaserResult>::Share(line);
    int n = 0;
    auto* pts = static_cast<const SQxLv3DPosition*>(line->Get3DResult(keResultDataType_Position, n));
    if (pts && n > 0) QxLumoInnerUtils::QxGetPeakValleyPoints(pts, uint32_t(n), minSlotDeep, m_vecPeaks, m_vecValleys);
}

bool CQxLumoDetectLaserPeakValleyResult::GetSurface(IQxSurface** left, IQxSurface** right) {
    return m_pLine ? m_pLine->GetSurface(left, right) : false;
}

void CQxLumoDetectLaserPeakValleyResult::ClearResource() {
    m_pLine.reset();
    m_vecPeaks.clear();
    m_vecValleys.clear();
}
