/* fusion: scans with every sensor of the device list file ("DeviceList.ini"
 * in the current directory) as one multi-device group and prints what the
 * fused lines hold. The sensors must carry the group record in their storage
 * (block 1023: index, order and the transform into the master's frame); with
 * the simulator, "qxlv-sim --ip 127.0.0.2 --group 2" starts such a group of two.
 *
 *   fusion [lines]
 *
 * Plain C99 over the public header only. */
#define _POSIX_C_SOURCE 200809L
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "QxLvDetect.h"
#include "example_util.h"

#define MAX_SENSORS 8

typedef struct SFused {
    pthread_mutex_t lock;
    int lines;            /* fused lines received */
    long points;          /* their points */
    double minY, maxY;    /* the span the group covers along the line */
} SFused;

/* Runs on a library thread; the line is valid only until it returns. */
static int OnFusedLine(EQxResultDataType type, SQxLaserLineData* line, void* user) {
    SFused* f = (SFused*)user;
    const SQxLv3DPosition* p = (const SQxLv3DPosition*)line->p3DPoints;
    uint32_t i;
    if (type != keResultDataType_Position) return 0;
    pthread_mutex_lock(&f->lock);
    f->lines++;
    f->points += line->nPointCount;
    for (i = 0; p && i < line->nPointCount; i++) {
        if (p[i].y < f->minY) f->minY = p[i].y;
        if (p[i].y > f->maxY) f->maxY = p[i].y;
    }
    pthread_mutex_unlock(&f->lock);
    return 0;
}

static int Lines(SFused* f) {
    int n;
    pthread_mutex_lock(&f->lock);
    n = f->lines;
    pthread_mutex_unlock(&f->lock);
    return n;
}

int main(int argc, char** argv) {
    int wanted = argc > 1 ? atoi(argv[1]) : 500;
    int count = MAX_SENSORS, err = 0, code = 0, r, i, waited, opened = 0;
    SQxLvNubraInfo found[MAX_SENSORS];
    QxLvDeviceHandle handles[MAX_SENSORS];
    QxLvMulDevHandle group;
    SFused fused;
    if (wanted < 1 || wanted > 1000000) wanted = 500;
    memset(&fused, 0, sizeof fused);
    pthread_mutex_init(&fused.lock, NULL);
    fused.minY = 1e300;
    fused.maxY = -1e300;

    g_program = "fusion";
    if (FindSensors(found, &count, 2)) return 1;
    for (i = 0; i < count; i++) {
        handles[i] = QxLv_OpenDevice(&found[i], NULL, &err);
        if (!handles[i]) return Fail("QxLv_OpenDevice", err);
        opened++;
    }
    /* Fails with keErrorCode_CreateToolFailed when a sensor has no group record. */
    group = QxLv_BeginMultiDeviceDetectLaser(handles, opened, &code);
    if (!group) return Fail("QxLv_BeginMultiDeviceDetectLaser (do the sensors carry the group record?)", code);
    for (i = 0; i < opened; i++)
        printf("fusion: sensor %.16s%s\n", found[i].szIP, QxLv_IsMasterDev(group, handles[i]) ? " (master)" : "");
    /* Frames of all sensors paired by frame index into one line per index. */
    QxLv_SetMulDevType(group, keMultiDevType_Pair);
    QxLv_SetMulDevPointCloudProcMode(group, QXLV_POSITION_BY_FIXED_STEP);
    QxLv_SetMulDevFixedStep(group, 0.5);
    if ((r = QxLv_StartMulDeviceAutoDetectEx(group, keResultDataType_Position, OnFusedLine, &fused)) != 0)
        return Fail("QxLv_StartMulDeviceAutoDetectEx", r);
    for (waited = 0; Lines(&fused) < wanted && waited < 60000; waited += 10) SleepMs(10);
    QxLv_StopMulDeviceAutoDetect(group);
    QxLv_EndMultiDeviceDetectLaser(&group);
    for (i = 0; i < opened; i++) QxLv_CloseDevice(handles[i]);
    QxLv_Destroy();

    if (fused.lines == 0) return Fail("fusing lines", keErrorCode_NoResult);
    printf("fusion: %d fused lines, %ld points, %.1f points per line\n", fused.lines, fused.points,
           (double)fused.points / fused.lines);
    printf("fusion: the group covers y from %.3f to %.3f (master's frame)\n", fused.minY, fused.maxY);
    pthread_mutex_destroy(&fused.lock);
    return 0;
}
