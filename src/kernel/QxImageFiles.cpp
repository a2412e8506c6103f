/*
 * Loads PNG, BMP and TIFF images into surfaces, and reads and writes depth maps as TIFF files with
 * three floats per pixel. A file is read whole into memory, its first bytes choose the decoder,
 * and the decoder settles the surface type and size before CNewImage provides locked memory for
 * the rows. Small owner structs release the libpng and libtiff objects on every return. The size
 * caps are applied before pixel memory is taken, and refusals are mostly logged through one helper
 * that hands the error code back.
 */
#include "kernel/QxImageFiles.h"

#include <png.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

#include "QxLv/QxLvErrors.h"
#include "kernel/QxBmpDecoder.h"
#include "kernel/QxLogUtils.h"
#include "kernel/QxPointLayouts.h"

namespace QxImageUtils {
namespace {

constexpr uint64_t kMaxMetaChunk = uint64_t(8) << 20;  // text and profile chunks of a PNG
constexpr uint32_t kPngSideBound = 1u << 24;

int Refuse(int code, const char* what) {
    QxLogUtils::PrintLog(1, "LoadImage: %s refused (%d)", what, code);
    return code;
}

// A new surface of the decoded size, locked for writing while it is filled.
class CNewImage {
public:
    // Runs with the lock still held when decoding fails half way; the surface reference is then
    // dropped with the member.
    ~CNewImage() {
        if (m_locked) m_surface->UnLockSurface();
    }
    // Checks the size against the caps, then makes the surface.
    int Make(IQxSurfacePool* pool, uint64_t width, uint64_t height, uint32_t type) {
        const uint64_t bpp = QxImageBytesPerPixel(type);
        if (width == 0 || height == 0) return Refuse(keErrorCode_BadRecord, "image without pixels");
        // The sides are tested first, so the product on the right is formed only for bounded
        // values and cannot overflow 64 bits.
        if (width > kMaxImageSide || height > kMaxImageSide || width * height * bpp > kMaxImageFileBytes)
            return Refuse(keErrorCode_ImageSizeOutOfRange, "image size");
        bool made = false;
        if (pool) {
            // Without a pool the surface is built on a memory block of its own, sized for unpadded
            // rows.
            made = pool->QuerySurface(uint32_t(width), uint32_t(height), type, m_surface.put()) && m_surface;
        } else {
            CQxRef<IQxMemBlock> block;
            made = QxCreateCustomMemBlock(uint32_t(width * height * bpp), block.put()) && block &&
                   QxCreateCustomSurface(block.get(), nullptr, uint32_t(width), uint32_t(height), type, 0,
                                         m_surface.put()) &&
                   m_surface;
        }
        if (!made) return Refuse(keErrorCode_NoMemory, "image memory");
        SQxSurfaceDesc d;
        m_surface->GetDesc(d);
        m_rowBytes = width * bpp;
        // A pitch of 0 is taken to mean rows without padding.
        m_pitch = d.nPitch ? d.nPitch : m_rowBytes;
        m_height = height;
        m_locked = m_surface->LockSurface(m_mem) && m_mem.data && m_pitch >= m_rowBytes &&
                   m_pitch * (height - 1) + m_rowBytes <= m_mem.size;
        return m_locked ? 0 : Refuse(keErrorCode_NoMemory, "image memory");
    }
    uint8_t* Row(uint64_t y) const { return m_mem.data + y * m_pitch; }
    uint64_t RowBytes() const { return m_rowBytes; }
    uint64_t Height() const { return m_height; }
    // Hands the reference to the caller. The lock is released first, and clearing m_locked keeps
    // the destructor from unlocking a second time.
    IQxSurface* Detach() {
        if (m_locked) m_surface->UnLockSurface();
        m_locked = false;
        return m_surface.detach();
    }

private:
    CQxRef<IQxSurface> m_surface;
    SQxLockMemory m_mem;
    uint64_t m_rowBytes = 0, m_pitch = 0, m_height = 0;
    bool m_locked = false;
};

// ---- PNG ----

struct SPngSource {
    const uint8_t* data;
    uint64_t size;
    uint64_t at;
};

void PngRead(png_structp png, png_bytep out, size_t n) {
    auto* s = static_cast<SPngSource*>(png_get_io_ptr(png));
    // png_error does not return, so the copy below runs only when all n bytes are there.
    if (uint64_t(n) > s->size - s->at) png_error(png, "file cut short");
    std::memcpy(out, s->data + s->at, n);
    s->at += n;
}
// libpng requires that its error handler does not return. The jump lands in the setjmp of
// PngHeader or PngRows, whichever is running, and appears there as a false result.
void PngError(png_structp png, png_const_charp msg) {
    QxLogUtils::PrintLog(1, "LoadImage: PNG: %s", msg);
    png_longjmp(png, 1);
}
void PngWarning(png_structp, png_const_charp msg) { QxLogUtils::PrintLog(4, "LoadImage: PNG: %s", msg); }

struct SPngLayout {
    png_uint_32 width = 0, height = 0;
    uint32_t channels = 0, depth = 0;
    size_t rowBytes = 0;
};

// Reads the header and sets up the conversions to the surface's layout.
// Nothing of this frame changes after setjmp.
bool PngHeader(png_structp png, png_infop info, SPngLayout& out) {
    // setjmp gives 0 when called directly and a non-zero value when PngError jumps back here. The
    // jump target is valid only while this function is active, so PngRows has to set its own.
    if (setjmp(png_jmpbuf(png)) != 0) return false;
    png_read_info(png, info);
    int depth = 0, colour = 0;
    png_get_IHDR(png, info, &out.width, &out.height, &depth, &colour, nullptr, nullptr, nullptr);
    if (out.width > kMaxImageSide || out.height > kMaxImageSide) return true;  // refused by the caller
    // The conversions reduce the many PNG sample forms to those PngType knows. Palette images
    // become RGB, grey of 1, 2 or 4 bits is widened to 8, and grey with alpha loses its alpha
    // channel.
    if (colour == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colour == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (colour == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_strip_alpha(png);
    if (depth == 16) {
        // PNG stores 16-bit samples with the high byte first. Grey keeps its 16 bits and has its
        // bytes swapped; colour is cut to 8 bits per channel, since there is no 16-bit colour type
        // in PngType.
        if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA)
            png_set_swap(png);  // host order
        else
            png_set_strip_16(png);
    }
    // Must come before the info update. It lets png_read_image run the passes of an interlaced
    // file.
    png_set_interlace_handling(png);
    // Makes the queries below describe the converted rows and not those in the file. A 4-bit grey
    // image reports depth 8 here.
    png_read_update_info(png, info);
    out.channels = png_get_channels(png, info);
    out.depth = png_get_bit_depth(png, info);
    out.rowBytes = png_get_rowbytes(png, info);
    return true;
}

// The row table belongs to the caller, so a jump out of libpng skips no destructor in this frame.
bool PngRows(png_structp png, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png)) != 0) return false;
    png_read_image(png, rows);
    return true;
}

