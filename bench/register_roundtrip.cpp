// Register round trips on loopback against the simulated sensor (median and
// p99, and as a ratio to a bare request/response on a plain socket to the
// same sensor), and chunked transfer throughput in MB/s.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "kernel/QxLogUtils.h"
#include "link/QxXilinxEyeCmdExecuter.h"
#include "link/QxXilinxEyeInnerUtils.h"
#include "sim/QxSimSensor.h"

namespace {
// Times GetRegister on the executer against the same read-register frame sent over a plain socket,
// and then 4 MiB custom-data writes and reads through the executer. Both benchmarks draw on one
// static SEnv that Env() builds on first use, and skip when its exe is null. The bare client
// connects to the simulator that SEnv starts, so Env() must run before a CBareClient is made.
constexpr const char* kIp = "127.25.50.1";
constexpr uint32_t kRegister = 0x7C0000;

struct SEnv {
    std::unique_ptr<qxsim::SimSensor> sim;
    IQxRandomMemBlockPool* pool = nullptr;
    CQxXilinxEyeCmdExecuter* exe = nullptr;
    SEnv() {
        QxLogUtils::SetLogParam(1);
        qxsim::SimConfig cfg;
        cfg.ip = kIp;
        cfg.rate = 0;
        sim = std::make_unique<qxsim::SimSensor>(cfg);
        if (!sim->Start()) return;
        sim->DefineRegister({kRegister, 4, qxsim::kRegRW, 0x12345678, nullptr, "bench"});
        QxCreateRandomMemPool(60.0, &pool);
        CQxXilinxEyeCmdExecuter::CreateInstance(nullptr, pool, kIp, nullptr, &exe);
    }
};
SEnv& Env() {
    static SEnv env;
    return env;
}

// Sorts the caller's vector in place and takes the element at index q * size: with 5000 samples, q
// 0.5 reads v[2500] and q 0.99 reads v[4950]. The cap at the last index covers q = 1, and an empty
// vector gives 0.
double Percentile(std::vector<double>& v, double q) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, size_t(q * double(v.size())))];
}

// One bare request/response: the same read-register frame over a plain socket.
class CBareClient {
public:
    CBareClient() {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(6679);
        inet_pton(AF_INET, kIp, &a.sin_addr);
        int one = 1;
        // Turns off Nagle's algorithm, so a small request is not held back while earlier data is
        // unacknowledged.
        setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        m_ok = ::connect(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~CBareClient() { ::close(m_fd); }
    bool RoundTrip(uint32_t seq) {
        // The register address goes low byte first: 0x7C0000 becomes 00 00 7C 00.
        uint8_t addr[4] = {uint8_t(kRegister), uint8_t(kRegister >> 8), uint8_t(kRegister >> 16), uint8_t(kRegister >> 24)};
        SQxEthernetProtocolData d{1, 1, seq, addr, 4};
        uint8_t req[28], rsp[32];
        uint32_t n = sizeof req;
        QxXilinxEyeInnerUtils::PackageCommand(d, req, &n);
        // A failed connect ends here before anything is sent. MSG_NOSIGNAL turns a closed peer
        // into an error return instead of SIGPIPE, and MSG_WAITALL gathers a reply that TCP
        // delivers in pieces.
        return m_ok && ::send(m_fd, req, n, MSG_NOSIGNAL) == ssize_t(n) &&
               ::recv(m_fd, rsp, 32, MSG_WAITALL) == 32;  // 24 + result + 4 data bytes
    }

private:
    int m_fd = -1;
    bool m_ok = false;
};

void BM_RegisterRoundTrip(benchmark::State& state) {
    SEnv& env = Env();
    if (!env.exe) {
        state.SkipWithError("no simulated sensor");
        return;
    }
    CBareClient bare;
    std::vector<double> ours, raw;
    uint32_t seq = 1;
    for (auto _ : state) {
        uint32_t v = 0;
        auto t0 = std::chrono::steady_clock::now();
        int ret = env.exe->GetRegister(kRegister, &v, 4);
        auto t1 = std::chrono::steady_clock::now();
        bool ok = bare.RoundTrip(seq++);
        auto t2 = std::chrono::steady_clock::now();
        if (ret != 0 || !ok) {
            state.SkipWithError("round trip failed");
            break;
        }
        // Samples are stored after t2, so growth of the vectors falls in neither measured span.
        ours.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        raw.push_back(std::chrono::duration<double, std::micro>(t2 - t1).count());
    }
    double med = Percentile(ours, 0.5), p99 = Percentile(ours, 0.99), bareMed = Percentile(raw, 0.5);
    state.counters["median_us"] = med;
    state.counters["p99_us"] = p99;
    state.counters["bare_median_us"] = bareMed;
    // Below 1 the executer is slower than the bare socket: 20 us bare against 25 us gives 0.8. The
    // test avoids dividing by zero when the first iteration failed and left no samples.
    state.counters["bare_to_ours"] = med > 0 ? bareMed / med : 0;
}
// The fixed count gives the p99 enough samples; real time is used because waiting on a socket
// costs little CPU time.
BENCHMARK(BM_RegisterRoundTrip)->Iterations(5000)->UseRealTime();

void BM_ChunkedTransfer(benchmark::State& state) {
    SEnv& env = Env();
    if (!env.exe) {
        state.SkipWithError("no simulated sensor");
        return;
    }
    const bool write = state.range(0) != 0;
    const uint32_t size = 4u << 20;
    std::vector<uint8_t> buf(size, 0x5A);
    for (auto _ : state) {
        int ret = write ? QxXilinxEyeInnerUtils::WriteCustomData(env.exe, 0x100000, buf.data(), size, nullptr, 0,
                                                                 keXilinxCommand_WriteData, 0)
                        : QxXilinxEyeInnerUtils::ReadCustomData(env.exe, 0x100000, buf.data(), size, nullptr, 0,
                                                                keXilinxCommand_ReadData);
        if (ret != 0) {
            state.SkipWithError("transfer failed");
            break;
        }
    }
    // The product is taken in 64 bits, as 1024 iterations of 4 MiB already reach 2^32 bytes.
    state.SetBytesProcessed(int64_t(state.iterations()) * size);
    state.SetLabel(write ? "write 4 MiB in 32 KiB chunks" : "read 4 MiB in 32 KiB chunks");
}
BENCHMARK(BM_ChunkedTransfer)->Arg(1)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond);
}  // namespace

BENCHMARK_MAIN();
