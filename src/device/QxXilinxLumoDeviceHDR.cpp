// Colour HDR processing of the centre (colour camera) images. In HDR mode the
// camera sends its images in cycles: a number of low-exposure frames, then
// one that ends the cycle (bit 16 of the frame word marks the first frame of
// a cycle). The image mode of the camera decides what is handed on: every
// image (0), overlays (1: the molten-pool region of each low-exposure image
// pasted into a copy of the last cycle-end image), the low-exposure images
// (2) or the cycle-end images (3). Only the processing thread runs it; a
// stream start prepares it.
#include <algorithm>
#include <cstring>

#include "device/QxXilinxLumoDevice.h"
#include "kernel/QxLogUtils.h"

namespace {

constexpr uint32_t kCycleStart = 0x10000;

// A copy of a surface's pixels in a block of the pool (same size, type and
// frame values); false when there is no memory.
bool CopySurface(IQxRandomMemBlockPool* pool, IQxSurface* src, IQxSurface** out) {
    SQxSurfaceDesc d;
    src->GetDesc(d);
    const uint64_t bytes = uint64_t(d.nPitch) * d.nHeight;
    CQxRef<IQxMemBlock> b;
    if (!pool || bytes == 0 || bytes > kQxMaxMemBlockSize || !pool->QueryBlock(uint32_t(bytes), b.put()) || !b)
        return false;
    SQxLockMemory from, to;
    bool ok = false;
    if (src->LockSurface(from)) {
        if (b->LockMemory(to)) {
            ok = from.data && to.data && from.size >= bytes && to.size >= bytes;
            if (ok) std::memcpy(to.data, from.data, bytes);
            b->UnLockMemory();
        }
        src->UnLockSurface();
    }
    if (!ok || !QxCreateCustomSurface(b.get(), nullptr, d.nWidth, d.nHeight, d.eImageType, d.nPitch, out) || !*out)
        return false;
    (*out)->SetFrameIndex(src->GetFrameIndex());
    (*out)->SetTimeStamp(src->GetTimeStamp());
    (*out)->SetEncoder(src->GetEncoder());
    return true;
}

}  // namespace

void CQxXilinxLumoDevice::_ReleaseRGBHDRProcessPara(SQxLvRGBHDRProcessPara* para) {
    if (para) *para = SQxLvRGBHDRProcessPara{};
}

// HDR is wanted when the colour camera is on and in HDR mode.
void CQxXilinxLumoDevice::_RGBHDRProcessParaInit(SQxLvRGBHDRProcessPara* para) {
    std::lock_guard<std::mutex> g(m_HDRLock);
    _ReleaseRGBHDRProcessPara(para);
    uint8_t hdr = 0;
    if (!m_pRGBCamera || !m_pRGBCamera->IsEnable() || m_pRGBCamera->IsEnableHDR(hdr) != 0 || hdr != 1) return;
    para->bEnabled = 1;
    uint32_t n = 0;
    if (GetLowExpNum(n) == 0) para->nLowExpNum = n;
    para->nImageMode = uint32_t(m_pRGBCamera->GetRGBHDRImageMode(nullptr));
    m_pRGBCamera->GetConfigMoltenPoolROI(&para->sMoltenPoolROI);
}

bool CQxXilinxLumoDevice::_CenterImageProcess(IQxSurface** image, uint32_t& frameWord) {
    if (!image || !*image) {
        QxLogUtils::PrintLog(1, "CQxXilinxLumoDevice::_CenterImageProcess: Input ppISurface is nullptr");
        return false;
    }
    std::lock_guard<std::mutex> g(m_HDRLock);
    SQxLvRGBHDRProcessPara& p = m_sRGBHDRProcess;
    const bool cycleStart = (frameWord & kCycleStart) != 0;
    frameWord &= 0xFFFF;
    bool cycleEnd = false;
    if (cycleStart)
        p.nCycleCounter = 0;
    else
        cycleEnd = ++p.nCycleCounter == p.nLowExpNum;
    if (frameWord != p.nLastFrameIndex + 1)
        QxLogUtils::PrintLog(
            1, "CQxXilinxLumoDevice::_CenterImageProcess: FrameIdx Jump: nFrameIdx: %d, nLastFrameIdx: %d",
            int(frameWord), int(p.nLastFrameIndex));
    p.nLastFrameIndex = frameWord;
    if (!p.bEnabled) return true;
    if (p.nImageMode > 3) return false;
    if (cycleEnd) {
        if (p.nImageMode == 2) return false;
        p.bHaveBase = 1;
        if (p.nImageMode != 1) return true;
        p.pBase = CQxRef<IQxSurface>::Share(*image);
        return false;
    }
    if (p.nImageMode == 3) return false;
    if (p.nImageMode != 1) return true;
    return p.bHaveBase && _RGBHDROverlayProcess(&p, image);
}

// The molten-pool region of the image goes into a copy of the base image,
// which becomes the base and the caller's image; an image handed on before
// is never changed. The region is clipped to both images.
bool CQxXilinxLumoDevice::_RGBHDROverlayProcess(SQxLvRGBHDRProcessPara* para, IQxSurface** image) {
    if (!image || !*image || !para->pBase) {
        QxLogUtils::PrintLog(1, "CQxXilinxLumoDevice::_RGBHDROverlayProcess: Surface is nullptr");
        return false;
    }
    SQxSurfaceDesc di, db;
    (*image)->GetDesc(di);
    para->pBase->GetDesc(db);
    const uint64_t channels = QxImageBytesPerPixel(di.eImageType);
    if (channels == 0 || channels != QxImageBytesPerPixel(db.eImageType)) {
        QxLogUtils::PrintLog(1, "CQxXilinxLumoDevice::_RGBHDROverlayProcess: nChannel is 0");
        return false;
    }
    CQxRef<IQxSurface> out;
    if (!CopySurface(m_pMemPool.get(), para->pBase.get(), out.put())) return false;
    const SQxLvROIRect& r = para->sMoltenPoolROI;
    const int64_t x0 = std::max<int64_t>(r.nLeft, 0), y0 = std::max<int64_t>(r.nTop, 0);
    const int64_t x1 = std::min<int64_t>({int64_t(r.nRight), di.nWidth, db.nWidth});
    const int64_t y1 = std::min<int64_t>({int64_t(r.nBottom), di.nHeight, db.nHeight});
    SQxLockMemory from, to;
    if ((*image)->LockSurface(from)) {
        if (out->LockSurface(to)) {
            const uint64_t pi = di.nPitch ? di.nPitch : di.nWidth * channels;
            const uint64_t po = db.nPitch ? db.nPitch : db.nWidth * channels;
            for (int64_t y = y0; y < y1 && x0 < x1; ++y) {
                const uint64_t a = uint64_t(y) * pi + uint64_t(x0) * channels, n = uint64_t(x1 - x0) * channels;
                const uint64_t b = uint64_t(y) * po + uint64_t(x0) * channels;
                if (a + n <= from.size && b + n <= to.size) std::memcpy(to.data + b, from.data + a, n);
            }
            out->UnLockSurface();
        }
        (*image)->UnLockSurface();
    }
    para->pBase = out;
    const CQxRef<IQxSurface> previous(*image);  // the caller's image, replaced
    *image = out.detach();
    return true;
}
