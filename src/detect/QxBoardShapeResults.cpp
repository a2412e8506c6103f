/*
 * Turns the board's raw result blocks into typed results. Each SetResultData clears the object,
 * lets its QxBoardRecords parser fill m_data, and then hands the image bytes named there to
 * UnpackImage. A parser failure ends the call with -1 before the image is touched.
 */
#include "detect/QxBoardShapeResults.h"

#include "kernel/QxImageCompress.h"
#include "kernel/QxLogUtils.h"

template <class I>
void CQxBoardResultBase<I>::UnpackImage(const uint8_t* image, uint64_t length, IQxSurfacePool* pool) {
    if (!image || length == 0 || !pool) return;
    // A failed image is only logged, so SetResultData still returns 0 and the records can be read
    // without a surface.
    if (!QxImageUtils::CompressData2Surface(image, length, SQxVideoResolution{0, 0}, pool, m_pImage.put()))
        QxLogUtils::PrintLog(2, "Board Result: image of %llu bytes refused", static_cast<unsigned long long>(length));
}

// UnpackImage has its body in this source file, so each interface used with CQxBoardResultBase
// needs a line here; without it, other sources that call it fail to link.
template class CQxBoardResultBase<IQxDetectLineResult>;
template class CQxBoardResultBase<IQxDetectRectResult>;
template class CQxBoardResultBase<IQxDetectTriangleResult>;
template class CQxBoardResultBase<IQxDetectWorkPieceSlotResult>;
template class CQxBoardResultBase<IQxDetectCowNippleResult>;
template class CQxBoardResultBase<IQxDetectRedResult>;
template class CQxBoardResultBase<IQxDetectAsparagusResult>;
template class CQxBoardResultBase<IQxDetectLaserPeakValleyResult>;

// Every block: the result is cleared first, so a refused block leaves nothing.
int CQxDetectWorkPieceSlotResult::SetResultData(const uint8_t* data, uint64_t length, IQxSurfacePool* pool) {
    ClearResource();
    // The short circuit keeps null or empty data away from the parser.
    if (!data || length == 0 || QxBoardRecords::ParseWorkpieceSlotBlock(data, length, m_data) != 0) return -1;
    UnpackImage(m_data.pImage, m_data.nImage, pool);
    return 0;
}

int CQxDetectCowNippleResult::SetResultData(const uint8_t* data, uint64_t length, IQxSurfacePool* pool) {
    ClearResource();
    if (QxBoardRecords::ParseCowNippleBlock(data, length, m_data) != 0) return -1;
    UnpackImage(m_data.pImage, m_data.nImage, pool);
    return 0;
}

int CQxDetectRedDatesResult::SetResultData(const uint8_t* data, uint64_t length, IQxSurfacePool* pool) {
    ClearResource();
    if (QxBoardRecords::ParseRedDatesBlock(data, length, m_data) != 0) return -1;
    UnpackImage(m_data.pImage, m_data.nImage, pool);
    return 0;
}

int CQxDetectAsparagusResult::SetResultData(const uint8_t* data, uint64_t length, IQxSurfacePool* pool) {
    ClearResource();
    if (QxBoardRecords::ParseAsparagusBlock(data, length, m_data) != 0) return -1;
    UnpackImage(m_data.pImage, m_data.nImage, pool);
    return 0;
}
