/*
 * Turns a point cloud into a grey image in two steps: Prepare checks the arguments, reads the
 * cloud and fixes the grid and height range, then Paint writes pixels from that layout. The size
 * query ends after the first step, so a caller can allocate a buffer and pass the same cloud and
 * parameters again. GenerateDepthMapImage then computes the layout anew and compares it with the
 * record. GenerateGrayImage paints into a packed buffer and copies it row by row into a pool
 * surface.
 */
#include "kernel/QxDepthMapImage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "kernel/QxPointCloudImage.h"

namespace QxImageUtils {
namespace {

struct SQxDepthLayout {
    QxPointCloudImage::SCloud cloud;
    double xres = 0, yres = 0, zlo = 0, zhi = 0;
    uint32_t width = 0, height = 0;
};

int Prepare(int type, const void* points, uint32_t count, const SQxDepthMapImgCtlPara* para, SQxDepthLayout& l) {
    if (!points || !para || count == 0) return keErrorCode_PCEmptyInput;
    if (QxPointCloudImage::ElementSize(type) == 0) return keErrorCode_PCBadPointType;
    // The negated comparisons also reject NaN, which a plain <= test would let through.
    if (!(para->fXResolution > 1e-7f) || !(para->fYResolution > 1e-7f)) return keErrorCode_PCZeroResolution;
    if (count > uint32_t(std::numeric_limits<int>::max())) return keErrorCode_PCNoMemory;
    if (int c = QxPointCloudImage::ReadCloud(type, int(count), points, l.cloud)) return c;
    l.xres = para->fXResolution;
    l.yres = para->fYResolution;
    // The added 1 gives points at the maximum a pixel of their own: an extent of 10 at resolution
    // 0.5 makes floor(20) + 1 = 21 columns, and an extent of 0 makes one.
    const double w = std::floor((l.cloud.xmax - l.cloud.xmin) / l.xres) + 1;
    const double h = std::floor((l.cloud.ymax - l.cloud.ymin) / l.yres) + 1;
    // Tested while still double, because casting NaN or a value beyond uint32_t is undefined.
    if (!(w <= double(QxPointCloudImage::kMaxSide)) || !(h <= double(QxPointCloudImage::kMaxSide)))
        return keErrorCode_PCNoMemory;
    l.width = uint32_t(w);
    l.height = uint32_t(h);
    // Equal or reversed limits select the cloud's own height range.
    if (para->fZMin < para->fZMax) {
        l.zlo = para->fZMin;
        l.zhi = para->fZMax;
    } else {
        l.zlo = l.zhi = l.cloud.points[0].z;
        for (const SQxLv3DPoint& p : l.cloud.points) l.zlo = std::min(l.zlo, p.z), l.zhi = std::max(l.zhi, p.z);
    }
    return 0;
}

// Paints the points into width x height pixels of 1 or 2 bytes at dst.
void Paint(const SQxDepthLayout& l, uint32_t maxValue, uint8_t* dst) {
    const uint32_t bytes = maxValue > 255 ? 2 : 1;
    const double span = l.zhi - l.zlo;
    for (const SQxLv3DPoint& p : l.cloud.points) {
        const uint64_t col = uint64_t((p.x - l.cloud.xmin) / l.xres), row = uint64_t((p.y - l.cloud.ymin) / l.yres);
        // Keeps the write below inside the image, whatever the divisions give.
        if (col >= l.width || row >= l.height) continue;
        // 0 is left to empty pixels, so heights start at 1: with maxValue 255 and a span of 10, a
        // point 5 above zlo gives 1 + round(5 * 254 / 10) = 128. A flat cloud has no span and is
        // painted at maxValue.
        double v = span > 0 ? 1 + std::round((p.z - l.zlo) * (maxValue - 1) / span) : double(maxValue);
        v = std::clamp(v, 1.0, double(maxValue));  // also for heights outside the range
        uint8_t* at = dst + (row * l.width + col) * bytes;
        if (bytes == 1) {
            *at = std::max(*at, uint8_t(v));
        } else {
            // Copied through memcpy because dst need not be aligned for 16-bit access. Keeping the
            // larger value makes the result independent of the order of the points.
            uint16_t old = 0;
            std::memcpy(&old, at, 2);
            const uint16_t nv = std::max(old, uint16_t(v));
            std::memcpy(at, &nv, 2);
        }
    }
}

}  // namespace

int GetDepthMapImageSize(int type, const void* points, uint32_t count, const SQxDepthMapImgCtlPara* para,
                         uint32_t& width, uint32_t& height) {
    SQxDepthLayout l;
    if (int c = Prepare(type, points, count, para, l)) return c;
    width = l.width;
    height = l.height;
    return 0;
}

int GenerateDepthMapImage(int type, const void* points, uint32_t count, const SQxDepthMapImgCtlPara* para,
                          SQxLvImageData* image) {
    if (!image || !image->pData) return keErrorCode_PCEmptyInput;
    SQxDepthLayout l;
    if (int c = Prepare(type, points, count, para, l)) return c;
    // Any bit depth other than 16 is handled as 8.
    const bool wide = para->nBitDepth == 16;
    // The sides must match exactly, since Paint steps rows by the layout's width and not by the
    // record's.
    if (image->nWidth != l.width || image->nHeight != l.height ||
        uint64_t(image->nSize) < uint64_t(l.width) * l.height * (wide ? 2 : 1))
        return keErrorCode_PCNoMemory;
    // Paint keeps the larger of the old and new value, so bytes left from earlier use would show
    // up as heights.
    std::memset(image->pData, 0, image->nSize);
    Paint(l, wide ? 65535 : 255, image->pData);
    image->eImageType = wide ? keLvImageType_Mono16 : keLvImageType_Mono8;
    image->nBitsPerChannel = wide ? 16 : 8;
    image->nChannels = 1;
    return 0;
}

int GenerateGrayImage(int type, const void* points, uint32_t count, IQxSurfacePool* pool, float value,
                      IQxSurface** out) {
    if (!out) return keErrorCode_PCEmptyInput;
    *out = nullptr;
    if (!pool) return keErrorCode_InvalidParam;
    const SQxDepthMapImgCtlPara para{value, value, 8, 0, 0};
    SQxDepthLayout l;
    if (int c = Prepare(type, points, count, &para, l)) return c;
    CQxRef<IQxSurface> s;
    if (!pool->QuerySurface(l.width, l.height, keLvImageType_Mono8, s.put()) || !s) return keErrorCode_PCNoMemory;
    SQxSurfaceDesc d;
    s->GetDesc(d);
    SQxLockMemory mem;
    if (!s->LockSurface(mem) || !mem.data) return keErrorCode_PCNoMemory;
    // Paint knows no row padding, so the surface's pitch is applied only in the copy below.
    std::vector<uint8_t> pixels(size_t(l.width) * l.height, 0);
    Paint(l, 255, pixels.data());
    const uint64_t pitch = d.nPitch ? d.nPitch : l.width;
    // Ends before a row that would run past the locked memory.
    for (uint64_t y = 0; y < l.height && y * pitch + l.width <= mem.size; ++y)
        std::memcpy(mem.data + y * pitch, pixels.data() + y * l.width, l.width);
    s->UnLockSurface();
    *out = s.detach();
    return 0;
}

}  // namespace QxImageUtils
