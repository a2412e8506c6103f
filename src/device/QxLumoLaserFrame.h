// The one place where a laser frame from the sensor is interpreted: the
// offset table, the 3D header, the two image headers, the point data and the
// tear area, each checked against the bytes actually there (64-bit sums).
//
// Frame layout (F = first byte, little-endian; head S bytes, tail L bytes,
// 256 and 104 unless the sensor reports others):
//   F+0    u32 push-type word, only in frames pushed as push type 6
//   T      offset table (T = F, or F + 4 with the push-type word): four u32
//          offsets counted from H: left image, right image, points, tear area
//   H      3D header: F + S - L - 20 (40 bytes, 132 by default) for project
//          types 1..4, else F + S - 116 (32 bytes, 140 by default); the
//          push-type word does not move it
//   H+40, H+72 (H+32, H+64 with the 32-byte header): left and right image
//          headers (24 bytes each), 172 and 204 by default
//   H+off  the data areas; offset 0 = absent (the tear area is always
//          present with the single-eye capability)
#pragma once
#include <cstdint>

#include "kernel/QxMemBlock.h"
#include "kernel/QxSurface.h"

class IQxDataBlock;
class CQxXilinxPointConvertor;
class CQxXilinxDeviceFrameParamData;
struct SQxLumoZCompensateData;

// Capability bits of the sensor that change the frame.
enum : uint32_t {
    kQxLumoCapCMode = 1u << 16,
    kQxLumoCapSingleEye = 1u << 21,
    kQxLumoCapDelta = 1u << 22,
    kQxLumoCapSwingAngle = 1u << 25,
};

constexpr uint32_t kQxLumoTearAreaSize = 520;
constexpr uint32_t kQxLumoMaxTearPoints = 32;

struct SQxLumoFrameFormat {
    bool bPushPrefix = false;           // push type 6: type word before the table
    uint32_t nProjectType = 0;          // 1..4: 40-byte header at F+132
    uint32_t nCapability = 0;           // the sensor's capability word
    uint32_t nFrameIdMode = 0;          // >= 1: frame index is the low 16 bits
    uint32_t nImageLimit = 0;           // full sensor image height: bound of image headers
    uint32_t nImageBytesPerSample = 1;  // sample depth of the image areas
    uint32_t nHeadSize = 256;           // frame head length the sensor reports
    uint32_t nHeadTail = 104;           // frame head tail the sensor reports
};

// Position of the 3D header from F and its size for a format; false when
// the head lengths leave no room for the offset table in front of it.
bool QxLumoFrameHeader(const SQxLumoFrameFormat& fmt, uint64_t& offset, uint32_t& size);

struct SQxLumoImageArea {
    bool bPresent = false;
    uint32_t nFrameIndex = 0;
    uint32_t nKind = 0;  // 1 or 2
    uint32_t nWidth = 0;
    uint32_t nHeight = 0;
    uint32_t nTimeStamp = 0;
    uint32_t nX = 0;
    uint32_t nY = 0;
    uint64_t nOffset = 0;  // from F
    uint64_t nBytes = 0;   // width x height x bytes per sample
};

struct SQxLumoLaserFrameInfo {
    uint64_t nTableOffset = 0;   // T - F
    uint64_t nHeaderOffset = 0;  // H - F
    uint32_t nHeaderSize = 0;    // 32 or 40
    uint32_t nRawFrameIndex = 0;
    uint32_t nRawEncoder = 0;  // low 16 bits of the encoder word
    uint32_t nRawTimeStamp = 0;
    uint8_t bLastLine = 0;       // bit 16 of the encoder word
    bool bAnglePresent = false;  // flag bit 1 with the angle capability
    uint8_t bSingleEye = 0;
    uint8_t bCMode = 0;         // C-mode calibration capability
    bool bDelta = false;        // flag bit 0 with the delta capability (dual eye)
    uint32_t nPointCount = 0;   // raw point count
    bool bHasPoints = false;    // point offset not 0
    uint64_t nPointOffset = 0;  // from F
    uint64_t nPointBytes = 0;   // the window handed to the block
    bool bHasTear = false;
    uint64_t nTearOffset = 0;  // from F
    SQxLumoImageArea sLeft, sRight;
};

// Checks and splits one frame. 0, or -79928 (an area outside the frame),
// -79927 (wrong 3D or image kind), -79926 (image header beyond the sensor
// image); each refusal is logged.
int32_t QxParseLumoLaserFrame(const uint8_t* frame, uint64_t length, const SQxLumoFrameFormat& fmt,
                              SQxLumoLaserFrameInfo& out);
// The frame id alone (low 16 bits in frame-id mode), for ordering frames
// before they are parsed; false when the frame cannot hold it.
bool QxPeekLumoFrameId(const uint8_t* frame, uint64_t length, const SQxLumoFrameFormat& fmt, uint32_t& id);

// What the device adds to a parsed frame to make its block.
struct SQxLumoBlockSource {
    IQxSurface* pLeft = nullptr;  // surfaces made from the image areas, or null
    IQxSurface* pRight = nullptr;
    IQxSurface* pColor = nullptr;  // the frame's colour image, or null
    uint8_t bBinMode = 0;
    uint8_t bGrayAttr = 0;
    uint64_t nTimeStamp = 0;  // converted values
    uint64_t nFrameIndex = 0;
    uint64_t nEncoder = 0;
    float fAngleResolution = 0.0f;  // swing angle = encoder count x this
    IQxRandomMemBlockPool* pPool = nullptr;
    uint32_t nCapacity = 0;
    uint8_t bColor2D = 0;
    CQxXilinxPointConvertor* pConvertor = nullptr;
    IQxSurface* pColorLookup = nullptr;
    SQxLumoZCompensateData* pZComp = nullptr;
    uint32_t nZComp = 0;
    CQxXilinxDeviceFrameParamData* pFrameParam = nullptr;
};

// Makes the result block of a frame parsed from the locked data of `frame`
// (the device makes the image surfaces from info in between): the point
// window references the frame block, which keeps the frame alive for the
// block. -79928 when the frame cannot be locked or no longer holds the
// areas of info; 0 with one reference in *out. The blocks layer implements
// it and installs it in the device services at start-up.
using QxLumoLaserBlockFactory = int32_t (*)(IQxMemBlock* frame, const SQxLumoLaserFrameInfo& info,
                                            const SQxLumoBlockSource& src, IQxDataBlock** out);
