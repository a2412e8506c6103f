/*
 * Packs pixel bytes into a run-length stream with a 16-byte header and unpacks such a stream into
 * a pool surface. Unpacking first walks over the runs to add up their lengths, and only a stream
 * that yields exactly the image's bytes gets a surface and a second, writing pass. Both directions
 * treat the pixels as one unpadded byte sequence, so runs may cross pixel and row borders.
 */
#include "kernel/QxImageCompress.h"

#include <cstring>

#include "kernel/QxLogUtils.h"

namespace QxImageUtils {
namespace {
constexpr char kMagic[4] = {'Q', 'X', 'R', 'L'};
constexpr uint32_t kHead = 16, kMaxSide = 16384;
constexpr uint64_t kMaxBytes = 64ull << 20;

// Copied because the field may be unaligned in the data. The value is taken in host byte order,
// which matches the format on a little-endian machine.
uint32_t U32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&v);
    b.insert(b.end(), p, p + 4);
}
}  // namespace

bool CompressData2Surface(const uint8_t* data, uint64_t length, const SQxVideoResolution& size, IQxSurfacePool* pool,
                          IQxSurface** out) {
    if (!data || !pool || !out || length < kHead || std::memcmp(data, kMagic, 4) != 0) return false;
    const uint32_t w = U32(data + 4), h = U32(data + 8), type = U32(data + 12);
    const uint64_t bpp = QxImageBytesPerPixel(type);
    if (w == 0 || h == 0 || w > kMaxSide || h > kMaxSide || bpp == 0) return false;
    if ((size.nWidth != 0 || size.nHeight != 0) && (size.nWidth != w || size.nHeight != h)) {
        QxLogUtils::PrintLog(2, "Compressed Image: %ux%u where %ux%u is expected", w, h, size.nWidth, size.nHeight);
        return false;
    }
    const uint64_t row = uint64_t(w) * bpp, total = row * h;
    if (total > kMaxBytes) return false;
    // The runs are checked whole before a surface is taken.
    uint64_t produced = 0, at = kHead;
    while (produced < total && at + 2 <= length) {
        produced += uint64_t(data[at]) + 1;
        at += 2;
    }
    // A last run reaching past the image, a missing run, or bytes left over are all refused. The
    // writing pass relies on this and checks no bounds itself.
    if (produced != total || at != length) {
        QxLogUtils::PrintLog(2, "Compressed Image: runs give %llu of %llu bytes",
                             static_cast<unsigned long long>(produced), static_cast<unsigned long long>(total));
        return false;
    }
    CQxRef<IQxSurface> s;
    if (!pool->QuerySurface(w, h, type, s.put()) || !s) return false;
    SQxSurfaceDesc d;
    s->GetDesc(d);
    SQxLockMemory m;
    if (d.nPitch < row || !s->LockSurface(m) || !m.data) return false;
    // The last row needs only its pixels, not the padding up to the pitch.
    if (uint64_t(m.size) < uint64_t(d.nPitch) * (h - 1) + row) {
        s->UnLockSurface();
        return false;
    }
    uint64_t x = 0, y = 0;
    for (at = kHead; at < length; at += 2) {
        for (uint32_t k = 0; k <= data[at]; ++k) {
            m.data[y * d.nPitch + x] = data[at + 1];
            // x and y carry on from run to run, so a run can end one row and begin the next while
            // the padding is skipped.
            if (++x == row) x = 0, ++y;
        }
    }
    s->UnLockSurface();
    *out = s.detach();
    return true;
}

std::vector<uint8_t> CompressPixels(const uint8_t* pixels, uint32_t width, uint32_t height, uint32_t imageType) {
    std::vector<uint8_t> b(kMagic, kMagic + 4);
    Put32(b, width);
    Put32(b, height);
    Put32(b, imageType);
    const uint64_t total = uint64_t(width) * height * QxImageBytesPerPixel(imageType);
    for (uint64_t i = 0; i < total;) {
        // A run is at most 256 bytes because n - 1 must fit in one byte. 300 equal bytes become
        // the counts 255 and 43, for 256 + 44 bytes.
        uint64_t n = 1;
        while (i + n < total && n < 256 && pixels[i + n] == pixels[i]) ++n;
        b.push_back(uint8_t(n - 1));
        b.push_back(pixels[i]);
        i += n;
    }
    return b;
}
}  // namespace QxImageUtils
