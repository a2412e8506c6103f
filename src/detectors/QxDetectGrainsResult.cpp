/*
 * Splits one laser line into the points kept for the algorithm and a full copy for display or
 * output, then lends both out as raw arrays. SetResultData computes them and SetResult stores
 * them; grains and status are set separately.
 */
#include "detectors/QxDetectGrainsResult.h"

#include "detectors/QxDetectLineBatch.h"

void CQxLumoDetectGrainsResult::SetResultData(IQxDetectLaserResult* line, double threshold) {
    std::vector<SQxLv3DPosition> kept, laser;
    const bool material = line && QxLineBatch::FilterLine(line, threshold, kept);
    int count = 0;
    const auto* p =
        line ? static_cast<const SQxLv3DPosition*>(line->Get3DResult(keResultDataType_Position, count)) : nullptr;
    if (p && count > 0) {
        double xOffset = 0, frameOffset = 0;
        line->GetOffsetValue(xOffset, frameOffset);
        laser.assign(p, p + count);
        // Only x is corrected: 120 with an offset of 20 becomes 100. The kept points do not get
        // this step.
        for (SQxLv3DPosition& q : laser) q.x -= xOffset;
    }
    SetResult(std::move(kept), std::move(laser), material);
}

void CQxLumoDetectGrainsResult::SetResult(std::vector<SQxLv3DPosition> kept, std::vector<SQxLv3DPosition> laser,
                                          bool canUse) {
    m_vecPoints = std::move(kept);
    m_vecLaserPoints = std::move(laser);
    m_bCanUse = canUse;
}

// The pointer belongs to this result and lasts until its list is replaced or cleared. For an empty
// list, rely on the count, not on a null pointer.
SQxLaserGrainsData* CQxLumoDetectGrainsResult::GetGrainsResult(int& count) {
    count = int(m_vecGrains.size());
    return m_vecGrains.data();
}

SQxLv3DPosition* CQxLumoDetectGrainsResult::GetLaser3DResult(int& count) {
    count = int(m_vecLaserPoints.size());
    return m_vecLaserPoints.data();
}

SQxLv3DPosition* CQxLumoDetectGrainsResult::GetProcess3DResult(int& count) {
    count = int(m_vecPoints.size());
    return m_vecPoints.data();
}

void CQxLumoDetectGrainsResult::ClearResource() {
    m_vecPoints.clear();
    m_vecLaserPoints.clear();
    m_vecGrains.clear();
    // The time stamp is not reset here.
    m_eStatus = keGrainLaserStatus_Unknown;
    m_bCanUse = true;
}
