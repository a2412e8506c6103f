// Logging: printf-style lines with a level (1 error, 2 warning, 3 information,
// 4 details). The level is tested before any formatting, so filtered lines in
// hot loops cost one load and compare.
#pragma once
#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>

namespace QxLogUtils {
extern std::atomic<int> g_nMaxLevel;  // lines above this level are dropped

void Init();
void Destroy();
// Sets the highest level written and an optional log file (null or "" for none).
void SetLogParam(int maxLevel, const char* filePath = nullptr);
void SetStderr(bool on);
void PrintLogV(int level, const char* fmt, va_list ap);
void Write(int level, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

inline bool IsLevelOn(int level) { return level <= g_nMaxLevel.load(std::memory_order_relaxed); }

// Test hook: receives every written line (level, text). Null removes it.
using LogHook = std::function<void(int, const std::string&)>;
void SetCaptureHook(LogHook hook);
}  // namespace QxLogUtils

#define QxLogPrint(level, ...)                                                   \
    do {                                                                         \
        if (QxLogUtils::IsLevelOn(level)) QxLogUtils::Write(level, __VA_ARGS__); \
    } while (0)

namespace QxLogUtils {
template <class... A>
inline void PrintLog(int level, const char* fmt, A... args) {
    // Only values printf can take: pass c_str() for strings.
    static_assert((std::is_scalar_v<A> && ...), "PrintLog arguments must be numbers or pointers");
    if (IsLevelOn(level)) Write(level, fmt, args...);
}
inline void PrintLog(int level, const char* fmt) {
    if (IsLevelOn(level)) Write(level, "%s", fmt);
}
}  // namespace QxLogUtils

// Lets one line through per period and counts the lines held back meanwhile,
// for warnings that a stream could raise once a frame. Any thread may ask.
class CQxLogRateLimit {
public:
    explicit CQxLogRateLimit(uint64_t periodMs = 1000) : m_nPeriodMs(periodMs) {}
    // True when a line may be written at nowMs; held is then the number of
    // lines held back since the last one written.
    bool Allow(uint64_t nowMs, uint64_t& held) {
        uint64_t next = m_nNextMs.load(std::memory_order_relaxed);
        if (nowMs < next || !m_nNextMs.compare_exchange_strong(next, nowMs + m_nPeriodMs)) {
            m_nHeld.fetch_add(1, std::memory_order_relaxed);
            return false;
        }
        held = m_nHeld.exchange(0, std::memory_order_relaxed);
        return true;
    }

    // The next line passes at once.
    void Reset() {
        m_nNextMs = 0;
        m_nHeld = 0;
    }

private:
    uint64_t m_nPeriodMs;
    std::atomic<uint64_t> m_nNextMs{0};
    std::atomic<uint64_t> m_nHeld{0};
};
