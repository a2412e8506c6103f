#include "blocks/QxLumoPointDecoder.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <atomic>
#include <immintrin.h>
#include <type_traits>

#include "QxLv/QxLvPoints.h"
#include "device/QxLumoBytes.h"
#include "blocks/QxLumoInnerUtils.h"
#include "hardware/QxXilinxPointConvertor.h"

namespace {

// ---- layouts ---------------------------------------------------------------
// Real: coordinate precision; Coef: precision the matrix and reference-line
// coefficients are rounded to; T2: type of the image positions.
struct SNoColor {
    uint32_t rgba;
};

template <class P3_, class P2_, class Real_, class Coef_, class T2_, bool Index, bool ColorMode>
struct SLayoutBase {
    using P3 = P3_;
    using P2 = P2_;
    using Real = Real_;
    using Coef = Coef_;
    using T2 = T2_;
    static constexpr bool kIndex = Index;
    static constexpr bool kColorMode = ColorMode;
    static constexpr bool kColor = false;
    static constexpr bool kIntensity = false;
    static void SetColor(P3&, uint32_t) {}
    static void SetIntensity(P3&, float) {}
};

using SLayout0 = SLayoutBase<SQxLv3DPosition, SQxLv2DPosition, double, double, int32_t, true, true>;
using SLayout7 = SLayoutBase<SQxLv3DPosition, SQxLv2DPositionF, double, double, float, true, false>;
using SLayout1 = SLayoutBase<SQxLv3DPointF, SQxLv2DLRPoint, float, float, int32_t, false, true>;
using SLayout2 = SLayoutBase<SQxLvPointXYZ, SQxLv2DLRPoint, float, float, int32_t, false, true>;

template <class P3_, class Real_, uint32_t P3_::*Member, bool Intensity>
struct SColorLayout : SLayoutBase<P3_, SQxLv2DLRPoint, Real_, float, int32_t, false, true> {
    static constexpr bool kColor = true;
    static constexpr bool kIntensity = Intensity;
    static void SetColor(P3_& p, uint32_t c) { p.*Member = c; }
    static void SetIntensity(P3_& p, float v) {
        if constexpr (Intensity) p.intensity = v;
        (void)p;
        (void)v;
    }
};
using SLayout3 = SColorLayout<SQxLvPointXYZRGBA, float, &SQxLvPointXYZRGBA::rgba, false>;
using SLayout4 = SColorLayout<SQxLvPointXYZGray, float, &SQxLvPointXYZGray::gray, false>;
using SLayout5 = SColorLayout<SQxLvPointXYZI, float, &SQxLvPointXYZI::rgba, true>;
using SLayout6 = SColorLayout<SQxLvPointRGBA_D, double, &SQxLvPointRGBA_D::rgba, false>;

// The slot number of a double record (layouts 0 and 7), written with the
// four bytes of padding after it as zeros: one 8-byte head, as the vector
// path stores it, and no stale bytes of an earlier use of the buffer.
inline void SetIndex(SQxLv3DPosition& d, uint32_t slot) {
    static_assert(offsetof(SQxLv3DPosition, nIndex) == 0 && offsetof(SQxLv3DPosition, x) == 8);
    const uint64_t head = slot;
    std::memcpy(static_cast<void*>(&d), &head, sizeof head);
}

inline void Write2D(SQxLv2DPosition& d, int32_t slot, int32_t lx, int32_t ly, int32_t rx, int32_t ry) {
    d.nIndex = slot;
    d.left = {lx, ly};
    d.right = {rx, ry};
}
inline void Write2D(SQxLv2DLRPoint& d, int32_t, int32_t lx, int32_t ly, int32_t rx, int32_t ry) {
    d.left = {lx, ly};
    d.right = {rx, ry};
}
inline void Write2D(SQxLv2DPositionF& d, int32_t slot, float lx, float ly, float rx, float ry) {
    d.nIndex = slot;
    d.left = {lx, ly};
    d.right = {rx, ry};
}

// ---- raw readers -----------------------------------------------------------
using QxLumoBytes::F32;
using QxLumoBytes::U32;
using QxLumoBytes::U64;

// Readers hand out the raw points a block at a time: coordinates as the
// single-precision values the sensor sent (widened later for the double
// layouts) and the attribute where the format has one. On the common path
// the image positions of the whole block follow (bit i of nOk: point i has
// a position that fits). The vector path of layouts 0 to 2 reads wider
// blocks of coordinates only (fewer set-ups per point).
constexpr uint32_t kBlock = 64;
constexpr uint32_t kWideBlock = 256;
constexpr uint32_t kBlockPad = 8;  // a vector step of the delta reader may write this far past a block
struct SRawBlock {
    alignas(32) float x[kWideBlock + kBlockPad];
    alignas(32) float y[kWideBlock + kBlockPad];
    alignas(32) float z[kWideBlock + kBlockPad];
    uint32_t attr[kBlock];
    alignas(16) int32_t lx[kBlock];
    alignas(16) int32_t ly[kBlock];
    alignas(16) int32_t rx[kBlock];
    uint64_t nOk;
};

bool HasAvx2() {
    __builtin_cpu_init();  // static initialisers may run before the library's own
    return __builtin_cpu_supports("avx2") != 0;
}
// The vector path is chosen once, from what the processor has.
std::atomic<bool> s_bVector{HasAvx2()};

// Records j and j + 4 of 16-byte records from r, in the halves of a vector.
__attribute__((target("avx2"))) inline __m256 TwoRecords(const uint8_t* r, int j) {
    return _mm256_loadu2_m128(reinterpret_cast<const float*>(r + 16 * (j + 4)),
                              reinterpret_cast<const float*>(r + 16 * j));
}
// The x, y and z rows of eight 16-byte records (x, y, z, attribute) a step
// (AVX2), as long as eight are left of `want`: records j and j + 4 in the
// two halves of a vector, so that one transposition within the halves gives
// the rows in order. Returns how many records were read.
__attribute__((target("avx2"))) uint32_t PlainRowsAvx2(const uint8_t* r, uint32_t want, float* x, float* y, float* z) {
    uint32_t i = 0;
    for (; i + 8 <= want; i += 8, r += 128) {
        const __m256 a = TwoRecords(r, 0), c = TwoRecords(r, 1), d = TwoRecords(r, 2), e = TwoRecords(r, 3);
        const __m256 t0 = _mm256_unpacklo_ps(a, c), t1 = _mm256_unpackhi_ps(a, c);  // x0 x1 y0 y1, z0 z1 . .
        const __m256 t2 = _mm256_unpacklo_ps(d, e), t3 = _mm256_unpackhi_ps(d, e);  // x2 x3 y2 y3, z2 z3 . .
        _mm256_store_ps(x + i, _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0)));
        _mm256_store_ps(y + i, _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2)));
        _mm256_store_ps(z + i, _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0)));
    }
    return i;
}

// 16-byte records: x, y, z, attribute.
struct SPlainDualReader {
    static constexpr bool kAttr = true;
    static constexpr uint32_t kRecord = 16;
    const uint8_t* p;
    template <bool kWantAttr>
    uint32_t Read(uint32_t k0, uint32_t want, SRawBlock& b) {
        const uint8_t* r = p + size_t(k0) * kRecord;
        uint32_t i = 0;
        if constexpr (!kWantAttr) {
            if (s_bVector.load(std::memory_order_relaxed)) {
                i = PlainRowsAvx2(r, want, b.x, b.y, b.z);
                r += size_t(i) * kRecord;
            }
            // Four records a step, turned into x, y and z rows.
            for (; i + 4 <= want; i += 4, r += 4 * kRecord) {
                __m128 a = _mm_loadu_ps(reinterpret_cast<const float*>(r));
                __m128 c = _mm_loadu_ps(reinterpret_cast<const float*>(r + 16));
                __m128 d = _mm_loadu_ps(reinterpret_cast<const float*>(r + 32));
                __m128 e = _mm_loadu_ps(reinterpret_cast<const float*>(r + 48));
                _MM_TRANSPOSE4_PS(a, c, d, e);
                _mm_store_ps(b.x + i, a);
                _mm_store_ps(b.y + i, c);
                _mm_store_ps(b.z + i, d);
            }
        }
        for (; i < want; ++i, r += kRecord) {
            b.x[i] = F32(r);
            b.y[i] = F32(r + 4);
            b.z[i] = F32(r + 8);
            if constexpr (kWantAttr) b.attr[i] = U32(r + 12);
        }
        return want;
    }
};

