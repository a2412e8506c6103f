#include "device/QxLogisticsDataBlocks.h"

#include "QxLv/QxLvErrors.h"

SQxLogisticsFrameHead QxDecodeLogisticsFrameHead(uint32_t word0, uint32_t word2, uint32_t frameIdMode) {
    SQxLogisticsFrameHead h;
    if (frameIdMode < 2) {
        h.nFrameIndex = frameIdMode == 0 ? word0 : (word0 & 0xFFFF);
        h.nPartIndex = word2 & 0xFFFF;
        h.bLastLine = word2 > 0xFFFF ? 1 : 0;
        return h;
    }
    h.nFrameIndex = word0 & 0xFFFF;
    h.nPartIndex = word0 >> 16;
    h.nEncoder = word2 & 0xFFFF;
    h.bLastLine = (word2 >> 16) & 1;
    h.bHasObject = (word2 >> 24) & 1;
    return h;
}

int32_t QxLocateLogisticsHeader(uint64_t size, uint32_t headLength, uint32_t headTail, uint64_t& offset) {
    const int64_t g = 4 + int64_t(headLength) - int64_t(headTail) - 24;
    if (g < 16) return keErrorCode_InvalidParam;  // the offset table ends at byte 16
    if (uint64_t(g) + 32 > size) return keErrorCode_DataTooShort;
    offset = uint64_t(g);
    return 0;
}