// Works on the layout after conversion. A 16-bit grey image arrives as depth 16 with one channel
// and gives Mono16; an 8-bit image with two channels has no type and is refused.
uint32_t PngType(const SPngLayout& l) {
    if (l.depth == 16) return l.channels == 1 ? keLvImageType_Mono16 : keLvImageType_Unknown;
    if (l.depth != 8) return keLvImageType_Unknown;
    switch (l.channels) {
        case 1:
            return keLvImageType_Mono8;
        case 3:
            return keLvImageType_RGB24;
        case 4:
            return keLvImageType_RGBA32;
        default:
            return keLvImageType_Unknown;
    }
}

struct SPngReader {
    png_structp png = nullptr;
    png_infop info = nullptr;
    // Also covers a reader whose info struct could not be made. Errors inside libpng come back to
    // LoadPng as plain return values, so this destructor runs for them as well.
    ~SPngReader() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

// The order matters: header, size check, type, surface, pixels. An image with an unsupported
// layout or size is refused before any surface is requested.
int LoadPng(const uint8_t* data, uint64_t size, IQxSurfacePool* pool, IQxSurface** out) {
    SPngSource src{data, size, 0};
    SPngReader r;
    r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
    r.info = r.png ? png_create_info_struct(r.png) : nullptr;
    if (!r.info) return Refuse(keErrorCode_NoMemory, "PNG reader");
    png_set_read_fn(r.png, &src, PngRead);
    // libpng's own bound stays far above ours, so that a large size gets our code.
    png_set_user_limits(r.png, kPngSideBound, kPngSideBound);
    // Limits what libpng may allocate for a single ancillary chunk, independently of the limit on
    // the image size.
    png_set_chunk_malloc_max(r.png, kMaxMetaChunk);
    SPngLayout layout;
    if (!PngHeader(r.png, r.info, layout)) return Refuse(keErrorCode_BadRecord, "PNG header");
    if (layout.width > kMaxImageSide || layout.height > kMaxImageSide)
        return Refuse(keErrorCode_ImageSizeOutOfRange, "PNG size");
    const uint32_t type = PngType(layout);
    if (type == keLvImageType_Unknown) return Refuse(keErrorCode_BadDataType, "PNG sample layout");
    CNewImage image;
    if (int c = image.Make(pool, layout.width, layout.height, type)) return c;
    // libpng writes rowBytes into each row without knowing the surface, so the two sizes must
    // agree before the row pointers are handed over.
    if (layout.rowBytes != image.RowBytes()) return Refuse(keErrorCode_BadRecord, "PNG row size");
    std::vector<png_bytep> rows(image.Height());
    // The pointers lead straight into the locked surface, with its pitch. All rows are needed at
    // once because the passes of an interlaced image return to the same rows.
    for (uint64_t y = 0; y < rows.size(); ++y) rows[y] = image.Row(y);
    if (!PngRows(r.png, rows.data())) return Refuse(keErrorCode_BadRecord, "PNG pixel data");
    *out = image.Detach();
    return 0;
}

// ---- BMP ----
static_assert(QxBmpDecoder::kMaxImageSide == kMaxImageSide);

// The decoder only describes the pixels; this function picks the surface type and copies. 32-bit
// files become RGBA32, files flagged as a grey ramp one byte per pixel, and the rest RGB24.
int LoadBmp(const uint8_t* d, uint64_t n, IQxSurfacePool* pool, IQxSurface** out) {
    QxBmpDecoder::SQxBmpImage bmp;
    const char* what = "BMP";
    if (int c = QxBmpDecoder::Decode(d, n, bmp, &what)) return Refuse(c, what);
    const uint32_t type = bmp.nBits == 32 ? keLvImageType_RGBA32
                          : bmp.bGreyRamp ? keLvImageType_Mono8
                                          : keLvImageType_RGB24;
    CNewImage image;
    if (int c = image.Make(pool, bmp.nWidth, bmp.nHeight, type)) return c;
    const uint32_t bpp = QxImageBytesPerPixel(type);
    for (uint64_t row = 0; row < bmp.nHeight; ++row) {
        const uint8_t* s = bmp.Row(row);
        uint8_t* t = image.Row(row);
        if (bmp.bGreyRamp) {
            // For a grey ramp the stored bytes already are the grey values, so one byte per pixel
            // is copied without a palette lookup.
            std::memcpy(t, s, bmp.nWidth);
            continue;
        }
        for (uint64_t x = 0; x < bmp.nWidth; ++x) {
            uint8_t* q = t + x * bpp;
            // Opaque is the value that stands if Pixel does not set an alpha. It is stored only
            // for the four-byte type.
            uint8_t alpha = 255;
            bmp.Pixel(s, x, q, alpha);
            if (bpp == 4) q[3] = alpha;
        }
    }
    *out = image.Detach();
    return 0;
}

// ---- TIFF ----

struct STiffSource {
    const uint8_t* data;
    uint64_t size;
    uint64_t at;
};

// Returns fewer bytes than asked at the end of the data, and 0 past it. Testing the position first
// also keeps the subtraction from wrapping, since TiffSeek may set any position.
tmsize_t TiffRead(thandle_t h, void* buf, tmsize_t n) {
    auto* s = static_cast<STiffSource*>(h);
    if (n <= 0 || s->at >= s->size) return 0;
    const uint64_t k = std::min<uint64_t>(uint64_t(n), s->size - s->at);
    std::memcpy(buf, s->data + s->at, size_t(k));
    s->at += k;
    return tmsize_t(k);
}
tmsize_t TiffNoWrite(thandle_t, void*, tmsize_t) { return 0; }
toff_t TiffSeek(thandle_t h, toff_t off, int whence) {
    auto* s = static_cast<STiffSource*>(h);
    // Unsigned arithmetic: a position past the end reads nothing.
    if (whence == SEEK_SET)
        s->at = off;
    else if (whence == SEEK_CUR)
        s->at += off;
    else if (whence == SEEK_END)
        s->at = s->size + off;
    return s->at;
}
// The bytes belong to the caller of the loader, so closing has nothing to release.
int TiffClose(thandle_t) { return 0; }
toff_t TiffSize(thandle_t h) { return static_cast<STiffSource*>(h)->size; }
// Answering 0 says that the data cannot be mapped, so libtiff goes through TiffRead and its
// bounds.
int TiffNoMap(thandle_t, void**, toff_t*) { return 0; }
void TiffNoUnmap(thandle_t, void*, toff_t) {}

// Serves errors and warnings alike, told apart by the user pointer. Long messages are cut to the
// buffer by vsnprintf. Returning 1 tells libtiff that the message is dealt with, so its global
// handlers are not called.
int TiffMessage(TIFF*, void* user, const char* module, const char* fmt, va_list ap) {
    char text[256];
    std::vsnprintf(text, sizeof text, fmt, ap);
    const int level = user ? 1 : 4;  // errors carry a non-null marker
    QxLogUtils::PrintLog(level, "TIFF: %s: %s", module ? module : "", text);
    return 1;
}

// Only its address matters, as the non-null marker for errors; the value is never read.
int s_errorMarker;

// Callers must test p, which is null when the allocation failed. The handlers are set per open
// file, so libtiff's global ones stay as they are, and no single allocation by libtiff may exceed
// the file size cap.
struct STiffOptions {
    TIFFOpenOptions* p = TIFFOpenOptionsAlloc();
    STiffOptions() {
        if (!p) return;
        TIFFOpenOptionsSetMaxSingleMemAlloc(p, tmsize_t(kMaxImageFileBytes));
        TIFFOpenOptionsSetErrorHandlerExtR(p, TiffMessage, &s_errorMarker);
        TIFFOpenOptionsSetWarningHandlerExtR(p, TiffMessage, nullptr);
    }
    ~STiffOptions() { TIFFOpenOptionsFree(p); }
};

// Closes the file on early returns. In the loaders it is declared after the source it reads from,
// so it is destroyed first and libtiff can still use the source while closing.
struct STiffFile {
    TIFF* t = nullptr;
    ~STiffFile() {
        if (t) TIFFClose(t);
    }
};

// The first directory's layout, read with the defaults of the format.
struct STiffLayout {
    uint32_t width = 0, height = 0;
    // 0xFFFF stands for a missing photometric tag. It matches none of the values LoadTiff accepts,
    // so such an image is refused, while the depth map loader does not look at it.
    uint16_t bits = 1, samples = 1, format = SAMPLEFORMAT_UINT, planar = PLANARCONFIG_CONTIG, photometric = 0xFFFF;
    bool tiled = false;
};

// Opens the source and fills the layout for both image and depth map loading. On failure f still
// owns whatever was opened. The mode "rm" means reading without memory mapping.
int OpenTiff(STiffSource& src, const STiffOptions& opts, STiffFile& f, STiffLayout& l) {
    if (!opts.p) return Refuse(keErrorCode_NoMemory, "TIFF reader");
    f.t = TIFFClientOpenExt("image", "rm", &src, TiffRead, TiffNoWrite, TiffSeek, TiffClose, TiffSize, TiffNoMap,
                            TiffNoUnmap, opts.p);
    if (!f.t) return Refuse(keErrorCode_BadRecord, "TIFF header");
    // The size has no default in the format, so a file without it is refused. The tags below fall
    // back to defaults, for example one sample of one bit.
    if (!TIFFGetField(f.t, TIFFTAG_IMAGEWIDTH, &l.width) || !TIFFGetField(f.t, TIFFTAG_IMAGELENGTH, &l.height))
        return Refuse(keErrorCode_BadRecord, "TIFF size");
    TIFFGetFieldDefaulted(f.t, TIFFTAG_BITSPERSAMPLE, &l.bits);
    TIFFGetFieldDefaulted(f.t, TIFFTAG_SAMPLESPERPIXEL, &l.samples);
    TIFFGetFieldDefaulted(f.t, TIFFTAG_SAMPLEFORMAT, &l.format);
    TIFFGetFieldDefaulted(f.t, TIFFTAG_PLANARCONFIG, &l.planar);
    TIFFGetField(f.t, TIFFTAG_PHOTOMETRIC, &l.photometric);
    l.tiled = TIFFIsTiled(f.t) != 0;
    // TiffRows reads by scanline with the samples of a pixel side by side, which neither tiles nor
    // separate planes provide.
    if (l.tiled || l.planar != PLANARCONFIG_CONTIG) return Refuse(keErrorCode_BadDataType, "TIFF organisation");
    return 0;
}

// Reads every row into row(y), which has room for exactly one scanline.
template <class Row>
int TiffRows(TIFF* t, uint64_t height, uint64_t rowBytes, Row&& row) {
    // TIFFReadScanline takes no buffer size and writes a full scanline. This comparison is what
    // keeps it inside the caller's row.
    if (uint64_t(TIFFScanlineSize64(t)) != rowBytes) return Refuse(keErrorCode_BadRecord, "TIFF row size");
    // Rows are read in rising order because compressed strips can only be decoded from their start
    // onwards.
    for (uint64_t y = 0; y < height; ++y)
        if (TIFFReadScanline(t, row(y), uint32_t(y), 0) < 0) return Refuse(keErrorCode_BadRecord, "TIFF pixel data");
    return 0;
}

int LoadTiff(const uint8_t* data, uint64_t size, IQxSurfacePool* pool, IQxSurface** out) {
    STiffSource src{data, size, 0};
    STiffOptions opts;
    STiffFile f;
    STiffLayout l;
    if (int c = OpenTiff(src, opts, f, l)) return c;
    uint32_t type = keLvImageType_Unknown;
    // Bits, sample count and photometric meaning must all fit. A one-sample image whose 0 means
    // white is refused, not inverted.
    if (l.format == SAMPLEFORMAT_UINT && l.bits == 8) {
        if (l.samples == 1 && l.photometric == PHOTOMETRIC_MINISBLACK) type = keLvImageType_Mono8;
        if (l.samples == 3 && l.photometric == PHOTOMETRIC_RGB) type = keLvImageType_RGB24;
        if (l.samples == 4 && l.photometric == PHOTOMETRIC_RGB) type = keLvImageType_RGBA32;
    } else if (l.format == SAMPLEFORMAT_UINT && l.bits == 16 && l.samples == 1 &&
               l.photometric == PHOTOMETRIC_MINISBLACK) {
        // No swap is needed here, unlike for PNG: libtiff delivers 16-bit samples in host byte
        // order.
        type = keLvImageType_Mono16;
    }
    if (type == keLvImageType_Unknown) return Refuse(keErrorCode_BadDataType, "TIFF sample layout");
    CNewImage image;
    if (int c = image.Make(pool, l.width, l.height, type)) return c;
    // Decodes straight into the surface rows. On an error the surface is dropped with image, and
    // *out stays as it was.
    if (int c = TiffRows(f.t, l.height, image.RowBytes(), [&](uint64_t y) { return image.Row(y); })) return c;
    *out = image.Detach();
    return 0;
}

// ---- files ----

int ReadWhole(const char* path, std::vector<uint8_t>& bytes) {
    if (!path || !path[0]) return keErrorCode_NullParam;
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path, "rb"), std::fclose);
    if (!f) {
        QxLogUtils::PrintLog(1, "LoadImage: cannot open \"%s\"", path);
        return keErrorCode_FileOpenFailed;
    }
    uint8_t chunk[65536];
    for (;;) {
        const size_t k = std::fread(chunk, 1, sizeof chunk, f.get());
        if (k == 0) break;
        // The cap is tested before each chunk is added, so the length need not be known beforehand
        // and an oversized file is given up early.
        if (uint64_t(bytes.size()) + k > kMaxImageFileBytes)
            return Refuse(keErrorCode_ImageSizeOutOfRange, "file size");
        bytes.insert(bytes.end(), chunk, chunk + k);
    }
    // fread gives 0 both at the end and on an error; only ferror tells a complete file from a
    // broken read.
    if (std::ferror(f.get())) {
        QxLogUtils::PrintLog(1, "LoadImage: cannot read \"%s\"", path);
        return keErrorCode_FileOpenFailed;
    }
    return 0;
}