// 8-byte records: y, z (x is 0).
struct SPlainSingleReader {
    static constexpr bool kAttr = false;
    static constexpr uint32_t kRecord = 8;
    const uint8_t* p;
    template <bool>
    uint32_t Read(uint32_t k0, uint32_t want, SRawBlock& b) {
        const uint8_t* r = p + size_t(k0) * kRecord;
        for (uint32_t i = 0; i < want; ++i, r += kRecord) {
            b.x[i] = 0.0f;
            b.y[i] = F32(r);
            b.z[i] = F32(r + 4);
        }
        return want;
    }
};

// Signed field of `bits` bits at bit `at` of v.
template <unsigned at, unsigned bits>
inline int64_t SField(uint64_t v) {
    return int64_t(v << (64 - at - bits)) >> (64 - bits);
}

// out[i] = float(in[i]) / 256 for i < n, four at a time (SSE2).
void ToUnitsSse2(const int32_t* in, float* out, uint32_t n) {
    const __m128 unit = _mm_set1_ps(1.0f / 256.0f);
    uint32_t i = 0;
    for (; i + 4 <= n; i += 4)
        _mm_storeu_ps(out + i,
                      _mm_mul_ps(_mm_cvtepi32_ps(_mm_load_si128(reinterpret_cast<const __m128i*>(in + i))), unit));
    for (; i < n; ++i) out[i] = float(in[i]) * (1.0f / 256.0f);
}

// One record of the delta stream at bit `pos` of p (16 bytes from its first
// byte readable): a key sets the values, a delta adds to them; returns the
// record's length in bits.
inline uint32_t StepRecord(const uint8_t* p, uint64_t pos, int64_t& x, int64_t& y, int64_t& z) {
    const uint64_t byte = pos >> 3;
    const unsigned sh = unsigned(pos & 7);
    const uint64_t lo = U64(p + byte) >> sh;
    if (lo & 1) {
        x = SField<1, 23>(lo);
        y = SField<24, 24>(lo);
        z = int64_t((U32(p + byte + 6) >> sh) & 0xFFFFFF);
        return 72;
    }
    x += SField<1, 11>(lo);
    y += SField<12, 11>(lo);
    z += SField<23, 13>(lo);
    return 36;
}

// Inclusive prefix sum of eight 32-bit lanes plus `carry` (all lanes).
// (Vectors pass by reference: the rest of the file is built without AVX.)
__attribute__((target("avx2"))) inline void PrefixSum8(__m256i& v, const __m256i& carry) {
    v = _mm256_add_epi32(v, _mm256_slli_si256(v, 4));
    v = _mm256_add_epi32(v, _mm256_slli_si256(v, 8));
    const __m256i low3 = _mm256_permutevar8x32_epi32(v, _mm256_setr_epi32(0, 0, 0, 0, 3, 3, 3, 3));
    v = _mm256_add_epi32(v, _mm256_blend_epi32(_mm256_setzero_si256(), low3, 0xF0));
    v = _mm256_add_epi32(v, carry);
}

// PrefixSum8 for a step of eight records, the carry then moved on to the
// last sum, with two half swaps instead of full permutes: t holds lanes 3
// and 7 of the sums within each half; the carry is added to the low half,
// the carry plus the low half's total to the high half, and the high half
// of that addend plus t is the new carry.
__attribute__((target("avx2"))) inline void PrefixSum8Full(__m256i& v, __m256i& carry) {
    v = _mm256_add_epi32(v, _mm256_slli_si256(v, 4));
    v = _mm256_add_epi32(v, _mm256_slli_si256(v, 8));
    const __m256i t = _mm256_shuffle_epi32(v, 0xFF);
    const __m256i addend = _mm256_permute2x128_si256(carry, _mm256_add_epi32(t, carry), 0x20);
    v = _mm256_add_epi32(v, addend);
    const __m256i next = _mm256_add_epi32(addend, t);
    carry = _mm256_permute2x128_si256(next, next, 0x11);
}

// How eight delta records are cut out of the two 32-byte pieces from the
// byte of the first and 9 bytes on: records 2m and 2m + 1 (the second 36
// bits after the first) lie in the 9 bytes from byte 9 m, so the halves of
// the pieces hold records 0, 1 (bytes 0-8 of the first piece's low half),
// 2, 3 (the second's low half), 4, 5 (bytes 2-10 of the first's high half,
// 16 bytes on) and 6, 7 (the same of the second). Records are 36 or 72
// bits long, so a record starts at bit 0 or 4 of a byte: per phase, the
// byte shuffle that takes the 32-bit words at the first byte of each record
// and two bytes on, then the right shifts of the first words that bring
// each record to bit 0, and the left shifts of the second that bring the
// top of dz to bit 31.
struct SDeltaPhase {
    alignas(32) uint8_t take[32];
    alignas(32) int32_t lowShift[8];
    alignas(32) int32_t zShift[8];
};
constexpr SDeltaPhase DeltaPhase(unsigned sh) {
    SDeltaPhase ph{};
    const unsigned second = (36 + sh) / 8, secondSh = (36 + sh) % 8;  // the second record's byte and phase
    for (unsigned lane = 0; lane < 2; ++lane)
        for (unsigned k = 0; k < 4; ++k) {
            const unsigned from = 2 * lane;  // the high half starts 16 bytes on, its records 18 or 27
            ph.take[16 * lane + k] = uint8_t(from + k);
            ph.take[16 * lane + 4 + k] = uint8_t(from + 2 + k);
            ph.take[16 * lane + 8 + k] = uint8_t(from + second + k);
            ph.take[16 * lane + 12 + k] = uint8_t(from + second + 2 + k);
        }
    for (unsigned j = 0; j < 8; ++j) {
        ph.lowShift[j] = int32_t(j & 1 ? secondSh : sh);
        ph.zShift[j] = 12 - ph.lowShift[j];
    }
    return ph;
}
constexpr SDeltaPhase kDeltaPhase[2] = {DeltaPhase(0), DeltaPhase(4)};

// Records of the delta stream from bit `pos`, up to `want`, as floats in
// units (value / 256) into ox, oy, oz, which have room for 8 more than
// `want`. Runs of delta records are read eight at a time: record j of a run
// starts at bit 36 j, so records 2m and 2m + 1 lie in the 16 bytes from
// byte 9 m on, all at the bit phase of the first (SDeltaPhase); the step's
// loads reach byte 40 from the first record's. A key in a run is read
// alone. The values x, y, z must start within
// +-2^30 (32-bit lanes; a block of 64 records then cannot leave 32 bits).
// Stops where fewer than kVecBytes bytes are left from a record's first byte
// (byte > lastVec); returns how many records were read.
constexpr uint64_t kVecBytes = 64;
__attribute__((target("avx2"))) uint32_t UnpackDeltaAvx2(const uint8_t* p, uint64_t lastVec, uint64_t& pos, int64_t& x,
                                                         int64_t& y, int64_t& z, uint32_t want, float* ox, float* oy,
                                                         float* oz) {
    const __m256 unit = _mm256_set1_ps(1.0f / 256.0f);
    __m256i cx = _mm256_set1_epi32(int32_t(x)), cy = _mm256_set1_epi32(int32_t(y)), cz = _mm256_set1_epi32(int32_t(z));
    uint64_t at = pos;
    uint32_t i = 0;
    while (i < want) {
        const uint64_t byte = at >> 3;
        if (byte > lastVec) break;
        // Per 128-bit lane: the words of records 0, 1 and 4, 5 (a), 2, 3 and
        // 6, 7 (b); interleaved, the words of all eight in order.
        const SDeltaPhase& ph = kDeltaPhase[(at >> 2) & 1];
        const uint8_t* r = p + byte;
        const __m256i pick = _mm256_load_si256(reinterpret_cast<const __m256i*>(ph.take));
        const __m256i a = _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(r)), pick);
        const __m256i b = _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(r + 9)), pick);
        // Bits 0-22 of each record from bit 0 (lo); dz at bits 19-31 (hi).
        const __m256i lo = _mm256_srlv_epi32(
            _mm256_castps_si256(_mm256_shuffle_ps(_mm256_castsi256_ps(a), _mm256_castsi256_ps(b), 0x88)),
            _mm256_load_si256(reinterpret_cast<const __m256i*>(ph.lowShift)));
        const __m256i hi = _mm256_sllv_epi32(
            _mm256_castps_si256(_mm256_shuffle_ps(_mm256_castsi256_ps(a), _mm256_castsi256_ps(b), 0xDD)),
            _mm256_load_si256(reinterpret_cast<const __m256i*>(ph.zShift)));
        // Eight records left and no key among them (bit 0 of every word
        // clear) is the common case; else where the first key is.
        const uint32_t m = std::min(want - i, 8u);
        uint32_t take = 8;
        if (m < 8 || !_mm256_testz_si256(lo, _mm256_set1_epi32(1))) {
            const uint32_t keys =
                uint32_t(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_slli_epi32(lo, 31)))) & ((1u << m) - 1);
            take = keys ? uint32_t(__builtin_ctz(keys)) : m;
        }
        if (take == 0) {
            // A key: read alone, then carry on from its values.
            int64_t kx = 0, ky = 0, kz = 0;
            at += StepRecord(p, at, kx, ky, kz);
            ox[i] = float(kx) * (1.0f / 256.0f);
            oy[i] = float(ky) * (1.0f / 256.0f);
            oz[i] = float(kz) * (1.0f / 256.0f);
            cx = _mm256_set1_epi32(int32_t(kx));
            cy = _mm256_set1_epi32(int32_t(ky));
            cz = _mm256_set1_epi32(int32_t(kz));
            ++i;
            continue;
        }
        // dx: bits 1-11, dy: bits 12-22, dz: bits 23-35 (signed).
        __m256i vx = _mm256_srai_epi32(_mm256_slli_epi32(lo, 20), 21);
        __m256i vy = _mm256_srai_epi32(_mm256_slli_epi32(lo, 9), 21);
        __m256i vz = _mm256_srai_epi32(hi, 19);
        if (take == 8) {
            PrefixSum8Full(vx, cx);
            PrefixSum8Full(vy, cy);
            PrefixSum8Full(vz, cz);
        } else {
            PrefixSum8(vx, cx);
            PrefixSum8(vy, cy);
            PrefixSum8(vz, cz);
            const __m256i last = _mm256_set1_epi32(int32_t(take - 1));
            cx = _mm256_permutevar8x32_epi32(vx, last);
            cy = _mm256_permutevar8x32_epi32(vy, last);
            cz = _mm256_permutevar8x32_epi32(vz, last);
        }
        _mm256_storeu_ps(ox + i, _mm256_mul_ps(_mm256_cvtepi32_ps(vx), unit));
        _mm256_storeu_ps(oy + i, _mm256_mul_ps(_mm256_cvtepi32_ps(vy), unit));
        _mm256_storeu_ps(oz + i, _mm256_mul_ps(_mm256_cvtepi32_ps(vz), unit));
        at += 36ull * take;
        i += take;
    }
    pos = at;
    x = _mm256_cvtsi256_si32(cx);
    y = _mm256_cvtsi256_si32(cy);
    z = _mm256_cvtsi256_si32(cz);
    return i;
}

