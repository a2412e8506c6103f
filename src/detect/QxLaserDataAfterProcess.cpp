/*
 * Builds a new laser line from an input line, mapping each point against a reference line and
 * dropping points under a height, or hands out the input itself when neither is set. The two
 * setters record their choice as bits in m_nFlags, which Process reads. Process fills the new line
 * through BeginPushData, PushData for each kept point and EndPushData, then gives its reference to
 * the caller.
 */
#include "detect/QxLaserDataAfterProcess.h"

#include <cmath>
#include <new>

#include "blocks/QxLumoInnerUtils.h"
#include "detect/QxDetectLaserProcResult.h"

bool CQxLaserDataAfterProcess::CreateInstance(IQxLaserDataAfterProcess** out) {
    if (!out) return false;
    *out = new (std::nothrow) CQxLaserDataAfterProcess();
    return *out != nullptr;
}

int CQxLaserDataAfterProcess::SetRefrenceData(const SQxReferenceLaserLine& line) {
    m_sRefLine = line;
    m_nFlags |= kReference;
    return 0;
}

int CQxLaserDataAfterProcess::SetFilterHeight(double height) {
    m_dFilterHeight = height;
    if (std::fabs(height) > 1e-9)
        m_nFlags |= kFilterOn;
    else
        m_nFlags &= ~uint32_t(kFilterOn);
    return 0;
}

int CQxLaserDataAfterProcess::Process(IQxDetectResult* in, IQxDetectResult** out) {
    auto* line = in && in->GetType() == keDetectType_Laser ? dynamic_cast<IQxDetectLaserResult*>(in) : nullptr;
    if (!line || !out) return -1;
    if ((m_nFlags & (kFilterOn | kReference)) == 0) {
        *out = QxSafeAddRef(in);
        return 0;
    }
    int n3 = 0, n2 = 0;
    const auto* p3 = static_cast<const SQxLv3DPosition*>(line->Get3DResult(keResultDataType_Position, n3));
    const auto* p2 = static_cast<const SQxLv2DPosition*>(line->Get2DResult(keResultDataType_Position, n2));
    // Only points present in both arrays are taken.
    int n = n3 < n2 ? n3 : n2;
    // With n at 0 the loop is skipped, and the output is a line without points that still carries
    // the time stamp, offsets and surfaces.
    if (n < 0 || !p3 || !p2) n = 0;
    CQxRef<CQxDetectLaserProcResult> res(new (std::nothrow) CQxDetectLaserProcResult());
    if (!res) return 0;  // allocation failure is not reported as a code
    CQxRef<IQxSurface> left, right;
    line->GetSurface(left.put(), right.put());
    double xOffset = 0.0, frameOffset = 0.0;
    line->GetOffsetValue(xOffset, frameOffset);
    res->BeginPushData(n, line->GetTimeStamp(), line->GetFrameIndex(), xOffset, frameOffset, left.get(), right.get());
    left.reset();
    right.reset();
    int kept = 0;
    for (int i = 0; i < n; ++i) {
        SQxLv3DPosition p = p3[i];
        const double inputZ = p.z;
        if (m_nFlags & kReference) QxLumoInnerUtils::CalibLaser3DPoints(p, m_sRefLine, 0.0);
        // The input height decides; a z that is not a number is kept.
        if ((m_nFlags & kFilterOn) && m_dFilterHeight > inputZ) continue;
        // Numbers stay without gaps: if points 0 and 2 of three are kept they become 0 and 1,
        // while p2[i] still pairs each with the 2D position of its input index.
        p.nIndex = kept++;
        res->PushData(p, p2[i]);
    }
    res->EndPushData();
    *out = res.detach();
    return 0;
}
