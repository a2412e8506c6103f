// The application's test factory, reached through the global setting: the
// test-data notifier, the debug profile and the laser-data saver that tools
// and captures report to while debugging. Not owned by the setting record.
#pragma once
#include <cstdint>
#include <deque>

#include "QxLv/QxLvTypes.h"
#include "kernel/QxGlobalSetting.h"
#include "kernel/QxUnknown.h"

class IQxDevice;
class IQxEyeDevice;
class IQxDetectResult;
class IQxDetectLaserResult;
class IQxLumoResultBlock;

class IQxTestDataNotify : public IQxUnknown {
public:
    virtual void OnResultData(IQxDevice* device, IQxDetectResult* result) = 0;
    virtual void OnLostFrameCount(IQxDevice* device, uint64_t lost) = 0;
    virtual void OnFrameRate(IQxDevice* device, double fps) = 0;
    virtual void OnStatisticPair(IQxDevice* device, double a, double b) = 0;
    virtual void OnStatisticValue(IQxDevice* device, double v) = 0;
    virtual void OnErrorBlocks(IQxDevice* device, std::deque<IQxLumoResultBlock*>& blocks) = 0;
    // A notice: kind 1 for the statistics text (terminated) and the test-data
    // bytes a sensor pushes; length counts the bytes at data.
    virtual void OnMessage(IQxDevice* device, int kind, const char* data, uint32_t length) = 0;
};

// Debug switches; not reference counted (owned by the test factory). The
// slot order is the one applications see through the library's object query.
class IQxDebugProfile {
public:
    virtual void EnableSaveLaserData(uint8_t on) = 0;
    virtual bool IsEnableSaveLaserData() = 0;
    virtual void EnableCheckLaserDataEmpty(uint8_t on) = 0;
    virtual bool IsCheckLaserDataEmpty() = 0;
    virtual void EnableTransPic(uint8_t on) = 0;
    virtual bool IsEnableTransPic() = 0;
    virtual void EnableSaveMarkDebugData(uint8_t on) = 0;
    virtual bool IsEnableSaveMarkDebugData() = 0;
    virtual void SaveMarkDebugDataInterval(uint32_t interval) = 0;
    virtual uint32_t GetSaveMarkDebugDataInterval() = 0;
    virtual bool IsSaveLogisticsInfo() = 0;
    virtual ~IQxDebugProfile() = default;
};

class IQxTestDataSaver : public IQxUnknown {
public:
    virtual void SetDataSavePath(const char* path) = 0;
    virtual int SaveResultData(const char* path, IQxDetectResult* result) = 0;
    virtual int BeginSaveLaserData(const char* path, double speed, double* qMatrix, SQxLvROIRect left,
                                   SQxLvROIRect right, uint32_t maxTimeStamp, double timePerTimeStamp) = 0;
    virtual int SaveLaserData(IQxDetectLaserResult* line) = 0;
    virtual void EndSaveLaserData() = 0;
};

// Self-test of a sensor's data areas.
class IQxTestEye : public IQxUnknown {
public:
    virtual void AttachDevice(IQxEyeDevice* device) = 0;
    virtual void DetachDevice() = 0;
    virtual int TestStandardFun() = 0;
    virtual int TestKernelFun() = 0;
};

class IQxTestFactory : public IQxUnknown {
public:
    virtual bool QueryTestEye(IQxTestEye** out) = 0;
    virtual bool QueryDataSaver(IQxTestDataSaver** out) = 0;
    virtual bool QueryNofity(IQxTestDataNotify** out) = 0;
    virtual void SetNotify(IQxTestDataNotify* notify) = 0;
    virtual bool QueryDebugProfile(IQxDebugProfile** out) = 0;
};

// The debug profile of the registered test factory, or null.
inline IQxDebugProfile* QxQueryDebugProfile() {
    IQxTestFactory* f = QxGlobalSetting::GetTestFactory();
    IQxDebugProfile* p = nullptr;
    return f && f->QueryDebugProfile(&p) ? p : nullptr;
}
