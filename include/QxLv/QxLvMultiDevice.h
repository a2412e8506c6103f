/* Multi-device laser scanning: several sensors scan one object and their
 * lines arrive fused into one line in the master sensor's frame.
 *
 * QxLv_BeginMultiDeviceDetectLaser returns a multi-device handle (the tool
 * itself); every other function of this family takes that handle. The device
 * handles given at Begin stay the caller's. Callbacks (lines, status) run on
 * library threads; what they receive is valid only until they return. */
#ifndef QXLV_MULTIDEVICE_H
#define QXLV_MULTIDEVICE_H
#include "QxLvPlatform.h"
#include <stdint.h>

#include "QxLvCore.h"
#include "QxLvDetection.h"
#include "QxLvTypes.h"

typedef void* QxLvMulDevHandle;

/* 0: frames of all sensors paired by frame index into one fused line;
 * 1: every frame of every sensor delivered alone. */
typedef enum EQxMultiDevType {
    keMultiDevType_Pair = 0,
    keMultiDevType_Single = 1,
    keMultiDevType_ForceInt32Min = -0x7FFFFFFF - 1,
    keMultiDevType_ForceInt32Max = 0x7FFFFFFF
} EQxMultiDevType;

/* With type 1: 0 the sensors scan one after another, others all at once. */
typedef enum EQxMultiStaticDevScanMode {
    keMultiStaticDevScanMode_OneByOne = 0,
    keMultiStaticDevScanMode_SameTime = 1,
    keMultiStaticDevScanMode_ForceInt32Min = -0x7FFFFFFF - 1,
    keMultiStaticDevScanMode_ForceInt32Max = 0x7FFFFFFF
} EQxMultiStaticDevScanMode;

/* Extern trigger of the group: 0 trigger code 1, 1 code 2, 2 code 10
 * (falling-edge mode); other values keep the current code. */
typedef enum EQxMultiDevWorkMode {
    keMultiDevWorkMode_Trigger1 = 0,
    keMultiDevWorkMode_Trigger2 = 1,
    keMultiDevWorkMode_FallingEdge = 2,
    keMultiDevWorkMode_ForceInt32Min = -0x7FFFFFFF - 1,
    keMultiDevWorkMode_ForceInt32Max = 0x7FFFFFFF
} EQxMultiDevWorkMode;

/* How overlapping sensor lines are reduced; every other value is data fusion. */
typedef enum EQxMulDevOverlayProcessType {
    keMulDevOverlayProcessType_SeqFilter = 0,
    keMulDevOverlayProcessType_PointsFilter = 1,
    keMulDevOverlayProcessType_DataFusion = 2,
    keMulDevOverlayProcessType_ForceInt32Min = -0x7FFFFFFF - 1,
    keMulDevOverlayProcessType_ForceInt32Max = 0x7FFFFFFF
} EQxMulDevOverlayProcessType;

/* New fusion data of one sensor for a re-fusion. */
typedef struct SQxLvDeviceFusionData {
    uint64_t nReserved;   /* not read */
    double dMatrix[12];   /* 3 x 4 transform into the master's frame, row-major */
    double dYRangeMin;
    double dYRangeMax;
} SQxLvDeviceFusionData;

/* The lines of a re-fusion; free with QxLv_ReleaseMulDevReFusionPointCloud.
 * The point arrays stay valid while the tool keeps its cache and until the
 * next re-fusion. */
typedef struct SQxLaserLineCacheData {
    uint32_t nLineCount;
    EQxResultDataType eDataType;
    SQxLaserLineData* pLines;
} SQxLaserLineCacheData;

QXLV_STATIC_ASSERT(sizeof(SQxLvDeviceFusionData) == 120, "SQxLvDeviceFusionData is 120 bytes");
QXLV_STATIC_ASSERT(sizeof(SQxLaserLineCacheData) == 16, "SQxLaserLineCacheData is 16 bytes");

/* Creates the multi-device tool over count device handles (2 or more, each open; the sensors must carry the
 * group record, see the README). Returns the multi-device handle, or null with the code in *code (optional):
 * 0, keErrorCode_NotInitialized or keErrorCode_CreateToolFailed. The device handles stay the caller's; close
 * them only after QxLv_EndMultiDeviceDetectLaser. */
