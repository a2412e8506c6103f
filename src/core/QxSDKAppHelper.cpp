#include "core/QxSDKAppHelper.h"

#include <cstdlib>
#include <memory>

#include "core/QxApplication.h"
#include "core/QxImageConvertUtils.h"
#include "core/QxPluginInterfaces.h"
#include "kernel/QxClock.h"
#include "kernel/QxGlobalSetting.h"
#include "kernel/QxKernel.h"
#include "kernel/QxLogUtils.h"
#include "kernel/QxThread.h"

namespace {
CQxApplication* s_pIApp = nullptr;

// A faster product clock for tests of heartbeats and reconnects, chosen by
// QXLV_TIME_SCALE (a factor above 1). Installed once and kept for the process.
void InstallTestClock() {
    static std::unique_ptr<CQxScaledClock> s_clock;
    const char* env = getenv("QXLV_TIME_SCALE");
    if (s_clock || !env) return;
    double scale = atof(env);
    if (scale <= 1.0 || scale > 1000.0) return;
    s_clock = std::make_unique<CQxScaledClock>(scale);
    QxClock::SetSource(s_clock.get());
    QxClock::SetTimeScale(scale);
}

// The online-check flag of the global setting (sensors' heartbeat check and
// automatic reconnect) is switched on at start-up, so that a sensor that drops
// out comes back by itself; QXLV_ONLINE_CHECK=0 keeps it off for the process
// (=1 on). Any other value is ignored.
void ApplyOnlineCheckSetting() {
    const char* env = getenv("QXLV_ONLINE_CHECK");
    const bool off = env && env[0] == '0' && env[1] == 0;
    QxGlobalSetting::GetSetting()->bOnlineCheck = off ? 0 : 1;
}

CQxSDKDeviceCenter* Center() {
    CQxSDKDeviceCenter* c = nullptr;
    if (s_pIApp) s_pIApp->QueryDeviceCenter(&c);
    return c;
}

// Teardown handed to the reaper (from callbacks) ends before a new start or
// the final tear-down; bounded, as a callback of the caller may block.
constexpr uint32_t kiReaperFlushMs = 10000;
void FlushDeferredTeardown() {
    if (!QxKernel::FlushOffLibraryThread(kiReaperFlushMs) && !QxKernel::IsLibraryThread())
        QxLogUtils::PrintLog(1, "Deferred Teardown Time Out");
}

// Ends what delivers to the caller for a device now: its tools' streams and
// its image capture stop (from a callback: when the callback returns) and the
// tools lose their sinks.
void QuiesceDevice(CQxSDKDeviceCenter* center, IQxDevice* device) {
    IQxDetect* tools[CQxSDKDeviceCenter::kiToolSlots] = {};
    if (center->QueryAllLinkDetect(device, tools) == 0) {
        for (auto& t : tools) {
            if (!t) continue;
            if (t->IsAutoDetecting()) t->EnableAutoDetect(false);
            t->UnRegisterResultSink();
            QxSafeRelease(&t);
        }
    }
    IQxDataCaptureEngine* engine = nullptr;
    if (s_pIApp && s_pIApp->QueryCaptureEngine(&engine) && engine) engine->StopCapture(device);
    QxSafeRelease(&engine);
}

// Collects the device of every handle; false when one has none.
bool CollectDevices(void** handles, int count, std::vector<IQxDevice*>& devices) {
    if (!handles || count < 1) return false;
    for (int i = 0; i < count; ++i) {
        IQxDevice* d = nullptr;
        if (!QxSDKAppHelper::QueryDevice(handles[i], &d) || !d) {
            QxSafeRelease(&devices);
            return false;
        }
        devices.push_back(d);
    }
    return true;
}
}  // namespace

