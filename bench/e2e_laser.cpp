// End to end over loopback: the simulated sensor pushes 3,072-point lines as
// fast as the socket takes them, through the library, the laser tool and the
// C line callback (layout 2). Measured in the same run: lines/s and CPU per
// line, the same stream read by a bare receive loop on the same kind of
// socket (ratio library / bare), the frame-to-callback latency (p50, p99;
// one frame at a time) and missing lines (gaps in the frame indices), split
// into those the device dropped at its queue bound and those lost anywhere
// else. A second run pushes at a steady rate of 0.4 x the bare loop, where
// nothing may be missing; its CPU per line compares with the bare loop's CPU
// per frame, at full speed and at the same steady rate.
//
// The simulator runs in a child process of its own, driven through a pipe,
// so that the CPU figures count only the library's process (receive,
// processing and decode threads, the callback) against only the bare loop's
// thread: a simulator in the same process would add its own send path,
// which costs more per frame at a paced rate than at full speed, to both
// sides. Latency is measured from the child's send (both processes read the
// same monotonic clock) to the callback.
#include <benchmark/benchmark.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "QxLvDetect.h"
#include "core/QxSDKAppHelper.h"
#include "device/QxXilinxLumoDevice.h"
#include "sim/QxSimSensor.h"

namespace {
using Clock = std::chrono::steady_clock;
constexpr const char* kIp = "127.22.254.2";
constexpr uint32_t kPoints = 3072;
constexpr double kSeconds = 1.5;

double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

struct SQxCount {
    std::atomic<uint64_t> lines{0}, points{0}, gaps{0}, missing{0};
    std::atomic<int64_t> lastFrame{-1};
    std::atomic<int64_t> arrivedNs{0};
    std::atomic<uint64_t> checksum{0};
};

int OnLine(EQxResultDataType, SQxLaserLineData* line, void* user) {
    auto* c = static_cast<SQxCount*>(user);
    const int64_t f = int64_t(line->nFrameIndex & 0xFFFF);
    const int64_t last = c->lastFrame.exchange(f);
    if (last >= 0 && f != ((last + 1) & 0xFFFF)) {
        ++c->gaps;
        c->missing += uint64_t((f - last - 1) & 0xFFFF);
    }
    c->points += line->nPointCount;
    // Touch the points as a caller would.
    if (line->nPointCount) c->checksum += uint64_t(static_cast<const SQxLvPointXYZ*>(line->p3DPoints)[0].z);
    ++c->lines;
    c->arrivedNs = Clock::now().time_since_epoch().count();
    return 0;
}

// Reads the sensor's stream with plain recv calls: frames per second, and
// the CPU seconds of the reading (cpu).
double BareLoop(double seconds, uint64_t& bytes, size_t frameBytes, double& cpu) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(qxsim::kTcpPort);
    inet_pton(AF_INET, kIp, &a.sin_addr);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return close(fd), 0.0;
    qxsim::Bytes start = qxsim::BuildTcpFrame(qxsim::FrameType::Request, qxsim::cmd::StartCapture, 1, nullptr, 0);
    if (send(fd, start.data(), start.size(), 0) != ssize_t(start.size())) return close(fd), 0.0;
    std::vector<uint8_t> buf(1 << 20);
    bytes = 0;
    const double cpu0 = CpuSeconds();
    const auto t0 = Clock::now();
    while (std::chrono::duration<double>(Clock::now() - t0).count() < seconds) {
        ssize_t n = recv(fd, buf.data(), buf.size(), 0);
        if (n <= 0) break;
        bytes += uint64_t(n);
    }
    const double dt = std::chrono::duration<double>(Clock::now() - t0).count();
    cpu = CpuSeconds() - cpu0;
    qxsim::Bytes stop = qxsim::BuildTcpFrame(qxsim::FrameType::Request, qxsim::cmd::StopCapture, 2, nullptr, 0);
    send(fd, stop.data(), stop.size(), 0);
    // The sensor ends the stream for every connection: the stop must have
    // been handled before the library starts its next stream, else it may
    // stop that one. The sensor closes the connection only after the
    // requests before the end of ours, so the rest is read up to its close.
    shutdown(fd, SHUT_WR);
    timeval wait{2, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    while (recv(fd, buf.data(), buf.size(), 0) > 0) {
    }
    close(fd);
    return double(bytes) / double(frameBytes) / dt;
}

// The device's own drop counters, read through the handle.
struct SQxDrops {
    uint64_t queueFull = 0, malformed = 0, received = 0;
};
SQxDrops ReadDrops(void* handle) {
    SQxDrops d;
    CQxXilinxLumoDevice* dev = nullptr;
    if (!QxSDKAppHelper::ConvertDetectDevice<CQxXilinxLumoDevice>(handle, &dev) || !dev) return d;
    const auto& c = dev->GetStreamCounters();
    d.queueFull = c.nQueueFull.load();
    d.malformed = c.nMalformed.load();
    d.received = c.nReceived.load();
    dev->Release();
    return d;
}

// The simulated sensor in a child process, driven by fixed-size commands
// over a pipe pair; every command is answered with one 64-bit value.
class CSimProcess {
public:
    enum ECmd : uint32_t { keRate, keSend, keSent, keFrameBytes, keQuit };
    bool Start() {
        int down[2], up[2];
        if (pipe(down) != 0) return false;
        if (pipe(up) != 0) return close(down[0]), close(down[1]), false;
        m_pid = fork();
        if (m_pid < 0) return false;
        if (m_pid == 0) {
            close(down[1]);
            close(up[0]);
            _exit(Serve(down[0], up[1]));
        }
        close(down[0]);
        close(up[1]);
        m_out = down[1];
        m_in = up[0];
        return Call(keSent, 0) != ~0ull;  // the child answers once its sensor runs
    }
    ~CSimProcess() {
        if (m_pid > 0) {
            Call(keQuit, 0);
            int st = 0;
            waitpid(m_pid, &st, 0);
        }
        if (m_out >= 0) close(m_out);
        if (m_in >= 0) close(m_in);
    }
    void SetRate(double rate) { Call(keRate, rate); }
    uint64_t SendOne() { return Call(keSend, 1); }  // monotonic ns of the send
    uint64_t FramesSent() { return Call(keSent, 0); }
    uint64_t FrameBytes() { return Call(keFrameBytes, 0); }

private:
    struct SMsg {
        uint32_t cmd;
        double arg;
    };
    uint64_t Call(uint32_t cmd, double arg) {
        const SMsg m{cmd, arg};
        uint64_t v = ~0ull;
        if (write(m_out, &m, sizeof m) != ssize_t(sizeof m) || read(m_in, &v, sizeof v) != ssize_t(sizeof v))
            return ~0ull;
        return v;
    }
    static int Serve(int in, int out) {
        qxsim::SimConfig cfg;
        cfg.ip = kIp;
        cfg.rate = -1;
        cfg.points = kPoints;
        qxsim::SimSensor sim(cfg);
        const bool ok = sim.Start();
        SMsg m{};
        while (read(in, &m, sizeof m) == ssize_t(sizeof m)) {
            uint64_t v = 0;
            switch (m.cmd) {
                case keRate:
                    sim.SetRate(m.arg);
                    break;
                case keSend:
                    v = uint64_t(Clock::now().time_since_epoch().count());
                    sim.SendFrames(uint32_t(m.arg));
                    break;
                case keSent:
                    v = ok ? sim.FramesSent() : ~0ull;
                    break;
                case keFrameBytes: {
                    // As the library has set the sensor up (delta stream or not).
                    const qxsim::Bytes laser = qxsim::BuildLaserFrame(sim.FrameSpec(0));
                    v = qxsim::BuildTcpFrame(qxsim::FrameType::Push, qxsim::cmd::LaserData, 0, laser.data(),
                                             laser.size())
                            .size();
                    break;
                }
                default:
                    break;
            }
            if (write(out, &v, sizeof v) != ssize_t(sizeof v) || m.cmd == keQuit) break;
        }
        sim.Stop();
        return 0;
    }
    pid_t m_pid = -1;
    int m_out = -1, m_in = -1;
};

struct SQxPhase {
    double rate = 0, cpuPerLine = 0;
    uint64_t sent = 0, lines = 0, missing = 0, queueFull = 0, lost = 0;
};

struct SQxRun {
    std::unique_ptr<CSimProcess> sim;
    void* handle = nullptr;
    // Streams for `seconds` at the simulator's current rate.
    SQxPhase Stream(double seconds) {
        SQxPhase p;
        SQxCount c;
        const SQxDrops d0 = ReadDrops(handle);
        const double cpu0 = CpuSeconds();
        const uint64_t sent0 = sim->FramesSent();
        const auto t0 = Clock::now();
        if (QxLv_StartAutoDetectEx(handle, keResultDataType_PointXYZ, 0, OnLine, &c) != 0) return p;
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        p.sent = sim->FramesSent() - sent0;
        QxLv_StopAutoDetect(handle);
        const double dt = std::chrono::duration<double>(Clock::now() - t0).count();
        const SQxDrops d1 = ReadDrops(handle);
        p.lines = c.lines.load();
        p.rate = double(p.lines) / dt;
        p.cpuPerLine = p.lines ? (CpuSeconds() - cpu0) / double(p.lines) * 1e6 : 0;
        p.missing = c.missing.load();
        p.queueFull = d1.queueFull - d0.queueFull;
        // Drops at the queue bound after the last delivered line are not in
        // the gaps; whatever the bound does not explain is lost.
        p.lost = p.missing > p.queueFull ? p.missing - p.queueFull : 0;
        return p;
    }
    std::filesystem::path dir, old;
    bool Open() {
        sim = std::make_unique<CSimProcess>();
        if (!sim->Start()) return false;
        char tmpl[] = "/tmp/qxlv-bench-XXXXXX";
        dir = mkdtemp(tmpl);
        old = std::filesystem::current_path();
        std::filesystem::current_path(dir);
        FILE* f = fopen("DeviceList.ini", "w");
        fprintf(f, "[Global]\nDeviceCount=1\nDevice0=%s\n", kIp);
        fclose(f);
        int init = 0, count = 1, err = 0;
        SQxLvNubraInfo info{};
        if (QxLv_Init(&init) || QxLv_ResearchDevice(QXLV_SEARCH_LUMOTRIX) || QxLv_GetNubraDeviceInfo(&info, &count) ||
            count < 1)
            return false;
        handle = QxLv_OpenDevice(&info, nullptr, &err);
        return handle && QxLv_BeginDetectLaser(handle) == 0;
    }
    ~SQxRun() {
        if (handle) QxLv_CloseDevice(handle);
        QxLv_Destroy();
        sim.reset();
        if (!old.empty()) std::filesystem::current_path(old);
        std::error_code ec;
        if (!dir.empty()) std::filesystem::remove_all(dir, ec);
    }
};

void BM_EndToEndLaser(benchmark::State& state) {
    for (auto _ : state) {
        SQxRun run;
        if (!run.Open()) {
            state.SkipWithError("cannot open the simulated sensor");
            return;
        }
        // Library path at full speed.
        const SQxPhase full = run.Stream(kSeconds);
        if (full.lines == 0) {
            state.SkipWithError("start failed or nothing received");
            return;
        }
        const double libRate = full.rate;

        // Bare receive loop on the same sensor, same frames.
        const size_t frameBytes = size_t(run.sim->FrameBytes());
        uint64_t bytes = 0;
        double cpuBare = 0;
        const double bareRate = BareLoop(kSeconds, bytes, frameBytes, cpuBare);

        // A steady rate of 0.4 x the bare loop, which the library must keep
        // up with: nothing may be missing.
        const double steadyRate = std::max(1000.0, 0.4 * bareRate);
        run.sim->SetRate(steadyRate);
        const SQxPhase steady = run.Stream(1.0);
        // The bare loop at the same rate: the receive path's own cost per
        // frame when frames come one by one.
        uint64_t pacedBytes = 0;
        double cpuPaced = 0;
        const double pacedRate = BareLoop(1.0, pacedBytes, frameBytes, cpuPaced);
        const double pacedCpuPerFrame = pacedRate > 0 ? cpuPaced / (pacedRate * 1.0) * 1e6 : 0;
        run.sim->SetRate(-1);

        // Latency: one frame at a time, send to callback.
        run.sim->SetRate(0);
        SQxCount one;
        QxLv_StartAutoDetectEx(run.handle, keResultDataType_PointXYZ, 0, OnLine, &one);
        std::vector<double> lat;
        for (int i = 0; i < 1000; ++i) {
            const uint64_t before = one.lines.load();
            const auto t0 = Clock::now();
            const int64_t sentNs = int64_t(run.sim->SendOne());
            while (one.lines.load() == before && std::chrono::duration<double>(Clock::now() - t0).count() < 0.2)
                std::this_thread::yield();
            if (one.lines.load() == before) continue;
            lat.push_back(double(one.arrivedNs.load() - sentNs) * 1e-3);
        }
        QxLv_StopAutoDetect(run.handle);
        std::sort(lat.begin(), lat.end());
        auto pct = [&](double p) { return lat.empty() ? 0.0 : lat[std::min(lat.size() - 1, size_t(p * lat.size()))]; };

        state.counters["lines_per_s"] = libRate;
        state.counters["bare_frames_per_s"] = bareRate;
        state.counters["ratio"] = bareRate > 0 ? libRate / bareRate : 0;
        state.counters["cpu_us_per_line"] = full.cpuPerLine;
        state.counters["steady_cpu_us_per_line"] = steady.cpuPerLine;
        state.counters["bare_cpu_us_per_frame"] = bareRate > 0 ? cpuBare / (bareRate * kSeconds) * 1e6 : 0;
        state.counters["p50_us"] = pct(0.50);
        state.counters["p99_us"] = pct(0.99);
        state.counters["above_queue_bound"] = double(full.queueFull);
        state.counters["lost"] = double(full.lost);
        state.counters["sent"] = double(full.sent);
        state.counters["received"] = double(full.lines);
        state.counters["steady_rate"] = steadyRate;
        state.counters["paced_bare_cpu_us_per_frame"] = pacedCpuPerFrame;
        state.counters["steady_lost"] = double(steady.missing);
        auto u = [](uint64_t v) { return (unsigned long long)v; };
        std::printf(
            "e2e laser: library %.0f lines/s (%.1f us CPU/line, library process, simulator apart), bare "
            "loop %.0f frames/s (%.1f us CPU/frame), ratio %.2f; latency p50 %.0f us p99 %.0f us (%zu "
            "samples)\n"
            "  full speed: sent %llu, received %llu, missing %llu = above queue bound %llu + lost %llu\n"
            "  steady %.0f frames/s: sent %llu, received %llu (%.1f us CPU/line), missing %llu (above queue "
            "bound %llu, lost %llu)\n"
            "  bare loop paced alike: %.0f frames/s (%.1f us CPU/frame)\n",
            libRate, full.cpuPerLine, bareRate, state.counters["bare_cpu_us_per_frame"].value,
            state.counters["ratio"].value, pct(0.5), pct(0.99), lat.size(), u(full.sent), u(full.lines),
            u(full.missing), u(full.queueFull), u(full.lost), steadyRate, u(steady.sent), u(steady.lines),
            steady.cpuPerLine, u(steady.missing), u(steady.queueFull), u(steady.lost), pacedRate, pacedCpuPerFrame);
    }
}
BENCHMARK(BM_EndToEndLaser)->Iterations(1)->Unit(benchmark::kMillisecond);
}  // namespace

BENCHMARK_MAIN();
