#include "multidevice/QxMulDevTransform.h"

#include <immintrin.h>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {

bool HasAvx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}
const bool s_bAvx2 = HasAvx2();
std::atomic<bool> s_bDefer{true};

// The matrix, one coefficient per register.
struct SMatrixAvx2 {
    __m256d m[12];
};

__attribute__((target("avx2"))) inline void Load(const double* m, SMatrixAvx2& k) {
    for (int i = 0; i < 12; ++i) k.m[i] = _mm256_set1_pd(m[i]);
}

// Rows x, y, z of four points into the master's frame, in place.
__attribute__((target("avx2"))) inline void Apply(const SMatrixAvx2& k, __m256d& x, __m256d& y, __m256d& z) {
    const __m256d nx = _mm256_add_pd(
        _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(k.m[0], x), _mm256_mul_pd(k.m[1], y)), _mm256_mul_pd(k.m[2], z)),
        k.m[3]);
    const __m256d ny = _mm256_add_pd(
        _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(k.m[4], x), _mm256_mul_pd(k.m[5], y)), _mm256_mul_pd(k.m[6], z)),
        k.m[7]);
    const __m256d nz = _mm256_add_pd(
        _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(k.m[8], x), _mm256_mul_pd(k.m[9], y)), _mm256_mul_pd(k.m[10], z)),
        k.m[11]);
    x = nx;
    y = ny;
    z = nz;
}

// The line's X offset and Y flip after the transform (on), as the writes of
// the fused line apply them: x + dx in double, then the sign of y.
struct SShiftAvx2 {
    __m256d dx, sign;
    __m128 fsign;
};

__attribute__((target("avx2"))) inline SShiftAvx2 LoadShift(double dx, bool flip) {
    return {_mm256_set1_pd(dx), _mm256_set1_pd(flip ? -0.0 : 0.0), _mm_set1_ps(flip ? -0.0f : 0.0f)};
}

// Rows h (index and padding), x, y, z of four records back into records.
__attribute__((target("avx2"))) inline void StorePositions(SQxLv3DPosition* out, __m256d h, __m256d x, __m256d y,
                                                           __m256d z) {
    const __m256d u0 = _mm256_unpacklo_pd(h, x), u1 = _mm256_unpackhi_pd(h, x);  // h0 x0 h2 x2, h1 x1 h3 x3
    const __m256d u2 = _mm256_unpacklo_pd(y, z), u3 = _mm256_unpackhi_pd(y, z);  // y0 z0 y2 z2, y1 z1 y3 z3
    double* d = reinterpret_cast<double*>(out);
    _mm256_storeu_pd(d, _mm256_permute2f128_pd(u0, u2, 0x20));
    _mm256_storeu_pd(d + 4, _mm256_permute2f128_pd(u1, u3, 0x20));
    _mm256_storeu_pd(d + 8, _mm256_permute2f128_pd(u0, u2, 0x31));
    _mm256_storeu_pd(d + 12, _mm256_permute2f128_pd(u1, u3, 0x31));
}

// Records (index and padding, x, y, z): four records are a 4 x 4 block of
// 64-bit words, turned into rows and back.
template <bool kShift, bool kRest = false>
__attribute__((target("avx2"))) uint32_t TransformPositions(const double* m, const SQxLv3DPosition* in,
                                                            SQxLv3DPosition* out, uint32_t n, double dx, bool flip,
                                                            SQxMulDevFirstAbove* find) {
    const SShiftAvx2 sh = LoadShift(dx, flip);
    const __m256d vBound = _mm256_set1_pd(find ? find->dBound : std::nan(""));
    uint32_t first = n & ~3u;
    SMatrixAvx2 k;
    Load(m, k);
    const uint32_t end = n & ~3u;
    uint32_t outEnd = end;
    SQxLv3DPosition* rest = kRest ? static_cast<SQxLv3DPosition*>(find->pRest) : nullptr;
    for (uint32_t i = 0; i < end; i += 4) {
        const double* s = reinterpret_cast<const double*>(in + i);
        const __m256d r0 = _mm256_loadu_pd(s), r1 = _mm256_loadu_pd(s + 4);
        const __m256d r2 = _mm256_loadu_pd(s + 8), r3 = _mm256_loadu_pd(s + 12);
        const __m256d t0 = _mm256_unpacklo_pd(r0, r1), t1 = _mm256_unpackhi_pd(r0, r1);  // h0 h1 y0 y1, x0 x1 z0 z1
        const __m256d t2 = _mm256_unpacklo_pd(r2, r3), t3 = _mm256_unpackhi_pd(r2, r3);
        const __m256d h = _mm256_permute2f128_pd(t0, t2, 0x20);
        __m256d y = _mm256_permute2f128_pd(t0, t2, 0x31);
        __m256d x = _mm256_permute2f128_pd(t1, t3, 0x20);
        __m256d z = _mm256_permute2f128_pd(t1, t3, 0x31);
        Apply(k, x, y, z);
        if (first == end && _mm256_movemask_pd(_mm256_cmp_pd(y, vBound, _CMP_GT_OQ)) != 0) {
            first = i;
            if constexpr (kRest) outEnd = std::min(end, i + kQxMulDevOutPast);
        }
        if constexpr (kRest) {
            if (first != end) StorePositions(rest + i, h, x, y, z);
            if (i >= outEnd) continue;
        }
        if constexpr (kShift) {
            x = _mm256_add_pd(x, sh.dx);
            y = _mm256_xor_pd(y, sh.sign);
        }
        StorePositions(out + i, h, x, y, z);
    }
    if (find) {
        find->nFirst = first;
        find->nOut = outEnd;
    }
    return end;
}