// The length is passed along because the TIFF signatures contain zero bytes, where a string
// function would stop. Data shorter than the signature never reaches memcmp.
bool StartsWith(const uint8_t* d, uint64_t n, const char* magic, uint64_t k) {
    return n >= k && std::memcmp(d, magic, size_t(k)) == 0;
}
// II marks little-endian files and MM big-endian ones. The star is the version byte of classic
// TIFF, the plus that of BigTIFF with 64-bit offsets.
bool IsTiff(const uint8_t* d, uint64_t n) {
    return StartsWith(d, n, "II*\0", 4) || StartsWith(d, n, "MM\0*", 4) || StartsWith(d, n, "II+\0", 4) ||
           StartsWith(d, n, "MM\0+", 4);
}

}  // namespace

// The content decides the format; no file name is involved. Data of size 0 matches no signature,
// even with a null pointer, and is refused as an unknown format.
int LoadImageFromMemory(const uint8_t* data, uint64_t size, IQxSurfacePool* pool, IQxSurface** out) {
    if (!out) return keErrorCode_NullParam;
    *out = nullptr;
    if (!data && size) return keErrorCode_NullParam;
    if (size > kMaxImageFileBytes) return Refuse(keErrorCode_ImageSizeOutOfRange, "file size");
    if (StartsWith(data, size, "\x89PNG\r\n\x1a\n", 8)) return LoadPng(data, size, pool, out);
    if (StartsWith(data, size, "BM", 2)) return LoadBmp(data, size, pool, out);
    if (IsTiff(data, size)) return LoadTiff(data, size, pool, out);
    return Refuse(keErrorCode_BadDataType, "unknown file format");
}

