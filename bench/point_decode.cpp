// Point decoding: points per second for every output layout, plain and
// delta, with and without fill and colour lookup (counter Mpts_s), beside
// two baselines measured in the same run: a memcpy of the bytes the decode
// wrote (memcpy_Mpts_s; "ratio" = decode / memcpy), placed as BenchBaselines.h
// explains, and a naive conversion loop of the same records into the same
// output records (naive_Mpts_s; "naive_ratio" = decode / naive): one record
// at a time, bit by bit for the delta stream, the projection in double.
// All three are timed in CPU seconds of the benchmark's thread, so that a
// machine shared with other work gives figures for one core.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "BenchBaselines.h"
#include "../tests/blocks/BlockTestUtil.h"
#include "blocks/QxLumoPointDecoder.h"
#include "hardware/QxXilinxPointConvertor.h"

using namespace blocktest;

namespace {

constexpr uint32_t kPoints = 3072;

// The same points in both encodings, so plain and delta runs decode equal geometry. The delta
// stream holds coordinates in steps of 1/256: x = 0.5 becomes 128.
struct SData {
    Bytes plain, delta;
    SData() {
        CBitWriter w;
        int32_t px = 0, py = 0, pz = 0;
        for (uint32_t i = 0; i < kPoints; ++i) {
            // y grows by 1/16 a point, a delta of 16. z climbs by 1 (256) and falls back by 16
            // after 17 points, a delta of -4096, the lowest value that 13 signed bits can hold; a
            // larger fall would not fit.
            const float y = -96.0f + 192.0f * float(i) / kPoints, z = 500.0f + float(i % 17);
            AddPlain(plain, 0.5f, y, z, 0x80406020u);
            const int32_t x = 128, iy = int32_t(y * 256), iz = int32_t(z * 256);
            // The first record is a key, so the zeros in px, py and pz are never used as a base.
            if (i % 64 == 0) w.Key(x, iy, uint32_t(iz));
            else w.Delta(x - px, iy - py, iz - pz);
            px = x, py = iy, pz = iz;
        }
        delta = w.Data();
    }
};

// ---- the naive loop ----
inline float LoadF(const uint8_t* p) {
    float v;
    std::memcpy(&v, p, 4);
    return v;
}
// Bit `i` of the little-endian stream.
inline uint32_t Bit(const uint8_t* p, uint64_t i) { return (p[i >> 3] >> (i & 7)) & 1u; }
// Reads n bits, lowest first. For a signed field the top bit is copied into all higher ones: 11
// set bits give -1, not 2047. n must lie between 1 and 63, as a shift by 64 is undefined.
inline int64_t Bits(const uint8_t* p, uint64_t at, int n, bool sign) {
    uint64_t v = 0;
    for (int k = 0; k < n; ++k) v |= uint64_t(Bit(p, at + k)) << k;
    if (sign && (v >> (n - 1)) & 1) v |= ~0ull << n;
    return int64_t(v);
}
// The casts cut towards zero, so callers add 0.5 first to round positive coordinates. Left and
// right share one row.
inline void Put2D(SQxLv2DPosition& d, int32_t i, double lx, double ly, double rx) {
    d = {i, {int32_t(lx), int32_t(ly)}, {int32_t(rx), int32_t(ly)}};
}
inline void Put2D(SQxLv2DLRPoint& d, int32_t, double lx, double ly, double rx) {
    d = {{int32_t(lx), int32_t(ly)}, {int32_t(rx), int32_t(ly)}};
}
inline void Put2D(SQxLv2DPositionF& d, int32_t i, double lx, double ly, double rx) {
    d.nIndex = i;
    d.left = {float(lx), float(ly)};
    d.right = {float(rx), float(ly)};
}
// Returns the number of points written. Rejected points leave no hole, so this can be less than n;
// both outputs need room for n records.
template <class P3, class P2>
int32_t NaiveT(const Bytes& raw, bool delta, uint32_t n, const double* q, double xoff, void* o3v, void* o2v) {
    auto* o3 = static_cast<P3*>(o3v);
    auto* o2 = static_cast<P2*>(o2v);
    using Real = decltype(o3->x);
    int64_t kx = 0, ky = 0, kz = 0;
    uint64_t bit = 0;
    int32_t out = 0;
    for (uint32_t k = 0; k < n; ++k) {
        float x, y, z;
        if (delta) {
            // A truncated stream ends the loop and keeps the points decoded so far. The short
            // record's 36 bits are checked first, the full 72 only once the first bit announces a
            // key.
            if (bit + 36 > raw.size() * 8) break;
            if (Bit(raw.data(), bit)) {
                if (bit + 72 > raw.size() * 8) break;
                // A key replaces the running values: 1 + 23 + 24 + 24 = 72 bits, with z unsigned.
                kx = Bits(raw.data(), bit + 1, 23, true);
                ky = Bits(raw.data(), bit + 24, 24, true);
                kz = Bits(raw.data(), bit + 48, 24, false);
                bit += 72;
            } else {
                // A delta adds to the running values: 1 + 11 + 11 + 13 = 36 bits, all three
                // signed.
                kx += Bits(raw.data(), bit + 1, 11, true);
                ky += Bits(raw.data(), bit + 12, 11, true);
                kz += Bits(raw.data(), bit + 23, 13, true);
                bit += 36;
            }
            x = float(kx) / 256.0f, y = float(ky) / 256.0f, z = float(kz) / 256.0f;
        } else {
            if ((k + 1) * 16ull > raw.size()) break;
            const uint8_t* r = raw.data() + k * 16ull;
            x = LoadF(r), y = LoadF(r + 4), z = LoadF(r + 8);
        }
        // Written as a negation so that NaN is rejected too, and the division below never sees a
        // zero z. The running values were already updated, so skipping a point does not disturb
        // later deltas.
        if (!(z > 1e-7f)) continue;
        // Solves z = q[11] / (q[14] * d + q[15]) for d. With the matrix used here, z = 500 gives d
        // = 50 and w = 1; x = 0.5 then gives u = 320.5, stored as 321 on the left and 271 on the
        // right.
        const double d = (q[11] - z * q[15]) / (z * q[14]), w = q[14] * d + q[15];
        const double u = x * w - q[3], v = y * w - q[7];
        P3& p = o3[out];
        std::memset(static_cast<void*>(&p), 0, sizeof p);
        // The offset is added after the projection, so it moves the 3D point but not its image
        // coordinates.
        p.x = Real(Real(x) + Real(xoff));
        p.y = Real(y);
        p.z = Real(z);
        // Numbers the output slot, not the input record, so indices stay gapless after rejected
        // points.
        if constexpr (requires { p.nIndex; }) p.nIndex = out;
        Put2D(o2[out], out, u + 0.5, v + 0.5, u - d + 0.5);
        ++out;
    }
    return out;
}
int32_t Naive(int32_t layout, const Bytes& raw, bool delta, uint32_t n, const double* q, double xoff, void* o3,
              void* o2) {
    switch (layout) {
    case 0: return NaiveT<SQxLv3DPosition, SQxLv2DPosition>(raw, delta, n, q, xoff, o3, o2);
    case 1: return NaiveT<SQxLv3DPointF, SQxLv2DLRPoint>(raw, delta, n, q, xoff, o3, o2);
    case 2: return NaiveT<SQxLvPointXYZ, SQxLv2DLRPoint>(raw, delta, n, q, xoff, o3, o2);
    case 3: return NaiveT<SQxLvPointXYZRGBA, SQxLv2DLRPoint>(raw, delta, n, q, xoff, o3, o2);
    case 4: return NaiveT<SQxLvPointXYZGray, SQxLv2DLRPoint>(raw, delta, n, q, xoff, o3, o2);
    case 5: return NaiveT<SQxLvPointXYZI, SQxLv2DLRPoint>(raw, delta, n, q, xoff, o3, o2);
    case 6: return NaiveT<SQxLvPointRGBA_D, SQxLv2DLRPoint>(raw, delta, n, q, xoff, o3, o2);
    default: return NaiveT<SQxLv3DPosition, SQxLv2DPositionF>(raw, delta, n, q, xoff, o3, o2);
    }
}

double NaiveSeconds(int32_t layout, const Bytes& raw, bool delta, const double* q, double xoff, void* o3, void* o2,
                    int reps) {
    const double t0 = qxbench::ThreadSeconds();
    for (int i = 0; i < reps; ++i) {
        int32_t n = Naive(layout, raw, delta, kPoints, q, xoff, o3, o2);
        benchmark::DoNotOptimize(n);
        benchmark::ClobberMemory();
    }
    return (qxbench::ThreadSeconds() - t0) / reps;
}

void BM_Decode(benchmark::State& st) {
    // Built once and shared by all argument sets.
    static SData data;
    const int32_t layout = int32_t(st.range(0));
    const bool delta = st.range(1) != 0, fill = st.range(2) != 0, colour = st.range(3) != 0;
    const double q[16] = {0, 0, 0, -320, 0, 0, 0, -240, 0, 0, 0, 500, 0, 0, 0.02, 0};
    SQxLaserResultAfterProcParam prm;
    prm.dXOffset = 3.0;
    if (fill) {
        prm.bFillPoint = 1;
        prm.nFillBeginRow = 0;
        prm.nFillEndRow = 480;
    }
    CTestSurface img(640, 480, keLvImageType_BGR24, 3);
    SQxLockMemory mem;
    img.LockSurface(mem);
    CQxXilinxPointConvertor* conv = nullptr;
    CQxXilinxPointConvertor::CreateInstance(&conv);
    const float in[4] = {500, 320, 500, 240}, ex[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    conv->SetRGBCalcParam(in, ex);
    std::vector<SQxLv2DPointShortU> map(640 * 480);
    for (uint32_t u = 0; u < 640; ++u)
        for (uint32_t v = 0; v < 480; ++v) map[u * 480 + v] = {uint16_t(u), uint16_t(v)};
    conv->SetRGBMap(640, 480, map.data());

    SQxLumoDecodeContext ctx;
    ctx.pParam = &prm;
    ctx.pQ = q;
    ctx.nMaxSlots = kPoints;
    if (colour) {
        ctx.bColor2D = true;
        ctx.pConvertor = conv;
        ctx.sColor = {mem.data, 640 * 3, 640, 480, 0, 0};
    }
    // Bytes per slot must cover the largest 3D and 2D record of any layout run here.
    std::vector<uint8_t> o3(kPoints * 32), o2(kPoints * 20);
    const Bytes& raw = delta ? data.delta : data.plain;
    int32_t n = 0;
    const double t0 = qxbench::ThreadSeconds();
    for (auto _ : st) {
        n = QxLumoDecodePoints(ctx, layout, delta, raw.data(), raw.size(), kPoints, o3.data(), o2.data());
        benchmark::DoNotOptimize(n);
        benchmark::ClobberMemory();
    }
    // Taken before the baselines run, so their time stays out of it.
    const double decodeCall =
        (qxbench::ThreadSeconds() - t0) / double(st.iterations());
    // memcpy of the bytes this decode wrote (n slots of both records).
    const double copyCall =
        qxbench::MemcpySeconds(size_t(n) * (QxLumo3DRecordSize(layout) + QxLumo2DRecordSize(layout)), 2000);
    // The naive loop neither fills nor looks up colours, so with those options on it does less
    // work than the decode. It overwrites the decode's output, of which only n is still needed.
    const double naiveCall = NaiveSeconds(layout, raw, delta, q, prm.dXOffset, o3.data(), o2.data(), 200);
    st.SetItemsProcessed(int64_t(st.iterations()) * kPoints);
    st.counters["slots"] = n;
    // Decode and naive rates count input records, the memcpy rate counts slots written; the two
    // differ when n is not 3,072.
    st.counters["Mpts_s"] = kPoints / decodeCall / 1e6;
    st.counters["memcpy_Mpts_s"] = n / copyCall / 1e6;
    st.counters["ratio"] = (kPoints / decodeCall) / (n / copyCall);
    st.counters["naive_Mpts_s"] = kPoints / naiveCall / 1e6;
    // Seconds over seconds, so above 1 means the decoder is faster: 60 us against 10 us gives 6.
    st.counters["naive_ratio"] = naiveCall / decodeCall;
    conv->Release();
}

}  // namespace

// The first product gives 8 x 2 x 2 = 32 runs without colour, the second 4 x 2 = 8 with colour and
// no fill, for layouts 3 to 6 only.
BENCHMARK(BM_Decode)
    ->ArgNames({"layout", "delta", "fill", "colour"})
    ->ArgsProduct({{0, 1, 2, 3, 4, 5, 6, 7}, {0, 1}, {0, 1}, {0}})
    ->ArgsProduct({{3, 4, 5, 6}, {0, 1}, {0}, {1}});

BENCHMARK_MAIN();
