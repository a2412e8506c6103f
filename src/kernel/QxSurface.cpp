// Surfaces: a pixel area described by width, height, type and pitch, living
// in a memory block that the surface keeps alive.
#include "kernel/QxSurface.h"

#include <atomic>
#include <cstring>
#include <new>

#include "kernel/QxLogUtils.h"

// The 0 for an unknown type is what makes MakeDesc refuse it, so a new image type needs a case
// here before a surface can have it.
uint32_t QxImageBytesPerPixel(uint32_t imageType) {
    switch (imageType) {
        case keLvImageType_RGB24:
        case keLvImageType_BGR24:
            return 3;
        case keLvImageType_BayerRG:
        case keLvImageType_BayerGB:
        case keLvImageType_BayerGR:
        case keLvImageType_BayerBG:
        case keLvImageType_Mono8:
            return 1;
        case keLvImageType_RGBA32:
            return 4;
        case keLvImageType_Mono16:
        case keLvImageType_YUV422:
            return 2;
        default:
            return 0;
    }
}

// Differs from the byte count where a channel is wider than a byte: Mono16 has 2 bytes but 1
// channel. The default case asks QxImageBytesPerPixel, so an unknown type gives 0, not 1.
uint8_t QxImageChannelCount(uint32_t imageType) {
    switch (imageType) {
        case keLvImageType_RGB24:
        case keLvImageType_BGR24:
            return 3;
        case keLvImageType_RGBA32:
            return 4;
        case keLvImageType_YUV422:
            return 2;  // a luma and an alternating chroma byte per pixel
        default:
            return QxImageBytesPerPixel(imageType) ? 1 : 0;
    }
}

namespace {

// m_pData points into the memory of m_pBlock, so the block reference must be held as long as the
// surface lives. Time stamp, frame index and encoder are independent relaxed atomics: each is read
// whole, but a reader may see a new index beside an old time stamp, and none of them orders access
// to the pixels.
class CQxSurface final : public IQxSurface {
public:
    CQxSurface(CQxRef<IQxMemBlock>&& block, uint8_t* data, const SQxSurfaceDesc& desc)
        : m_pBlock(std::move(block)), m_pData(data), m_desc(desc) {}

    void GetDesc(SQxSurfaceDesc& desc) override { desc = m_desc; }
    // Locks the block but reports the surface's own area, which may start further inside it. A
    // true result needs a matching UnLockSurface; on false, mem is left as it was.
    bool LockSurface(SQxLockMemory& mem) override {
        SQxLockMemory blockMem;
        if (!m_pBlock->LockMemory(blockMem)) return false;
        mem.data = m_pData;
        mem.size = m_desc.nPitch * m_desc.nHeight;
        return true;
    }
    void UnLockSurface() override { m_pBlock->UnLockMemory(); }
    uint64_t GetTimeStamp() override { return m_ts.load(std::memory_order_relaxed); }
    void SetTimeStamp(uint64_t ts) override { m_ts.store(ts, std::memory_order_relaxed); }
    uint64_t GetFrameIndex() override { return m_index.load(std::memory_order_relaxed); }
    void SetFrameIndex(uint64_t idx) override { m_index.store(idx, std::memory_order_relaxed); }
    uint64_t GetEncoder() override { return m_encoder.load(std::memory_order_relaxed); }
    void SetEncoder(uint64_t enc) override { m_encoder.store(enc, std::memory_order_relaxed); }

private:
    CQxRef<IQxMemBlock> m_pBlock;
    uint8_t* m_pData;
    SQxSurfaceDesc m_desc;
    std::atomic<uint64_t> m_ts{0};
    std::atomic<uint64_t> m_index{0};
    std::atomic<uint64_t> m_encoder{0};
};

// Fills the description; false for an unknown type, an empty area or one
// whose pitch x height exceeds the block size limit.
bool MakeDesc(uint32_t width, uint32_t height, uint32_t imageType, uint32_t pitch, SQxSurfaceDesc& d) {
    uint32_t bpp = QxImageBytesPerPixel(imageType);
    if (bpp == 0 || width == 0 || height == 0) return false;
    // Computed in 64 bits because 32 would wrap: 0x80000000 pixels of 4 bytes are 0x200000000
    // bytes, which would become 0.
    uint64_t row = uint64_t(width) * bpp;
    // For RGB24 and a width of 100 a row has 300 bytes: pitch 0 becomes 300, 320 is kept with 20
    // bytes of padding, and 280 is refused because rows would overlap.
    uint64_t p = pitch ? pitch : row;
    if (p < row || p * height > kQxMaxMemBlockSize) return false;
    d.nWidth = width;
    d.nHeight = height;
    d.eImageType = imageType;
    d.nPitch = uint32_t(p);
    d.nChannels = QxImageChannelCount(imageType);
    d.nBitsPerChannel = imageType == keLvImageType_Mono16 ? 16 : 8;
    return true;
}

class CQxSurfacePool final : public IQxSurfacePool {
public:
    explicit CQxSurfacePool(IQxRandomMemBlockPool* pool) : m_pPool(CQxRef<IQxRandomMemBlockPool>::Share(pool)) {}