int LoadImage(const char* path, IQxSurfacePool* pool, IQxSurface** out) {
    if (!out) return keErrorCode_NullParam;
    *out = nullptr;
    std::vector<uint8_t> bytes;
    if (int c = ReadWhole(path, bytes)) return c;
    // The decoders copy the pixels into the surface, so the file's bytes may go when this returns.
    return LoadImageFromMemory(bytes.data(), bytes.size(), pool, out);
}

// The outputs are emptied first, and width and height are set only after the last row is read. On
// failure the caller therefore sees 0 x 0 and no points.
int LoadDepthMapFromMemory(const uint8_t* data, uint64_t size, uint32_t& width, uint32_t& height,
                           std::vector<SQxLv3DPointF>& points) {
    width = height = 0;
    points.clear();
    if (!data || size > kMaxImageFileBytes) return Refuse(keErrorCode_BadRecord, "depth map file");
    if (!IsTiff(data, size)) return Refuse(keErrorCode_BadDataType, "depth map format");
    STiffSource src{data, size, 0};
    STiffOptions opts;
    STiffFile f;
    STiffLayout l;
    if (int c = OpenTiff(src, opts, f, l)) return c;
    // Only three 32-bit floats per pixel are accepted, the form SaveDepthMapTiffImage writes; they
    // serve as x, y and z.
    if (l.format != SAMPLEFORMAT_IEEEFP || l.bits != 32 || l.samples != 3)
        return Refuse(keErrorCode_BadDataType, "depth map sample layout");
    const uint64_t w = l.width, h = l.height;
    if (w == 0 || h == 0) return Refuse(keErrorCode_BadRecord, "depth map without pixels");
    if (w > kMaxImageSide || h > kMaxImageSide || w * h * sizeof(SQxLv3DPointF) > kMaxImageFileBytes)
        return Refuse(keErrorCode_ImageSizeOutOfRange, "depth map size");
    points.assign(size_t(w * h), SQxLv3DPointF{0, 0, 0});
    static_assert(sizeof(SQxLv3DPointF) == 12, "three packed floats");
    // Each scanline lands directly in the point array, which works because a point is exactly 12
    // bytes. With w = 640, row 2 begins at point 1280 and takes 7680 bytes.
    if (int c = TiffRows(f.t, h, w * 12, [&](uint64_t y) { return static_cast<void*>(&points[size_t(y * w)]); })) {
        points.clear();
        return c;
    }
    width = uint32_t(w);
    height = uint32_t(h);
    return 0;
}