// Rows x, y, z, attribute of four records back into records.
__attribute__((target("avx2"))) inline void StoreFloat4(float* d, __m128 a, __m128 b, __m128 c, __m128 w) {
    _MM_TRANSPOSE4_PS(a, b, c, w);
    _mm_storeu_ps(d, a);
    _mm_storeu_ps(d + 4, b);
    _mm_storeu_ps(d + 8, c);
    _mm_storeu_ps(d + 12, w);
}

// Records (x, y, z, attribute) of floats: transposed, widened, transformed,
// rounded back (x, when shifted, rounded, widened, offset, rounded again).
template <bool kShift, bool kRest = false>
__attribute__((target("avx2"))) uint32_t TransformFloat4(const double* m, const float* in, float* out, uint32_t n,
                                                         double dx, bool flip, SQxMulDevFirstAbove* find) {
    const SShiftAvx2 sh = LoadShift(dx, flip);
    const __m256d vBound = _mm256_set1_pd(find ? find->dBound : std::nan(""));
    uint32_t first = n & ~3u;
    SMatrixAvx2 k;
    Load(m, k);
    const uint32_t end = n & ~3u;
    uint32_t outEnd = end;
    float* rest = kRest ? static_cast<float*>(find->pRest) : nullptr;
    for (uint32_t i = 0; i < end; i += 4) {
        const float* s = in + 4 * size_t(i);
        __m128 a = _mm_loadu_ps(s), b = _mm_loadu_ps(s + 4), c = _mm_loadu_ps(s + 8), w = _mm_loadu_ps(s + 12);
        _MM_TRANSPOSE4_PS(a, b, c, w);
        __m256d x = _mm256_cvtps_pd(a), y = _mm256_cvtps_pd(b), z = _mm256_cvtps_pd(c);
        Apply(k, x, y, z);
        a = _mm256_cvtpd_ps(x);
        b = _mm256_cvtpd_ps(y);
        c = _mm256_cvtpd_ps(z);
        if (find && first == end && _mm256_movemask_pd(_mm256_cmp_pd(_mm256_cvtps_pd(b), vBound, _CMP_GT_OQ)) != 0) {
            first = i;
            if constexpr (kRest) outEnd = std::min(end, i + kQxMulDevOutPast);
        }
        if constexpr (kRest) {
            if (first != end) StoreFloat4(rest + 4 * size_t(i), a, b, c, w);
            if (i >= outEnd) continue;
        }
        if constexpr (kShift) {
            a = _mm256_cvtpd_ps(_mm256_add_pd(_mm256_cvtps_pd(a), sh.dx));
            b = _mm_xor_ps(b, sh.fsign);
        }
        StoreFloat4(out + 4 * size_t(i), a, b, c, w);
    }
    if (find) {
        find->nFirst = first;
        find->nOut = outEnd;
    }
    return end;
}

// One record (index and padding, x, y, z) per step: x + dx taken from the
// sum of all lanes, the sign of y flipped; the other words as they were.
__attribute__((target("avx2"))) uint32_t ShiftPositions(const SQxLv3DPosition* in, SQxLv3DPosition* out, uint32_t n,
                                                        double dx, bool flip) {
    const __m256d add = _mm256_set1_pd(dx), sign = _mm256_setr_pd(0.0, 0.0, flip ? -0.0 : 0.0, 0.0);
    for (uint32_t i = 0; i < n; ++i) {
        const __m256d v = _mm256_loadu_pd(reinterpret_cast<const double*>(in + i));
        _mm256_storeu_pd(reinterpret_cast<double*>(out + i),
                         _mm256_xor_pd(_mm256_blend_pd(v, _mm256_add_pd(v, add), 0x2), sign));
    }
    return n;
}

