/*
 * Stores copies of one line's points and scalars and lends out pointers into its own vectors,
 * which hold until the next SetResult, ClearResource or the last release.
 */
#include "detectors/QxDetectAggregateResult.h"

void CQxDetectAggregateResult::SetResult(const SQxLv3DPosition* points, const SQxLv2DPosition* points2D, int count,
                                         uint64_t timeStamp, uint64_t frameIndex, double xOffset, double frameOffset) {
    // A null array or a count such as -3 gives n = 0; cast directly, -3 would become a huge size.
    // The same n bounds the 2D points.
    const size_t n = points && count > 0 ? size_t(count) : 0;
    m_vecPoints.assign(points, points + n);
    if (points2D) m_vec2DPoints.assign(points2D, points2D + n);
    m_nTimeStamp = timeStamp;
    m_nFrameIndex = frameIndex;
    m_dXOffset = xOffset;
    m_dFrameOffset = frameOffset;
}

SQxLv3DPosition* CQxDetectAggregateResult::GetLaser3DResult(int& count) {
    count = int(m_vecPoints.size());
    return m_vecPoints.data();
}

SQxLv2DPosition* CQxDetectAggregateResult::Get2DResult(int& count) {
    count = int(m_vec2DPoints.size());
    return m_vec2DPoints.data();
}

void CQxDetectAggregateResult::GetOffsetValue(double& xOffset, double& frameOffset) {
    xOffset = m_dXOffset;
    frameOffset = m_dFrameOffset;
}

void CQxDetectAggregateResult::ClearResource() {
    m_vecPoints.clear();
    m_vec2DPoints.clear();
    m_nTimeStamp = m_nFrameIndex = 0;
    m_dXOffset = m_dFrameOffset = 0.0;
}