// On entry *count is the room in points, on return the number the file holds. A first call with
// null points reports the size along with keErrorCode_BufferTooSmall, and a second call with
// enough room gets the data. Each call reads and decodes the whole file. If loading fails, the
// three outputs are left untouched.
int LoadDepthMapTiffImage(const char* path, uint32_t* width, uint32_t* height, SQxLv3DPointF* points, uint32_t* count) {
    if (!width || !height || !count) return keErrorCode_NullParam;
    std::vector<uint8_t> bytes;
    if (int c = ReadWhole(path, bytes)) return c;
    std::vector<SQxLv3DPointF> grid;
    uint32_t w = 0, h = 0;
    if (int c = LoadDepthMapFromMemory(bytes.data(), bytes.size(), w, h, grid)) return c;
    // Kept aside because *count is overwritten before the comparison.
    const uint32_t capacity = *count;
    *width = w;
    *height = h;
    *count = uint32_t(grid.size());
    if (!points || capacity < grid.size()) {
        QxLogUtils::PrintLog(1, "LoadDepthMapTiffImage: %u points do not fit a buffer of %u", *count, capacity);
        return keErrorCode_BufferTooSmall;
    }
    std::memcpy(points, grid.data(), grid.size() * sizeof(SQxLv3DPointF));
    return 0;
}

