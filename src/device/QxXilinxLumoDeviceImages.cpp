// Images of the sensor device: the left and right images of laser frames,
// the colour camera's pushed images and the blocks that carry an image alone.
#include "device/QxXilinxLumoDevice.h"

#include <cstring>

#include "QxLv/QxLvCore.h"
#include "device/QxBlockView.h"
#include "device/QxLumoBytes.h"
#include "device/QxXilinxLumoMemBlock.h"
#include "kernel/QxLogUtils.h"

using QxLumoBytes::U32;

namespace {

inline bool Inside(uint64_t off, uint64_t size, uint64_t len) { return off <= len && size <= len - off; }

// A surface over [data, data + bytes) of the locked frame block: a window
// that pins the frame whenever the surface is locked, no copy.
bool WindowSurface(IQxMemBlock* frame, const uint8_t* data, uint64_t bytes, uint32_t width, uint32_t height,
                   uint32_t type, IQxSurface** out) {
    CQxRef<IQxMemBlock> window;
    if (!CQxXilinxLumoMemBlock::CreateInstance(frame, const_cast<uint8_t*>(data), uint32_t(bytes), true,
                                               window.put()) ||
        !window)
        return false;
    return QxCreateCustomSurface(window.get(), nullptr, width, height, type, 0, out) && *out;
}

// A new surface of width x height in a pool block, filled by fill(dst).
template <class Fill>
int PoolSurface(IQxRandomMemBlockPool* pool, uint32_t width, uint32_t height, uint32_t type, Fill&& fill,
                IQxSurface** out) {
    const uint64_t bytes = uint64_t(width) * height * QxImageBytesPerPixel(type);
    CQxRef<IQxMemBlock> b;
    if (!pool || bytes == 0 || bytes > kQxMaxMemBlockSize || !pool->QueryBlock(uint32_t(bytes), b.put()) || !b)
        return keErrorCode_AllocFailed;
    SQxLockMemory m;
    int rc = keErrorCode_AllocFailed;
    if (b->LockMemory(m)) {
        if (m.data && m.size >= bytes) {
            fill(m.data);
            rc = 0;
        }
        b->UnLockMemory();
    }
    if (rc == 0 && !(QxCreateCustomSurface(b.get(), nullptr, width, height, type, 0, out) && *out))
        rc = keErrorCode_AllocFailed;
    return rc;
}

// Y U Y V (two bytes a pixel, the chroma pair shared by two pixels) into
// B G R, BT.601 in 8.8 fixed point; an odd last pixel takes neutral chroma.
void YUV422ToBGR24(const uint8_t* src, uint32_t width, uint32_t height, uint8_t* dst) {
    auto clamp = [](int v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); };
    for (uint64_t y = 0; y < height; ++y) {
        const uint8_t* row = src + y * width * 2;
        uint8_t* o = dst + y * width * 3;
        for (uint32_t x = 0; x < width; ++x) {
            const int luma = row[2 * x];
            int u = 128, v = 128;
            if (x % 2 == 0) {
                u = row[2 * x + 1];
                if (x + 1 < width) v = row[2 * x + 3];
            } else {
                u = row[2 * x - 1];
                v = row[2 * x + 1];
            }
            u -= 128;
            v -= 128;
            o[3 * x + 0] = clamp(luma + ((454 * u) >> 8));
            o[3 * x + 1] = clamp(luma - ((88 * u + 183 * v) >> 8));
            o[3 * x + 2] = clamp(luma + ((359 * v) >> 8));
        }
    }
}

// A header area of zeros for blocks that carry only an image.
uint8_t s_ImageOnlyHead[40] = {};

}  // namespace