    // Surfaces made here have no row padding, as pitch 0 is passed to MakeDesc. Every refusal
    // after the null check leaves *out null.
    bool QuerySurface(uint32_t width, uint32_t height, uint32_t imageType, IQxSurface** out) override {
        if (!out) return false;
        *out = nullptr;
        SQxSurfaceDesc d;
        if (!MakeDesc(width, height, imageType, 0, d)) {
            QxLogUtils::PrintLog(1, "QuerySurface: refused %ux%u type %u", width, height, imageType);
            return false;
        }
        uint32_t bytes = d.nPitch * d.nHeight;
        CQxRef<IQxMemBlock> block;
        if (!m_pPool->QueryBlock(bytes, block.put())) return false;
        SQxLockMemory mem;
        if (!block->LockMemory(mem) || mem.size < bytes) return false;
        // Only the bytes the surface covers are cleared; the block may be larger than asked for.
        memset(mem.data, 0, bytes);
        block->UnLockMemory();
        *out = new (std::nothrow) CQxSurface(std::move(block), mem.data, d);
        return *out != nullptr;
    }
    IQxRandomMemBlockPool* GetMemPool() override { return m_pPool.get(); }

private:
    CQxRef<IQxRandomMemBlockPool> m_pPool;
};

}  // namespace

bool QxCreateSurfacePool(IQxRandomMemBlockPool* memPool, IQxSurfacePool** out) {
    if (!out) return false;
    *out = nullptr;
    if (!memPool) return false;
    *out = new (std::nothrow) CQxSurfacePool(memPool);
    return *out != nullptr;
}

// Describes pixels that are already there: nothing is copied or cleared, so the surface and other
// users of the block see the same bytes.
bool QxCreateCustomSurface(IQxMemBlock* block, const uint8_t* data, uint32_t width, uint32_t height, uint32_t imageType,
                           uint32_t pitch, IQxSurface** out) {
    if (!out) return false;
    *out = nullptr;
    SQxSurfaceDesc d;
    if (!block || !MakeDesc(width, height, imageType, pitch, d)) return false;
    SQxLockMemory mem;
    if (!block->LockMemory(mem)) return false;
    // The lock served only to learn the block's address and size. Users of the surface lock the
    // block again through LockSurface.
    block->UnLockMemory();
    const uint8_t* begin = data ? data : mem.data;
    // The whole pitch x height area must lie inside the block.
    uintptr_t b = reinterpret_cast<uintptr_t>(begin), base = reinterpret_cast<uintptr_t>(mem.data);
    // Wraps when begin lies below the block, which b >= base then rejects. Testing offset <=
    // mem.size first keeps the later subtraction from wrapping. In a block of 1000 bytes with
    // offset 200 and pitch 100, 8 rows fit exactly (800 <= 800) and 9 do not.
    uint64_t offset = uint64_t(b - base);
    bool inside = b >= base && offset <= mem.size && uint64_t(d.nPitch) * d.nHeight <= mem.size - offset;
    if (!inside) {
        QxLogUtils::PrintLog(1, "QxCreateCustomSurface: %ux%u pitch %u does not fit the block", width, height,
                             d.nPitch);
        return false;
    }
    // The surface takes a reference of its own; the caller's stays with the caller.
    auto ref = CQxRef<IQxMemBlock>::Share(block);
    *out = new (std::nothrow) CQxSurface(std::move(ref), const_cast<uint8_t*>(begin), d);
    return *out != nullptr;
}
