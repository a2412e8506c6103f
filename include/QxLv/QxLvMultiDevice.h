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

/* code (optional): 0, -60000 or -89996. */
QXLV_API QxLvMulDevHandle QxLv_BeginMultiDeviceDetectLaser(QxLvDeviceHandle* handles, int count, int* code);
/* Releases the tool and nulls *handle; -1 for a null pointer. */
QXLV_API int QxLv_EndMultiDeviceDetectLaser(QxLvMulDevHandle* handle);
QXLV_API uint8_t QxLv_IsMasterDev(QxLvMulDevHandle handle, QxLvDeviceHandle device);
QXLV_API int QxLv_SetMulDevLaserStandard(QxLvMulDevHandle handle, SQxLvROIRect* left, int leftCount,
                                         SQxLvROIRect* right, int rightCount, double maxDeviation);
QXLV_API int QxLv_ClearMulDevLaserStandard(QxLvMulDevHandle handle);
QXLV_API int QxLv_SetMulDevLaserThres(QxLvMulDevHandle handle, uint32_t threshold);
QXLV_API int QxLv_ConfigMulDevLaserLineFilterHeight(QxLvMulDevHandle handle, double height);
QXLV_API int QxLv_ConfigMulDevLaserLineMaxDeviation(QxLvMulDevHandle handle, double deviation);
QXLV_API int QxLv_ConfigMulDevLaserBeginOffsetValue(QxLvMulDevHandle handle, double offset);
QXLV_API int QxLv_SetMulDevPointCloudProcMode(QxLvMulDevHandle handle, uint32_t mode);
QXLV_API int QxLv_SetMulDevFixedStep(QxLvMulDevHandle handle, double step);
QXLV_API int QxLv_ConfigMulDevLaserObjRunSpeedValue(QxLvMulDevHandle handle, uint32_t direction, double speed);
QXLV_API int QxLv_ConfigMulDevLaserRollerRadius(QxLvMulDevHandle handle, double radius);
QXLV_API int QxLv_GetMulDevLaserRollerRadius(QxLvMulDevHandle handle, double* radius);
QXLV_API int QxLv_SetMulDevLaserEncoderResolution(QxLvMulDevHandle handle, uint32_t resolution);
QXLV_API int QxLv_GetMulDevLaserEncoderResolution(QxLvMulDevHandle handle, int* resolution);
QXLV_API int QxLv_MulDevDetectLaser(QxLvMulDevHandle handle);
QXLV_API int QxLv_SwitchMulDevExternTrigger(QxLvMulDevHandle handle, EQxMultiDevWorkMode mode);
QXLV_API int QxLv_EnableMulDevCalcMatrix(QxLvMulDevHandle handle, uint8_t on);
QXLV_API int QxLv_EnableMulDevUseAllPoint(QxLvMulDevHandle handle, uint8_t on);
QXLV_API int QxLv_SetMulDevOverlayProcessType(QxLvMulDevHandle handle, EQxMulDevOverlayProcessType type);
QXLV_API int QxLv_GetMulDevOverlayProcessType(QxLvMulDevHandle handle, int* type);
/* paramType: 1 frame rate, 2 exposure; the range every sensor accepts. */
QXLV_API int QxLv_QueryMulDevParamRange(QxLvMulDevHandle handle, uint32_t paramType, uint32_t* minimum,
                                        uint32_t* maximum);
QXLV_API int QxLv_UpdateMulDevCalibration(QxLvMulDevHandle handle);
/* *count: capacity on entry, points available on return. */
QXLV_API int QxLv_GetMulDevLaser2DResult(QxLvMulDevHandle handle, SQxLv2DPosition* points, int* count);
QXLV_API int QxLv_GetMulDevLaser3DResult(QxLvMulDevHandle handle, SQxLv3DPosition* points, int* count);
QXLV_API int QxLv_StartMulDeviceAutoDetect(QxLvMulDevHandle handle, QxLv_LaserPointCB callback, void* user);
QXLV_API int QxLv_StartMulDeviceAutoDetectEx(QxLvMulDevHandle handle, EQxResultDataType type,
                                             QxLv_LaserLineCB callback, void* user);
QXLV_API int QxLv_StopMulDeviceAutoDetect(QxLvMulDevHandle handle);
QXLV_API int QxLv_SetMulDevType(QxLvMulDevHandle handle, EQxMultiDevType type);
QXLV_API int QxLv_GetMulDevType(QxLvMulDevHandle handle, int* type);
QXLV_API int QxLv_SetMulStaticDevScanMode(QxLvMulDevHandle handle, EQxMultiStaticDevScanMode mode);
QXLV_API int QxLv_GetMulStaticDevScanMode(QxLvMulDevHandle handle, int* mode);
/* A null callback removes the notifier. */
QXLV_API int QxLv_SetMulDevStatusNotify(QxLvMulDevHandle handle, QxLv_MulDevStatusCB callback, void* user);
QXLV_API uint8_t QxLv_IsMulDevSupportHighFrequenceFallingEdge(QxLvMulDevHandle handle, int* code);
QXLV_API int QxLv_EnableMulDevPointCloudCache(QxLvMulDevHandle handle, uint8_t on);
QXLV_API uint8_t QxLv_IsEnableMulDevPointCloudCache(QxLvMulDevHandle handle, int* code);
/* Fuses the cached scan again with new data for count sensors. */
QXLV_API int QxLv_RedoMulDevPointCloudFusion(QxLvMulDevHandle handle, uint32_t count, QxLvDeviceHandle* devices,
                                             SQxLvDeviceFusionData* fusion, SQxLaserLineCacheData* out);
QXLV_API int QxLv_ReleaseMulDevReFusionPointCloud(QxLvMulDevHandle handle, SQxLaserLineCacheData* cache);

#endif
