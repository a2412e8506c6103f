/*
 * libQxLvDetect: the C interface for driving 3D laser line-scanning sensors.
 *
 * Include this header only; link with -lQxLvDetect.
 *
 * Threads and callbacks: every callback (device status, image, laser line,
 * detection results) runs synchronously on a library thread (a receive thread,
 * a sensor's processing thread, a capture worker or a job thread), never on the
 * caller's thread. Every record, point array and image handed to a callback is
 * valid only until the callback returns; copy what must be kept. The return
 * values of callbacks are ignored. The caller's user pointer is the last
 * argument of every callback and is passed back unchanged.
 *
 * Calling back from a callback: a callback may call the library, the handle it
 * serves included, and no such call waits for the thread it runs on.
 *  - Stop (QxLv_StopAutoDetect, QxLv_StopCapture, QxLv_StopMulDeviceAutoDetect)
 *    returns 0; the stream ends when the callback returns: the running callback
 *    is the last one of that stream.
 *  - QxLv_EndDetectLaser and QxLv_EndMultiDeviceDetectLaser stop the tool's
 *    stream the same way and return (0 for the latter); the handle of the tool
 *    is gone at once, its memory is freed by the library after the callback.
 *  - QxLv_CloseDevice returns 0; the handle is stale at once, the device's
 *    streams end when the callback returns, and the device is closed by the
 *    library right after. Closing one sensor of a multi-device group ends the
 *    group's fused lines once that close has run.
 *  - QxLv_Destroy returns at once; every later call answers as before
 *    QxLv_Init, and the library's teardown finishes on its own thread; a later
 *    QxLv_Init or QxLv_Destroy from the caller's thread waits for it (at most
 *    10 s). Callbacks already running may still complete.
 *  - The device status callbacks run on the thread that reads the sensor's
 *    replies: from there, a call that reads from the sensor returns
 *    keErrorCode_Busy, one that only writes is sent unconfirmed (0), and a stop
 *    ends the stream on the host side (0 or keErrorCode_Busy).
 * Beginning tools and starting streams belong on the caller's own threads.
 * The start and the stop of one detection (a handle's tool, or its image
 * capture) run one at a time: a start from another thread waits until a stop
 * in progress, one from inside a callback included, has finished, and then
 * always holds; a stop while another thread stops the same detection waits
 * for it, or from a callback returns 0 at once (a start there answers
 * keErrorCode_Busy). These waits are bounded (keErrorCode_Busy after 30 s).
 *
 * Results: every function returns an EQxErrorCode (0 success, negative failure)
 * unless it returns a flag or a value, which then writes its result code into
 * an optional trailing int* argument. The common codes, which the comments of
 * the functions do not repeat: keErrorCode_NotInitialized (before QxLv_Init or
 * after QxLv_Destroy), keErrorCode_NullHandle (a null, closed or foreign
 * handle), keErrorCode_NotSupported (the device lacks the operation), and for
 * every call that talks to a sensor keErrorCode_DeviceOffline,
 * keErrorCode_CommandTimeout or the sensor's own refusal code. "Codes:" in a
 * comment lists the further codes of that function.
 *
 * Units: where a comment says "unit not stated by the sensor", the sensor's
 * documentation gives no unit; the value is passed to the sensor or the tool
 * unchanged. Point coordinates and the coordinate frame: see QxLv/QxLvPoints.h.
 *
 * Memory: arrays and records passed in stay the caller's and are copied when
 * kept. Records the library hands out through a T** argument are freed with
 * the release function named in the comment (QxLv_ReleaseImage for images).
 */
#ifndef QXLV_DETECT_H
#define QXLV_DETECT_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define QXLV_EXTERN_C extern "C"
#else
#define QXLV_EXTERN_C extern
#endif
#define QXLV_API QXLV_EXTERN_C __attribute__((visibility("default")))
/* The few functions with C++ linkage. */
#define QXLV_CXX_API __attribute__((visibility("default")))

#include "QxLv/QxLvErrors.h"
#include "QxLv/QxLvTypes.h"
#include "QxLv/QxLvCore.h"
#include "QxLv/QxLvDeviceConfig.h"
#include "QxLv/QxLvCoverServo.h"
#include "QxLv/QxLvDetection.h"
#include "QxLv/QxLvDetectLaser.h"
#include "QxLv/QxLvMultiDevice.h"
#include "QxLv/QxLvCalibData.h"
#include "QxLv/QxLvImaging.h"
#include "QxLv/QxLvTrigger.h"
#include "QxLv/QxLvImageQuality.h"
#include "QxLv/QxLvLaserLight.h"
#include "QxLv/QxLvRGBConfig.h"
#include "QxLv/QxLvSwingMotor.h"
#include "QxLv/QxLvStreamStatus.h"
#include "QxLv/QxLvUSBRelay.h"
#include "QxLv/QxLvServices.h"
#include "QxLv/QxLvDataChannels.h"
/* algorithm registers, laser-algorithm settings, laser-eye settings and the debug interface */
#include "QxLv/QxLvAlgoRegs.h"
#include "QxLv/QxLvHwLaserAlgo.h"
#include "QxLv/QxLvLaserEye.h"
#include "QxLv/QxLvDebug.h"
#include "QxLv/QxLvPrograms.h"
#include "QxLv/QxLvPointCloud.h"
#include "QxLv/QxLvLaserToolSettings.h"
#include "QxLv/QxLvPointCloudSnapShot.h"
/* lines mapped onto images, stereo pixel pairs */
#include "QxLv/QxLvMapping.h"
/* point-cloud tools behind handles and image utilities */
#include "QxLv/QxLvPointCloudTools.h"
/* aggregate detection */
#include "QxLv/QxLvAggregate.h"
/* colour-mark detection */
#include "QxLv/QxLvColorMark.h"
#include "QxLv/QxLvGrain.h" /* grain detection */
#include "QxLv/QxLvEthernet.h"
#include "QxLv/QxLvEmulation.h" /* emulation and left-eye calibration */
/* circle-mark detection */
#include "QxLv/QxLvCircleMark.h"
/* control boards: settings, rebar counting, gangue */
#include "QxLv/QxLvBoardSettings.h"
#include "QxLv/QxLvCounter.h"
#include "QxLv/QxLvGangue.h"
#include "QxLv/QxLvCircle.h"   /* circle detection on a control board */
#include "QxLv/QxLvObject3D.h" /* 3D model object detection on a control board */
/* user profiles */
#include "QxLv/QxLvProfile.h"
/* named parameter configurations */
#include "QxLv/QxLvConfiguration.h"
/* laser files; line, rectangle and triangle shapes */
#include "QxLv/QxLvLaserFile.h"
#include "QxLv/QxLvShapes.h"
/* the device debug dump */
#include "QxLv/QxLvDebugDump.h"
/* logistics object records */
#include "QxLv/QxLvLogisticsObjects.h"
/* logistics detection */
#include "QxLv/QxLvLogistics.h"
/* divided-rebar detection */
#include "QxLv/QxLvDividedRebar.h"

#endif
