/*
 * Copies, formats and reads text in buffers of known size, passes sleeps on to the clock and
 * builds GUID texts; only a random generator per thread is kept between calls.
 */
#include "kernel/QxStringUtils.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <random>

#include "kernel/QxClock.h"

void _qxstrcpy(char* dst, size_t size, const char* src) {
    if (!dst || !src || size == 0) return;
    size_t n = strnlen(src, size);
    memcpy(dst, src, n);
    if (n < size) memset(dst + n, 0, size - n);
}

int _qxsprintf(char* buf, size_t size, const char* fmt, ...) {
    if (!buf || size == 0 || !fmt) return -1;
    va_list ap;
    va_start(ap, fmt);
    int n = vsnprintf(buf, size, fmt, ap);
    va_end(ap);
    // The full length, even when the text was cut: 12 characters formatted into size 8 return 12.
    return n;
}

std::string QxFieldText(const char* field, size_t width) {
    if (!field) return {};
    return std::string(field, strnlen(field, width));
}

void QxSleep(uint32_t ms) { QxClock::SleepMs(ms); }

std::string QxStringUtils::CreateGUID() {
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    uint64_t a = rng(), b = rng();
    char buf[40];
    // The masks fix the version digit to 4 and the variant group to 8000 through BFFF.
    snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%04X-%012llX}", uint32_t(a >> 32), uint32_t(a >> 16) & 0xFFFF,
             (uint32_t(a) & 0x0FFF) | 0x4000, (uint32_t(b >> 48) & 0x3FFF) | 0x8000,
             (unsigned long long)(b & 0xFFFFFFFFFFFFull));
    return buf;
}