// Little-endian bit stream of key records (72 bits: 1, x:23 signed, y:24
// signed, z:24 unsigned) and delta records (36 bits: 0, dx:11, dy:11, dz:13,
// signed). Stops at the end of its window.
struct SDeltaReader {
    static constexpr bool kAttr = false;
    static constexpr uint64_t kSafeBytes = 16;  // a record with its bit offset needs at most 10
    static constexpr float kUnit = 1.0f / 256.0f;
    const uint8_t* p;
    uint64_t nBytes;
    uint64_t nPos = 0;  // bit position
    int64_t x = 0, y = 0, z = 0;

    template <bool>
    uint32_t Read(uint32_t, uint32_t want, SRawBlock& b) {
        uint32_t i = 0;
        if (nBytes >= kSafeBytes) {
            // Fast part: 16 bytes from the record's first byte lie inside the
            // window, so a record of either type is read without further
            // checks. The type is a branch (delta records dominate), which
            // keeps the next position off the load's latency.
            //
            // Keys are below 2^24 and a delta moves a value by at most 2^12,
            // so a block of up to 256 records that starts below 2^30 stays
            // inside 32 bits: the values are then kept as 32-bit integers,
            // read eight at a time (AVX2) or converted four at a time (SSE2).
            // Converting the same integer gives the same float either way.
            constexpr int64_t kNarrow = int64_t(1) << 30;
            static_assert(kWideBlock * 4096 < (int64_t(1) << 30), "a block cannot leave 32 bits");
            const auto narrow = [&](int64_t v) { return v > -kNarrow && v < kNarrow; };
            const auto put = [&](uint32_t k, int64_t vx, int64_t vy, int64_t vz) {
                b.x[k] = float(vx) * kUnit;
                b.y[k] = float(vy) * kUnit;
                b.z[k] = float(vz) * kUnit;
            };
            if (!(narrow(x) && narrow(y) && narrow(z))) {
                i = Unpack(0, want, put);
            } else if (s_bVector.load(std::memory_order_relaxed)) {
                if (nBytes >= kVecBytes) i = UnpackDeltaAvx2(p, nBytes - kVecBytes, nPos, x, y, z, want, b.x, b.y, b.z);
                i = Unpack(i, want, put);
            } else {
                alignas(32) int32_t ix[kWideBlock], iy[kWideBlock], iz[kWideBlock];
                i = Unpack(0, want, [&](uint32_t k, int64_t vx, int64_t vy, int64_t vz) {
                    ix[k] = int32_t(vx);
                    iy[k] = int32_t(vy);
                    iz[k] = int32_t(vz);
                });
                ToUnitsSse2(ix, b.x, i);
                ToUnitsSse2(iy, b.y, i);
                ToUnitsSse2(iz, b.z, i);
            }
        }
        // Tail near the window end: every record checked against the bits left.
        for (; i < want; ++i)
            if (!ReadChecked(b.x[i], b.y[i], b.z[i])) break;
        return i;
    }

    // The records of the fast part from index i0 up to `want`, each handed
    // to put(k, x, y, z); returns the index after the last one.
    template <class Put>
    uint32_t Unpack(uint32_t i0, uint32_t want, Put&& put) {
        const uint64_t lastSafe = nBytes - kSafeBytes;
        uint64_t pos = nPos;
        int64_t rx = x, ry = y, rz = z;
        uint32_t i = i0;
        for (; i < want; ++i) {
            if ((pos >> 3) > lastSafe) break;
            pos += StepRecord(p, pos, rx, ry, rz);
            put(i, rx, ry, rz);
        }
        nPos = pos;
        x = rx;
        y = ry;
        z = rz;
        return i;
    }

    bool ReadChecked(float& ox, float& oy, float& oz) {
        const uint64_t byte = nPos >> 3;
        if (byte >= nBytes) return false;
        uint8_t buf[kSafeBytes] = {};
        std::memcpy(buf, p + byte, size_t(std::min<uint64_t>(nBytes - byte, kSafeBytes)));
        const unsigned sh = unsigned(nPos & 7);
        const uint64_t lo = U64(buf) >> sh;
        const uint64_t avail = nBytes * 8 - nPos;
        if (lo & 1) {
            if (avail < 72) return false;
            x = SField<1, 23>(lo);
            y = SField<24, 24>(lo);
            z = int64_t((U32(buf + 6) >> sh) & 0xFFFFFF);
            nPos += 72;
        } else {
            if (avail < 36) return false;
            x += SField<1, 11>(lo);
            y += SField<12, 11>(lo);
            z += SField<23, 13>(lo);
            nPos += 36;
        }
        ox = float(x) * kUnit;
        oy = float(y) * kUnit;
        oz = float(z) * kUnit;
        return true;
    }
};

// ---- geometry --------------------------------------------------------------
constexpr double kIntLimit = 2147483648.0;
constexpr double kFloatLimit = 3.0e38;

// The Q coefficients the projection uses, copied out of the frame data so
// that they stay in registers while the output arrays are written.
struct SQ {
    double q3, q7, q11, q14, q15;
    explicit SQ(const double* q) : q3(q[3]), q7(q[7]), q11(q[11]), q14(q[14]), q15(q[15]) {}
};

// Projection into the images: disparity d, then the left column u (doubled
// in C mode) and row v, all in double.
struct SProjection {
    double u, v, d;
};
inline SProjection Project(const SQ& q, double x, double y, double z, bool cmode) {
    const double d = (q.q11 - z * q.q15) / (z * q.q14);
    const double w = q.q14 * d + q.q15;
    const double u = x * w - q.q3;
    return {cmode ? 2.0 * u : u, y * w - q.q7, d};
}

// Integer output; false when a value is not finite or does not fit (the
// point is then dropped).
inline bool ProjectInt(const SQ& q, int32_t fd, double x, double y, double z, bool cmode, int32_t& lx, int32_t& ly,
                       int32_t& rx, int32_t& ry) {
    const SProjection p = Project(q, x, y, z, cmode);
    const double a = p.u + 0.5, b = p.u - p.d + 0.5, c = p.v + 0.5;
    if (!(std::fabs(a) < kIntLimit && std::fabs(b) < kIntLimit && std::fabs(c) < kIntLimit)) return false;
    lx = int32_t(a);
    ly = int32_t(c);
    rx = int32_t(int64_t(fd) + int64_t(b));  // wraps modulo 2^32
    ry = ly;
    return true;
}

