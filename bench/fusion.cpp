// Fusion of 2 and 4 sensors of 3,072 points each into one line on one core:
// fused lines per second for each overlay treatment, next to two baselines
// measured in the same run: a memcpy of the same output bytes between far
// buffers (BenchBaselines.h says why their placement matters) and a naive
// loop that maps every slave point through its matrix into the same output
// records, with no overlap treatment.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "BenchBaselines.h"
#include "multidevice/QxMulDevPointTraits.h"

namespace {

constexpr int kPoints = 3072;

struct NoPost {
    uint8_t bCalibration = 0;
    uint32_t nFilterFlags = 0;
    double dXOffset = 1.5;
    uint32_t nFlip = 0;
    template <class T>
    void Calib(T&) const {}
    template <class T>
    bool IsFiltered(const T&) const {
        return false;
    }
};

template <class T, class T2>
struct Scene {
    std::vector<std::vector<T>> p3;
    std::vector<std::vector<T2>> p2;
    std::vector<SQxMulDevFusionInput<T, T2>> in;
    // Each sensor sees 100 units of Y, the next one starting 90 units on, so
    // neighbours overlap by a tenth; every slave has a small rotation.
    explicit Scene(int sensors) : p3(sensors), p2(sensors), in(sensors) {
        for (int s = 0; s < sensors; ++s) {
            p3[s].resize(kPoints);
            p2[s].resize(kPoints);
            for (int k = 0; k < kPoints; ++k) {
                T& p = p3[s][k];
                std::memset(static_cast<void*>(&p), 0, sizeof p);
                p.x = decltype(p.x)(0.01 * k);
                p.y = decltype(p.y)(100.0 * k / kPoints);
                p.z = decltype(p.z)(50.0 + 5.0 * std::sin(k * 0.01));
                std::memset(static_cast<void*>(&p2[s][k]), 0, sizeof(T2));
                p2[s][k].left.y = k;
            }
            auto& i = in[s];
            i.p3D = p3[s].data();
            i.p2D = p2[s].data();
            i.nCount = kPoints;
            i.bHasMatrix = s != 0;
            const double a = 0.001 * s, c = std::cos(a), n = std::sin(a);
            const double m[12] = {c, -n, 0, 0.1 * s, n, c, 0, 90.0 * s, 0, 0, 1, 0.2 * s};
            std::memcpy(i.dMatrix, m, sizeof m);
        }
    }
};

template <class T, class T2, class F>
void BM_Fusion(benchmark::State& st) {
    const int sensors = int(st.range(0));
    SQxMulDevFusionOptions opt;
    opt.eOverlayProcessType = int32_t(st.range(1));
    Scene<T, T2> scene(sensors);
    const uint32_t cap = uint32_t(sensors * kPoints);
    std::vector<T> o3(cap), t3(cap);
    std::vector<T2> o2(cap), t2(cap);
    std::vector<SQxBlockResultPairEx<T, T2>> segs;
    segs.reserve(sensors);
    NoPost post;
    const char* name = sizeof(T2) == 20 ? kQxMulDevNamePosition : kQxMulDevNamePoint;
    uint64_t pts = 0;
    for (auto _ : st) {
        uint32_t n = CQxMulDevFusionPipeline<T, T2, F>::Run(name, scene.in.data(), uint32_t(sensors), cap, opt, post,
                                                             o3.data(), o2.data(), t3.data(), t2.data(), segs);
        benchmark::DoNotOptimize(n);
        benchmark::ClobberMemory();
        pts += n;
    }
    st.counters["lines/s"] = benchmark::Counter(double(st.iterations()), benchmark::Counter::kIsRate);
    st.counters["pts/line"] = double(pts) / double(st.iterations());
}

// The bytes a fused line writes, copied plainly: the floor of any fusion.
template <class T, class T2>
void BM_MemcpyBaseline(benchmark::State& st) {
    const size_t n = size_t(st.range(0)) * kPoints;
    qxbench::CFarBuffers a(n * sizeof(T)), b(n * sizeof(T2));
    if (!a.Ok() || !b.Ok()) return st.SkipWithError("no memory");
    for (auto _ : st) {
        std::memcpy(a.Dst(), a.Src(), n * sizeof(T));
        std::memcpy(b.Dst(), b.Src(), n * sizeof(T2));
        benchmark::ClobberMemory();
    }
    st.counters["lines/s"] = benchmark::Counter(double(st.iterations()), benchmark::Counter::kIsRate);
}

// Every sensor's points through its matrix (the master's as they are), X
// offset added, appended one after another: the plain work of a fusion.
template <class T, class T2>
void BM_NaiveBaseline(benchmark::State& st) {
    const int sensors = int(st.range(0));
    Scene<T, T2> scene(sensors);
    std::vector<T> o3(size_t(sensors) * kPoints);
    std::vector<T2> o2(size_t(sensors) * kPoints);
    const double xoff = NoPost().dXOffset;
    for (auto _ : st) {
        size_t n = 0;
        for (const auto& in : scene.in) {
            const double* m = in.dMatrix;
            for (int32_t k = 0; k < in.nCount; ++k, ++n) {
                T p = in.p3D[k];
                const double x = p.x, y = p.y, z = p.z;
                if (in.bHasMatrix) {
                    p.x = decltype(p.x)(m[0] * x + m[1] * y + m[2] * z + m[3]);
                    p.y = decltype(p.y)(m[4] * x + m[5] * y + m[6] * z + m[7]);
                    p.z = decltype(p.z)(m[8] * x + m[9] * y + m[10] * z + m[11]);
                }
                p.x = decltype(p.x)(p.x + xoff);
                o3[n] = p;
                o2[n] = in.p2D[k];
            }
        }
        benchmark::DoNotOptimize(o3.data());
        benchmark::ClobberMemory();
    }
    st.counters["lines/s"] = benchmark::Counter(double(st.iterations()), benchmark::Counter::kIsRate);
}

void Args(benchmark::internal::Benchmark* b) {
    for (int s : {2, 4})
        for (int t : {0, 1, 2}) b->Args({s, t});
    b->ArgNames({"sensors", "overlay"});
}

BENCHMARK_TEMPLATE(BM_Fusion, SQxLv3DPosition, SQxLv2DPosition, double)->Apply(Args);
BENCHMARK_TEMPLATE(BM_Fusion, SQxLvPointXYZRGBA, SQxLv2DLRPoint, float)->Apply(Args);
BENCHMARK_TEMPLATE(BM_MemcpyBaseline, SQxLv3DPosition, SQxLv2DPosition)->Arg(2)->Arg(4)->ArgName("sensors");
BENCHMARK_TEMPLATE(BM_MemcpyBaseline, SQxLvPointXYZRGBA, SQxLv2DLRPoint)->Arg(2)->Arg(4)->ArgName("sensors");
BENCHMARK_TEMPLATE(BM_NaiveBaseline, SQxLv3DPosition, SQxLv2DPosition)->Arg(2)->Arg(4)->ArgName("sensors");
BENCHMARK_TEMPLATE(BM_NaiveBaseline, SQxLvPointXYZRGBA, SQxLv2DLRPoint)->Arg(2)->Arg(4)->ArgName("sensors");

}  // namespace

BENCHMARK_MAIN();
