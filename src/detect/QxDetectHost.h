// What the detection framework needs of the host: the test factory with its
// debug profile, test receiver and test-data saver (registered by the
// application), the stop-stream switch of the global setting, and small file
// and check helpers.
#pragma once
#include <cstdint>
#include <deque>
#include <string>

#include "QxLv/QxLvTypes.h"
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

namespace QxDetectHost {
// The application's test factory (not owned; null for none).
void SetTestFactory(IQxTestFactory* factory);
IQxTestFactory* GetTestFactory();
// The debug profile of the test factory, or null.
IQxDebugProfile* GetDebugProfile();
// The global switch that makes devices and captures stop their stream on close.
void SetStopStreamSwitch(bool on);
bool GetStopStreamSwitch();

uint8_t XORDataCheck(const uint8_t* data, uint32_t length);  // initial value 0
std::string GetCurrentPath();
bool EnsureDir(const std::string& path);
}  // namespace QxDetectHost