// Sub-pixel output (layout 7).
inline bool ProjectFloat(const SQ& q, int32_t fd, double x, double y, double z, bool cmode, float& lx, float& ly,
                         float& rx, float& ry) {
    const SProjection p = Project(q, x, y, z, cmode);
    const double r = double(fd) + (p.u - p.d);
    if (!(std::fabs(p.u) < kFloatLimit && std::fabs(p.v) < kFloatLimit && std::fabs(r) < kFloatLimit)) return false;
    lx = float(p.u);
    ly = float(p.v);
    rx = float(r);
    ry = ly;
    return true;
}

// ProjectInt for a whole block (common path: no matrix, bin or colour
// mode), two points per step with the same operations in the same order, so
// the results match the one-point form.
// Bit i of nOk also needs z > zMin (given in double; for single-precision
// layouts the float threshold widened, which compares the same).
inline void ProjectBlockIntSse2(const SQ& q, int32_t fd, double zMin, SRawBlock& b, uint32_t n) {
    if (n & 1) b.x[n] = b.y[n] = b.z[n] = 0.0f;  // pad the last pair; never used
    const __m128d vzMin = _mm_set1_pd(zMin);
    const __m128d q3 = _mm_set1_pd(q.q3), q7 = _mm_set1_pd(q.q7), q11 = _mm_set1_pd(q.q11);
    const __m128d q14 = _mm_set1_pd(q.q14), q15 = _mm_set1_pd(q.q15);
    const __m128d half = _mm_set1_pd(0.5), lim = _mm_set1_pd(kIntLimit);
    const __m128d absMask = _mm_castsi128_pd(_mm_set1_epi64x(0x7FFFFFFFFFFFFFFFll));
    const __m128i vfd = _mm_set1_epi32(fd);
    const auto fits = [&](__m128d t) { return _mm_cmplt_pd(_mm_and_pd(t, absMask), lim); };
    uint64_t mask = 0;
    for (uint32_t i = 0; i < n; i += 2) {
        const auto load = [i](const float* v) {
            return _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(v + i))));
        };
        const __m128d x = load(b.x), y = load(b.y), z = load(b.z);
        const __m128d d = _mm_div_pd(_mm_sub_pd(q11, _mm_mul_pd(z, q15)), _mm_mul_pd(z, q14));
        const __m128d w = _mm_add_pd(_mm_mul_pd(q14, d), q15);
        const __m128d u = _mm_sub_pd(_mm_mul_pd(x, w), q3);
        const __m128d v = _mm_sub_pd(_mm_mul_pd(y, w), q7);
        const __m128d lc = _mm_add_pd(u, half), rc = _mm_add_pd(_mm_sub_pd(u, d), half);
        const __m128d row = _mm_add_pd(v, half);
        const __m128d ok = _mm_and_pd(_mm_and_pd(_mm_and_pd(fits(lc), fits(rc)), fits(row)), _mm_cmpgt_pd(z, vzMin));
        mask |= uint64_t(_mm_movemask_pd(ok)) << i;
        _mm_storel_epi64(reinterpret_cast<__m128i*>(b.lx + i), _mm_cvttpd_epi32(lc));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(b.ly + i), _mm_cvttpd_epi32(row));
        // The right column wraps modulo 2^32, as in ProjectInt.
        _mm_storel_epi64(reinterpret_cast<__m128i*>(b.rx + i), _mm_add_epi32(_mm_cvttpd_epi32(rc), vfd));
    }
    b.nOk = mask;
}

// ProjectInt four points a step (AVX2, no FMA: the same operations in the
// same order, so the same roundings), in two parts so that a loop can start
// the division of its next step before it finishes this one: the
// disparities d of the depths z, then the left column lx, right column rx
// (before the fixed disparity) and row ly, truncated, with bit j set when
// point j fits.
//
// A column or row fits when its magnitude is below 2^31, which is when its
// truncation is not the integer the conversion gives for values outside
// (0x80000000): a value in (-2^31 - 1, -2^31] truncates to that same integer
// and fails either way, so the test of the converted integers says the same.
struct SProjAvx2 {
    __m256d q3, q7, q11, q14, q15, half, zMin;
};
__attribute__((target("avx2"))) inline void SetProjAvx2(const SQ& q, double zMin, SProjAvx2& k) {
    k.q3 = _mm256_set1_pd(q.q3);
    k.q7 = _mm256_set1_pd(q.q7);
    k.q11 = _mm256_set1_pd(q.q11);
    k.q14 = _mm256_set1_pd(q.q14);
    k.q15 = _mm256_set1_pd(q.q15);
    k.half = _mm256_set1_pd(0.5);
    k.zMin = _mm256_set1_pd(zMin);
}
__attribute__((target("avx2"))) inline __m256d Disparity4Avx2(const SProjAvx2& k, const __m256d& z) {
    return _mm256_div_pd(_mm256_sub_pd(k.q11, _mm256_mul_pd(z, k.q15)), _mm256_mul_pd(z, k.q14));
}
// Bit j set when depth j is above zMin.
__attribute__((target("avx2"))) inline uint32_t Deep4Avx2(const SProjAvx2& k, const __m256d& z) {
    return uint32_t(_mm256_movemask_pd(_mm256_cmp_pd(z, k.zMin, _CMP_GT_OQ)));
}
__attribute__((target("avx2"))) inline uint32_t Positions4Avx2(const SProjAvx2& k, const __m256d& x, const __m256d& y,
                                                               const __m256d& d, __m128i& lx, __m128i& rx,
                                                               __m128i& ly) {
    const __m256d w = _mm256_add_pd(_mm256_mul_pd(k.q14, d), k.q15);
    const __m256d u = _mm256_sub_pd(_mm256_mul_pd(x, w), k.q3);
    const __m256d v = _mm256_sub_pd(_mm256_mul_pd(y, w), k.q7);
    lx = _mm256_cvttpd_epi32(_mm256_add_pd(u, k.half));
    rx = _mm256_cvttpd_epi32(_mm256_add_pd(_mm256_sub_pd(u, d), k.half));
    ly = _mm256_cvttpd_epi32(_mm256_add_pd(v, k.half));
    // 0x80000000 is the least integer and the only one whose magnitude has
    // the sign bit set: the sign of |min(lx, rx, ly)| marks a value outside.
    const __m128i bad = _mm_abs_epi32(_mm_min_epi32(_mm_min_epi32(lx, rx), ly));
    return ~uint32_t(_mm_movemask_ps(_mm_castsi128_ps(bad))) & 0xFu;
}
// The first part from four depths as floats, with their depth test.
__attribute__((target("avx2"))) inline void StartDisparity4Avx2(const SProjAvx2& k, const float* zf, __m256d& z,
                                                                __m256d& d, uint32_t& deep) {
    z = _mm256_cvtps_pd(_mm_load_ps(zf));
    d = Disparity4Avx2(k, z);
    deep = Deep4Avx2(k, z);
}
// Both parts: bit j set when point j fits and has z > zMin.
__attribute__((target("avx2"))) inline uint32_t Project4Avx2(const SProjAvx2& k, const __m256d& x, const __m256d& y,
                                                             const __m256d& z, __m128i& lx, __m128i& rx, __m128i& ly) {
    return Positions4Avx2(k, x, y, Disparity4Avx2(k, z), lx, rx, ly) & Deep4Avx2(k, z);
}

// ProjectBlockIntSse2 four points a step.
__attribute__((target("avx2"))) void ProjectBlockIntAvx2(const SQ& q, int32_t fd, double zMin, SRawBlock& b,
                                                         uint32_t n) {
    for (uint32_t i = n; i < ((n + 3) & ~3u); ++i) b.x[i] = b.y[i] = b.z[i] = 0.0f;  // never used
    SProjAvx2 k;
    SetProjAvx2(q, zMin, k);
    const __m128i vfd = _mm_set1_epi32(fd);
    uint64_t mask = 0;
    for (uint32_t i = 0; i < n; i += 4) {
        const __m256d x = _mm256_cvtps_pd(_mm_load_ps(b.x + i)), y = _mm256_cvtps_pd(_mm_load_ps(b.y + i));
        const __m256d z = _mm256_cvtps_pd(_mm_load_ps(b.z + i));
        __m128i lx, rx, ly;
        mask |= uint64_t(Project4Avx2(k, x, y, z, lx, rx, ly)) << i;
        _mm_store_si128(reinterpret_cast<__m128i*>(b.lx + i), lx);
        _mm_store_si128(reinterpret_cast<__m128i*>(b.ly + i), ly);
        _mm_store_si128(reinterpret_cast<__m128i*>(b.rx + i), _mm_add_epi32(rx, vfd));
    }
    b.nOk = n >= 64 ? mask : mask & ((uint64_t(1) << n) - 1);
}

