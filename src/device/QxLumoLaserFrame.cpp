#include "device/QxLumoLaserFrame.h"

#include <cstring>

#include "QxLv/QxLvErrors.h"
#include "device/QxLumoBytes.h"
#include "kernel/QxLogUtils.h"

namespace {
using QxLumoBytes::U16;
using QxLumoBytes::U32;

constexpr uint64_t kImageHeaderSize = 24;
constexpr uint64_t kBytesPerKeyRecord = 9;  // 72 bits, the longest delta record

// [off, off + size) inside a frame of len bytes (no overflow: all < 2^34).
inline bool Inside(uint64_t off, uint64_t size, uint64_t len) { return off <= len && size <= len - off; }

int32_t ParseImage(const uint8_t* f, uint64_t len, uint64_t headerPos, uint64_t h, uint32_t dataOff,
                   const SQxLumoFrameFormat& fmt, const char* name, SQxLumoImageArea& a) {
    a = SQxLumoImageArea{};
    if (dataOff == 0) return 0;
    const uint8_t* ih = f + headerPos;
    a.nFrameIndex = U32(ih);
    if (fmt.nFrameIdMode >= 1) a.nFrameIndex &= 0xFFFF;
    a.nKind = U32(ih + 4);
    a.nWidth = U16(ih + 8);
    a.nHeight = U16(ih + 10);
    a.nTimeStamp = U32(ih + 12);
    a.nX = U16(ih + 20);
    a.nY = U16(ih + 22);
    if (a.nKind != 1 && a.nKind != 2) {
        QxLogUtils::PrintLog(1, "Laser Frame: %s image kind %u", name, a.nKind);
        return keErrorCode_BadBlockType;
    }
    const uint64_t lim = fmt.nImageLimit;
    if (a.nWidth > lim || a.nHeight > lim || uint64_t(a.nX) + a.nWidth > lim || uint64_t(a.nY) + a.nHeight > lim) {
        QxLogUtils::PrintLog(1, "Laser Frame: %s image %ux%u at %u,%u beyond %u", name, a.nWidth, a.nHeight, a.nX, a.nY,
                             fmt.nImageLimit);
        return keErrorCode_ImageSizeOutOfRange;
    }
    a.nOffset = h + dataOff;
    a.nBytes = uint64_t(a.nWidth) * a.nHeight * (fmt.nImageBytesPerSample ? fmt.nImageBytesPerSample : 1);
    if (!Inside(a.nOffset, a.nBytes, len)) {
        QxLogUtils::PrintLog(1, "Laser Frame: %s image area outside the frame", name);
        return keErrorCode_NoData;
    }
    a.bPresent = true;
    return 0;
}
}  // namespace

bool QxLumoFrameHeader(const SQxLumoFrameFormat& fmt, uint64_t& offset, uint32_t& size) {
    const bool longHeader = fmt.nProjectType >= 1 && fmt.nProjectType <= 4;
    const int64_t g = longHeader ? int64_t(fmt.nHeadSize) - int64_t(fmt.nHeadTail) - 20 : int64_t(fmt.nHeadSize) - 116;
    const int64_t table = (fmt.bPushPrefix ? 4 : 0) + 16;
    offset = g > 0 ? uint64_t(g) : 0;
    size = longHeader ? 40 : 32;
    return g >= table;
}

bool QxPeekLumoFrameId(const uint8_t* f, uint64_t len, const SQxLumoFrameFormat& fmt, uint32_t& id) {
    uint64_t h = 0;
    uint32_t size = 0;
    if (!f || !QxLumoFrameHeader(fmt, h, size) || !Inside(h, 4, len)) return false;
    id = U32(f + h);
    if (fmt.nFrameIdMode >= 1) id &= 0xFFFF;
    return true;
}

