/*
 * Decodes one laser frame in place. Parse finds the 3D header from the geometry, reads the offset
 * table at the frame start, then turns each nonzero offset into a pointer for an image, the points
 * or the tear block. Those offsets count from the 3D header, not from the frame start. Pixels and
 * points are not copied, so the caller's buffer must outlive the view.
 */
#include "device/QxLaserFrameView.h"

#include <cstring>

#include "QxLvDetect.h"

namespace {
// memcpy lets fields be read at unaligned addresses; values come out in host byte order.
uint32_t U32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
uint16_t U16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
bool LongProject(uint32_t t) { return t >= 1 && t <= 4; }
constexpr uint64_t kHeader3D = 32;
constexpr uint64_t kImageHeader = 24;
}  // namespace

int64_t CQxLaserFrameView::HeaderPos(const SQxFrameGeometry& geo) {
    // The signed arithmetic lets a too-small head size go negative, which callers reject: 100 -
    // 116 gives -16.
    if (LongProject(geo.nProjectType)) return int64_t(geo.nHeadSize) - int64_t(geo.nHeadTail) - 20;
    return int64_t(geo.nHeadSize) - 116;
}

bool CQxLaserFrameView::PeekFrameId(const uint8_t* data, uint64_t length, const SQxFrameGeometry& geo,
                                    uint32_t& id) {
    int64_t g = HeaderPos(geo);
    // Unlike Parse, this skips no prefix, so data must already point at the frame start.
    if (!data || g < 0 || uint64_t(g) + 4 > length) return false;
    id = U32(data + g);
    // Only the low 16 bits count in this mode: 0x00120005 becomes 5.
    if (geo.nFrameIdMode != 0) id &= 0xFFFF;
    return true;
}

int CQxLaserFrameView::_ParseImage(int64_t g, uint64_t headerPos, uint32_t offset, const SQxFrameGeometry& geo,
                                   SQxFrameImageHeader& img) {
    // Parse has only checked the 3D header's 32 bytes, and eye headers begin at or beyond their
    // end.
    if (headerPos + kImageHeader > nLength) return keErrorCode_DataTooShort;
    const uint8_t* h = pFrame + headerPos;
    img.nFrameIndex = U32(h);
    if (geo.nFrameIdMode != 0) img.nFrameIndex &= 0xFFFF;
    img.nKind = U32(h + 4);
    if (img.nKind != 1 && img.nKind != 2) return keErrorCode_BadBlockType;
    img.nWidth = U16(h + 8);
    img.nHeight = U16(h + 10);
    img.nTimeStamp = U32(h + 12);
    img.nX = U16(h + 20);
    img.nY = U16(h + 22);
    uint64_t start = uint64_t(g) + offset;
    uint64_t bytes = uint64_t(img.nWidth) * img.nHeight * geo.nBytesPerPixel;
    // The start test must come first, or the unsigned subtraction would wrap.
    if (start > nLength || bytes > nLength - start) return keErrorCode_DataTooShort;
    img.pPixels = pFrame + start;
    return 0;
}

// The view is reset first so a reused object keeps no old pointers. After a nonzero return, fields
// set before the failure remain.
int CQxLaserFrameView::Parse(const uint8_t* data, uint64_t length, const SQxFrameGeometry& geo, uint32_t prefix) {
    *this = CQxLaserFrameView();
    if (!data || length < prefix) return keErrorCode_NoData;
    const uint8_t* frame = data + prefix;
    uint64_t len = length - prefix;
    int64_t g = HeaderPos(geo);
    bool single = (geo.nCapability & kiCapSingleEye) != 0;
    // The offset table (three or four words) lies at the frame start, in
    // front of the 3D header.
    uint64_t table = single ? 16 : 12;
    // This also rejects a negative g before it is cast to unsigned.
    if (g < int64_t(table) || uint64_t(g) + kHeader3D > len) return keErrorCode_DataTooShort;
    pFrame = frame;
    nLength = len;
    nLeftOffset = U32(frame);
    nRightOffset = U32(frame + 4);
    nPointOffset = U32(frame + 8);
    nTearOffset = single ? U32(frame + 12) : 0;

    const uint8_t* h = frame + g;
    nFrameIndex = U32(h);
    if (geo.nFrameIdMode != 0) nFrameIndex &= 0xFFFF;
    if (U32(h + 4) != 4) return keErrorCode_BadBlockType;
    nEncoderWord = U32(h + 8);
    nTimeStamp = U32(h + 12);
    nPointCount = U16(h + 28);
    if (single) nPointCount += U16(h + 24);
    nFlags = U16(h + 30);
    // A flag bit counts only if the device capability is present too.
    bDelta = (nFlags & 1) && (geo.nCapability & kiCapDelta);
    bAngleValid = (nFlags & 2) && (geo.nCapability & kiCapSwingAngle);
    bEndAngle = (nEncoderWord & 0x10000) != 0;

    bool longHead = LongProject(geo.nProjectType);
    uint64_t leftHead = uint64_t(g) + (longHead ? 40 : 32);
    uint64_t rightHead = uint64_t(g) + (longHead ? 72 : 64);
    int rc;
    if (nLeftOffset) {
        if ((rc = _ParseImage(g, leftHead, nLeftOffset, geo, sLeft)) != 0) return rc;
        bHasLeft = true;
    }
    if (nRightOffset) {
        if ((rc = _ParseImage(g, rightHead, nRightOffset, geo, sRight)) != 0) return rc;
        bHasRight = true;
    }
    if (nPointOffset) {
        uint64_t start = uint64_t(g) + nPointOffset;
        // For example, 100 points take 800 bytes with a single eye, otherwise 1600.
        nPointBytes = uint64_t(nPointCount) * (single ? 8 : 16);
        // Delta-coded points are shorter than their decoded size; the block
        // decoder checks them against the bytes present.
        uint64_t need = bDelta ? 0 : nPointBytes;
        if (start > len || need > len - start) return keErrorCode_DataTooShort;
        pPoints = frame + start;
        // For delta data this is an upper bound, running to the frame end, not the exact block
        // size.
        if (bDelta) nPointBytes = len - start;
    }
    if (single && nTearOffset) {
        uint64_t start = uint64_t(g) + nTearOffset;
        // Only the start is checked, ensuring at least one byte is present.
        if (start >= len) return keErrorCode_DataTooShort;
        pTear = frame + start;
    }
    return 0;
}
