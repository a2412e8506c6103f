// Image surfaces: a described pixel area living in a memory block.
#pragma once
#include <cstdint>

#include "kernel/QxMemBlock.h"

// Image types used for surfaces and for images handed to callers.
// 7 is an 8-bit monochrome image; the colour types name their byte layout.
enum EQxLvImageType : uint32_t {
    keLvImageType_Unknown = 0,
    keLvImageType_RGB24 = 1,    // 3 bytes per pixel, R G B
    keLvImageType_BGR24 = 2,    // 3 bytes per pixel, B G R
    keLvImageType_BayerRG = 3,  // 8-bit Bayer mosaics
    keLvImageType_BayerGB = 4,
    keLvImageType_BayerGR = 5,
    keLvImageType_BayerBG = 6,
    keLvImageType_Mono8 = 7,
    keLvImageType_RGBA32 = 8,
    keLvImageType_Mono16 = 9,
    keLvImageType_YUV422 = 10,  // 2 bytes per pixel, Y U Y V
};

struct SQxSurfaceDesc {
    uint32_t nWidth = 0;
    uint32_t nHeight = 0;
    uint32_t eImageType = keLvImageType_Mono8;
    uint32_t nPitch = 0;  // bytes per row
    uint8_t nBitsPerChannel = 8;
    uint8_t nChannels = 1;
};

class IQxSurface : public IQxUnknown {
public:
    virtual void GetDesc(SQxSurfaceDesc& desc) = 0;
    // Shared pin of the pixels; data points at row 0, size is pitch x height.
    virtual bool LockSurface(SQxLockMemory& mem) = 0;
    virtual void UnLockSurface() = 0;
    virtual uint64_t GetTimeStamp() = 0;
    virtual void SetTimeStamp(uint64_t ts) = 0;
    virtual uint64_t GetFrameIndex() = 0;
    virtual void SetFrameIndex(uint64_t idx) = 0;
    virtual uint64_t GetEncoder() = 0;
    virtual void SetEncoder(uint64_t enc) = 0;
};

class IQxSurfacePool : public IQxUnknown {
public:
    // A new zero-filled surface of the given size and type.
    virtual bool QuerySurface(uint32_t width, uint32_t height, uint32_t imageType, IQxSurface** out) = 0;
    virtual IQxRandomMemBlockPool* GetMemPool() = 0;  // no reference added
};

// Bytes per pixel of an image type (0 for unknown types).
uint32_t QxImageBytesPerPixel(uint32_t imageType);
uint8_t QxImageChannelCount(uint32_t imageType);

bool QxCreateSurfacePool(IQxRandomMemBlockPool* memPool, IQxSurfacePool** out);
// A surface over existing pixels inside a block (the surface keeps the block).
// pitch 0 means width x bytes per pixel. Fails when the pixels do not fit.
bool QxCreateCustomSurface(IQxMemBlock* block, const uint8_t* data, uint32_t width, uint32_t height, uint32_t imageType,
                           uint32_t pitch, IQxSurface** out);