QXLV_API QxLvMulDevHandle QxLv_BeginMultiDeviceDetectLaser(QxLvDeviceHandle* handles, int count, int* code);
/* Stops and releases the multi-device tool and nulls *handle; -1 for a null pointer. */
QXLV_API int QxLv_EndMultiDeviceDetectLaser(QxLvMulDevHandle* handle);
/* Returns 1 when device is the group's master (the frame the lines are fused into), else 0. */
QXLV_API uint8_t QxLv_IsMasterDev(QxLvMulDevHandle handle, QxLvDeviceHandle device);
/* Sets reference rectangles (pixels) of the left and right images for the line standard (leftCount and
 * rightCount rectangles) and the largest deviation (unit of the point coordinates (not stated by the sensor)). */
QXLV_API int QxLv_SetMulDevLaserStandard(QxLvMulDevHandle handle, SQxLvROIRect* left, int leftCount,
                                         SQxLvROIRect* right, int rightCount, double maxDeviation);
/* Removes the reference rectangles set by QxLv_SetMulDevLaserStandard. */
QXLV_API int QxLv_ClearMulDevLaserStandard(QxLvMulDevHandle handle);
/* Sets the laser threshold of every sensor of the group (unit not stated by the sensor). */
QXLV_API int QxLv_SetMulDevLaserThres(QxLvMulDevHandle handle, uint32_t threshold);
/* Sets the height filter of the fused lines: points keep z up to height (unit of the point coordinates (not
 * stated by the sensor)). */
QXLV_API int QxLv_ConfigMulDevLaserLineFilterHeight(QxLvMulDevHandle handle, double height);
/* Sets the largest deviation of a point from its line (unit of the point coordinates (not stated by the
 * sensor)). */
QXLV_API int QxLv_ConfigMulDevLaserLineMaxDeviation(QxLvMulDevHandle handle, double deviation);
/* Sets the X of the first fused line of a scan (unit of the point coordinates (not stated by the sensor)). */
QXLV_API int QxLv_ConfigMulDevLaserBeginOffsetValue(QxLvMulDevHandle handle, double offset);
/* Sets how fused lines are placed along X (QXLV_POSITION_*). */
QXLV_API int QxLv_SetMulDevPointCloudProcMode(QxLvMulDevHandle handle, uint32_t mode);
/* Sets the X step between fused lines for QXLV_POSITION_BY_FIXED_STEP (unit of the point coordinates (not
 * stated by the sensor)). */
QXLV_API int QxLv_SetMulDevFixedStep(QxLvMulDevHandle handle, double step);
/* Sets the object's run direction and speed (coordinate units per second; unit not stated by the sensor). */
QXLV_API int QxLv_ConfigMulDevLaserObjRunSpeedValue(QxLvMulDevHandle handle, uint32_t direction, double speed);
/* Sets the roller radius (unit of the point coordinates (not stated by the sensor)). */
QXLV_API int QxLv_ConfigMulDevLaserRollerRadius(QxLvMulDevHandle handle, double radius);
/* Writes the roller radius (unit of the point coordinates (not stated by the sensor)) to *radius. Codes:
 * keErrorCode_NullParam. */
QXLV_API int QxLv_GetMulDevLaserRollerRadius(QxLvMulDevHandle handle, double* radius);
/* Sets the encoder resolution of the group (pulses; unit not stated by the sensor). */
QXLV_API int QxLv_SetMulDevLaserEncoderResolution(QxLvMulDevHandle handle, uint32_t resolution);
/* Writes the encoder resolution of the group to *resolution. Codes: keErrorCode_NullParam. */
QXLV_API int QxLv_GetMulDevLaserEncoderResolution(QxLvMulDevHandle handle, int* resolution);
/* Takes one fused line from the group; read it with the result getters. */
QXLV_API int QxLv_MulDevDetectLaser(QxLvMulDevHandle handle);
/* Sets the group's external trigger (EQxMultiDevWorkMode). */
QXLV_API int QxLv_SwitchMulDevExternTrigger(QxLvMulDevHandle handle, EQxMultiDevWorkMode mode);
/* Switches the computation of the fusion matrices on (1) or off (0). */
QXLV_API int QxLv_EnableMulDevCalcMatrix(QxLvMulDevHandle handle, uint8_t on);
/* Switches the use of every sensor point in overlaps on (1) or off (0). */
QXLV_API int QxLv_EnableMulDevUseAllPoint(QxLvMulDevHandle handle, uint8_t on);
/* Sets how overlapping lines are reduced (EQxMulDevOverlayProcessType). */
QXLV_API int QxLv_SetMulDevOverlayProcessType(QxLvMulDevHandle handle, EQxMulDevOverlayProcessType type);
/* Writes the overlap reduction (EQxMulDevOverlayProcessType) to *type. Codes: keErrorCode_NullParam. */
QXLV_API int QxLv_GetMulDevOverlayProcessType(QxLvMulDevHandle handle, int* type);
/* Writes the range every sensor of the group accepts for paramType (1 frame rate in frames per second, 2
 * exposure, unit not stated by the sensor) to *minimum and *maximum. Codes: keErrorCode_NullParam. */
