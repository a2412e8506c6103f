/*
 * Copies a surface into one of another size and writes surfaces out as 8-bit PNG through libpng.
 * Both entry points hold their surfaces locked by a scope guard and reach pixels through its row
 * access, which checks each row against the locked size. The PNG path picks its colour type and
 * allocates its row buffer first, then opens the file, arms libpng's error jump and sends the rows
 * one by one through that buffer.
 */
#include "kernel/QxImageUtils.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "QxLv/QxLvErrors.h"

namespace {
// Locks a surface for the scope; ok() is false when the lock failed.
class CLocked {
public:
    explicit CLocked(IQxSurface* s) : m_s(s) {
        s->GetDesc(desc);
        m_ok = s->LockSurface(mem) && mem.data;
    }
    ~CLocked() {
        if (m_ok) m_s->UnLockSurface();
    }
    bool ok() const { return m_ok; }
    uint32_t Pitch() const { return desc.nPitch ? desc.nPitch : desc.nWidth * QxImageBytesPerPixel(desc.eImageType); }
    // The pixels of row y, or null when the row lies outside the lock.
    const uint8_t* Row(uint32_t y, uint32_t bytes) const {
        // The product is taken in 64 bits so that it cannot wrap before the check. With a pitch of
        // 1024, row 2 and 900 bytes, the lock must hold at least 2948 bytes; padding after the
        // last row is not demanded.
        const uint64_t at = uint64_t(y) * Pitch();
        return at + bytes <= mem.size ? mem.data + at : nullptr;
    }
    SQxSurfaceDesc desc;
    SQxLockMemory mem;

private:
    IQxSurface* m_s;
    bool m_ok = false;
};

// What the PNG writer needs, prepared before libpng's error jump is set.
struct SQxPngRows {
    const CLocked& src;
    int colour;
    uint32_t channels;
    bool bgr;
    // Sized before setjmp, because a jump out of libpng skips destructors and would leak a buffer
    // allocated further down.
    std::vector<uint8_t> row;
};

// Keep objects that own memory out of this frame: an error inside libpng jumps straight back to
// WritePng without unwinding it.
void WriteRows(png_structp png, png_infop info, FILE* f, SQxPngRows& r) {
    const SQxSurfaceDesc& d = r.src.desc;
    png_init_io(png, f);
    png_set_IHDR(png, info, d.nWidth, d.nHeight, 8, r.colour, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (uint32_t y = 0; y < d.nHeight; ++y) {
        const uint8_t* s = r.src.Row(y, uint32_t(r.row.size()));
        if (s)
            std::memcpy(r.row.data(), s, r.row.size());
        else
            std::fill(r.row.begin(), r.row.end(), 0);
        // Works on the copied row, so the locked surface keeps its own byte order; the bytes 1 2 3
        // become 3 2 1.
        if (r.bgr)
            for (size_t x = 0; x + 2 < r.row.size(); x += 3) std::swap(r.row[x], r.row[x + 2]);
        png_write_row(png, r.row.data());
    }
    png_write_end(png, info);
}

// libpng reports errors by a jump back here; nothing of this frame changes
// after setjmp.
bool WritePng(png_structp png, png_infop info, FILE* f, SQxPngRows& r) {
    if (setjmp(png_jmpbuf(png)) != 0) return false;
    WriteRows(png, info, f, r);
    return true;
}
}  // namespace

namespace QxImageUtils {

bool FillImage(IQxSurface* image, IQxSurfacePool* pool, const SQxVideoResolution& size, IQxSurface** out) {
    if (!image || !pool || !out) return false;
    *out = nullptr;
    SQxSurfaceDesc d;
    image->GetDesc(d);
    if (d.nWidth == size.nWidth && d.nHeight == size.nHeight) {
        *out = QxSafeAddRef(image);
        return true;
    }
    const uint32_t bpp = QxImageBytesPerPixel(d.eImageType);
    if (!bpp || !pool->QuerySurface(size.nWidth, size.nHeight, d.eImageType, out) || !*out) return false;
    CLocked src(image), dst(*out);
    if (!src.ok() || !dst.ok()) {
        QxSafeRelease(out);
        return false;
    }
    // Only the overlap is copied: 640x480 into 800x400 at 3 bytes per pixel gives 400 rows of 1920
    // bytes.
    const uint32_t rows = std::min(d.nHeight, size.nHeight);
    const uint32_t bytes = std::min(d.nWidth, size.nWidth) * bpp;
    for (uint32_t y = 0; y < rows; ++y) {
        const uint8_t* s = src.Row(y, bytes);
        uint8_t* t = const_cast<uint8_t*>(dst.Row(y, bytes));
        if (!s || !t) break;
        std::memcpy(t, s, bytes);
    }
    (*out)->SetTimeStamp(image->GetTimeStamp());
    (*out)->SetFrameIndex(image->GetFrameIndex());
    (*out)->SetEncoder(image->GetEncoder());
    return true;
}

int SaveImage(IQxSurface* image, const char* path, const SQxVideoResolution& limit) {
    if (!image || !path || !path[0]) return keErrorCode_NullParam;
    CLocked src(image);
    if (!src.ok()) return keErrorCode_NullParam;
    const SQxSurfaceDesc& d = src.desc;
    SQxPngRows rows{src, 0, 0, d.eImageType == keLvImageType_BGR24, {}};
    switch (d.eImageType) {
        case keLvImageType_RGB24:
        case keLvImageType_BGR24:
            rows.colour = PNG_COLOR_TYPE_RGB, rows.channels = 3;
            break;
        case keLvImageType_BayerRG:
        case keLvImageType_BayerGB:
        case keLvImageType_BayerGR:
        case keLvImageType_BayerBG:
        case keLvImageType_Mono8:
            // Bayer images are stored as their raw mosaic, one grey sample per pixel, without
            // colour interpolation.
            rows.colour = PNG_COLOR_TYPE_GRAY, rows.channels = 1;
            break;
        default:
            return keErrorCode_NotSupported;
    }
    if (!d.nWidth || !d.nHeight || d.nWidth > limit.nWidth || d.nHeight > limit.nHeight)
        return keErrorCode_NotSupported;
    rows.row.resize(size_t(d.nWidth) * rows.channels);
    // Opening truncates an existing file, so it comes after the checks above; a refused image
    // leaves the old file as it was.
    FILE* f = fopen(path, "wb");
    if (!f) return keErrorCode_BadRecord;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // If either libpng structure could not be created, info is null and nothing is written; the
    // destroy call below accepts null pointers.
    const bool ok = info && WritePng(png, info, f, rows);
    png_destroy_write_struct(&png, &info);
    fclose(f);
    return ok ? 0 : keErrorCode_BadRecord;
}

}  // namespace QxImageUtils
