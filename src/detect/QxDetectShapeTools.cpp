/*
 * Builds the line tool's request and the distance windows of the three shape tools with Values or
 * SendWindow, and returns the board's code from Send to the caller.
 */
#include "detect/QxDetectShapeTools.h"

int CQxDetectLine::Detect() {
    if (!m_pBoard) return -1;
    Values(1);
    return Send(keNubraDeviceCmd_DetectLine, true);
}

int CQxDetectLine::SetDetectDistance(int minDistance, int maxDistance) {
    if (!m_pBoard || minDistance >= maxDistance) return -1;
    if (minDistance == m_nMin && maxDistance == m_nMax) return 0;
    m_nMin = minDistance;
    m_nMax = maxDistance;
    // A non-zero code from the clear ends the call here, so the new window is then not sent.
    if (const int rc = Send(keNubraDeviceCmd_ClearLineDistance, false)) return rc;
    Values(1, 0, minDistance, maxDistance);
    return Send(keNubraDeviceCmd_SetLineDistance, true);
}

int CQxDetectRect::SetDetectDistance(int minDistance, int maxDistance) {
    if (!IsNewWindow(minDistance, maxDistance)) return -1;
    return SendWindow(keNubraDeviceCmd_SetRectDistance, minDistance, maxDistance);
}

int CQxDetectTriangle::SetDetectDistance(int minDistance, int maxDistance) {
    if (!m_pBoard) return -1;
    return SendWindow(keNubraDeviceCmd_SetTriangleDistance, minDistance, maxDistance);
}
