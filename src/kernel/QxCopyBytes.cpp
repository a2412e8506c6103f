#include "kernel/QxCopyBytes.h"

#include <emmintrin.h>

#include <cstring>

void QxCopyBytes(void* dstv, const void* srcv, uint64_t n) {
    if (n == 0) return;
    auto* dst = static_cast<uint8_t*>(dstv);
    const auto* src = static_cast<const uint8_t*>(srcv);
    constexpr uint64_t kStep = 128;
    // Measured here (copies of 14 and 60 KB): glibc 2 GB/s at a distance of
    // 1 to 31 bytes past a page multiple, 24 to 44 GB/s from 32 on; the loop
    // below 15 to 20 GB/s at any distance.
    const uint64_t phase = (reinterpret_cast<uintptr_t>(dst) - reinterpret_cast<uintptr_t>(src)) & 4095u;
    if (n < 2 * kStep || phase == 0 || phase >= 32) {
        std::memcpy(dst, src, n);
        return;
    }
    uint64_t i = 0;
    for (; i + kStep <= n; i += kStep) {
        __m128i v[kStep / 16];
        for (uint64_t k = 0; k < kStep / 16; ++k)
            v[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 16 * k));
        for (uint64_t k = 0; k < kStep / 16; ++k) _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i + 16 * k), v[k]);
    }
    if (i < n) std::memcpy(dst + i, src + i, n - i);
}