inline void ProjectBlockInt(const SQ& q, int32_t fd, double zMin, SRawBlock& b, uint32_t n) {
    if (s_bVector.load(std::memory_order_relaxed))
        ProjectBlockIntAvx2(q, fd, zMin, b, n);
    else
        ProjectBlockIntSse2(q, fd, zMin, b, n);
}

template <class Real>
struct SMatrix {
    Real m[12];
    bool on = false;
    template <class Coef>
    void Set(const double* src) {
        on = src != nullptr;
        if (on)
            for (int i = 0; i < 12; ++i) m[i] = Real(Coef(src[i]));
    }
    void Apply(Real& x, Real& y, Real& z) const {
        const Real nx = m[0] * x + m[1] * y + m[2] * z + m[3];
        const Real ny = m[4] * x + m[5] * y + m[6] * z + m[7];
        const Real nz = m[8] * x + m[9] * y + m[10] * z + m[11];
        x = nx;
        y = ny;
        z = nz;
    }
};

template <class Real>
struct SWorkPoint {
    Real x, y, z;
};

// Colour word from the lookup image at (px, py): bytes b2, b1, b0, keep byte 3;
// 0 outside the image.
inline uint32_t LookupColor(const SQxLumoColorImage& img, int32_t px, int32_t py, uint32_t word) {
    const int64_t dx = int64_t(px) - img.nOriginX, dy = int64_t(py) - img.nOriginY;
    if (dx < 0 || dy < 0 || dx >= int64_t(img.nWidth) || dy >= int64_t(img.nHeight)) return 0;
    const uint8_t* s = img.pData + size_t(dy) * img.nPitch + size_t(dx) * 3;
    return (word & 0xFF000000u) | uint32_t(s[2]) | (uint32_t(s[1]) << 8) | (uint32_t(s[0]) << 16);
}

// A whole block of kept points on the common path, into slots cur, cur+1,
// ...: the per-point steps of DecodeT without its branches.
template <class L>
inline void WriteBlock(const SRawBlock& b, uint32_t n, uint32_t cur, typename L::Real xoff, bool flip,
                       typename L::P3* o3, typename L::P2* o2) {
    using Real = typename L::Real;
    uint32_t k = 0;
    if constexpr (std::is_same_v<typename L::P3, SQxLvPointXYZ>) {
        // Four points a step; x and y as one 8-byte store, z alone, so the
        // reserved word stays as it is. Negation flips the sign bit.
        const __m128 off = _mm_set1_ps(xoff), sign = _mm_set1_ps(flip ? -0.0f : 0.0f);
        for (; k + 4 <= n; k += 4) {
            const __m128 x = _mm_add_ps(_mm_load_ps(b.x + k), off);
            const __m128 y = _mm_xor_ps(_mm_load_ps(b.y + k), sign);
            const __m128 z = _mm_load_ps(b.z + k);
            const __m128 lo = _mm_unpacklo_ps(x, y), hi = _mm_unpackhi_ps(x, y);
            float* d = &o3[cur + k].x;
            _mm_storel_pi(reinterpret_cast<__m64*>(d), lo);
            _mm_storeh_pi(reinterpret_cast<__m64*>(d + 4), lo);
            _mm_storel_pi(reinterpret_cast<__m64*>(d + 8), hi);
            _mm_storeh_pi(reinterpret_cast<__m64*>(d + 12), hi);
            _mm_store_ss(d + 2, z);
            _mm_store_ss(d + 6, _mm_shuffle_ps(z, z, 1));
            _mm_store_ss(d + 10, _mm_shuffle_ps(z, z, 2));
            _mm_store_ss(d + 14, _mm_shuffle_ps(z, z, 3));
        }
    }
    if constexpr (std::is_same_v<typename L::P3, SQxLv3DPosition>) {
        // Two points a step, widened to double; y + (-0.0) is y, so x and y
        // take their offset in one add.
        const __m128d off = _mm_set_pd(-0.0, xoff), sign = _mm_set_pd(flip ? -0.0 : 0.0, 0.0);
        for (; k + 4 <= n; k += 4) {
            const __m128 x = _mm_load_ps(b.x + k), y = _mm_load_ps(b.y + k), z = _mm_load_ps(b.z + k);
            const __m128 lo = _mm_unpacklo_ps(x, y), hi = _mm_unpackhi_ps(x, y);
            const __m128d xy[4] = {_mm_cvtps_pd(lo), _mm_cvtps_pd(_mm_movehl_ps(lo, lo)), _mm_cvtps_pd(hi),
                                   _mm_cvtps_pd(_mm_movehl_ps(hi, hi))};
            const __m128d z01 = _mm_cvtps_pd(z), z23 = _mm_cvtps_pd(_mm_movehl_ps(z, z));
            for (uint32_t j = 0; j < 4; ++j) {
                SQxLv3DPosition& d3 = o3[cur + k + j];
                SetIndex(d3, cur + k + j);
                _mm_storeu_pd(&d3.x, _mm_xor_pd(_mm_add_pd(xy[j], off), sign));
            }
            _mm_storel_pd(&o3[cur + k].z, z01);
            _mm_storeh_pd(&o3[cur + k + 1].z, z01);
            _mm_storel_pd(&o3[cur + k + 2].z, z23);
            _mm_storeh_pd(&o3[cur + k + 3].z, z23);
        }
    }
    if (flip) {
        for (uint32_t i = k; i < n; ++i) {
            typename L::P3& d3 = o3[cur + i];
            d3.x = Real(b.x[i]) + xoff;
            d3.y = -Real(b.y[i]);
            d3.z = Real(b.z[i]);
            if constexpr (L::kIndex) SetIndex(d3, cur + i);
        }
    } else {
        for (uint32_t i = k; i < n; ++i) {
            typename L::P3& d3 = o3[cur + i];
            d3.x = Real(b.x[i]) + xoff;
            d3.y = Real(b.y[i]);
            d3.z = Real(b.z[i]);
            if constexpr (L::kIndex) SetIndex(d3, cur + i);
        }
    }
    if constexpr (std::is_same_v<typename L::P2, SQxLv2DLRPoint> || std::is_same_v<typename L::P2, SQxLv2DPosition>) {
        // Four records a step: (lx, ly, rx, ly), after the index if any.
        uint32_t i = 0;
        for (; i + 4 <= n; i += 4) {
            const __m128i lx = _mm_load_si128(reinterpret_cast<const __m128i*>(b.lx + i));
            const __m128i ly = _mm_load_si128(reinterpret_cast<const __m128i*>(b.ly + i));
            const __m128i rx = _mm_load_si128(reinterpret_cast<const __m128i*>(b.rx + i));
            const __m128i a0 = _mm_unpacklo_epi32(lx, ly), a1 = _mm_unpackhi_epi32(lx, ly);
            const __m128i c0 = _mm_unpacklo_epi32(rx, ly), c1 = _mm_unpackhi_epi32(rx, ly);
            const __m128i r[4] = {_mm_unpacklo_epi64(a0, c0), _mm_unpackhi_epi64(a0, c0), _mm_unpacklo_epi64(a1, c1),
                                  _mm_unpackhi_epi64(a1, c1)};
            for (uint32_t j = 0; j < 4; ++j) {
                typename L::P2& d2 = o2[cur + i + j];
                if constexpr (std::is_same_v<typename L::P2, SQxLv2DPosition>) d2.nIndex = int32_t(cur + i + j);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(&d2.left), r[j]);
            }
        }
        for (; i < n; ++i) Write2D(o2[cur + i], int32_t(cur + i), b.lx[i], b.ly[i], b.rx[i], b.ly[i]);
    } else {
        for (uint32_t i = 0; i < n; ++i) Write2D(o2[cur + i], int32_t(cur + i), b.lx[i], b.ly[i], b.rx[i], b.ly[i]);
    }
}

// Layouts whose common path ProjectWriteAvx2 writes.
template <class L>
constexpr bool kFusedLayout =
    !L::kColor && (std::is_same_v<typename L::P2, SQxLv2DLRPoint> || std::is_same_v<typename L::P2, SQxLv2DPosition>)&&(
                      std::is_same_v<typename L::P3, SQxLvPointXYZ> || std::is_same_v<typename L::P3, SQxLv3DPointF> ||
                      std::is_same_v<typename L::P3, SQxLv3DPosition>);

