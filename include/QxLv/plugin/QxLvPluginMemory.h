// Memory blocks and image surfaces as they cross between the library and its
// plug-ins: a plug-in receives the pools its devices draw from (IQxSurfacePool,
// IQxRandomMemBlockPool) and hands out the surfaces it filled. Part of the
// plug-in interface (QxLvPluginInterface.h); the declarations are the
// library's own, in virtual-table order: never reorder.
#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>

#include "QxLv/plugin/QxLvUnknown.h"

struct SQxLockMemory {
    uint8_t* data = nullptr;
    uint32_t size = 0;
};

class IQxMemBlock;

class IQxMemBlockPool : public IQxUnknown {
public:
    // Takes a block back; the pool then holds its last reference.
    virtual bool RecoveryResource(IQxMemBlock* block) = 0;
    virtual void FreeUnuseMemory() = 0;
    virtual uint64_t GetMemorySize() = 0;
};

class IQxRandomMemBlockPool : public IQxMemBlockPool {
public:
    virtual bool QueryBlock(uint32_t size, IQxMemBlock** out) = 0;
};

class IQxMemBlock : public IQxUnknown {
public:
    explicit IQxMemBlock(IQxMemBlockPool* pool = nullptr) : m_pOwnerPool(pool) {}
    // A block whose count falls from 2 to 1 goes back to its owning pool.
    // The pool is read before the decrement: once our reference is gone,
    // another holder may delete the block.
    uint32_t Release() override {
        IQxMemBlockPool* pool = m_pOwnerPool;
        uint32_t n = m_nRef.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (n == 1 && pool)
            pool->RecoveryResource(this);
        else if (n == 0)
            delete this;
        return n;
    }
    // Locking is a shared pin: it never excludes other holders.
    virtual bool LockMemory(SQxLockMemory& mem) = 0;
    virtual void UnLockMemory() = 0;
    virtual std::chrono::system_clock::time_point GetRecoveryTime() = 0;
    virtual void ClearResource() = 0;

protected:
    IQxMemBlockPool* m_pOwnerPool;  // no reference held
};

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
