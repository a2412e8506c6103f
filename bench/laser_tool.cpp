// Lines per second through capture -> laser tool -> a sink that decodes
// layout 2, for 3,072-point lines from the simulator's frame builder, with
// the CPU time per line. The decode alone is measured beside it for a ratio.
#include <benchmark/benchmark.h>

#include <ctime>
#include <vector>

#include "../tests/detect/FakeLaser.h"
#include "../tests/detect/QxSimLaserBlock.h"
#include "detect/QxLumoDetectLaser.h"

namespace {

constexpr uint32_t kPoints = 3072;
constexpr uint32_t kFrames = 64;

// Receives the tool's results and decodes each laser line on the thread that delivers it, so the
// decoding falls inside the measured path. The point total lets the benchmark check afterwards
// that no line was cut short.
class CDecodeSink final : public IQxEyeDeviceSink {
public:
    void OutputSurface(IQxSurface*, IQxSurface*) override {}
    void OutputResult(IQxDetectResult* r) override {
        // Stays 0 for a result that is not a laser line, which then adds nothing to the total.
        int n = 0;
        if (auto* l = dynamic_cast<IQxDetectLaserResult*>(r)) benchmark::DoNotOptimize(l->Get3DResult(keResultDataType_PointXYZ, n));
        points += uint64_t(n);
    }
    void OutputResultEx(IQxDetectResult* r, bool) override { OutputResult(r); }
    uint64_t points = 0;
};

// Indices run on from round to round: round 0 makes 0 to 63, round 1 makes 64 to 127, so no index
// comes back in the next batch.
std::vector<CQxRef<IQxDataBlock>> Frames(CSimLaserBlocks& sim, uint32_t round) {
    std::vector<CQxRef<IQxDataBlock>> v;
    for (uint32_t i = 0; i < kFrames; ++i) v.push_back(sim.Make(round * kFrames + i, (round * kFrames + i) * 1000));
    return v;
}

// Counts the CPU time of all threads of the process, so work done away from the pushing thread is
// included.
double CpuSeconds() {
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
}

// The sink is registered before detection is enabled, so the first pushed line already has a
// receiver.
void BM_CaptureToolSink(benchmark::State& state) {
    CQxRef<IQxDataCaptureEngine> engine;
    QxCreateCaptureEngine(engine.put());
    CQxRef<CFakeDevice> device(new CFakeDevice());
    SQxCreateDetectParam p;
    p.pCaptureEngine = engine.get();
    CQxRef<IQxDetect> d;
    QxCreateLumoDetectLaser(p, device.get(), d.put());
    auto* tool = static_cast<IQxDetectLaser*>(d.get());
    CQxRef<CDecodeSink> sink(new CDecodeSink());
    tool->RegisterResultSink(sink.get());
    tool->SetRunSpeedValue(100.0);
    tool->EnableAutoDetect(true);
    CSimLaserBlocks sim(kPoints);
    uint64_t lines = 0;
    double cpu = 0;
    uint32_t round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto frames = Frames(sim, round++);  // fresh blocks: every line decodes
        state.ResumeTiming();
        // Read after the blocks are built, so that building them counts neither in this sum nor in
        // the paused benchmark timer.
        const double c0 = CpuSeconds();
        for (auto& f : frames) device->Push(f.get());
        cpu += CpuSeconds() - c0;
        lines += frames.size();
    }
    tool->EnableAutoDetect(false);
    state.counters["lines/s"] = benchmark::Counter(double(lines), benchmark::Counter::kIsRate);
    state.counters["cpu_us/line"] = lines ? cpu * 1e6 / double(lines) : 0;
    state.counters["points/line"] = lines ? double(sink->points) / double(lines) : 0;
    // One short or missing line fails the run: 64 lines must give exactly 64 x 3,072 = 196,608
    // points.
    if (sink->points != uint64_t(lines) * kPoints) state.SkipWithError("lines did not decode every point");
}
BENCHMARK(BM_CaptureToolSink)->Unit(benchmark::kMillisecond);

// Decodes the same kind of blocks directly, without device, tool or sink. The gap to the figure
// above is what the path around the decoder costs.
void BM_DecodeOnly(benchmark::State& state) {
    CSimLaserBlocks sim(kPoints);
    uint64_t lines = 0, points = 0;
    uint32_t round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto frames = Frames(sim, round++);
        state.ResumeTiming();
        for (auto& f : frames) {
            int n = 0;
            auto* b = dynamic_cast<IQxLumoResultBlock*>(f.get());
            benchmark::DoNotOptimize(b->Get3DResult(keResultDataType_PointXYZ, n));
            points += uint64_t(n);
        }
        lines += frames.size();
    }
    state.counters["lines/s"] = benchmark::Counter(double(lines), benchmark::Counter::kIsRate);
    state.counters["points/line"] = lines ? double(points) / double(lines) : 0;
}
BENCHMARK(BM_DecodeOnly)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
