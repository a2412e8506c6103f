// One bounds-checked view of a received laser frame: the head's offset table,
// the 3D header and the image headers, each checked against the bytes that
// are actually there before any field is read.
#pragma once
#include <cstdint>

struct SQxFrameImageHeader {
    uint32_t nFrameIndex = 0;
    uint32_t nKind = 0;  // 1 or 2
    uint16_t nWidth = 0, nHeight = 0;
    uint32_t nTimeStamp = 0;
    uint16_t nX = 0, nY = 0;
    const uint8_t* pPixels = nullptr;  // width x height x bytes-per-pixel, checked
};

struct SQxFrameGeometry {
    uint32_t nHeadSize = 256;
    uint32_t nHeadTail = 104;
    uint32_t nProjectType = 0;
    uint32_t nCapability = 0;
    uint32_t nFrameIdMode = 0;
    uint32_t nBytesPerPixel = 1;  // 2 for 16-bit images
};

class CQxLaserFrameView {
public:
    static constexpr uint32_t kiCapSingleEye = 0x00200000;
    static constexpr uint32_t kiCapDelta = 0x00400000;
    static constexpr uint32_t kiCapSwingAngle = 0x02000000;

    // 0 when the frame is usable, else a result code; the view then holds
    // nothing. prefix is 4 for a divided-rebar push (kind word first).
    int Parse(const uint8_t* data, uint64_t length, const SQxFrameGeometry& geo, uint32_t prefix = 0);
    // Frame id at the 3D header (low 16 bits in frame-id mode); false when the
    // frame is too short to carry it.
    static bool PeekFrameId(const uint8_t* data, uint64_t length, const SQxFrameGeometry& geo, uint32_t& id);
    // 3D header position g from the frame start (after the prefix).
    static int64_t HeaderPos(const SQxFrameGeometry& geo);

    const uint8_t* pFrame = nullptr;  // frame start (after the prefix)
    uint64_t nLength = 0;             // bytes from pFrame
    uint32_t nLeftOffset = 0, nRightOffset = 0, nPointOffset = 0, nTearOffset = 0;
    // 3D header
    uint32_t nFrameIndex = 0;
    uint32_t nEncoderWord = 0;
    uint32_t nTimeStamp = 0;
    uint32_t nPointCount = 0;  // incl. the right-eye count of single-eye sensors
    uint16_t nFlags = 0;
    bool bDelta = false;
    bool bAngleValid = false;
    bool bEndAngle = false;
    const uint8_t* pPoints = nullptr;
    uint64_t nPointBytes = 0;
    const uint8_t* pTear = nullptr;
    bool bHasLeft = false, bHasRight = false;
    SQxFrameImageHeader sLeft, sRight;

private:
    int _ParseImage(int64_t g, uint64_t headerPos, uint32_t offset, const SQxFrameGeometry& geo,
                    SQxFrameImageHeader& img);
};