// Accepts each layout for which ElementBytes gives a size and stores only the coordinates as
// 32-bit floats. The array must hold width x height elements, row by row.
int SaveDepthMapTiffImage(const char* path, uint32_t width, uint32_t height, int type, const void* points) {
    if (!path || !path[0] || !points) return keErrorCode_NullParam;
    if (QxPointLayouts::ElementBytes(type) == 0) return keErrorCode_BadDataType;
    if (width == 0 || height == 0 || width > kMaxImageSide || height > kMaxImageSide)
        return keErrorCode_ImageSizeOutOfRange;
    STiffOptions opts;
    if (!opts.p) return keErrorCode_NoMemory;
    STiffFile f;
    f.t = TIFFOpenExt(path, "w", opts.p);
    if (!f.t) {
        QxLogUtils::PrintLog(1, "SaveDepthMapTiffImage: cannot create \"%s\"", path);
        return keErrorCode_WriteFailed;
    }
    TIFFSetField(f.t, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(f.t, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(f.t, TIFFTAG_BITSPERSAMPLE, 32);
    TIFFSetField(f.t, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(f.t, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_IEEEFP);
    TIFFSetField(f.t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(f.t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(f.t, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    // Comes after the other tags because the default strip size is worked out from the scanline
    // size, which depends on the width, bits and samples set above.
    TIFFSetField(f.t, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(f.t, 0));
    std::vector<float> row(size_t(width) * 3);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            SQxLv3DPoint p{};
            // The index is formed in 64 bits. With width 640, x = 3 and y = 2 it is 1283.
            QxPointLayouts::PointAt(type, points, uint64_t(y) * width + x, p);
            row[size_t(x) * 3] = float(p.x), row[size_t(x) * 3 + 1] = float(p.y), row[size_t(x) * 3 + 2] = float(p.z);
        }
        if (TIFFWriteScanline(f.t, row.data(), y, 0) < 0) {
            QxLogUtils::PrintLog(1, "SaveDepthMapTiffImage: cannot write \"%s\"", path);
            return keErrorCode_WriteFailed;
        }
    }
    // TIFFClose returns nothing, so flushing first is the way to learn of a late write error.
    const bool ok = TIFFFlush(f.t) == 1;
    TIFFClose(f.t);
    // Keeps the destructor of f from closing the file a second time.
    f.t = nullptr;
    if (!ok) QxLogUtils::PrintLog(1, "SaveDepthMapTiffImage: cannot write \"%s\"", path);
    return ok ? 0 : keErrorCode_WriteFailed;
}

}  // namespace QxImageUtils