QXLV_API int QxLv_QueryMulDevParamRange(QxLvMulDevHandle handle, uint32_t paramType, uint32_t* minimum,
                                        uint32_t* maximum);
/* Reads the group's calibration (fusion matrices) from the sensors again. */
QXLV_API int QxLv_UpdateMulDevCalibration(QxLvMulDevHandle handle);
/* Copies the image positions of the current fused line. *count: capacity on entry, points available on return. */
QXLV_API int QxLv_GetMulDevLaser2DResult(QxLvMulDevHandle handle, SQxLv2DPosition* points, int* count);
/* Copies the 3D points of the current fused line (master's frame). *count: capacity on entry, points available
 * on return. */
QXLV_API int QxLv_GetMulDevLaser3DResult(QxLvMulDevHandle handle, SQxLv3DPosition* points, int* count);
/* Starts continuous fused detection with the point callback (layout 0). */
QXLV_API int QxLv_StartMulDeviceAutoDetect(QxLvMulDevHandle handle, QxLv_LaserPointCB callback, void* user);
/* Starts continuous fused detection with the line callback in layout type (EQxResultDataType). Codes:
 * keErrorCode_NullCallback, keErrorCode_Busy. */
QXLV_API int QxLv_StartMulDeviceAutoDetectEx(QxLvMulDevHandle handle, EQxResultDataType type,
                                             QxLv_LaserLineCB callback, void* user);
/* Stops continuous fused detection. */
QXLV_API int QxLv_StopMulDeviceAutoDetect(QxLvMulDevHandle handle);
/* Sets whether frames are paired into fused lines or delivered one by one (EQxMultiDevType). */
QXLV_API int QxLv_SetMulDevType(QxLvMulDevHandle handle, EQxMultiDevType type);
/* Writes the group's type (EQxMultiDevType) to *type. Codes: keErrorCode_NullData. */
QXLV_API int QxLv_GetMulDevType(QxLvMulDevHandle handle, int* type);
/* Sets whether the sensors of a type-1 group scan one after another or at once (EQxMultiStaticDevScanMode). */
QXLV_API int QxLv_SetMulStaticDevScanMode(QxLvMulDevHandle handle, EQxMultiStaticDevScanMode mode);
/* Writes the scan mode (EQxMultiStaticDevScanMode) to *mode. Codes: keErrorCode_NullData. */
QXLV_API int QxLv_GetMulStaticDevScanMode(QxLvMulDevHandle handle, int* mode);
/* Registers the group's status callback (EQxMulDevWorkStatus: the one-by-one scan has ended); a null callback
 * removes it. It runs on a library thread of the tool. */
QXLV_API int QxLv_SetMulDevStatusNotify(QxLvMulDevHandle handle, QxLv_MulDevStatusCB callback, void* user);
/* Returns 1 when every sensor of the group offers the high-frequency falling-edge trigger, else 0. code:
 * optional; receives the result code. */
QXLV_API uint8_t QxLv_IsMulDevSupportHighFrequenceFallingEdge(QxLvMulDevHandle handle, int* code);
/* Switches the cache of the scan's lines (for QxLv_RedoMulDevPointCloudFusion) on (1) or off (0). */
QXLV_API int QxLv_EnableMulDevPointCloudCache(QxLvMulDevHandle handle, uint8_t on);
/* Returns 1 when the line cache is on, else 0. code: optional; receives the result code. */
QXLV_API uint8_t QxLv_IsEnableMulDevPointCloudCache(QxLvMulDevHandle handle, int* code);
/* Fuses the cached scan again with new fusion data for count sensors (devices and fusion: count entries each).
 * out: receives the fused lines; free them with QxLv_ReleaseMulDevReFusionPointCloud. Codes:
 * keErrorCode_NullRedoOutput, keErrorCode_InvalidParam. */
QXLV_API int QxLv_RedoMulDevPointCloudFusion(QxLvMulDevHandle handle, uint32_t count, QxLvDeviceHandle* devices,
                                             SQxLvDeviceFusionData* fusion, SQxLaserLineCacheData* out);
/* Frees the lines of a re-fusion held by cache and clears the record. Codes: keErrorCode_InvalidMulDevHandle. */
QXLV_API int QxLv_ReleaseMulDevReFusionPointCloud(QxLvMulDevHandle handle, SQxLaserLineCacheData* cache);

#endif
