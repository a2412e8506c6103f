// The interfaces of multi-device scanning: the tool a caller drives, the data
// source of a sensor group it owns, and the group's status receiver.
// Declaration order is virtual-table order: never reorder.
#pragma once
#include <cstdint>
#include <vector>

#include "QxLvDetect.h"
#include "detect/QxDetectInterfaces.h"
#include "device/QxDeviceInterfaces.h"
#include "multidevice/QxMulDevNotify.h"

class IQxDetectMultiDevLaser : public IQxDetectLaser {
public:
    void SaveResult(const char*) override {}
    virtual bool IsMasterDev(IQxDevice* device) = 0;
    virtual bool QueryMasterDevice(IQxDevice** out) = 0;
    virtual void SwitchExternTrigger(EQxMultiDevWorkMode mode) = 0;
    virtual void EnableCalcMatrix(uint8_t on) = 0;
    virtual void EnableUseAllPointData(uint8_t on) = 0;
    virtual void SetOverlayProcessType(EQxMulDevOverlayProcessType type) = 0;
    virtual EQxMulDevOverlayProcessType GetOverlayProcessType() = 0;
    virtual void UpdateCalibrationData() = 0;
    virtual void EnableAutoConfigTrigger(uint8_t on) = 0;
    virtual int QueryParamRange(EQxDeviceParamType type, uint32_t& minimum, uint32_t& maximum) = 0;
    virtual int SetMulDevType(EQxMultiDevType type) = 0;
    virtual EQxMultiDevType GetMulDevType() = 0;
    virtual int SetMulStaticDevScanMode(EQxMultiStaticDevScanMode mode) = 0;
    virtual EQxMultiStaticDevScanMode GetMulStaticDevScanMode() = 0;
    virtual void SetNotify(IQxMulDevNotify* notify) = 0;
    virtual bool IsSupportHighFrequenceFallingEdge() = 0;
    virtual int RedoMulDevPointCloudFusion(uint32_t count, IQxDevice** devices, SQxLvDeviceFusionData* fusion,
                                           SQxLaserLineCacheData* out) = 0;
    virtual int ReleaseMulDevReFusionPointCloud(SQxLaserLineCacheData* cache) = 0;
};

class IQxMultiDataSource : public IQxDataSource {
public:
    virtual void SwitchExternTrigger(EQxMultiDevWorkMode mode) = 0;
    virtual void EnableCalcMatrix(uint8_t on) = 0;
    virtual void EnableUseAllPointData(uint8_t on) = 0;
    virtual void SetOverlayProcessType(EQxMulDevOverlayProcessType type) = 0;
    virtual EQxMulDevOverlayProcessType GetOverlayProcessType() = 0;
    virtual void UpdateCalibration() = 0;
    virtual void EnableAutoConfigTrigger(uint8_t on) = 0;
    virtual bool QueryMasterDevice(IQxDevice** out) = 0;
    virtual int GetDeviceCount() = 0;
    virtual bool QueryDevice(int index, IQxDevice** out) = 0;
    virtual uint32_t GetExternTriggerMode() = 0;
    virtual void SetMulDevType(EQxMultiDevType type) = 0;
    virtual EQxMultiDevType GetMulDevType() = 0;
    virtual void SetMulStaticDevScanMode(EQxMultiStaticDevScanMode mode) = 0;
    virtual EQxMultiStaticDevScanMode GetMulStaticDevScanMode() = 0;
    virtual void SetNotify(IQxMulDevNotify* notify) = 0;
    virtual bool IsSupportHighFrequenceFallingEdge() = 0;
};

// Bounds of the per-sensor frame queues of a multi-device source: a sensor
// whose frames are never paired (silent partner, one running ahead) cannot
// make memory grow. The oldest frame is dropped, with a log line, once a
// queue holds nMaxDepth frames or its oldest frame waited nMaxAgeMs.
struct SQxMulDevQueueLimits {
    uint32_t nMaxDepth = 256;
    uint32_t nMaxAgeMs = 2000;  // 0: no age bound
};

bool QxCreateMultiDetectLumoDataSource(IQxRandomMemBlockPool* memPool, IQxEyeAlgoFactory* algoFactory,
                                       IQxSurfacePool* surfacePool, const std::vector<IQxDevice*>& devices,
                                       IQxMultiDataSource** out);
bool QxCreateLumoMultiDetectLaser(const SQxCreateDetectParam& param, const std::vector<IQxDevice*>& devices,
                                  IQxDetect** out);