int CQxXilinxLumoDevice::_CreateSurfaceFromResult(const SQxLumoImageArea& a, IQxMemBlock* block, const uint8_t* frame,
                                                  uint64_t length, bool left, IQxSurface** out) {
    *out = nullptr;
    if (a.nWidth == 0 || a.nHeight == 0) return 0;  // an empty image area: no image
    const uint64_t pixels = uint64_t(a.nWidth) * a.nHeight;
    const bool words = m_nImageBitDepth == 16;
    if (!Inside(a.nOffset, pixels * (words ? 2 : 1), length)) return keErrorCode_NoData;
    const uint8_t* src = frame + a.nOffset;
    const uint32_t type = left ? m_eLeftImageType : m_eRightImageType;
    int rc = 0;
    CQxRef<IQxSurface> surf;
    const uint8_t* cached = src;
    if (words) {
        const uint32_t shift = m_nImageAlignPos % 32;
        rc = PoolSurface(
            m_pMemPool.get(), a.nWidth, a.nHeight, type,
            [&](uint8_t* dst) {
                for (uint64_t i = 0; i < pixels; ++i)
                    dst[i] = uint8_t(uint32_t(QxLumoBytes::U16(src + 2 * i)) >> shift);
            },
            surf.put());
        SQxLockMemory m;
        if (rc == 0 && surf->LockSurface(m)) {
            std::lock_guard<std::mutex> g(m_ImageCacheLock);
            (left ? m_LeftImageCache : m_RightImageCache).assign(m.data, m.data + pixels);
            surf->UnLockSurface();
        }
        cached = nullptr;
    } else if (!WindowSurface(block, src, pixels, a.nWidth, a.nHeight, type, surf.put())) {
        rc = keErrorCode_AllocFailed;
    }
    if (rc != 0) {
        QxLogUtils::PrintLog(1, "%s Image %ux%u Not Created %d", left ? "Left" : "Right", a.nWidth, a.nHeight, rc);
        return rc;
    }
    if (cached) {
        std::lock_guard<std::mutex> g(m_ImageCacheLock);
        (left ? m_LeftImageCache : m_RightImageCache).assign(cached, cached + pixels);
    }
    surf->SetFrameIndex(a.nFrameIndex);
    surf->SetTimeStamp(a.nTimeStamp);
    // The image steps of colour sensors (white balance, colour correction,
    // beautify) need the colour processing, which this device does not do:
    // their images are handed on as the sensor sent them.
    *out = surf.detach();
    return 0;
}

void CQxXilinxLumoDevice::CopyLRImageCache(bool left, std::vector<uint8_t>& out) {
    std::lock_guard<std::mutex> g(m_ImageCacheLock);
    out = left ? m_LeftImageCache : m_RightImageCache;
}

// Colour image push, from behind the kind word: u32 pixel offset at 0; at
// head size - head tail - 24: u32 frame index, u32 kind 8, u16 width, u16
// height, u32 time stamp, u16 encoder, 2 reserved, u16 x, u16 y.
int CQxXilinxLumoDevice::_CreateSurface(const uint8_t* data, uint64_t length, IQxMemBlock* block, IQxSurface** out,
                                        uint32_t& frameIndex) {
    *out = nullptr;
    if (!m_pRGBCamera) return -1;
    const int64_t at = int64_t(m_nFrameHeadSize) - int64_t(m_nFrameHeadTail) - 24;
    if (length < 4 || at < 4 || !Inside(uint64_t(at), 24, length)) {
        QxLogUtils::PrintLog(1, "_CreateSurface: %llu bytes, too short", (unsigned long long)length);
        return keErrorCode_NoData;
    }
    const uint32_t offset = U32(data);
    if (offset == 0) return keErrorCode_ImageSizeOutOfRange;
    const uint8_t* h = data + at;
    if (U32(h + 4) != 8) {
        QxLogUtils::PrintLog(1, "_CreateSurface: kind %u", U32(h + 4));
        return keErrorCode_BadBlockType;
    }
    const uint32_t index = U32(h), width = QxLumoBytes::U16(h + 8), height = QxLumoBytes::U16(h + 10);
    const uint32_t stamp = U32(h + 12), encoder = QxLumoBytes::U16(h + 16);
    SQxVideoResolution res{0, 0};
    m_pRGBCamera->GetResolution(res);
    if ((width > res.nHeight && height > res.nHeight) || width == 0 || height == 0) {
        QxLogUtils::PrintLog(1, "_CreateSurface: image %ux%u beyond %u", width, height, res.nHeight);
        return keErrorCode_ImageSizeOutOfRange;
    }
    frameIndex = index;
    QxLogUtils::PrintLog(3, "_CreateSurface nCFrameIdx = %u", index);
    const uint32_t format = m_pRGBCamera->GetColorFormat();
    const uint64_t bpp = QxImageBytesPerPixel(format), bytes = uint64_t(width) * height * bpp;
    if (bpp == 0 || !Inside(offset, bytes, length)) {
        QxLogUtils::PrintLog(1, "_CreateSurface: %llu pixel bytes outside the push", (unsigned long long)bytes);
        return keErrorCode_NoData;
    }
    const uint8_t* pixels = data + offset;
    int rc = 0;
    CQxRef<IQxSurface> surf;
    if (format == keLvImageType_YUV422)
        rc = PoolSurface(
            m_pMemPool.get(), width, height, keLvImageType_BGR24,
            [&](uint8_t* dst) { YUV422ToBGR24(pixels, width, height, dst); }, surf.put());
    else if (!WindowSurface(block, pixels, bytes, width, height, format, surf.put()))
        rc = keErrorCode_AllocFailed;
    if (rc != 0) return rc;
    auto conv = [this](IQxValueConvertSuite* c, uint32_t v) -> uint64_t {
        return (m_bSaveOriData || !c) ? v : c->Convert(v);
    };
    surf->SetFrameIndex(conv(m_pRGBFrameCheck.get(), index));
    surf->SetEncoder(conv(m_pRGBEncoderCheck.get(), encoder));
    surf->SetTimeStamp((m_bSaveOriData || !m_pRGBTimeStampCheck) ? stamp : m_pRGBTimeStampCheck->Convert(stamp));
    *out = surf.detach();
    return 0;
}

