#include "multidevice/QxMulDevOverlapScan.h"

#include <immintrin.h>

#include <atomic>
#include <cstring>

namespace {

bool HasAvx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}
const bool s_bAvx2 = HasAvx2();
std::atomic<bool> s_bVector{s_bAvx2};

template <class V>
inline V At(const uint8_t* p) {
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Points j to j + 3 per step; point j + 4 must exist. A step stops short at
// the first group holding a point above the bound or a counted step that is
// not quiet (or a NaN in Y), which the caller then walks one point at a time.
template <bool kDouble, uint32_t S3, uint32_t S2>
__attribute__((target("avx2,popcnt"))) uint32_t Skip(const uint8_t* py, const uint8_t* pr, uint32_t j, uint32_t n,
                                                     double bound, uint64_t& halvings) {
    const __m256d vBound = _mm256_set1_pd(bound), vOne = _mm256_set1_pd(1.0);
    const __m256d vAbs = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7FFFFFFFFFFFFFFFll));
    const __m128i vInc = _mm_set1_epi32(1);
    uint64_t h = halvings;
    const uint8_t* y = py + size_t(j) * S3;
    const uint8_t* r = pr + size_t(j) * S2;
    for (; j + 4 < n; j += 4, y += 4 * S3, r += 4 * S2) {
        __m256d y0, dd;  // Y of points j.., and the differences to the next point in the record's precision
        if constexpr (kDouble) {
            const double a = At<double>(y), b = At<double>(y + S3), c = At<double>(y + 2 * S3),
                         d = At<double>(y + 3 * S3), e = At<double>(y + 4 * S3);
            y0 = _mm256_setr_pd(a, b, c, d);
            dd = _mm256_sub_pd(_mm256_setr_pd(b, c, d, e), y0);
        } else {
            const float a = At<float>(y), b = At<float>(y + S3), c = At<float>(y + 2 * S3), d = At<float>(y + 3 * S3),
                        e = At<float>(y + 4 * S3);
            const __m128 f0 = _mm_setr_ps(a, b, c, d);
            y0 = _mm256_cvtps_pd(f0);
            dd = _mm256_cvtps_pd(_mm_sub_ps(_mm_setr_ps(b, c, d, e), f0));
        }
        const int32_t ra = At<int32_t>(r), rb = At<int32_t>(r + S2), rc = At<int32_t>(r + 2 * S2),
                      rd = At<int32_t>(r + 3 * S2), re = At<int32_t>(r + 4 * S2);
        const __m128i r0 = _mm_setr_epi32(ra, rb, rc, rd), r1 = _mm_setr_epi32(rb, rc, rd, re);
        // Not neighbours: the next row more than one further (r1 > r0 and
        // r1 != r0 + 1, which never wraps where r1 > r0).
        const __m128i far = _mm_andnot_si128(_mm_cmpeq_epi32(r1, _mm_add_epi32(r0, vInc)), _mm_cmpgt_epi32(r1, r0));
        const int counted = ~_mm_movemask_ps(_mm_castsi128_ps(far)) & 0xF;
        const int quiet = _mm256_movemask_pd(_mm256_cmp_pd(_mm256_and_pd(dd, vAbs), vOne, _CMP_LT_OQ));
        const int above = _mm256_movemask_pd(_mm256_cmp_pd(y0, vBound, _CMP_GT_OQ));
        if ((above | (counted & ~quiet)) != 0) break;
        h += uint64_t(__builtin_popcount(unsigned(counted)));
    }
    halvings = h;
    return j;
}

// Groups of four points from j while a whole group lies in [j, n) and no
// point of it is above the bound.
template <bool kDouble, uint32_t S3>
__attribute__((target("avx2"))) uint32_t Below(const uint8_t* py, uint32_t j, uint32_t n, double bound) {
    const __m256d vBound = _mm256_set1_pd(bound);
    const uint8_t* y = py + size_t(j) * S3;
    for (; j + 4 <= n; j += 4, y += 4 * S3) {
        __m256d v;
        if constexpr (kDouble) {
            v = _mm256_setr_pd(At<double>(y), At<double>(y + S3), At<double>(y + 2 * S3), At<double>(y + 3 * S3));
        } else {
            v = _mm256_cvtps_pd(
                _mm_setr_ps(At<float>(y), At<float>(y + S3), At<float>(y + 2 * S3), At<float>(y + 3 * S3)));
        }
        if (_mm256_movemask_pd(_mm256_cmp_pd(v, vBound, _CMP_GT_OQ)) != 0) break;
    }
    return j;
}

}  // namespace

uint32_t QxMulDevSkipBelow(const SQxMulDevScanLayout& l, uint32_t j, uint32_t n, double bound) {
    if (!s_bVector.load(std::memory_order_relaxed) || !l.pY) return j;
    if (l.bDoubleY && l.nYStride == 32) return Below<true, 32>(l.pY, j, n, bound);
    if (!l.bDoubleY && l.nYStride == 16) return Below<false, 16>(l.pY, j, n, bound);
    if (!l.bDoubleY && l.nYStride == 32) return Below<false, 32>(l.pY, j, n, bound);
    return j;
}

uint32_t QxMulDevSkipQuietSteps(const SQxMulDevScanLayout& l, uint32_t j, uint32_t n, double bound,
                                uint64_t& halvings) {
    if (!s_bVector.load(std::memory_order_relaxed) || !l.pY || !l.pRow) return j;
    const uint32_t s3 = l.nYStride, s2 = l.nRowStride;
    if (l.bDoubleY && s3 == 32 && s2 == 20) return Skip<true, 32, 20>(l.pY, l.pRow, j, n, bound, halvings);
    if (l.bDoubleY && s3 == 32 && s2 == 16) return Skip<true, 32, 16>(l.pY, l.pRow, j, n, bound, halvings);
    if (!l.bDoubleY && s3 == 16 && s2 == 16) return Skip<false, 16, 16>(l.pY, l.pRow, j, n, bound, halvings);
    if (!l.bDoubleY && s3 == 16 && s2 == 20) return Skip<false, 16, 20>(l.pY, l.pRow, j, n, bound, halvings);
    if (!l.bDoubleY && s3 == 32 && s2 == 16) return Skip<false, 32, 16>(l.pY, l.pRow, j, n, bound, halvings);
    if (!l.bDoubleY && s3 == 32 && s2 == 20) return Skip<false, 32, 20>(l.pY, l.pRow, j, n, bound, halvings);
    return j;
}

bool QxMulDevVectorScanOn() { return s_bVector.load(std::memory_order_relaxed); }

bool QxMulDevUseVectorScan(bool on) { return s_bVector.exchange(on && s_bAvx2); }
