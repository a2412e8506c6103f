/*
 * Converts surfaces between pixel formats and sizes and describes them as image records for the C
 * interface. ConvertImage rescales by nearest neighbour and passes every pixel through 8-bit RGB,
 * writing to a new surface from the pool. Surface2NlImage fills a record that borrows the
 * surface's memory, while CreateImageData builds on it and replaces the pointer with a heap copy.
 * Only records from CreateImageData belong in ReleaseImageData, which frees the pixels as well as
 * the record.
 */
#include "core/QxImageConvertUtils.h"

#include <cstring>
#include <new>

namespace {
bool IsConvertible(uint32_t t) {
    return t == keLvImageType_Mono8 || t == keLvImageType_Mono16 || t == keLvImageType_RGB24 ||
           t == keLvImageType_BGR24 || t == keLvImageType_RGBA32;
}

// Reads one pixel as R, G, B (mono repeated).
void ReadRGB(uint32_t type, const uint8_t* p, uint8_t rgb[3]) {
    switch (type) {
        case keLvImageType_Mono8:
            rgb[0] = rgb[1] = rgb[2] = p[0];
            break;
        case keLvImageType_Mono16:
            rgb[0] = rgb[1] = rgb[2] = p[1];
            break;  // high byte, little-endian
        case keLvImageType_RGB24:
        case keLvImageType_RGBA32:
            rgb[0] = p[0], rgb[1] = p[1], rgb[2] = p[2];
            break;
        case keLvImageType_BGR24:
            rgb[0] = p[2], rgb[1] = p[1], rgb[2] = p[0];
            break;
        default:
            rgb[0] = rgb[1] = rgb[2] = 0;
    }
}

void WriteRGB(uint32_t type, const uint8_t rgb[3], uint8_t* p) {
    switch (type) {
        case keLvImageType_Mono8:
            // The weights add up to 256, so the shift keeps white at 255 and grey values
            // unchanged. Pure red gives 255 * 77 >> 8 = 76.
            p[0] = static_cast<uint8_t>((rgb[0] * 77 + rgb[1] * 150 + rgb[2] * 29) >> 8);
            break;
        case keLvImageType_Mono16: {
            uint8_t m = static_cast<uint8_t>((rgb[0] * 77 + rgb[1] * 150 + rgb[2] * 29) >> 8);
            // Repeating the byte spreads 0 to 255 over the full 16-bit range, with 255 becoming
            // 65535. Since only the high byte is read, a Mono16 image that is merely resized turns
            // 0x1234 into 0x1212.
            p[0] = m, p[1] = m;
            break;
        }
        case keLvImageType_RGB24:
            p[0] = rgb[0], p[1] = rgb[1], p[2] = rgb[2];
            break;
        case keLvImageType_BGR24:
            p[0] = rgb[2], p[1] = rgb[1], p[2] = rgb[0];
            break;
        case keLvImageType_RGBA32:
            p[0] = rgb[0], p[1] = rgb[1], p[2] = rgb[2], p[3] = 255;
            break;
        default:
            break;
    }
}

// Pitch that the surface's pixels really have (falls back to tight rows).
uint64_t RowBytes(const SQxSurfaceDesc& d) {
    uint64_t tight = uint64_t(d.nWidth) * QxImageBytesPerPixel(d.eImageType);
    return d.nPitch >= tight ? d.nPitch : tight;
}
}  // namespace