int CQxXilinxLumoDevice::_OnOutputCenterImage(IQxMemBlock* block, IQxSurface** out, uint32_t& frameIndex) {
    *out = nullptr;
    CQxBlockView v(block);
    if (!v.Ok() || v.Size() < 4) return keErrorCode_NoData;
    const int32_t kind = int32_t(U32(v.Data()));
    if (kind != keXilinxPushDataType_RGBImage && kind != keXilinxPushDataType_RGBColorData)
        return keErrorCode_BadBlockType;
    // Conversion to the output type, rotation and the colour steps (white
    // balance, colour correction, beautify, image correction) need the
    // colour image processing, which this device does not do: the image
    // goes on as the camera sent it.
    return _CreateSurface(v.Data() + 4, v.Size() - 4, block, out, frameIndex);
}

// The colour image alone in a result block: no points, the image's values.
void CQxXilinxLumoDevice::_OutputColorImageBlock(IQxSurface* color) {
    QxLumoLaserBlockFactory create = QxDeviceServices::GetLaserBlockFactory();
    CQxRef<IQxMemBlock> head;
    if (!create ||
        !CQxXilinxLumoMemBlock::CreateInstance(nullptr, s_ImageOnlyHead, sizeof(s_ImageOnlyHead), false, head.put()) ||
        !head)
        return;
    SQxLumoLaserFrameInfo info;
    info.nHeaderSize = sizeof(s_ImageOnlyHead);
    info.nRawFrameIndex = uint32_t(color->GetFrameIndex());
    info.nRawTimeStamp = uint32_t(color->GetTimeStamp());
    info.nRawEncoder = uint32_t(color->GetEncoder());
    SQxLumoBlockSource src;
    src.pColor = color;
    src.bGrayAttr = !(m_pRGBCamera && m_pRGBCamera->IsEnable());
    src.nFrameIndex = color->GetFrameIndex();
    src.nTimeStamp = color->GetTimeStamp();
    src.nEncoder = color->GetEncoder();
    src.pPool = m_pMemPool.get();
    src.nCapacity = m_nMaxLinePoints;
    src.pFrameParam = &m_FrameParam;
    CQxRef<IQxDataBlock> block;
    if (create(head.get(), info, src, block.put()) == 0 && block)
        if (auto* lumo = dynamic_cast<IQxLumoResultBlock*>(block.get())) _OnNormalModeOutputData(lumo);
}

void CQxXilinxLumoDevice::_ReleaseColorImages(bool all) {
    m_RGBSurfaceQueue.Clear();
    std::lock_guard<std::mutex> g(m_SurfaceLock);
    m_pLastRGBSurface.reset();
    if (all) m_pColorSurface.reset();
}
