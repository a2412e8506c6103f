/*
 * Parses the headers of a laser frame into offsets, counts and flags, and builds a result block
 * from that description. QxParseLumoLaserFrame copies no point or pixel data; it records where
 * each area lies and refuses a frame whose areas reach past its end. QxCreateLumoLaserBlock then
 * locks the frame, checks the recorded areas again and passes the points on through a window. Data
 * offsets in the table count from the 3D header, whereas the two image headers sit at fixed
 * positions. The info has to come from the same frame that is given to the maker.
 */
#include "blocks/QxLumoLaserFrame.h"

#include <cstring>

#include "QxLv/QxLvErrors.h"
#include "blocks/QxLumoBytes.h"
#include "blocks/QxLumoMemWindow.h"
#include "blocks/QxXilinxLumoResultBlock.h"
#include "kernel/QxLogUtils.h"

namespace {
using QxLumoBytes::U16;
using QxLumoBytes::U32;

// The 3D header ends where the left image header starts in both layouts: 132 + 40 and 140 + 32 are
// both 172.
constexpr uint64_t kLeftHeader = 172, kRightHeader = 204;
constexpr uint64_t kBytesPerKeyRecord = 9;  // 72 bits, the longest delta record

// [off, off + size) inside a frame of len bytes (no overflow: all < 2^34).
inline bool Inside(uint64_t off, uint64_t size, uint64_t len) { return off <= len && size <= len - off; }

// A data offset of 0 means that the image is absent, which is a success with bPresent false.
// bPresent is set last, so it is true only for an area that passed the kind, size and range
// checks.
int32_t ParseImage(const uint8_t* f, uint64_t len, uint64_t headerPos, uint64_t h, uint32_t dataOff,
                   const SQxLumoFrameFormat& fmt, const char* name, SQxLumoImageArea& a) {
    a = SQxLumoImageArea{};
    if (dataOff == 0) return 0;
    const uint8_t* ih = f + headerPos;
    a.nFrameIndex = U32(ih);
    // In these modes only the low 16 bits count as the index: 0x12345 becomes 0x2345. The 3D
    // header's index is cut the same way, so the two stay comparable.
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
    // Position plus size must also stay within the limit: with a limit of 1920, a width of 1000 at
    // x = 1000 reaches 2000 and is refused. The sums are made in 64 bits.
    if (a.nWidth > lim || a.nHeight > lim || uint64_t(a.nX) + a.nWidth > lim || uint64_t(a.nY) + a.nHeight > lim) {
        QxLogUtils::PrintLog(1, "Laser Frame: %s image %ux%u at %u,%u beyond %u", name, a.nWidth, a.nHeight, a.nX,
                             a.nY, fmt.nImageLimit);
        return keErrorCode_ImageSizeOutOfRange;
    }
    // The offset counts from the 3D header, not from the image's own header: h = 140 and dataOff =
    // 100 give 240.
    a.nOffset = h + dataOff;
    // An unset sample size counts as one byte, so a 640x480 image then takes 307200 bytes.
    a.nBytes = uint64_t(a.nWidth) * a.nHeight * (fmt.nImageBytesPerSample ? fmt.nImageBytesPerSample : 1);
    if (!Inside(a.nOffset, a.nBytes, len)) {
        QxLogUtils::PrintLog(1, "Laser Frame: %s image area outside the frame", name);
        return keErrorCode_NoData;
    }
    a.bPresent = true;
    return 0;
}
}  // namespace

