// Logging: printf-style lines with a level (1 error, 2 warning, 3 information,
// 4 details). The level is tested before any formatting, so filtered lines in
// hot loops cost one load and compare.
#pragma once
#include <atomic>
#include <cstdarg>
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

#define QxLogPrint(level, ...)                                       \
    do {                                                             \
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