// Four records (x, y, z, attribute) of floats per step: their x gathered,
// widened, offset and rounded back into place, the sign of y flipped; the
// other words as they were.
__attribute__((target("avx2"))) uint32_t ShiftFloat4(const float* in, float* out, uint32_t n, double dx, bool flip) {
    const __m256d add = _mm256_set1_pd(dx);
    const __m256 sign = _mm256_castsi256_ps(
        _mm256_setr_epi32(0, flip ? int32_t(0x80000000) : 0, 0, 0, 0, flip ? int32_t(0x80000000) : 0, 0, 0));
    const __m256i toA = _mm256_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1), toB = _mm256_setr_epi32(2, 2, 2, 2, 3, 3, 3, 3);
    const uint32_t end = n & ~3u;
    for (uint32_t i = 0; i < end; i += 4) {
        const __m256 a = _mm256_loadu_ps(in + 4 * size_t(i)), b = _mm256_loadu_ps(in + 4 * size_t(i) + 8);
        const __m256 xs = _mm256_shuffle_ps(a, b, 0x00);  // x0 x0 x2 x2 | x1 x1 x3 x3
        const __m128 x4 = _mm_blend_ps(_mm256_castps256_ps128(xs), _mm256_extractf128_ps(xs, 1), 0xA);
        const __m128 r = _mm256_cvtpd_ps(_mm256_add_pd(_mm256_cvtps_pd(x4), add));  // x0 x1 x2 x3 shifted
        const __m256 rr = _mm256_castps128_ps256(r);
        const __m256 ra = _mm256_permutevar8x32_ps(rr, toA), rb = _mm256_permutevar8x32_ps(rr, toB);
        _mm256_storeu_ps(out + 4 * size_t(i), _mm256_xor_ps(_mm256_blend_ps(a, ra, 0x11), sign));
        _mm256_storeu_ps(out + 4 * size_t(i) + 8, _mm256_xor_ps(_mm256_blend_ps(b, rb, 0x11), sign));
    }
    return end;
}

}  // namespace

uint32_t QxMulDevShiftBlock(const SQxLv3DPosition* in, SQxLv3DPosition* out, uint32_t n, double dx, bool flip) {
    return s_bAvx2 ? ShiftPositions(in, out, n, dx, flip) : 0;
}

uint32_t QxMulDevShiftBlock(const SQxLvPointXYZ* in, SQxLvPointXYZ* out, uint32_t n, double dx, bool flip) {
    return s_bAvx2 ? ShiftFloat4(reinterpret_cast<const float*>(in), reinterpret_cast<float*>(out), n, dx, flip) : 0;
}

uint32_t QxMulDevTransformBlock(const double* m, const SQxLv3DPosition* in, SQxLv3DPosition* out, uint32_t n) {
    static_assert(sizeof(SQxLv3DPosition) == 32, "index, padding, x, y, z");
    return s_bAvx2 ? TransformPositions<false>(m, in, out, n, 0.0, false, nullptr) : 0;
}

uint32_t QxMulDevTransformBlock(const double* m, const SQxLvPointXYZ* in, SQxLvPointXYZ* out, uint32_t n) {
    static_assert(sizeof(SQxLvPointXYZ) == 16, "x, y, z, one word");
    if (!s_bAvx2 || n < 4) return 0;
    return TransformFloat4<false>(m, reinterpret_cast<const float*>(in), reinterpret_cast<float*>(out), n, 0.0, false,
                                  nullptr);
}

uint32_t QxMulDevTransformShiftBlock(const double* m, const SQxLv3DPosition* in, SQxLv3DPosition* out, uint32_t n,
                                     double dx, bool flip, SQxMulDevFirstAbove* find) {
    if (!s_bAvx2) return 0;
    return find && find->pRest ? TransformPositions<true, true>(m, in, out, n, dx, flip, find)
                               : TransformPositions<true>(m, in, out, n, dx, flip, find);
}

uint32_t QxMulDevTransformShiftBlock(const double* m, const SQxLvPointXYZ* in, SQxLvPointXYZ* out, uint32_t n,
                                     double dx, bool flip, SQxMulDevFirstAbove* find) {
    if (!s_bAvx2 || n < 4) return 0;
    const float* i = reinterpret_cast<const float*>(in);
    float* o = reinterpret_cast<float*>(out);
    return find && find->pRest ? TransformFloat4<true, true>(m, i, o, n, dx, flip, find)
                               : TransformFloat4<true>(m, i, o, n, dx, flip, find);
}

bool QxMulDevDeferredTransformOn() { return s_bDefer.load(std::memory_order_relaxed); }

bool QxMulDevUseDeferredTransform(bool on) { return s_bDefer.exchange(on, std::memory_order_relaxed); }