// Four kept points into slots cur to cur + 3: float layouts take the rows
// x, y, z with the offset and flip applied, layout 0 the rows widened to
// double (wide) and applies them itself; image positions lx, ly, rx.
// Layout 2's reserved word keeps what it held.
template <class L>
__attribute__((target("avx2"))) inline void Write4Avx2(const __m128& x, const __m128& y, const __m128& z,
                                                       const __m128i& lx, const __m128i& ly, const __m128i& rx,
                                                       const __m256d* wide, const __m256i& slots64, double xoff,
                                                       bool flip, uint32_t cur, typename L::P3* o3,
                                                       typename L::P2* o2) {
    using P3 = typename L::P3;
    if constexpr (std::is_same_v<P3, SQxLvPointXYZ>) {
        // (x | z) and (y | -) interleaved give (x0 y0 x1 y1 | z0 - z1 -) and
        // the same of points 2 and 3; 64-bit lanes in the order 0 2 1 3 are
        // two records each, whose reserved words (-) come from memory.
        const __m256 xz = _mm256_set_m128(z, x), yy = _mm256_castps128_ps256(y);
        const __m256d lo = _mm256_castps_pd(_mm256_unpacklo_ps(xz, yy));
        const __m256d hi = _mm256_castps_pd(_mm256_unpackhi_ps(xz, yy));
        float* d = &o3[cur].x;
        _mm256_storeu_ps(d,
                         _mm256_blend_ps(_mm256_castpd_ps(_mm256_permute4x64_pd(lo, 0xD8)), _mm256_loadu_ps(d), 0x88));
        _mm256_storeu_ps(
            d + 8, _mm256_blend_ps(_mm256_castpd_ps(_mm256_permute4x64_pd(hi, 0xD8)), _mm256_loadu_ps(d + 8), 0x88));
    } else if constexpr (std::is_same_v<P3, SQxLv3DPointF>) {
        // Each row turned so that every word of the three 16-byte stores
        // finds its value in one of them at its place; blends (which leave
        // the shuffle units free) then pick the words.
        const __m128 a = _mm_permute_ps(x, _MM_SHUFFLE(1, 2, 3, 0));  // x0 x3 x2 x1
        const __m128 b = _mm_permute_ps(y, _MM_SHUFFLE(2, 3, 0, 1));  // y1 y0 y3 y2
        const __m128 c = _mm_permute_ps(z, _MM_SHUFFLE(3, 0, 1, 2));  // z2 z1 z0 z3
        float* d = &o3[cur].x;
        _mm_storeu_ps(d, _mm_blend_ps(_mm_blend_ps(a, b, 0x2), c, 0x4));      // x0 y0 z0 x1
        _mm_storeu_ps(d + 4, _mm_blend_ps(_mm_blend_ps(b, c, 0x2), a, 0x4));  // y1 z1 x2 y2
        _mm_storeu_ps(d + 8, _mm_blend_ps(_mm_blend_ps(c, a, 0x2), b, 0x4));  // z2 x3 y3 z3
    } else {
        // Double records (8-byte head, x, y, z): the rows widened exactly,
        // the offset added to x and y's sign flipped, then turned into
        // records; the head is the slot with zero padding, as SetIndex.
        const __m256d hx = _mm256_add_pd(wide[0], _mm256_set1_pd(xoff));
        const __m256d hy = flip ? _mm256_xor_pd(wide[1], _mm256_set1_pd(-0.0)) : wide[1];
        const __m256d hz = wide[2];
        const __m256d hh = _mm256_castsi256_pd(slots64);
        const __m256d t0 = _mm256_unpacklo_pd(hh, hx), t1 = _mm256_unpackhi_pd(hh, hx);
        const __m256d t2 = _mm256_unpacklo_pd(hy, hz), t3 = _mm256_unpackhi_pd(hy, hz);
        double* d = reinterpret_cast<double*>(&o3[cur]);
        _mm256_storeu_pd(d, _mm256_permute2f128_pd(t0, t2, 0x20));
        _mm256_storeu_pd(d + 4, _mm256_permute2f128_pd(t1, t3, 0x20));
        _mm256_storeu_pd(d + 8, _mm256_permute2f128_pd(t0, t2, 0x31));
        _mm256_storeu_pd(d + 12, _mm256_permute2f128_pd(t1, t3, 0x31));
    }
    if constexpr (std::is_same_v<typename L::P2, SQxLv2DLRPoint>) {
        // 2D records (lx, ly, rx, ly): (lx | rx) and (ly | ly) interleaved
        // give (lx0 ly0 lx1 ly1 | rx0 ly0 rx1 ly1) and the same of points 2
        // and 3; 64-bit lanes in the order 0 2 1 3 are two records each.
        const __m256i lr = _mm256_set_m128i(rx, lx), lyly = _mm256_set_m128i(ly, ly);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(&o2[cur]),
                            _mm256_permute4x64_epi64(_mm256_unpacklo_epi32(lr, lyly), 0xD8));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(&o2[cur + 2]),
                            _mm256_permute4x64_epi64(_mm256_unpackhi_epi32(lr, lyly), 0xD8));
    } else {
        // 20-byte records: the index, then the pairs (lx ly) and (rx ly) of
        // points 0, 1 and 2, 3, stored 8 bytes at a time.
        const __m128 a0 = _mm_castsi128_ps(_mm_unpacklo_epi32(lx, ly)),
                     a1 = _mm_castsi128_ps(_mm_unpackhi_epi32(lx, ly));
        const __m128 c0 = _mm_castsi128_ps(_mm_unpacklo_epi32(rx, ly)),
                     c1 = _mm_castsi128_ps(_mm_unpackhi_epi32(rx, ly));
        typename L::P2* d = &o2[cur];
        const auto half = [](SQxLv2DPoint& p) { return reinterpret_cast<__m64*>(&p); };
        _mm_storel_pi(half(d[0].left), a0);
        _mm_storel_pi(half(d[0].right), c0);
        _mm_storeh_pi(half(d[1].left), a0);
        _mm_storeh_pi(half(d[1].right), c0);
        _mm_storel_pi(half(d[2].left), a1);
        _mm_storel_pi(half(d[2].right), c1);
        _mm_storeh_pi(half(d[3].left), a1);
        _mm_storeh_pi(half(d[3].right), c1);
        for (uint32_t j = 0; j < 4; ++j) d[j].nIndex = int32_t(cur + j);
    }
}

// The common path of layouts 0 to 2 for a block of n raw points (AVX2): the
// projection of Project4Avx2 and the writes of the per-point loop in one
// pass, four points a step; a step with a dropped point, or too little
// room, writes its kept points one by one.
// Returns the next slot; `full` when a kept point found no room. The flip
// is a parameter of the code (no sign operation per step without it).
template <class L, bool flip>
__attribute__((target("avx2"))) uint32_t ProjectWriteAvx2T(const SQ& q, int32_t fd, double zMin, SRawBlock& b,
                                                           uint32_t n, uint32_t cur, uint32_t maxSlots,
                                                           typename L::Real xoff, typename L::P3* o3,
                                                           typename L::P2* o2, bool& full) {
    using Real = typename L::Real;
    // The last step's points past n: z = 0 fails the depth test.
    for (uint32_t i = n; i < ((n + 3) & ~3u); ++i) b.x[i] = b.y[i] = b.z[i] = 0.0f;
    SProjAvx2 k;
    SetProjAvx2(q, zMin, k);
    const __m128i vfd = _mm_set1_epi32(fd);
    // Offset and flip of float layouts; Write4Avx2 applies them to the
    // double records after widening.
    const __m128 offF = _mm_set1_ps(std::is_same_v<Real, float> ? float(xoff) : 0.0f);
    const __m128 sign = _mm_set1_ps(flip ? -0.0f : 0.0f);
    // The division of a step is started one step ahead, so that its
    // latency overlaps the positions and writes of the step before.
    __m256d zWideNext = _mm256_setzero_pd(), dNext = _mm256_setzero_pd();
    uint32_t zNext = 0;
    if (n) StartDisparity4Avx2(k, b.z, zWideNext, dNext, zNext);
    // Slots cur to cur + 3 (the heads of layout 0's records).
    __m256i slots64 = _mm256_add_epi64(_mm256_set1_epi64x(int64_t(cur)), _mm256_setr_epi64x(0, 1, 2, 3));
    for (uint32_t i = 0; i < n; i += 4) {
        const __m256d d = dNext, zWide = zWideNext;
        const uint32_t zOk = zNext;
        if (i + 4 < n) StartDisparity4Avx2(k, b.z + i + 4, zWideNext, dNext, zNext);
        const __m128 fx = _mm_load_ps(b.x + i), fy = _mm_load_ps(b.y + i), fz = _mm_load_ps(b.z + i);
        const __m256d x = _mm256_cvtps_pd(fx), y = _mm256_cvtps_pd(fy);
        __m128i lx, rc, ly;
        const uint32_t mask = Positions4Avx2(k, x, y, d, lx, rc, ly) & zOk;
        // The right column wraps modulo 2^32, as in ProjectInt.
        const __m128i rx = _mm_add_epi32(rc, vfd);
        if (mask == 0xFu && cur + 4 <= maxSlots) {
            if constexpr (std::is_same_v<Real, float>) {
                Write4Avx2<L>(_mm_add_ps(fx, offF), flip ? _mm_xor_ps(fy, sign) : fy, fz, lx, ly, rx, nullptr, slots64,
                              0.0, false, cur, o3, o2);
            } else {
                const __m256d wide[3] = {x, y, zWide};
                Write4Avx2<L>(fx, fy, fz, lx, ly, rx, wide, slots64, xoff, flip, cur, o3, o2);
            }
            cur += 4;
            if constexpr (L::kIndex) slots64 = _mm256_add_epi64(slots64, _mm256_set1_epi64x(4));
            continue;
        }
        alignas(16) int32_t tlx[4], tly[4], trx[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(tlx), lx);
        _mm_store_si128(reinterpret_cast<__m128i*>(tly), ly);
        _mm_store_si128(reinterpret_cast<__m128i*>(trx), rx);
        for (uint32_t j = 0; j < 4; ++j) {
            if (!((mask >> j) & 1)) continue;
            if (cur >= maxSlots) {
                full = true;
                return cur;
            }
            typename L::P3& d3 = o3[cur];
            d3.x = Real(b.x[i + j]) + xoff;
            d3.y = flip ? -Real(b.y[i + j]) : Real(b.y[i + j]);
            d3.z = Real(b.z[i + j]);
            if constexpr (L::kIndex) SetIndex(d3, cur);
            Write2D(o2[cur], int32_t(cur), tlx[j], tly[j], trx[j], tly[j]);
            ++cur;
        }
        if constexpr (L::kIndex)
            slots64 = _mm256_add_epi64(_mm256_set1_epi64x(int64_t(cur)), _mm256_setr_epi64x(0, 1, 2, 3));
    }
    return cur;
}

