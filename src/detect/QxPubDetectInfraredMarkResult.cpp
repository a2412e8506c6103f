/*
 * Turns a control board's mark block into a sorted array, and wraps a sensor's block in a result
 * that forwards to it. SetResultData empties the result, finds the count behind an optional
 * prefix, copies the records, then steps over two images. Members are filled only after these
 * checks pass, so a refused block leaves no partial result.
 */
#include "detect/QxPubDetectInfraredMarkResult.h"

#include <algorithm>
#include <cstring>

#include "QxLv/QxLvErrors.h"
#include "kernel/QxLogUtils.h"

CQxPubDetectInfraredMarkResult::CQxPubDetectInfraredMarkResult(IQxXilinxInfraredMarkDataBlock* block)
    : m_pBlock(CQxRef<IQxXilinxInfraredMarkDataBlock>::Share(block)) {}

bool CQxPubDetectInfraredMarkResult::CreateInstance(IQxXilinxInfraredMarkDataBlock* block,
                                                    IQxDetectInfraredMarkResult** out) {
    if (!block || !out) return false;
    *out = new CQxPubDetectInfraredMarkResult(block);
    return true;
}

namespace {
uint32_t U32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// One optional compressed image: u32 length and its bytes, when more than 4
// bytes remain. False when the length runs past the end.
bool SkipImage(const uint8_t* data, uint64_t length, uint64_t& at) {
    // Four or fewer bytes left count as no image and stay unread. The caller keeps at within
    // length, so the subtraction cannot wrap.
    if (length - at <= 4) return true;
    const uint64_t n = U32(data + at);
    at += 4;
    if (n > length - at) return false;
    at += n;
    return true;
}
}  // namespace

int CQxDetectInfraredMarkResult::SetResultData(const uint8_t* data, uint64_t length, IQxSurfacePool*,
                                               const SQxLvROIRect&, const SQxLvROIRect&, uint64_t timeStamp,
                                               uint64_t frameIndex) {
    ClearResource();
    if (!data || length == 0) return keErrorCode_NullParam;
    uint64_t at = 0;
    // A first word of 0x01000000 puts the count at offset 12, 0x01000010 puts it at offset 4, and
    // 0x00000010 is itself the count.
    if (length >= 4 && (U32(data) >> 24) != 0) at = (U32(data) & 0xFFFFFFu) == 0 ? 12 : 4;
    constexpr uint64_t kRecord = sizeof(SQxCircleMarkPosInfo);
    const uint64_t n = at + 4 <= length ? U32(data + at) / 5ull : 0;
    // The first test must come first: it keeps length - at - 4 from wrapping. A count word of 10
    // gives 2 records, which need 352 bytes after it.
    if (at + 4 > length || n > keMaxInfraredMarks || n * kRecord > length - at - 4) {
        QxLogUtils::PrintLog(1, "Infrared Mark: board block of %llu bytes does not hold its marks",
                             (unsigned long long)length);
        return keErrorCode_ParseFailed;
    }
    at += 4;
    std::vector<SQxCircleMarkPosInfo> marks(n);
    if (n) std::memcpy(marks.data(), data + at, n * kRecord);
    at += n * kRecord;
    if (!SkipImage(data, length, at) || !SkipImage(data, length, at)) {
        QxLogUtils::PrintLog(1, "Infrared Mark: board block image runs past its %llu bytes",
                             (unsigned long long)length);
        return keErrorCode_ParseFailed;
    }
    std::sort(marks.begin(), marks.end(), QxInfraredMarkLess);
    m_Marks = std::move(marks);
    m_nTimeStamp = timeStamp;
    m_nFrameIndex = frameIndex;
    return 0;
}

void CQxDetectInfraredMarkResult::ClearResource() {
    m_Marks.clear();
    m_nTimeStamp = 0;
    m_nFrameIndex = 0;
}

// The pointer holds until the next SetResultData or ClearResource.
const void* CQxDetectInfraredMarkResult::GetMarkPos(int& count) {
    count = int(m_Marks.size());
    return m_Marks.data();
}
