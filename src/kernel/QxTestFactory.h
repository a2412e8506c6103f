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
    virtual void OnMessage(IQxDevice* device, int kind, const char* text) = 0;
};

// Debug switches; not reference counted.
class IQxDebugProfile {
public:
    virtual bool IsCheckLaserDataEmpty() = 0;
    virtual bool IsEnableTransPic() = 0;
    virtual bool IsEnableSaveLaserData() = 0;

protected:
    ~IQxDebugProfile() = default;
};

class IQxTestDataSaver : public IQxUnknown {
public:
    virtual int BeginSaveLaserData(const char* path, double speed, double* qMatrix, SQxLvROIRect left,
                                   SQxLvROIRect right, uint32_t maxTimeStamp, double timePerTimeStamp) = 0;
    virtual int SaveLaserData(IQxDetectLaserResult* line) = 0;
    virtual void EndSaveLaserData() = 0;
};

class IQxTestFactory : public IQxUnknown {
public:
    virtual bool QueryNofity(IQxTestDataNotify** out) = 0;
    virtual bool QueryDebugProfile(IQxDebugProfile** out) = 0;
    virtual bool QueryDataSaver(IQxTestDataSaver** out) = 0;
};

// The debug profile of the registered test factory, or null.
inline IQxDebugProfile* QxQueryDebugProfile() {
    IQxTestFactory* f = QxGlobalSetting::GetTestFactory();
    IQxDebugProfile* p = nullptr;
    return f && f->QueryDebugProfile(&p) ? p : nullptr;
}
