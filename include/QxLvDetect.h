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
 * Results: every function returns an EQxErrorCode (0 success, negative failure)
 * unless it returns a flag or a value, which then writes its result code into
 * an optional trailing int* argument.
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
#include "QxLv/QxLvDetection.h"
#include "QxLv/QxLvDetectLaser.h"
#include "QxLv/QxLvMultiDevice.h"

#endif
