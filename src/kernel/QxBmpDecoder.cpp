/*
 * Reads an uncompressed BMP held in memory without copying its pixels: Decode checks the headers
 * and fills an SQxBmpImage whose pPixels points into the input, so that buffer must outlive the
 * image. Pixel then turns one sample of a row into RGB and alpha; the caller finds the row through
 * nStride and bTopDown.
 */
#include "kernel/QxBmpDecoder.h"

#include "QxLv/QxLvErrors.h"

namespace QxBmpDecoder {
namespace {
uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t Le32(const uint8_t* p) {
    // Each byte is widened before its shift, as moving a top byte of 0x80 or more into the sign
    // bit of an int must be avoided.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
int Fail(int code, const char* why, const char** what) {
    if (what) *what = why;
    return code;
}
}  // namespace

// Neither row nor x is checked here. Samples are stored blue first, hence the swapped order; only
// 32-bit pixels carry their own alpha.
void SQxBmpImage::Pixel(const uint8_t* row, uint64_t x, uint8_t rgb[3], uint8_t& alpha) const {
    alpha = 255;
    if (nBits == 8) {
        const uint8_t* c = palette[row[x]];
        rgb[0] = c[0], rgb[1] = c[1], rgb[2] = c[2];
        return;
    }
    const uint8_t* px = row + x * (nBits / 8);
    rgb[0] = px[2], rgb[1] = px[1], rgb[2] = px[0];
    if (nBits == 32) alpha = px[3];
}

int Decode(const uint8_t* d, uint64_t n, SQxBmpImage& out, const char** what) {
    // Every failure returns before out is filled, so the caller is left with this freshly reset
    // image.
    out = SQxBmpImage();
    if (!d || n < 54) return Fail(keErrorCode_BadRecord, "BMP header cut short", what);
    if (d[0] != 'B' || d[1] != 'M') return Fail(keErrorCode_BadDataType, "BMP signature", what);
    const uint64_t dataOffset = Le32(d + 10), infoSize = Le32(d + 14);
    if (infoSize < 40 || 14 + infoSize > n) return Fail(keErrorCode_BadRecord, "BMP info header", what);
    const int32_t w = int32_t(Le32(d + 18)), hRaw = int32_t(Le32(d + 22));
    const uint16_t planes = Le16(d + 26), bits = Le16(d + 28);
    const uint32_t compression = Le32(d + 30);
    // INT32_MIN is refused because it has no positive int32_t counterpart.
    if (planes != 1 || w <= 0 || hRaw == 0 || hRaw == INT32_MIN) return Fail(keErrorCode_BadRecord, "BMP size", what);
    if (compression != 0 || (bits != 8 && bits != 24 && bits != 32))
        return Fail(keErrorCode_BadDataType, "BMP sample layout", what);
    const bool topDown = hRaw < 0;
    const uint64_t width = uint64_t(w), height = topDown ? uint64_t(-int64_t(hRaw)) : uint64_t(hRaw);
    if (width > kMaxImageSide || height > kMaxImageSide) return Fail(keErrorCode_ImageSizeOutOfRange, "BMP size", what);
    // Rows are padded to 4 bytes: 3 pixels of 24 bits use 9 bytes but occupy 12.
    const uint64_t stride = (width * bits + 31) / 32 * 4;
    // Testing dataOffset first keeps the subtraction from wrapping.
    if (dataOffset > n || stride * height > n - dataOffset) return Fail(keErrorCode_BadRecord, "BMP pixel data", what);
    if (bits == 8) {
        uint64_t colours = Le32(d + 46);
        if (colours == 0) colours = 256;
        const uint64_t at = 14 + infoSize;
        // The palette must end before the pixels begin.
        if (colours > 256 || at + 4 * colours > dataOffset) return Fail(keErrorCode_BadRecord, "BMP palette", what);
        bool grey = colours == 256;
        for (uint64_t i = 0; i < colours; ++i) {
            const uint8_t* c = d + at + 4 * i;  // B G R 0
            out.palette[i][0] = c[2], out.palette[i][1] = c[1], out.palette[i][2] = c[0];
            grey = grey && c[0] == i && c[1] == i && c[2] == i;
        }
        out.bGreyRamp = grey;
    }
    out.nWidth = uint32_t(width);
    out.nHeight = uint32_t(height);
    out.nBits = bits;
    out.pPixels = d + dataOffset;
    out.nStride = stride;
    out.bTopDown = topDown;
    return 0;
}

}  // namespace QxBmpDecoder
