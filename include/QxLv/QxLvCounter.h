/* Rebar and label counting on a control board (device type 1): bind the
 * counter to a handle, configure it, take single laser lines, run a counting
 * pass that streams laser points to a QxLv_LaserPointCB, and end the pass by
 * fetching the count result as an allocated SQxLvCounter record.
 *
 * Unless a function says otherwise: before QxLv_Init keErrorCode_NotInitialized,
 * a null or closed handle keErrorCode_NullHandle, no counter bound to the
 * handle keErrorCode_ToolNotBound. The counting itself runs on the board:
 * its codes are passed on unchanged. Without the control-board plug-in no
 * handle holds a board and QxLv_BeginDetectCounter answers
 * keErrorCode_CreateToolFailed. */
#ifndef QXLVCOUNTER_H
#define QXLVCOUNTER_H
#include "QxLvPlatform.h"
#include <stddef.h>
#include <stdint.h>

#include "QxLvCore.h"
#include "QxLvDetection.h"

/* One counted item as the board reports it (56 bytes). The meaning of the
 * fields is the board's; they pass through unchanged. */
#pragma pack(push, 4)
typedef struct SQxLvCounterItem {
    uint32_t nWord0;
    uint32_t nWord1;
    float fValue;
    double dValue; /* at byte 12 */
    uint32_t nWord5;
    uint32_t nWord6;
    uint32_t nReserved;
    double dValues[3]; /* at bytes 32, 40 and 48 */
} SQxLvCounterItem;
#pragma pack(pop)

/* One position the board reports with a count: image positions on both eyes
 * (pixels) and the 3D position (48 bytes; the board's meaning). */
typedef struct SQxLvPosition {
    uint32_t nId;
    int32_t nLeftX, nLeftY, nRightX, nRightY;
    uint32_t nReserved;
    double dX, dY, dZ;
} SQxLvPosition;

/* A width and a height (the board's units). */
typedef struct SQxLvSize {
    uint32_t nWidth;
    uint32_t nHeight;
} SQxLvSize;

/* The count result (168 bytes), allocated by QxLv_CounterStopLaserGetRes and
 * freed by QxLv_ReleaseCounterRes; bytes not named are 0. */
typedef struct SQxLvCounter {
    int32_t nCount; /* counted items */
    int32_t nReserved0;
    SQxLvCounterItem* pItems; /* nCount items (a copy; null when nCount is 0) */
    uint64_t nTimeStamp;      /* the board's 32-bit time stamp of the result */
    uint32_t nReserved1;      /* 0 */
    uint8_t nReserved2[20];
    double dFirstItem[3];   /* bytes 32 to 55 of the first item (0 without items) */
    uint64_t nMarkBlock[7]; /* the board's mark block */
    SQxLvImageData sImage;  /* the result image; pData is a copy (null without image data) */
} SQxLvCounter;

QXLV_STATIC_ASSERT(sizeof(SQxLvCounterItem) == 56, "SQxLvCounterItem is 56 bytes");
QXLV_STATIC_ASSERT(offsetof(SQxLvCounterItem, dValue) == 12, "dValue at 12");
QXLV_STATIC_ASSERT(offsetof(SQxLvCounterItem, dValues) == 32, "dValues at 32");
QXLV_STATIC_ASSERT(sizeof(SQxLvPosition) == 48, "SQxLvPosition is 48 bytes");
QXLV_STATIC_ASSERT(sizeof(SQxLvCounter) == 168, "SQxLvCounter is 168 bytes");
QXLV_STATIC_ASSERT(offsetof(SQxLvCounter, nTimeStamp) == 16, "nTimeStamp at 16");
QXLV_STATIC_ASSERT(offsetof(SQxLvCounter, dFirstItem) == 48, "dFirstItem at 48");
QXLV_STATIC_ASSERT(offsetof(SQxLvCounter, nMarkBlock) == 72, "nMarkBlock at 72");
QXLV_STATIC_ASSERT(offsetof(SQxLvCounter, sImage) == 128, "sImage at 128");

/* Binds a counter to the handle's control board: counting rebar when rebar is non-zero, labels otherwise (a
 * label counter is reached by no other function of this family). The board is switched to the counting
 * algorithm. Codes: keErrorCode_CreateToolFailed when the device is no control board or the counter cannot be
 * made. */
QXLV_API int QxLv_BeginDetectCounter(QxLvDeviceHandle handle, int rebar);
/* Switches the board's result image off (mode 1) or on (any other mode). */
QXLV_API int QxLv_EnableSimpleResultMode(QxLvDeviceHandle handle, int mode);
/* Keeps the laser interval (lines) and takes one laser line from the board as the current result. */
QXLV_API int QxLv_DetectCounterLaser(QxLvDeviceHandle handle, int interval);
/* Returns the number of points of the current laser line; 0 without library, handle, counter or line. */
QXLV_API int QxLv_GetCounterLaserResultPointCount(QxLvDeviceHandle handle);
/* Copies the image positions of the current line's points: *count holds the capacity on entry and the number
 * available on return; at most the capacity is copied. Codes: keErrorCode_NoResult without library, handle,
 * counter or line (no frame guards). */
QXLV_API int QxLv_GetCounterLaser2DResult(QxLvDeviceHandle handle, SQxLv2DPosition* points, int* count);
/* The same for the 3D points of the current line (mm). */
QXLV_API int QxLv_GetCounterLaser3DResult(QxLvDeviceHandle handle, SQxLv3DPosition* points, int* count);
/* Keeps the belt speed (mm per second; its sign is ignored, the direction decides) that the next start sends
 * to the board. Returns 0. */
QXLV_API int QxLv_ConfigCounterRunSpeedValue(QxLvDeviceHandle handle, double speed);
/* Starts a counting pass: direction 0 forward, 1 reverse. Each laser line the board streams is placed along the
 * travel axis (time-stamp difference x speed) and passed to callback with user, on the library's capture thread;
 * the callback may stop the pass or end the counter. Codes: keErrorCode_NullCallback for a null callback; the
 * board's code of the speed transfer or of the start (a failed start keeps no callback). */
QXLV_API int QxLv_CounterStartFromLaser(QxLvDeviceHandle handle, int direction, QxLv_LaserPointCB callback, void* user);
/* Ends the counting pass: asks the board for the count result while it still counts, stops the pass and drops
 * the callback whatever the outcome. On success *result receives a new record, owned by the caller and freed
 * with QxLv_ReleaseCounterRes. Codes: keErrorCode_NullParam for a null result pointer,
 * keErrorCode_NotSupportedByBoard when the board no longer counts (it stopped or went silent), the board's
 * code otherwise. */
QXLV_API int QxLv_CounterStopLaserGetRes(QxLvDeviceHandle handle, SQxLvCounter** result);
/* Sets the counting window before and behind the board (the board's units, values from 0 up). */
QXLV_API int QxLv_CounterConfigDetectRange(QxLvDeviceHandle handle, int front, int back);
/* Sets the size of the board's marks (the board's units). Codes: keErrorCode_ToolNotBound also without library
 * or handle (no frame guards). */
QXLV_API int QxLv_CounterConfigMarkSize(QxLvDeviceHandle handle, SQxLvSize size);
/* Frees a count result and nulls *result; a null pointer or a null record does nothing. */
QXLV_API void QxLv_ReleaseCounterRes(SQxLvCounter** result);
/* Unbinds the rebar counter from the handle (a pass still running is stopped first). */
QXLV_API void QxLv_EndDetectCounter(QxLvDeviceHandle handle);

#endif