template <class L>
__attribute__((target("avx2"))) uint32_t ProjectWriteAvx2(const SQ& q, int32_t fd, double zMin, SRawBlock& b,
                                                          uint32_t n, uint32_t cur, uint32_t maxSlots,
                                                          typename L::Real xoff, bool flip, typename L::P3* o3,
                                                          typename L::P2* o2, bool& full) {
    return flip ? ProjectWriteAvx2T<L, true>(q, fd, zMin, b, n, cur, maxSlots, xoff, o3, o2, full)
                : ProjectWriteAvx2T<L, false>(q, fd, zMin, b, n, cur, maxSlots, xoff, o3, o2, full);
}

// kPlainPath: no matrix, colour, filter, Z table, bin mode or fill; the
// common case, compiled without those branches.
template <class L, class Reader, bool kPlainPath>
int32_t DecodeT(SQxLumoDecodeContext& c, Reader rd, uint32_t n, typename L::P3* o3, typename L::P2* o2) {
    using Real = typename L::Real;
    using Coef = typename L::Coef;
    using T2 = typename L::T2;
    constexpr bool kFloat2D = std::is_same_v<T2, float>;
    constexpr bool kBlockProj = kPlainPath && !kFloat2D;  // positions computed per block
    const SQxLaserResultAfterProcParam& prm = *c.pParam;
    const SQ q(c.pQ);
    const int32_t fd = c.nFixedDisparity;

    SMatrix<Real> inv, res, s2l;
    inv.template Set<Coef>(c.pInverseRT);
    res.template Set<Coef>(c.pResultRT);
    s2l.template Set<Coef>(c.pStereo2Left);

    const bool bin = !kPlainPath && c.bBinMode;
    const bool cmodeProj = !inv.on && bin && c.bCMode;
    const bool colourMode = !kPlainPath && L::kColorMode && !inv.on && !cmodeProj && c.bColor2D;
    const CQxXilinxPointConvertor* conv = colourMode ? c.pConvertor : nullptr;
    const bool lookup = colourMode && L::kColor && c.sColor.pData != nullptr;
    const bool gray = c.bGrayAttr;
    const bool filterOn = !kPlainPath && (prm.bIsCalibration || prm.nFilterFlags != 0);
    const uint32_t nZComp = kPlainPath ? 0 : c.nZComp;
    const bool flip = prm.nFlip == 1;
    const Real xoff = Real(prm.dXOffset);
    const Real zMin = Real(1e-7);
    const bool singleEye = c.bSingleEye;
    const uint32_t firstEyeRaw = c.nFirstEyeRaw;
    const uint32_t maxSlots = c.nMaxSlots;

    // Fill rows, clamped to the room of the arrays.
    const bool fill = !kPlainPath && prm.bFillPoint != 0;
    const int64_t fillBegin = prm.nFillBeginRow;
    int64_t fillEnd = fillBegin;
    if (fill && int64_t(prm.nFillEndRow) > fillBegin)
        fillEnd = fillBegin + std::min<int64_t>(int64_t(prm.nFillEndRow) - fillBegin, maxSlots);
    const bool keepFront = prm.bKeepFrontPoint != 0;
    int64_t r = fillBegin;  // next row to fill

    uint32_t cur = 0;  // next slot without fill
    uint32_t keptFirst = 0, keptSecond = 0;

    // Raw points a block at a time; on the common path the image positions
    // of the whole block come first.
    SRawBlock blk;
    bool full = false;
    const bool vector = s_bVector.load(std::memory_order_relaxed);
    const uint32_t blockSize = kBlockProj && kFusedLayout<L> && vector ? kWideBlock : kBlock;
    for (uint32_t k0 = 0; k0 < n && !full; k0 += blockSize) {
        const uint32_t want = std::min(n - k0, blockSize);
        const uint32_t got = rd.template Read<L::kColor>(k0, want, blk);
        if constexpr (kBlockProj && kFusedLayout<L>) {
            if (vector) {
                cur = ProjectWriteAvx2<L>(q, fd, double(zMin), blk, got, cur, maxSlots, xoff, flip, o3, o2, full);
                if (got < want) break;
                continue;
            }
        }
        if constexpr (kBlockProj) {
            ProjectBlockInt(q, fd, double(zMin), blk, got);
            // Every point of the block kept and room for all: one straight pass.
            const uint64_t all = got >= 64 ? ~uint64_t(0) : (uint64_t(1) << got) - 1;
            if (!L::kColor && blk.nOk == all && uint64_t(cur) + got <= maxSlots) {
                WriteBlock<L>(blk, got, cur, xoff, flip, o3, o2);
                cur += got;
                if (got < want) break;
                continue;
            }
        }
        for (uint32_t i = 0; i < got; ++i) {
            const uint32_t k = k0 + i;
            Real x = Real(blk.x[i]), y = Real(blk.y[i]), z = Real(blk.z[i]);
            if (!(z > zMin)) continue;

            uint32_t colour = 0;
            bool hasColour = false;
            float intensity = 0.0f;
            if constexpr (Reader::kAttr && L::kColor) {
                const uint32_t attr = blk.attr[i];
                colour = gray ? (attr & 0xFFu) : (attr & 0xFFFFFFu);
                intensity = float(gray ? (attr & 0xFFu) : (attr >> 24));
                hasColour = true;
            }

            // Image positions and the row of the point.
            T2 lx = 0, ly = 0, rx = 0, ry = 0;
            double row = 0.0;
            bool ok;
            if constexpr (kBlockProj) {
                ok = (blk.nOk >> i) & 1;
                lx = blk.lx[i];
                ly = ry = blk.ly[i];
                rx = blk.rx[i];
            } else if (!kPlainPath && inv.on) {
                Real ax = x, ay = y, az = z;
                inv.Apply(ax, ay, az);
                if (bin) ay = ay * Real(2);
                if constexpr (kFloat2D)
                    ok = ProjectFloat(q, fd, ax, ay, az, false, lx, ly, rx, ry);
                else
                    ok = ProjectInt(q, fd, ax, ay, az, false, lx, ly, rx, ry);
                row = double(ly);
            } else {
                const Real ay = bin ? y * Real(2) : y;
                if constexpr (kFloat2D) {
                    ok = ProjectFloat(q, fd, x, ay, z, cmodeProj, lx, ly, rx, ry);
                    row = double(ly);
                } else if (colourMode) {
                    if (conv) {
                        SQxLv2DPoint lp;
                        if constexpr (std::is_same_v<Real, double>)
                            conv->CalcColor2DFrom3D(SQxLv3DPoint{x, y, z}, lp);
                        else
                            conv->CalcColor2DFrom3D(SQxLv3DPointF{x, y, z}, lp);
                        lx = lp.x;
                        ly = lp.y;
                        rx = ry = 0;
                        ok = true;
                    } else {
                        ok = ProjectInt(q, fd, x, y, z, false, lx, ly, rx, ry);
                    }
                    if (lookup) {
                        colour = LookupColor(c.sColor, lx, ly, colour);
                        hasColour = true;
                    }
                    if (ok && fill) {
                        int32_t a = 0, b = 0, e = 0, f = 0;
                        ok = ProjectInt(q, fd, x, ay, z, false, a, b, e, f);
                        row = double(b);
                    }
                } else {
                    ok = ProjectInt(q, fd, x, ay, z, cmodeProj, lx, ly, rx, ry);
                    row = double(ly);
                }
            }
            if (!ok) continue;

            if (!kPlainPath && res.on) res.Apply(x, y, z);
            if (!kPlainPath && s2l.on) s2l.Apply(x, y, z);
            if (filterOn) {
                SWorkPoint<Real> wp{x, y, z};
                if (prm.bIsCalibration)
                    QxLumoInnerUtils::CalibLaser3DPoints<SWorkPoint<Real>, Coef>(wp, prm.sRefLaserLine, Coef(0));
                wp.x += xoff;
                if (QxLumoInnerUtils::IsFilter3DPoint(prm, wp)) continue;
                x = wp.x;
                y = wp.y;
                z = wp.z;
            } else {
                x += xoff;
            }
            for (uint32_t i = 0; i < nZComp; ++i) {
                const SQxLumoZCompensateData& zc = c.pZComp[i];
                if (Real(zc.fZMin) <= z && z < Real(zc.fZMax)) {
                    z += Real(zc.fZAdd);
                    break;
                }
            }
            if (flip) y = -y;

            uint32_t slot;
            bool newSlot = true;
            if (!fill) {
                if (cur >= maxSlots) {
                    full = true;
                    break;
                }
                slot = cur++;
            } else {
                const double rowF = kFloat2D ? std::floor(row) : row;
                if (!(rowF >= double(fillBegin) && rowF < double(fillEnd))) continue;
                const int64_t ir = int64_t(rowF);
                slot = uint32_t(ir - fillBegin);
                if (ir < r) {
                    const Real sz = Real(o3[slot].z);
                    if (!(keepFront ? z < sz : z > sz)) continue;
                    newSlot = false;
                } else {
                    for (int64_t g = r; g < ir; ++g) {
                        std::memset(&o3[g - fillBegin], 0, sizeof(o3[0]));
                        std::memset(&o2[g - fillBegin], 0, sizeof(o2[0]));
                    }
                    r = ir + 1;
                }
            }

            typename L::P3& d3 = o3[slot];
            d3.x = x;
            d3.y = y;
            d3.z = z;
            if constexpr (L::kIndex) SetIndex(d3, slot);
            if constexpr (L::kColor) {
                if (hasColour) L::SetColor(d3, colour);
                if constexpr (L::kIntensity) {
                    if (Reader::kAttr) L::SetIntensity(d3, intensity);
                }
            }
            Write2D(o2[slot], int32_t(slot), lx, ly, rx, ry);
            if (newSlot && singleEye) (k < firstEyeRaw ? keptFirst : keptSecond)++;
        }
        if (got < want) break;
    }

    uint32_t count = cur;
    if (fill) {
        for (int64_t g = r; g < fillEnd; ++g) {
            std::memset(&o3[g - fillBegin], 0, sizeof(o3[0]));
            std::memset(&o2[g - fillBegin], 0, sizeof(o2[0]));
        }
        count = uint32_t(fillEnd - fillBegin);
    }
    c.nKeptFirstEye = keptFirst;
    c.nKeptSecondEye = keptSecond;

    const uint32_t step = prm.nCaptureInterval == 0 ? 1 : prm.nCaptureInterval;
    if (step > 1) {
        uint32_t kept = 0;
        for (uint64_t j = 0; j < count; j += step, ++kept) {
            if (kept != j) {
                o3[kept] = o3[j];
                o2[kept] = o2[j];
            }
        }
        count = kept;
    }
    return int32_t(count);
}

