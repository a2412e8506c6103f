// Baselines the benchmarks print beside their figures, measured in the same
// run: a memcpy of the same bytes between two buffers placed so that the
// copy runs at full speed.
//
// Why the placement matters: glibc's memcpy runs about twenty times slower
// when the destination lies a few bytes past a multiple of 4 KiB from the
// source (measured on these machines: 2.2 GB/s at a distance of 49,168
// bytes, 48 GB/s at 65,536), because the loads of one iteration look as if
// they alias the stores of the previous one (4 KiB aliasing). Two vectors
// of the heap land at such a distance by chance, which made earlier
// baselines report decoders "faster than memcpy". Here both buffers start
// on a page boundary and the destination begins more than a page plus
// 2 KiB after the end of the source.
#pragma once
#include <benchmark/benchmark.h>
#include <sys/mman.h>

#include <ctime>
#include <cstdint>
#include <cstring>

namespace qxbench {

constexpr size_t kPage = 4096;

// CPU seconds of the calling thread: on a machine shared with other work a
// figure "on one core" should not count the time the thread waited for one.
inline double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

class CFarBuffers {
public:
    explicit CFarBuffers(size_t bytes) : m_nBytes(bytes) {
        const size_t rounded = (bytes + kPage - 1) / kPage * kPage;
        m_nGap = rounded + 2 * kPage;  // source end to destination start: 1 or 2 pages + the rounding
        m_nMap = m_nGap + rounded + kPage;
        void* p = mmap(nullptr, m_nMap, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        m_pBase = p == MAP_FAILED ? nullptr : static_cast<uint8_t*>(p);
        if (m_pBase) {
            std::memset(m_pBase, 1, m_nMap);  // fault every page in before timing
        }
    }
    ~CFarBuffers() {
        if (m_pBase) munmap(m_pBase, m_nMap);
    }
    uint8_t* Src() const { return m_pBase; }
    uint8_t* Dst() const { return m_pBase ? m_pBase + m_nGap : nullptr; }
    size_t Distance() const { return m_nGap; }
    bool Ok() const { return m_pBase != nullptr; }

private:
    size_t m_nBytes, m_nGap = 0, m_nMap = 0;
    uint8_t* m_pBase = nullptr;
};

// CPU seconds per memcpy of `bytes` between far buffers (mean of reps).
inline double MemcpySeconds(size_t bytes, int reps) {
    CFarBuffers b(bytes ? bytes : 1);
    if (!b.Ok()) return 0.0;
    std::memcpy(b.Dst(), b.Src(), bytes);  // warm
    const double t0 = ThreadSeconds();
    for (int i = 0; i < reps; ++i) {
        std::memcpy(b.Dst(), b.Src(), bytes);
        benchmark::DoNotOptimize(b.Dst());
        benchmark::ClobberMemory();
    }
    return (ThreadSeconds() - t0) / reps;
}

}  // namespace qxbench
