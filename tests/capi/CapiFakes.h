// Stand-ins behind device handles for the device kinds that cannot run here:
// a plug-in sensor without the families' operations and a control board. The
// built-in sensor itself runs over the simulator in the tests.
#pragma once
#include <atomic>
#include <cstring>

#include "core/QxApplication.h"
#include "core/QxPluginInterfaces.h"
#include "core/QxSDKAppHelper.h"
#include "core/QxSDKDeviceCenter.h"
#include "device/QxLumotrixDeviceDefaults.h"

// Counts the operations that reach a fake.
struct SQxCalls {
    std::atomic<int> n{0};
    void Hit() { ++n; }
};

// A plug-in sensor without any of the features: the defaults answer.
class CBareSensor final : public CQxLumotrixDeviceDefaults {};

// A control board: a device of another kind.
class CFakeBoard final : public CQxNubraDeviceDefaults {
public:
    SQxCalls calls;
    uint32_t GetDeviceType() override { return calls.Hit(), keDeviceType_Nubra; }
    int Open(void*) override { return 0; }
    bool IsOpen() override { return true; }
    int SetNotify(IQxDeviceNotify*) override { return 0; }
    int GetResolution(SQxVideoResolution& r) override { return r = {1280, 960}, 0; }
    int GetVersion(SQxLvVersionInfo&) override { return 0; }
    int GetImage(IQxSurface**, IQxSurface**, uint32_t) override { return keErrorCode_NotSupported; }
    int Reconnect() override { return 0; }
};

// Handles of the application's registry over the fakes.
inline void* MakeHandle(IQxDevice* device) {
    CQxSDKDeviceCenter* c = nullptr;
    if (!QxSDKAppHelper::GetApp() || !QxSDKAppHelper::GetApp()->QueryDeviceCenter(&c) || !c) return nullptr;
    void* h = c->CreateHandle(device);
    c->Release();
    return h;
}
inline void DropHandle(void* handle) {
    CQxSDKDeviceCenter* c = nullptr;
    if (!QxSDKAppHelper::GetApp() || !QxSDKAppHelper::GetApp()->QueryDeviceCenter(&c) || !c) return;
    c->DestroyHandle(handle);
    c->Release();
}
