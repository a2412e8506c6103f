/*
 * Copies a laser line's 3D and 2D points together into buffers the caller provides.
 */
#include "QxNubraLaserBlock.h"

#include <algorithm>
#include <cstring>

namespace QxBoardStub {

CQxBoardLaserBlock::CQxBoardLaserBlock(uint64_t timeStamp, uint64_t frame, const std::vector<SQxLv3DPosition>& points)
    : m_line(timeStamp, frame, points) {}

int32_t CQxBoardLaserBlock::GetResult(EQxResultDataType type, void* points3D, void* points2D, int32_t& count) {
    int n3 = 0, n2 = 0;
    const void* p3 = m_line.Get3DResult(type, n3);
    const void* p2 = m_line.Get2DResult(type, n2);
    // Null buffers still get the count, so a caller can size them first; each must hold count
    // points.
    count = p3 && p2 ? std::min(n3, n2) : 0;
    if (points3D && points2D && count > 0) {
        memcpy(points3D, p3, size_t(count) * sizeof(SQxLv3DPosition));
        memcpy(points2D, p2, size_t(count) * sizeof(SQxLv2DPosition));
    }
    return 0;
}

}  // namespace QxBoardStub
