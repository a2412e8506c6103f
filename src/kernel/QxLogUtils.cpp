/*
 * Formats each message once and passes the same text to stderr, a file opened for appending and a
 * hook, each of which can be absent or off. One mutex guards these targets, while the level limit
 * is an atomic that is set without it. PrintLogV does not test that limit itself.
 */
#include "kernel/QxLogUtils.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>

namespace QxLogUtils {
// Errors and warnings unless QXLV_LOG_LEVEL or SetLogParam asks for more.
std::atomic<int> g_nMaxLevel{2};
namespace {
std::mutex g_mutex;
FILE* g_file = nullptr;
bool g_stderr = true;
LogHook g_hook;
std::atomic<bool> g_hasHook{false};
}  // namespace

void Init() {
    if (const char* lv = getenv("QXLV_LOG_LEVEL")) g_nMaxLevel = atoi(lv);
}

void Destroy() {
    std::lock_guard<std::mutex> lk(g_mutex);
    if (g_file) fclose(g_file);
    g_file = nullptr;
}

void SetLogParam(int maxLevel, const char* filePath) {
    g_nMaxLevel = maxLevel;
    std::lock_guard<std::mutex> lk(g_mutex);
    // Closing and reopening under the lock keeps PrintLogV from writing to a closed file.
    if (g_file) fclose(g_file);
    g_file = nullptr;
    if (filePath && *filePath) g_file = fopen(filePath, "a");
}

void SetStderr(bool on) {
    std::lock_guard<std::mutex> lk(g_mutex);
    g_stderr = on;
}

void SetCaptureHook(LogHook hook) {
    std::lock_guard<std::mutex> lk(g_mutex);
    g_hook = std::move(hook);
    g_hasHook = bool(g_hook);
}

void PrintLogV(int level, const char* fmt, va_list ap) {
    char text[1024];
    // Longer messages are cut to 1023 characters plus the terminator.
    vsnprintf(text, sizeof text, fmt ? fmt : "", ap);
    static const char* kNames[] = {"", "E", "W", "I", "D"};
    // Level 2 gives "W"; a level outside 1 to 4 gives "?" instead of indexing past the table.
    const char* name = (level >= 1 && level <= 4) ? kNames[level] : "?";
    LogHook hook;
    std::unique_lock<std::mutex> lk(g_mutex);
    if (g_stderr) fprintf(stderr, "[QxLv %s] %s\n", name, text);
    if (g_file) {
        time_t t = time(nullptr);
        struct tm tmv;
        localtime_r(&t, &tmv);
        char ts[32];
        strftime(ts, sizeof ts, "%Y-%m-%d %H:%M:%S", &tmv);
        fprintf(g_file, "%s [%s] %s\n", ts, name, text);
        fflush(g_file);
    }
    // The hook runs outside the lock so that it may log itself.
    if (g_hasHook) hook = g_hook;
    lk.unlock();
    if (hook) hook(level, text);
}

void Write(int level, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    PrintLogV(level, fmt, ap);
    va_end(ap);
}
}  // namespace QxLogUtils
