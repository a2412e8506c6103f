/*
 * Finds the peaks and valleys of one laser line and keeps a reference to that line, which goes on
 * answering for the surfaces and the time stamp. The first request runs the search and leaves the
 * result in the caller's cache, where later requests find it. The two lists hold copies of the
 * points, computed once when the line is set.
 */
#include "detect/QxLumoDetectLaserPeakValleyResult.h"

#include "QxLv/QxLvErrors.h"
#include "detect/QxLumoLaserGeometry.h"

int CQxLumoDetectLaserPeakValleyResult::FromLastLine(IQxDetectLaserResult* last, double minSlotDeep,
                                                     CQxRef<IQxDetectLaserPeakValleyResult>& cache,
                                                     IQxDetectLaserPeakValleyResult** out) {
    if (!out) return keErrorCode_InvalidParam;
    // A filled cache wins over both last and minSlotDeep, so the caller has to empty it before a
    // new line or depth can take effect.
    if (!cache) {
        if (!last) return -1;
        CreateInstance(last, minSlotDeep, cache.put());
    }
    cache.CopyTo(out);
    return 0;
}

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
    // The search appends to its output lists, so the points of an earlier line have to go first.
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
