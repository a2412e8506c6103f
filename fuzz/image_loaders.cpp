// Fuzzes the image loaders (image files are outside input): PNG, BMP and
// TIFF images into surfaces, and TIFF depth maps into point grids.
//
// Input: byte 0 bit 0 picks the loader (0: image, 1: depth map); bytes 1..
// are the file. Whatever loads is read back whole, so that a surface or grid
// smaller than it claims shows up under ASan.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "kernel/QxImageFiles.h"
#include "kernel/QxLogUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = (QxLogUtils::SetLogParam(0), true);
    (void)quiet;
    if (size < 1) return 0;
    const uint8_t* file = data + 1;
    const uint64_t n = size - 1;
    if (data[0] & 1) {
        uint32_t w = 0, h = 0;
        std::vector<SQxLv3DPointF> points;
        if (QxImageUtils::LoadDepthMapFromMemory(file, n, w, h, points) == 0 && points.size() != uint64_t(w) * h)
            __builtin_trap();
        float sum = 0;
        for (const SQxLv3DPointF& p : points) sum += p.x + p.y + p.z;
        volatile float sink = sum;
        (void)sink;
        return 0;
    }
    CQxRef<IQxSurface> s;
    if (QxImageUtils::LoadImageFromMemory(file, n, nullptr, s.put()) != 0) return 0;
    SQxSurfaceDesc d;
    s->GetDesc(d);
    SQxLockMemory mem;
    if (!s->LockSurface(mem)) return 0;
    const uint64_t row = uint64_t(d.nWidth) * QxImageBytesPerPixel(d.eImageType);
    if (d.nPitch < row || uint64_t(d.nPitch) * d.nHeight > mem.size) __builtin_trap();
    uint32_t acc = 0;
    for (uint64_t y = 0; y < d.nHeight; ++y)
        for (uint64_t x = 0; x < row; ++x) acc += mem.data[y * d.nPitch + x];
    volatile uint32_t sink = acc;
    (void)sink;
    s->UnLockSurface();
    return 0;
}
