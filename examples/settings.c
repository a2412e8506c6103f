/* settings: opens the first sensor of the device list file ("DeviceList.ini"
 * in the current directory), reads and changes a few settings, and reports
 * the sensor's status changes through the status callback: unplug the sensor
 * (or stop the simulator) and plug it in again to see "offline" and, once the
 * library has reconnected, "online". The online check that notices this is on
 * by default; QXLV_ONLINE_CHECK=0 turns it off.
 *
 *   settings [seconds to watch]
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

typedef struct SStatus {
    pthread_mutex_t lock;
    int offline, online;  /* changes seen */
} SStatus;

/* Runs on a library thread (online check, reconnect or receive thread). */
static int OnStatus(EQxDeviceWorkStatus status, void* user) {
    SStatus* s = (SStatus*)user;
    pthread_mutex_lock(&s->lock);
    if (status == keDeviceWorkStatus_Offline) s->offline++;
    if (status == keDeviceWorkStatus_Online && s->offline) s->online++;
    pthread_mutex_unlock(&s->lock);
    printf("settings: status %d%s\n", (int)status,
           status == keDeviceWorkStatus_Offline  ? " (offline)"
           : status == keDeviceWorkStatus_Online ? " (online)"
                                                 : "");
    fflush(stdout);
    return 0;
}

static int Back(SStatus* s) {
    int back;
    pthread_mutex_lock(&s->lock);
    back = s->offline && s->online;
    pthread_mutex_unlock(&s->lock);
    return back;
}

int main(int argc, char** argv) {
    int seconds = argc > 1 ? atoi(argv[1]) : 30;
    int count = 8, err = 0, r, rate = 0, mode = 0, waited, compress;
    uint32_t expose = 0;
    SQxLvNubraInfo found[8];
    SQxLvROIRect left, right;
    SQxLvVersionInfo version;
    QxLvDeviceHandle h;
    SStatus status;
    memset(&status, 0, sizeof status);
    pthread_mutex_init(&status.lock, NULL);

    g_program = "settings";
    if (FindSensors(found, &count, 1)) return 1;
    h = QxLv_OpenDevice(&found[0], NULL, &err);
    if (!h) return Fail("QxLv_OpenDevice", err);
    if ((r = QxLv_SetDeviceStatusNotify(h, OnStatus, &status)) != 0) return Fail("QxLv_SetDeviceStatusNotify", r);

    memset(&version, 0, sizeof version);
    if (QxLv_GetVersion(h, &version) == 0) printf("settings: library %.64s\n", version.szText[0]);
    printf("settings: sensor %.16s, model %.64s\n", found[0].szIP, found[0].szModel);
    /* Settings: each call answers a code; a sensor that lacks one says so. */
    if ((r = QxLv_GetFrameRate(h, &rate)) == 0) printf("settings: frame rate %d frames/s\n", rate);
    if ((r = QxLv_SetFrameRate(h, 500)) != 0) return Fail("QxLv_SetFrameRate", r);
    if ((r = QxLv_GetFrameRate(h, &rate)) != 0) return Fail("QxLv_GetFrameRate", r);
    printf("settings: frame rate now %d frames/s\n", rate);
    if (QxLv_GetConfigEyeExpose(h, &mode, &expose) == 0) printf("settings: exposure mode %d value %u\n", mode, expose);
    if (QxLv_GetConfigDetectROI(h, &left, &right) == 0)
        printf("settings: left ROI x %d..%d rows %d..%d\n", left.nLeft, left.nRight, left.nTop, left.nBottom);
    compress = QxLv_IsEnableCompress(h, &err);
    if (err == 0) printf("settings: compressed frames %s\n", compress ? "on" : "off");

    printf("settings: watching the sensor's status for %d s\n", seconds);
    fflush(stdout);
    for (waited = 0; waited < seconds * 1000 && !Back(&status); waited += 20) SleepMs(20);
    if (Back(&status)) printf("settings: the sensor went away and the library reconnected\n");
    QxLv_SetDeviceStatusNotify(h, NULL, NULL);
    QxLv_CloseDevice(h);
    QxLv_Destroy();
    pthread_mutex_destroy(&status.lock);
    return 0;
}
