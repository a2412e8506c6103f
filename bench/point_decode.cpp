// Point decoding: points per second for every output layout, plain and
// delta, with and without fill and colour lookup, and the ratio to a memcpy
// of the same output bytes in the same run (counter "memcpy_ratio").
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "../tests/blocks/BlockTestUtil.h"
#include "blocks/QxLumoPointDecoder.h"
#include "hardware/QxXilinxPointConvertor.h"

using namespace blocktest;

namespace {

constexpr uint32_t kPoints = 3072;

struct SData {
    Bytes plain, delta;
    SData() {
        CBitWriter w;
        int32_t px = 0, py = 0, pz = 0;
        for (uint32_t i = 0; i < kPoints; ++i) {
            const float y = -96.0f + 192.0f * float(i) / kPoints, z = 500.0f + float(i % 17);
            AddPlain(plain, 0.5f, y, z, 0x80406020u);
            const int32_t x = 128, iy = int32_t(y * 256), iz = int32_t(z * 256);
            if (i % 64 == 0) w.Key(x, iy, uint32_t(iz));
            else w.Delta(x - px, iy - py, iz - pz);
            px = x, py = iy, pz = iz;
        }
        delta = w.Data();
    }
};

double MemcpySeconds(size_t bytes, int reps) {
    std::vector<uint8_t> a(bytes, 1), b(bytes);
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < reps; ++i) {
        std::memcpy(b.data(), a.data(), bytes);
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / reps;
}

void BM_Decode(benchmark::State& st) {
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
    std::vector<uint8_t> o3(kPoints * 32), o2(kPoints * 20);
    const Bytes& raw = delta ? data.delta : data.plain;
    int32_t n = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : st) {
        n = QxLumoDecodePoints(ctx, layout, delta, raw.data(), raw.size(), kPoints, o3.data(), o2.data());
        benchmark::DoNotOptimize(n);
        benchmark::ClobberMemory();
    }
    const double decodeCall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / double(st.iterations());
    // memcpy of the bytes this decode wrote (n slots of both records).
    const double copyCall = MemcpySeconds(size_t(n) * (QxLumo3DRecordSize(layout) + QxLumo2DRecordSize(layout)), 2000);
    st.SetItemsProcessed(int64_t(st.iterations()) * kPoints);
    st.counters["slots"] = n;
    st.counters["Mpts_s"] = kPoints / decodeCall / 1e6;
    st.counters["memcpy_Mpts_s"] = n / copyCall / 1e6;
    st.counters["ratio"] = (kPoints / decodeCall) / (n / copyCall);
    conv->Release();
}

}  // namespace

BENCHMARK(BM_Decode)
    ->ArgNames({"layout", "delta", "fill", "colour"})
    ->ArgsProduct({{0, 1, 2, 3, 4, 5, 6, 7}, {0, 1}, {0, 1}, {0}})
    ->ArgsProduct({{3, 4, 5, 6}, {0, 1}, {0}, {1}});

BENCHMARK_MAIN();
