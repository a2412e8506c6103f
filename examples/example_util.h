/* Helpers the example programs share: plain C99 over the public header. */
#ifndef QXLV_EXAMPLE_UTIL_H
#define QXLV_EXAMPLE_UTIL_H
#include <stdio.h>
#include <string.h>
#include <time.h>

#include "QxLvDetect.h"

/* The program's name in its messages; each example sets it first. */
static const char* g_program = "example";

static inline void SleepMs(long ms) {
    struct timespec t;
    t.tv_sec = ms / 1000;
    t.tv_nsec = (ms % 1000) * 1000000L;
    nanosleep(&t, NULL);
}

/* Prints what failed with the text of its code; returns 1 for main. */
static inline int Fail(const char* what, int code) {
    char text[256];
    QxLv_GetErrorInfo(code, text);
    fprintf(stderr, "%s: %s failed: %d %s\n", g_program, what, code, text);
    return 1;
}

/* Starts the library and finds the built-in sensors: those of DeviceList.ini
 * in the working directory, else of the address list, else by broadcast.
 * found: room for *count records; *count: the number found on return.
 * Returns 0 when at least `least` were found, else 1 after a message. */
static inline int FindSensors(SQxLvNubraInfo* found, int* count, int least) {
    int init = 0, r;
    if ((r = QxLv_Init(&init)) != 0) return Fail("QxLv_Init", r);
    if ((r = QxLv_ResearchDevice(QXLV_SEARCH_LUMOTRIX)) != 0) return Fail("QxLv_ResearchDevice", r);
    memset(found, 0, sizeof(*found) * (size_t)*count);
    if ((r = QxLv_GetNubraDeviceInfo(found, count)) != 0) return Fail("QxLv_GetNubraDeviceInfo", r);
    if (*count < least) return Fail("finding sensors (DeviceList.ini)", keErrorCode_NotFound);
    return 0;
}

#endif
