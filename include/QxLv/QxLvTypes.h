/* Shared enumerations, records and callback types of the C interface. */
#ifndef QXLV_TYPES_H
#define QXLV_TYPES_H

#include <stddef.h>
#include <stdint.h>

/* Device handle returned by QxLv_OpenDevice; valid until QxLv_CloseDevice. */
typedef void* QxLvDeviceHandle;

typedef enum EQxDeviceType {
    keDeviceType_Nubra = 1,          /* control board (plug-in) */
    keDeviceType_Lumo = 2,           /* laser-eye device (plug-in) */
    keDeviceType_Tavix = 3,          /* smart camera (plug-in) */
    keDeviceType_Lumotrix = 4,       /* the built-in sensor family */
    keDeviceType_LumotrixVariant = 5 /* handled like 4; cannot be opened */,
    keDeviceType_ForceInt32Min = -0x7FFFFFFF - 1, /* any 32-bit value may be passed */
    keDeviceType_ForceInt32Max = 0x7FFFFFFF
} EQxDeviceType;

typedef enum EQxDetectType {
    keDetectType_Laser = 0,
    keDetectType_LaserPeakValley = 3,
    keDetectType_Line = 4,
    keDetectType_Rect = 5,
    keDetectType_Triangle = 6,
    keDetectType_WorkpieceSlot = 7,
    keDetectType_CowNipple = 8,
    keDetectType_RedDates = 9,
    keDetectType_Asparagus = 10,
    keDetectType_3DModelObject = 11,
    keDetectType_Circle = 12,
    keDetectType_ColorMark = 13,
    keDetectType_Grain = 14,
    keDetectType_MulDevLaser = 15,
    keDetectType_Aggregate = 16,
    keDetectType_Rebar = 17,
    keDetectType_InfraredMark1 = 18,
    keDetectType_InfraredMark2 = 19,
    keDetectType_Label = 20,
    keDetectType_Gangue = 21,
    keDetectType_Logistics = 22,
    keDetectType_DivRebar = 23,
    keDetectType_Count = 24,
    keDetectType_ForceInt32Min = -0x7FFFFFFF - 1, /* any 32-bit value may be passed */
    keDetectType_ForceInt32Max = 0x7FFFFFFF
} EQxDetectType;

/* Output layouts of laser points. */
typedef enum EQxResultDataType {
    keResultDataType_Position = 0, /* SQxLv3DPosition */
    keResultDataType_PointF = 1,   /* SQxLv3DPointF */
    keResultDataType_PointXYZ = 2,   /* SQxLvPointXYZ */
    keResultDataType_PointXYZRGBA = 3,
    keResultDataType_PointXYZGray = 4,
    keResultDataType_PointXYZI = 5,
    keResultDataType_PointRGBA_D = 6,
    keResultDataType_PositionF = 7    /* used only inside the result block */,
    keResultDataType_ForceInt32Min = -0x7FFFFFFF - 1, /* any 32-bit value may be passed */
    keResultDataType_ForceInt32Max = 0x7FFFFFFF
} EQxResultDataType;

/* Status passed to the device status callbacks; other values the sensor
 * pushes are passed on unchanged. */
typedef enum EQxDeviceWorkStatus {
    keDeviceWorkStatus_Online = 2,
    keDeviceWorkStatus_Offline = 4,
    keDeviceWorkStatus_AutoDetectStopped = 9,
    keDeviceWorkStatus_AutoDetectFinished = 10,
    keDeviceWorkStatus_SwingTimeOut = 18,
    keDeviceWorkStatus_CustomData = 19,
    keDeviceWorkStatus_TransData = 20,
    keDeviceWorkStatus_CheckError = 21,
    keDeviceWorkStatus_SwingCommandTimeOut = 23,
    keDeviceWorkStatus_NewClientConnected = 25,
    keDeviceWorkStatus_SwingMotorWarning = 26,
    keDeviceWorkStatus_ForceInt32Min = -0x7FFFFFFF - 1, /* any 32-bit value may be passed */
    keDeviceWorkStatus_ForceInt32Max = 0x7FFFFFFF
} EQxDeviceWorkStatus;

/* Region of interest {left, right, top, bottom} in pixels. */
typedef struct SQxLvROIRect {
    int32_t nLeft;
    int32_t nRight;
    int32_t nTop;
    int32_t nBottom;
} SQxLvROIRect;

#include "QxLvPoints.h"
#include "QxLvDeviceInfo.h"

#endif
