// Decoding of a frame's raw laser points (plain records or the delta bit
// stream) into one output layout, with the image projection, the frame's
// matrices and the after-processing steps, in one pass and without
// allocation. The result block sets up one context per decode.
#pragma once
#include <cstdint>

#include "device/QxDeviceTypes.h"
#include "device/QxLaserResultAfterProcParam.h"

class CQxXilinxPointConvertor;

// The colour lookup image, locked for the whole decode: 3 bytes per pixel
// (b0 b1 b2), rows of nPitch bytes; (nOriginX, nOriginY) is the position of
// its first pixel in the full image. pData null: no lookup.
struct SQxLumoColorImage {
    const uint8_t* pData = nullptr;
    uint32_t nPitch = 0;
    uint32_t nWidth = 0;
    uint32_t nHeight = 0;
    int32_t nOriginX = 0;
    int32_t nOriginY = 0;
};

struct SQxLumoDecodeContext {
    const SQxLaserResultAfterProcParam* pParam = nullptr;  // required
    const double* pQ = nullptr;                            // 16 doubles; required
    int32_t nFixedDisparity = 0;
    const double* pInverseRT = nullptr;    // 3 x 4; null when neutral
    const double* pResultRT = nullptr;     // null when not applied
    const double* pStereo2Left = nullptr;  // null when off
    bool bBinMode = false;
    bool bCMode = false;
    bool bColor2D = false;
    bool bGrayAttr = false;
    bool bSingleEye = false;
    uint32_t nFirstEyeRaw = 0;  // raw indices below it are the first eye
    const SQxLumoZCompensateData* pZComp = nullptr;
    uint32_t nZComp = 0;
    const CQxXilinxPointConvertor* pConvertor = nullptr;
    SQxLumoColorImage sColor;
    uint32_t nMaxSlots = 0;  // records the output arrays hold

    // Set by every decode (single-eye frames).
    uint32_t nKeptFirstEye = 0;
    uint32_t nKeptSecondEye = 0;
};

// Decodes rawCount records from raw[0, rawLen) into layout 0 to 7 (3D and 2D
// arrays, both required, each with room for ctx.nMaxSlots records). Delta
// applies to dual-eye frames only. Never reads past rawLen nor writes past
// nMaxSlots. Returns the number of records written; -1 for a bad layout.
int32_t QxLumoDecodePoints(SQxLumoDecodeContext& ctx, int32_t layout, bool delta, const uint8_t* raw, uint64_t rawLen,
                           uint32_t rawCount, void* out3D, void* out2D);

// True when the X offset of `p` is the last step applied to x (no
// calibration mapping, range filter or fill, which look at the shifted x
// or leave slots empty): points decoded with offset 0 and then passed to
// QxLumoAddXOffset equal, bit for bit, points decoded with the offset.
bool QxLumoIsOffsetLast(const SQxLaserResultAfterProcParam& p);
// Adds xOffset to x of `count` 3D records of a layout (0 to 7; others and a
// null array do nothing), in the precision the decode adds it in.
void QxLumoAddXOffset(int32_t layout, void* out3D, uint32_t count, double xOffset);

// The decoders use vector instructions (AVX2) when the processor has them,
// else a scalar path with the same results; this chooses (for tests and
// benchmarks). Returns whether the vector path is now in use.
bool QxLumoUseVectorDecode(bool on);

// Bytes of one 3D record and one 2D record of a layout (0 for a bad layout).
uint32_t QxLumo3DRecordSize(int32_t layout);
uint32_t QxLumo2DRecordSize(int32_t layout);
