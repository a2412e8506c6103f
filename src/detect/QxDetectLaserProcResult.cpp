/*
 * Collects a laser line's 3D and 2D points in two parallel vectors and serves them as raw arrays.
 * A producer calls BeginPushData, then PushData per point, after which the getters can be used.
 * BeginPushData reserves room but keeps points already there, so filling an object again needs
 * ClearResource first.
 */
#include "detect/QxDetectLaserProcResult.h"

#include <algorithm>

void CQxDetectLaserProcResult::BeginPushData(int count, uint64_t timeStamp, uint64_t frameIndex, double xOffset,
                                             double frameOffset, IQxSurface* left, IQxSurface* right) {
    // Clamped before the cast: -1 would otherwise become a huge size_t and make reserve throw.
    const size_t n = size_t(std::max(count, 0));
    m_vec3D.reserve(n);
    m_vec2D.reserve(n);
    m_nTimeStamp = timeStamp;
    m_nFrameIndex = frameIndex;
    m_dXOffset = xOffset;
    m_dFrameOffset = frameOffset;
    m_pLeft = CQxRef<IQxSurface>::Share(left);
    m_pRight = CQxRef<IQxSurface>::Share(right);
}

bool CQxDetectLaserProcResult::GetSurface(IQxSurface** left, IQxSurface** right) {
    if (!left || !right) return false;
    *left = QxSafeAddRef(m_pLeft.get());
    *right = QxSafeAddRef(m_pRight.get());
    return *left && *right;
}

void CQxDetectLaserProcResult::ClearResource() {
    m_vec3D.clear();
    m_vec2D.clear();
    m_nTimeStamp = m_nFrameIndex = 0;
    m_dXOffset = m_dFrameOffset = 0;
    m_pLeft.reset();
    m_pRight.reset();
}

const void* CQxDetectLaserProcResult::Get3DResult(EQxResultDataType, int& count) {
    count = int(m_vec3D.size());
    return m_vec3D.empty() ? nullptr : m_vec3D.data();
}

const void* CQxDetectLaserProcResult::Get2DResult(EQxResultDataType, int& count) {
    count = int(m_vec2D.size());
    return m_vec2D.empty() ? nullptr : m_vec2D.data();
}