int32_t QxParseLumoLaserFrame(const uint8_t* f, uint64_t len, const SQxLumoFrameFormat& fmt, SQxLumoLaserFrameInfo& o) {
    o = SQxLumoLaserFrameInfo{};
    uint64_t h = 0;
    uint32_t headerSize = 0;
    if (!QxLumoFrameHeader(fmt, h, headerSize)) {
        QxLogUtils::PrintLog(1, "Laser Frame: head %u tail %u leave no 3D header", fmt.nHeadSize, fmt.nHeadTail);
        return keErrorCode_NoData;
    }
    // Both image headers follow the 3D header; the frame holds at least
    // everything up to the end of the right one.
    const uint64_t leftHeader = h + headerSize, rightHeader = leftHeader + 32;
    if (!f || len < rightHeader + kImageHeaderSize) {
        QxLogUtils::PrintLog(1, "Laser Frame: %llu bytes, too short", (unsigned long long)len);
        return keErrorCode_NoData;
    }
    const uint64_t t = fmt.bPushPrefix ? 4 : 0;
    o.nTableOffset = t;
    o.nHeaderOffset = h;
    o.nHeaderSize = headerSize;
    const uint8_t* table = f + t;
    const uint8_t* hd = f + h;

    if (U32(hd + 4) != 4) {
        QxLogUtils::PrintLog(1, "Laser Frame: 3D kind %u", U32(hd + 4));
        return keErrorCode_BadBlockType;
    }
    const uint32_t cap = fmt.nCapability;
    o.bSingleEye = (cap & kQxLumoCapSingleEye) ? 1 : 0;
    o.bCMode = (cap & kQxLumoCapCMode) ? 1 : 0;
    o.nRawFrameIndex = U32(hd);
    if (fmt.nFrameIdMode >= 1) o.nRawFrameIndex &= 0xFFFF;
    const uint32_t enc = U32(hd + 8);
    o.nRawEncoder = enc & 0xFFFF;
    o.bLastLine = uint8_t((enc >> 16) & 1);
    o.nRawTimeStamp = U32(hd + 12);
    const uint16_t flags = U16(hd + 30);
    o.nPointCount = U16(hd + 28);
    if (o.bSingleEye) o.nPointCount += U16(hd + 24);
    o.bDelta = (flags & 1) && (cap & kQxLumoCapDelta) && !o.bSingleEye;
    o.bAnglePresent = (flags & 2) && (cap & kQxLumoCapSwingAngle);

    if (int32_t rc = ParseImage(f, len, leftHeader, h, U32(table), fmt, "left", o.sLeft)) return rc;
    if (int32_t rc = ParseImage(f, len, rightHeader, h, U32(table + 4), fmt, "right", o.sRight)) return rc;

    const uint32_t pointOff = U32(table + 8);
    if (pointOff != 0) {
        o.bHasPoints = true;
        o.nPointOffset = h + pointOff;
        const uint64_t n = o.nPointCount;
        if (o.bDelta) {
            // The stream holds n records of 36 or 72 bits; the window runs to
            // the end of the frame, at most n key records long.
            const uint64_t least = (n * 36 + 7) / 8;
            if (!Inside(o.nPointOffset, least, len)) {
                QxLogUtils::PrintLog(1, "Laser Frame: delta points outside the frame");
                return keErrorCode_NoData;
            }
            const uint64_t rest = len - o.nPointOffset, most = n * kBytesPerKeyRecord;
            o.nPointBytes = rest < most ? rest : most;
        } else {
            o.nPointBytes = n * (o.bSingleEye ? 8 : 16);
            if (!Inside(o.nPointOffset, o.nPointBytes, len)) {
                QxLogUtils::PrintLog(1, "Laser Frame: %u points outside the frame", o.nPointCount);
                return keErrorCode_NoData;
            }
        }
    }
    if (o.bSingleEye) {
        o.bHasTear = true;
        o.nTearOffset = h + U32(table + 12);
        if (!Inside(o.nTearOffset, kQxLumoTearAreaSize, len)) {
            QxLogUtils::PrintLog(1, "Laser Frame: tear area outside the frame");
            return keErrorCode_NoData;
        }
    }
    return 0;
}