namespace QxSDKAppHelper {
int Init(int value) {
    if (s_pIApp) return 0;
    FlushDeferredTeardown();
    InstallTestClock();
    ApplyOnlineCheckSetting();
    QxKernel::Init(3);
    QxLogUtils::Init();
    CQxApplication* app = nullptr;
    // The singleton is set before Start so that start-up can reach it.
    if (CQxApplication::CreateInstance(static_cast<uint32_t>(value), &app) && app) {
        s_pIApp = app;
        if (app->Start(nullptr)) return 0;
        app->Close();
        s_pIApp = nullptr;
        app->Release();
    }
    return keErrorCode_NotInitialized;
}

void Destroy() {
    if (QxKernel::IsLibraryThread()) {
        // From a callback: the library is gone for every later call at once;
        // the application closes on the reaper (closing waits for this very
        // thread). The log and the base layer stay until a Destroy from the
        // caller's own thread.
        CQxApplication* app = s_pIApp;
        s_pIApp = nullptr;
        if (app)
            QxKernel::RunOffLibraryThread([app] {
                app->Close();
                app->Release();
            });
        return;
    }
    FlushDeferredTeardown();
    if (CQxApplication* app = s_pIApp) {
        app->Close();
        s_pIApp = nullptr;
        app->Release();
    }
    QxLogUtils::Destroy();
    QxKernel::Close();
}

CQxApplication* GetApp() { return s_pIApp; }

bool IsValidHandle(void* handle) {
    CQxSDKDeviceCenter* c = Center();
    bool ok = c && c->IsValidHandle(handle);
    QxSafeRelease(&c);
    return ok;
}

void* CreateDeviceHandle(const SQxLvNubraInfo* info, const SQxLvOpenDeviceParam* param, int* error) {
    int code = keErrorCode_NotInitialized;
    void* handle = nullptr;
    if (s_pIApp) {
        IQxDevice* device = nullptr;
        code = s_pIApp->OpenDevice(info, param, &device);
        if (code == 0 && device) {
            if (device->GetDeviceType() == 0) {
                code = keErrorCode_NotSupported;
            } else if (CQxSDKDeviceCenter* c = Center()) {
                handle = c->CreateHandle(device);
                c->Release();
            }
        }
        QxSafeRelease(&device);
    }
    if (error) *error = code;
    return handle;
}

void DestroyDevice(void* handle) {
    CQxSDKDeviceCenter* c = Center();
    if (!c) return;
    IQxDevice* device = nullptr;
    if (c->QueryLinkDevice(handle, &device) == 0 && device) {
        if (QxKernel::IsLibraryThread()) {
            // From a callback: nothing more is delivered once it returns, the
            // handle goes stale now, and the device closes on the reaper
            // (closing waits for the device's threads, this one among them).
            QuiesceDevice(c, device);
            CQxApplication* app = QxSafeAddRef(s_pIApp);
            QxKernel::RunOffLibraryThread([app, device] {
                if (app->IsValidDevice(device)) app->CloseDevice(device);
                device->Release();
                app->Release();
            });
        } else {
            if (s_pIApp->IsValidDevice(device)) s_pIApp->CloseDevice(device);
            device->Release();
        }
    }
    c->DestroyHandle(handle);
    c->Release();
}

bool QueryDevice(void* handle, IQxDevice** out) {
    CQxSDKDeviceCenter* c = Center();
    bool ok = c && c->QueryLinkDevice(handle, out) == 0;
    QxSafeRelease(&c);
    return ok;
}

bool QueryBindTool(void* handle, uint32_t type, IQxDetect** out) {
    CQxSDKDeviceCenter* c = Center();
    bool ok = c && c->QueryLinkDetect(handle, type, out) == 0;
    QxSafeRelease(&c);
    return ok;
}

bool QueryDebugInterface(void* handle, IQxDeviceDebugInterface** out) {
    IQxLumotrixDevice* d = nullptr;
    if (!out || !ConvertDetectDevice(handle, &d)) return false;
    bool ok = d->QueryDebugInterface(out);
    d->Release();
    return ok;
}

int InitDetectTool(void** handles, int count, uint32_t type) {
    std::vector<IQxDevice*> devices;
    if (!s_pIApp || !CollectDevices(handles, count, devices)) return keErrorCode_CreateToolFailed;
    IQxDetect* tool = nullptr;
    int r = s_pIApp->CreateDetectTool(devices, type, &tool);
    if (r == 0 && tool) {
        CQxSDKDeviceCenter* c = Center();
        for (int i = 0; c && i < count; ++i) c->LinkDevice(handles[i], type, tool);
        QxSafeRelease(&c);
    }
    QxSafeRelease(&tool);
    QxSafeRelease(&devices);
    return r;
}

int CreateMultiLaserSolvnaeTool(void** handles, int count, IQxDetectLaser** out) {
    std::vector<IQxDevice*> devices;
    if (!out || !s_pIApp || !CollectDevices(handles, count, devices)) return keErrorCode_CreateToolFailed;
    IQxDetect* tool = nullptr;
    int r = s_pIApp->CreateDetectTool(devices, keDetectType_MulDevLaser, &tool);
    if (r == 0 && tool) *out = QxSafeAddRef(dynamic_cast<IQxDetectLaser*>(tool));
    QxSafeRelease(&tool);
    QxSafeRelease(&devices);
    return r;
}

void DestroyDetectTool(void* handle, uint32_t type) {
    CQxSDKDeviceCenter* c = Center();
    if (c) c->UnLinkDetect(handle, type);
    QxSafeRelease(&c);
}

void GetDeviceResolution(void* handle, SQxVideoResolution& res) {
    IQxDevice* d = nullptr;
    if (!QueryDevice(handle, &d) || !d) return;
    uint32_t t = d->GetDeviceType();
    if (t >= keDeviceType_Nubra && t <= keDeviceType_LumotrixVariant) d->GetResolution(res);
    d->Release();
}

int QueryOriResolution(void* handle, SQxVideoResolution& res) {
    IQxDevice* d = nullptr;
    if (!QueryDevice(handle, &d) || !d) return 0;
    uint32_t t = d->GetDeviceType();
    if (t >= keDeviceType_Nubra && t <= keDeviceType_Tavix) {
        d->GetResolution(res);
    } else if (t == keDeviceType_Lumotrix || t == keDeviceType_LumotrixVariant) {
        if (auto* s = dynamic_cast<IQxLumotrixDevice*>(d)) s->GetOriResolution(res);
    }
    d->Release();
    return 0;
}

bool CreateImageData(IQxSurface* surface, SQxLvImageData** out) {
    return QxImageConvertUtils::CreateImageData(surface, out);
}
}  // namespace QxSDKAppHelper