namespace QxImageConvertUtils {
bool ConvertImage(uint32_t imageType, IQxSurfacePool* pool, IQxSurface* surface, const SQxVideoResolution& target,
                  IQxSurface** out) {
    if (!pool || !surface || !out) return false;
    SQxSurfaceDesc src;
    surface->GetDesc(src);
    // Zero means "keep the source's value" for the type and, separately, for width and height.
    uint32_t type = imageType ? imageType : src.eImageType;
    uint32_t w = target.nWidth ? target.nWidth : src.nWidth;
    uint32_t h = target.nHeight ? target.nHeight : src.nHeight;
    // False here means that no conversion is needed, and the caller goes on with its original
    // surface.
    if (type == src.eImageType && w == src.nWidth && h == src.nHeight) return false;
    if (!IsConvertible(src.eImageType) || !IsConvertible(type) || src.nWidth == 0 || src.nHeight == 0) return false;
    SQxLockMemory in;
    if (!surface->LockSurface(in)) return false;
    uint64_t srcRow = RowBytes(src);
    uint32_t sbpp = QxImageBytesPerPixel(src.eImageType);
    // Requires the locked buffer to hold every source row at full pitch, so the loop below can
    // index rows without further checks.
    bool fits = in.data && srcRow * src.nHeight <= in.size;
    CQxRef<IQxSurface> dst;
    if (!fits || !pool->QuerySurface(w, h, type, dst.put()) || !dst) {
        surface->UnLockSurface();
        return false;
    }
    SQxSurfaceDesc dd;
    dst->GetDesc(dd);
    SQxLockMemory o;
    uint64_t dstRow = RowBytes(dd);
    uint32_t dbpp = QxImageBytesPerPixel(type);
    if (!dst->LockSurface(o) || !o.data || dstRow * h > o.size) {
        surface->UnLockSurface();
        return false;
    }
    for (uint32_t y = 0; y < h; ++y) {
        // Rounds down and stays below the source height because y < h. Enlarging 2 rows to 4 reads
        // rows 0, 0, 1, 1; halving 480 rows reads 0, 2, 4 up to 478. The product is 64-bit so that
        // it cannot overflow.
        uint64_t sy = uint64_t(y) * src.nHeight / h;
        const uint8_t* srow = in.data + sy * srcRow;
        uint8_t* drow = o.data + uint64_t(y) * dstRow;
        for (uint32_t x = 0; x < w; ++x) {
            uint64_t sx = uint64_t(x) * src.nWidth / w;
            uint8_t rgb[3];
            ReadRGB(src.eImageType, srow + sx * sbpp, rgb);
            WriteRGB(type, rgb, drow + uint64_t(x) * dbpp);
        }
    }
    dst->UnLockSurface();
    surface->UnLockSurface();
    // The result takes the source's place in the capture path, so time stamp, frame index and
    // encoder value have to move with the pixels.
    dst->SetTimeStamp(surface->GetTimeStamp());
    dst->SetFrameIndex(surface->GetFrameIndex());
    dst->SetEncoder(surface->GetEncoder());
    *out = dst.detach();
    return true;
}

bool Surface2NlImage(IQxSurface* surface, SQxLvImageData& record) {
    // Cleared first, so a failed call leaves an empty record with a null data pointer.
    memset(&record, 0, sizeof(record));
    if (!surface) return false;
    SQxSurfaceDesc d;
    surface->GetDesc(d);
    SQxLockMemory m;
    if (!surface->LockSurface(m)) return false;
    // Nothing is copied: the caller must keep its surface reference for as long as it uses the
    // record.
    record.pData = m.data;
    uint64_t bytes = RowBytes(d) * d.nHeight;
    // Counts whole rows including padding, limited to what the lock reported. A pitch of 1344 and
    // 1024 rows give 1376256 bytes, even if only 1280 bytes of each row are pixels.
    record.nSize = static_cast<uint32_t>(bytes <= m.size ? bytes : m.size);
    surface->UnLockSurface();
    record.nWidth = d.nWidth;
    record.nHeight = d.nHeight;
    record.eImageType = d.eImageType;
    record.nBitsPerChannel = d.nBitsPerChannel;
    record.nChannels = d.nChannels;
    return true;
}

bool CreateImageData(IQxSurface* surface, SQxLvImageData** out) {
    if (!surface || !out) return false;
    auto* rec = new (std::nothrow) SQxLvImageData();
    if (!rec) return false;
    if (!Surface2NlImage(surface, *rec)) {
        delete rec;
        return false;
    }
    SQxLockMemory m;
    uint8_t* copy = nullptr;
    if (rec->nSize && surface->LockSurface(m)) {
        if (m.data && m.size >= rec->nSize) copy = new (std::nothrow) uint8_t[rec->nSize];
        if (copy) memcpy(copy, m.data, rec->nSize);
        surface->UnLockSurface();
    }
    // Overwrites the borrowed pointer even when the copy failed, so the record never refers to
    // surface memory. In that case the call still returns true, with null data and size 0 but
    // valid dimensions.
    rec->pData = copy;
    if (!copy) rec->nSize = 0;
    *out = rec;
    return true;
}

void ReleaseImageData(SQxLvImageData** image) {
    // The caller's pointer is cleared at the end, so releasing through the same variable twice
    // does nothing the second time.
    if (!image || !*image) return;
    delete[](*image)->pData;
    delete *image;
    *image = nullptr;
}
}  // namespace QxImageConvertUtils