// The output is reset first and filled step by step, so after a failure it may be partly filled
// and only the return code tells whether it can be used.
int32_t QxParseLumoLaserFrame(const uint8_t* f, uint64_t len, const SQxLumoFrameFormat& fmt,
                              SQxLumoLaserFrameInfo& o) {
    o = SQxLumoLaserFrameInfo{};
    if (!f || len < kQxLumoFrameMinSize) {
        QxLogUtils::PrintLog(1, "Laser Frame: %llu bytes, too short", (unsigned long long)len);
        return keErrorCode_NoData;
    }
    // The prefix moves only the offset table by 4 bytes; the 3D header and the image headers keep
    // their positions.
    const uint64_t t = fmt.bPushPrefix ? 4 : 0;
    const bool longHeader = fmt.nProjectType >= 1 && fmt.nProjectType <= 4;
    const uint64_t h = longHeader ? 132 : 140;
    o.nTableOffset = t;
    o.nHeaderOffset = h;
    o.nHeaderSize = longHeader ? 40 : 32;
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
    // The low 16 bits are the encoder and bit 16 is the last-line mark: 0x00010064 gives encoder
    // 100 with the last line set.
    const uint32_t enc = U32(hd + 8);
    o.nRawEncoder = enc & 0xFFFF;
    o.bLastLine = uint8_t((enc >> 16) & 1);
    o.nRawTimeStamp = U32(hd + 12);
    const uint16_t flags = U16(hd + 30);
    o.nPointCount = U16(hd + 28);
    // Single-eye frames carry two counts that are added: 300 and 200 make 500 points.
    if (o.bSingleEye) o.nPointCount += U16(hd + 24);
    // The frame's flag counts only if the device's capability bit agrees, and single-eye points
    // are always treated as raw. This is settled before the point area, whose size depends on it.
    o.bDelta = (flags & 1) && (cap & kQxLumoCapDelta) && !o.bSingleEye;
    o.bAnglePresent = (flags & 2) && (cap & kQxLumoCapSwingAngle);

    if (int32_t rc = ParseImage(f, len, kLeftHeader, h, U32(table), fmt, "left", o.sLeft)) return rc;
    if (int32_t rc = ParseImage(f, len, kRightHeader, h, U32(table + 4), fmt, "right", o.sRight)) return rc;

    const uint32_t pointOff = U32(table + 8);
    // An offset of 0 means no points area; nPointCount still keeps the header's count.
    if (pointOff != 0) {
        o.bHasPoints = true;
        o.nPointOffset = h + pointOff;
        const uint64_t n = o.nPointCount;
        if (o.bDelta) {
            // The stream holds n records of 36 or 72 bits; the window runs to
            // the end of the frame, at most n key records long.
            const uint64_t least = (n * 36 + 7) / 8;
            // Three records need at least (3 * 36 + 7) / 8 = 14 bytes and take at most 27. With 20
            // bytes left in the frame the window is 20 bytes long; with 13 left the frame is
            // refused.
            if (!Inside(o.nPointOffset, least, len)) {
                QxLogUtils::PrintLog(1, "Laser Frame: delta points outside the frame");
                return keErrorCode_NoData;
            }
            // The check above ensures that the offset is not past the end, so this subtraction
            // cannot wrap.
            const uint64_t rest = len - o.nPointOffset, most = n * kBytesPerKeyRecord;
            o.nPointBytes = rest < most ? rest : most;
        } else {
            // Raw points have a fixed size, so the exact length is required: 500 single-eye points
            // take 4000 bytes, 500 others 8000.
            o.nPointBytes = n * (o.bSingleEye ? 8 : 16);
            if (!Inside(o.nPointOffset, o.nPointBytes, len)) {
                QxLogUtils::PrintLog(1, "Laser Frame: %u points outside the frame", o.nPointCount);
                return keErrorCode_NoData;
            }
        }
    }
    // A tear area belongs to single-eye frames only, and for them it is required: one that does
    // not fit fails the whole parse.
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

// The lock is held until the end because the header and tear pointers given to the block lead
// straight into the frame's memory.
int32_t QxCreateLumoLaserBlock(IQxMemBlock* frame, const SQxLumoLaserFrameInfo& info, const SQxLumoBlockSource& src,
                               IQxDataBlock** out) {
    if (!out) return keErrorCode_NullParam;
    *out = nullptr;
    SQxLockMemory mem;
    const bool locked = frame && frame->LockMemory(mem);
    if (!locked || !mem.data) {
        // Unlocks only if the lock itself succeeded, so that the calls stay paired.
        if (locked) frame->UnLockMemory();
        QxLogUtils::PrintLog(1, "Laser Frame: cannot lock the frame");
        return keErrorCode_NoData;
    }
    const uint64_t len = mem.size;
    // The offsets are checked against the size just locked before any pointer is formed from them.
    const bool ok = len >= kQxLumoFrameMinSize && Inside(info.nHeaderOffset, 40, len) &&
                    (!info.bHasPoints || Inside(info.nPointOffset, info.nPointBytes, len)) &&
                    (!info.bHasTear || Inside(info.nTearOffset, kQxLumoTearAreaSize, len));
    // Stays null for a frame without points, and the block is then created with a null window.
    IQxMemBlock* window = nullptr;
    int32_t rc = 0;
    if (!ok) {
        QxLogUtils::PrintLog(1, "Laser Frame: frame does not hold its parsed areas");
        rc = keErrorCode_NoData;
    } else if (info.bHasPoints && !CQxLumoMemWindow::CreateInstance(frame, info.nPointOffset, info.nPointBytes, &window)) {
        rc = keErrorCode_NoData;
    } else {
        // The angle is the raw encoder times the resolution, such as 200 * 0.5 = 100, and 0 when
        // the frame carries none.
        const float angle = info.bAnglePresent ? float(info.nRawEncoder) * src.fAngleResolution : 0.0f;
        CQxXilinxLumoResultBlock::CreateInstance(
            src.pLeft, src.pRight, src.pColor, window, src.bBinMode,
            info.bCMode, src.bGrayAttr, info.nRawTimeStamp, info.nRawFrameIndex, info.nRawEncoder,
            src.nTimeStamp, src.nFrameIndex, src.nEncoder, info.bAnglePresent, angle, info.bLastLine, info.bSingleEye,
            info.nPointCount, mem.data + info.nHeaderOffset, info.bHasTear ? mem.data + info.nTearOffset : nullptr,
            nullptr, src.pPool, src.nCapacity,
            info.bDelta ? CQxXilinxLumoResultBlock::keXilinxEyeDataCompressType_Delta
                        : CQxXilinxLumoResultBlock::keXilinxEyeDataCompressType_Raw,
            src.bColor2D, src.pConvertor, src.pColorLookup, src.pZComp, src.nZComp, src.pFrameParam, out);
    }
    // This function gives up its own hold on the window while the frame is still locked, and
    // unlocks the frame last.
    QxSafeRelease(&window);
    frame->UnLockMemory();
    return rc;
}
