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

// Y of the four points at y (in the record's precision) and their rows.
template <bool kDouble, uint32_t S3>
__attribute__((target("avx2"))) inline auto Ys(const uint8_t* y) {
    if constexpr (kDouble)
        return _mm256_setr_pd(At<double>(y), At<double>(y + S3), At<double>(y + 2 * S3), At<double>(y + 3 * S3));
    else
        return _mm_setr_ps(At<float>(y), At<float>(y + S3), At<float>(y + 2 * S3), At<float>(y + 3 * S3));
}
template <uint32_t S2>
__attribute__((target("avx2"))) inline __m128i Rows(const uint8_t* r) {
    return _mm_setr_epi32(At<int32_t>(r), At<int32_t>(r + S2), At<int32_t>(r + 2 * S2), At<int32_t>(r + 3 * S2));
}

// One group: points j to j + 3 (Y y0, rows r0) and the points after each
// (Y y1, rows r1). Adds the group's counted steps to h and returns true when
// the group is quiet and no point of it is above the bound.
template <bool kDouble, class Y>
__attribute__((target("avx2,popcnt"))) inline bool Quiet(Y y0, Y y1, __m128i r0, __m128i r1, __m256d vBound,
                                                         uint64_t& h) {
    const __m256d vOne = _mm256_set1_pd(1.0);
    const __m256d vAbs = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7FFFFFFFFFFFFFFFll));
    __m256d yd, dd;  // Y widened, and the differences to the next point in the record's precision
    if constexpr (kDouble) {
        yd = y0;
        dd = _mm256_sub_pd(y1, y0);
    } else {
        yd = _mm256_cvtps_pd(y0);
        dd = _mm256_cvtps_pd(_mm_sub_ps(y1, y0));
    }
    // Not neighbours: the next row more than one further (r1 > r0 and
    // r1 != r0 + 1, which never wraps where r1 > r0).
    const __m128i far =
        _mm_andnot_si128(_mm_cmpeq_epi32(r1, _mm_add_epi32(r0, _mm_set1_epi32(1))), _mm_cmpgt_epi32(r1, r0));
    const int counted = ~_mm_movemask_ps(_mm_castsi128_ps(far)) & 0xF;
    const int quiet = _mm256_movemask_pd(_mm256_cmp_pd(_mm256_and_pd(dd, vAbs), vOne, _CMP_LT_OQ));
    const int above = _mm256_movemask_pd(_mm256_cmp_pd(yd, vBound, _CMP_GT_OQ));
    if ((above | (counted & ~quiet)) != 0) return false;
    h += uint64_t(__builtin_popcount(unsigned(counted)));
    return true;
}

// Points j to j + 3 per step; point j + 4 must exist. A step stops short at
// the first group holding a point above the bound or a counted step that is
// not quiet (or a NaN in Y), which the caller then walks one point at a time.
// While a whole next group exists it is loaded once and serves both as the
// points after this group's and as the next step's own.
template <bool kDouble, uint32_t S3, uint32_t S2>
__attribute__((target("avx2,popcnt"))) uint32_t Skip(const uint8_t* py, const uint8_t* pr, uint32_t j, uint32_t n,
                                                     double bound, uint64_t& halvings) {
    const __m256d vBound = _mm256_set1_pd(bound);
    uint64_t h = halvings;
    const uint8_t* y = py + size_t(j) * S3;
    const uint8_t* r = pr + size_t(j) * S2;
    bool open = true;
    if (j + 8 <= n) {
        auto y0 = Ys<kDouble, S3>(y);
        __m128i r0 = Rows<S2>(r);
        for (; j + 8 <= n; j += 4, y += 4 * S3, r += 4 * S2) {
            const auto y4 = Ys<kDouble, S3>(y + 4 * S3);
            const __m128i r4 = Rows<S2>(r + 4 * S2);
            decltype(y0) y1;  // Y of points j + 1 to j + 4
            if constexpr (kDouble)
                y1 = _mm256_shuffle_pd(y0, _mm256_permute2f128_pd(y0, y4, 0x21), 0x5);
            else
                y1 = _mm_castsi128_ps(_mm_alignr_epi8(_mm_castps_si128(y4), _mm_castps_si128(y0), 4));
            if (!Quiet<kDouble>(y0, y1, r0, _mm_alignr_epi8(r4, r0, 4), vBound, h)) {
                open = false;
                break;
            }
            y0 = y4;
            r0 = r4;
        }
    }
    for (; open && j + 4 < n; j += 4, y += 4 * S3, r += 4 * S2) {
        decltype(Ys<kDouble, S3>(y)) y1;
        if constexpr (kDouble)
            y1 = _mm256_setr_pd(At<double>(y + S3), At<double>(y + 2 * S3), At<double>(y + 3 * S3),
                                At<double>(y + 4 * S3));
        else
            y1 = _mm_setr_ps(At<float>(y + S3), At<float>(y + 2 * S3), At<float>(y + 3 * S3), At<float>(y + 4 * S3));
        if (!Quiet<kDouble>(Ys<kDouble, S3>(y), y1, Rows<S2>(r), Rows<S2>(r + S2), vBound, h)) break;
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
