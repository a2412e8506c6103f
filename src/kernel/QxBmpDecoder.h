// Windows bitmaps held in memory, checked against the bytes present before
// any pixel is read (a bitmap file is outside input). Every reader of BMP
// files decodes through this one.
//
// Read: the "BM" file header, an info header of at least 40 bytes, one
// plane, no compression (BI_RGB), 8 bits with a palette of at most 256
// entries (0 entries means 256; indices past the palette are black), 24 or
// 32 bits; rows bottom-up (positive height) or top-down (negative height),
// each padded to 4 bytes. At most kMaxImageSide pixels per side.
#pragma once
#include <cstdint>

namespace QxBmpDecoder {

constexpr uint32_t kMaxImageSide = 16384;

struct SQxBmpImage {
    uint32_t nWidth = 0, nHeight = 0;
    uint16_t nBits = 0;                // 8, 24 or 32
    bool bGreyRamp = false;            // 8 bits whose palette is the grey ramp 0..255
    uint8_t palette[256][3]{};         // R G B of each index (8 bits)
    const uint8_t* pPixels = nullptr;  // the first stored row, inside the decoded bytes
    uint64_t nStride = 0;              // bytes per stored row
    bool bTopDown = false;
    // Row y counted from the top: B G R [A] samples, or palette indices.
    const uint8_t* Row(uint64_t y) const { return pPixels + nStride * (bTopDown ? y : nHeight - 1 - y); }
    // R G B of pixel x of a row, and its alpha (32 bits; 255 otherwise).
    void Pixel(const uint8_t* row, uint64_t x, uint8_t rgb[3], uint8_t& alpha) const;
};

// Decodes the headers of n bytes at d into out; the pixels stay in d. 0, or
// keErrorCode_BadRecord (cut short, bad header, size, palette or pixel
// area), keErrorCode_BadDataType (compression or bit depth not read) or
// keErrorCode_ImageSizeOutOfRange; *what names the failed check.
int Decode(const uint8_t* d, uint64_t n, SQxBmpImage& out, const char** what);

}  // namespace QxBmpDecoder