template <class L>
int32_t DecodeLayout(SQxLumoDecodeContext& c, bool delta, const uint8_t* raw, uint64_t rawLen, uint32_t n, void* o3,
                     void* o2) {
    auto* p3 = static_cast<typename L::P3*>(o3);
    auto* p2 = static_cast<typename L::P2*>(o2);
    if (c.bSingleEye) {
        const uint64_t m = std::min<uint64_t>(n, rawLen / SPlainSingleReader::kRecord);
        return DecodeT<L, SPlainSingleReader, false>(c, SPlainSingleReader{raw}, uint32_t(m), p3, p2);
    }
    const SQxLaserResultAfterProcParam& prm = *c.pParam;
    const bool plainPath = !c.pInverseRT && !c.pResultRT && !c.pStereo2Left && !c.bBinMode &&
                           !(L::kColorMode && c.bColor2D) && !prm.bIsCalibration && prm.nFilterFlags == 0 &&
                           c.nZComp == 0 && !prm.bFillPoint;
    if (delta) {
        const SDeltaReader rd{raw, rawLen};
        return plainPath ? DecodeT<L, SDeltaReader, true>(c, rd, n, p3, p2)
                         : DecodeT<L, SDeltaReader, false>(c, rd, n, p3, p2);
    }
    const uint32_t m = uint32_t(std::min<uint64_t>(n, rawLen / SPlainDualReader::kRecord));
    return plainPath ? DecodeT<L, SPlainDualReader, true>(c, SPlainDualReader{raw}, m, p3, p2)
                     : DecodeT<L, SPlainDualReader, false>(c, SPlainDualReader{raw}, m, p3, p2);
}

// The one place that maps a layout number to its record types: calls
// fn(std::type_identity<SLayoutN>{}) for layouts 0 to 7; false (and no call)
// for any other number.
template <class Fn>
bool WithLayout(int32_t layout, Fn&& fn) {
    switch (layout) {
        case 0:
            fn(std::type_identity<SLayout0>{});
            return true;
        case 1:
            fn(std::type_identity<SLayout1>{});
            return true;
        case 2:
            fn(std::type_identity<SLayout2>{});
            return true;
        case 3:
            fn(std::type_identity<SLayout3>{});
            return true;
        case 4:
            fn(std::type_identity<SLayout4>{});
            return true;
        case 5:
            fn(std::type_identity<SLayout5>{});
            return true;
        case 6:
            fn(std::type_identity<SLayout6>{});
            return true;
        case 7:
            fn(std::type_identity<SLayout7>{});
            return true;
        default:
            return false;
    }
}

// Adds the X offset the way the decode does (x += Real(offset)), so that
// a block decoded without it and shifted afterwards holds the same values.
template <class L>
void AddXOffset(void* o3, uint32_t n, double xOffset) {
    using Real = typename L::Real;
    auto* p = static_cast<typename L::P3*>(o3);
    static_assert(std::is_same_v<std::remove_cvref_t<decltype(p->x)>, Real>, "x is stored as computed");
    const Real off = Real(xOffset);
    for (uint32_t i = 0; i < n; ++i) p[i].x += off;
}

}  // namespace

bool QxLumoUseVectorDecode(bool on) {
    const bool has = HasAvx2();
    s_bVector.store(on && has);
    return on && has;
}

void QxLumoAddXOffset(int32_t layout, void* out3D, uint32_t count, double xOffset) {
    if (!out3D) return;
    WithLayout(layout, [&](auto l) { AddXOffset<typename decltype(l)::type>(out3D, count, xOffset); });
}

bool QxLumoIsOffsetLast(const SQxLaserResultAfterProcParam& p) {
    return !p.bIsCalibration && p.nFilterFlags == 0 && !p.bFillPoint;
}

int32_t QxLumoDecodePoints(SQxLumoDecodeContext& ctx, int32_t layout, bool delta, const uint8_t* raw, uint64_t rawLen,
                           uint32_t rawCount, void* out3D, void* out2D) {
    ctx.nKeptFirstEye = ctx.nKeptSecondEye = 0;
    if (!ctx.pParam || !ctx.pQ || !out3D || !out2D) return layout >= 0 && layout <= 7 ? 0 : -1;
    if (!raw) rawLen = 0;
    if (!ctx.pZComp) ctx.nZComp = 0;
    int32_t n = -1;
    WithLayout(layout, [&](auto l) {
        n = DecodeLayout<typename decltype(l)::type>(ctx, delta, raw, rawLen, rawCount, out3D, out2D);
    });
    return n;
}

uint32_t QxLumo3DRecordSize(int32_t layout) {
    uint32_t size = 0;
    WithLayout(layout, [&](auto l) { size = uint32_t(sizeof(typename decltype(l)::type::P3)); });
    return size;
}

uint32_t QxLumo2DRecordSize(int32_t layout) {
    uint32_t size = 0;
    WithLayout(layout, [&](auto l) { size = uint32_t(sizeof(typename decltype(l)::type::P2)); });
    return size;
}
