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
CQxApplication* s_pIApp = nullptr;  // holds the application's one reference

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

CQxRef<CQxSDKDeviceCenter> Center() {
    CQxRef<CQxSDKDeviceCenter> c;
    if (s_pIApp) s_pIApp->QueryDeviceCenter(c.put());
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
        for (IQxDetect* t : tools) {
            const CQxRef<IQxDetect> tool(t);  // the query's reference
            if (!tool) continue;
            if (tool->IsAutoDetecting()) tool->EnableAutoDetect(false);
            tool->UnRegisterResultSink();
        }
    }
    CQxRef<IQxDataCaptureEngine> engine;
    if (s_pIApp && s_pIApp->QueryCaptureEngine(engine.put()) && engine) engine->StopCapture(device);
}

// Collects the device of every handle; false when one has none.
// The references are held by refs; devices lists the same devices for the
// tool factory.
bool CollectDevices(void** handles, int count, std::vector<CQxRef<IQxDevice>>& refs, std::vector<IQxDevice*>& devices) {
    if (!handles || count < 1) return false;
    for (int i = 0; i < count; ++i) {
        CQxRef<IQxDevice> d;
        if (!QxSDKAppHelper::QueryDevice(handles[i], d.put()) || !d) return false;
        devices.push_back(d.get());
        refs.push_back(std::move(d));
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
    CQxRef<CQxApplication> app;
    // The singleton is set before Start so that start-up can reach it.
    if (CQxApplication::CreateInstance(static_cast<uint32_t>(value), app.put()) && app) {
        s_pIApp = app.get();
        if (app->Start(nullptr)) {
            app.detach();  // the singleton's reference
            return 0;
        }
        app->Close();
        s_pIApp = nullptr;
    }
    return keErrorCode_NotInitialized;
}

void Destroy() {
    if (QxKernel::IsLibraryThread()) {
        // From a callback: the library is gone for every later call at once;
        // the application closes on the reaper (closing waits for this very
        // thread). The log and the base layer stay until a Destroy from the
        // caller's own thread.
        CQxRef<CQxApplication> app(s_pIApp);  // takes over the singleton's reference
        s_pIApp = nullptr;
        if (app)
            QxKernel::RunOffLibraryThread([app = std::move(app)]() mutable {
                app->Close();
                app.reset();
            });
        return;
    }
    FlushDeferredTeardown();
    if (CQxRef<CQxApplication> app{s_pIApp}) {  // takes over the singleton's reference
        app->Close();
        s_pIApp = nullptr;
    }
    QxLogUtils::Destroy();
    QxKernel::Close();
}

CQxApplication* GetApp() { return s_pIApp; }

bool IsValidHandle(void* handle) {
    CQxRef<CQxSDKDeviceCenter> c = Center();
    return c && c->IsValidHandle(handle);
}

void* CreateDeviceHandle(const SQxLvNubraInfo* info, const SQxLvOpenDeviceParam* param, int* error) {
    int code = keErrorCode_NotInitialized;
    void* handle = nullptr;
    if (s_pIApp) {
        CQxRef<IQxDevice> device;
        code = s_pIApp->OpenDevice(info, param, device.put());
        if (code == 0 && device) {
            if (device->GetDeviceType() == 0)
                code = keErrorCode_NotSupported;
            else if (CQxRef<CQxSDKDeviceCenter> c = Center())
                handle = c->CreateHandle(device.get());
        }
    }
    if (error) *error = code;
    return handle;
}

void DestroyDevice(void* handle) {
    CQxRef<CQxSDKDeviceCenter> c = Center();
    if (!c) return;
    CQxRef<IQxDevice> device;
    if (c->QueryLinkDevice(handle, device.put()) == 0 && device) {
        if (QxKernel::IsLibraryThread()) {
            // From a callback: nothing more is delivered once it returns, the
            // handle goes stale now, and the device closes on the reaper
            // (closing waits for the device's threads, this one among them).
            QuiesceDevice(c.get(), device.get());
            QxKernel::RunOffLibraryThread([app = QxShare(s_pIApp), device = std::move(device)]() mutable {
                if (app->IsValidDevice(device.get())) app->CloseDevice(device.get());
                device.reset();
                app.reset();
            });
        } else {
            // A tool released from its own callback ends on the reaper over
            // this device: that ends before the device closes.
            FlushDeferredTeardown();
            if (s_pIApp->IsValidDevice(device.get())) s_pIApp->CloseDevice(device.get());
            device.reset();
        }
    }
    c->DestroyHandle(handle);
}

bool QueryDevice(void* handle, IQxDevice** out) {
    CQxRef<CQxSDKDeviceCenter> c = Center();
    return c && c->QueryLinkDevice(handle, out) == 0;
}

bool QueryBindTool(void* handle, uint32_t type, IQxDetect** out) {
    CQxRef<CQxSDKDeviceCenter> c = Center();
    return c && c->QueryLinkDetect(handle, type, out) == 0;
}

bool QueryDebugInterface(void* handle, IQxDeviceDebugInterface** out) {
    CQxRef<IQxLumotrixDevice> d;
    if (!out || !ConvertDetectDevice(handle, d.put())) return false;
    return d->QueryDebugInterface(out);
}

int InitDetectTool(void** handles, int count, uint32_t type) {
    std::vector<CQxRef<IQxDevice>> refs;
    std::vector<IQxDevice*> devices;
    if (!s_pIApp || !CollectDevices(handles, count, refs, devices)) return keErrorCode_CreateToolFailed;
    CQxRef<IQxDetect> tool;
    int r = s_pIApp->CreateDetectTool(devices, type, tool.put());
    if (r == 0 && tool) {
        CQxRef<CQxSDKDeviceCenter> c = Center();
        for (int i = 0; c && i < count; ++i) c->LinkDevice(handles[i], type, tool.get());
    }
    return r;
}

int CreateMultiLaserSolvnaeTool(void** handles, int count, IQxDetectLaser** out) {
    std::vector<CQxRef<IQxDevice>> refs;
    std::vector<IQxDevice*> devices;
    if (!out || !s_pIApp || !CollectDevices(handles, count, refs, devices)) return keErrorCode_CreateToolFailed;
    CQxRef<IQxDetect> tool;
    int r = s_pIApp->CreateDetectTool(devices, keDetectType_MulDevLaser, tool.put());
    if (r == 0 && tool) *out = QxSafeAddRef(dynamic_cast<IQxDetectLaser*>(tool.get()));
    return r;
}

void DestroyDetectTool(void* handle, uint32_t type) {
    if (CQxRef<CQxSDKDeviceCenter> c = Center()) c->UnLinkDetect(handle, type);
}

void GetDeviceResolution(void* handle, SQxVideoResolution& res) {
    CQxRef<IQxDevice> d;
    if (!QueryDevice(handle, d.put()) || !d) return;
    uint32_t t = d->GetDeviceType();
    if (t >= keDeviceType_Nubra && t <= keDeviceType_LumotrixVariant) d->GetResolution(res);
}

int QueryOriResolution(void* handle, SQxVideoResolution& res) {
    CQxRef<IQxDevice> d;
    if (!QueryDevice(handle, d.put()) || !d) return 0;
    uint32_t t = d->GetDeviceType();
    if (t >= keDeviceType_Nubra && t <= keDeviceType_Tavix) {
        d->GetResolution(res);
    } else if (t == keDeviceType_Lumotrix || t == keDeviceType_LumotrixVariant) {
        if (auto* s = dynamic_cast<IQxLumotrixDevice*>(d.get())) s->GetOriResolution(res);
    }
    return 0;
}

bool CreateImageData(IQxSurface* surface, SQxLvImageData** out) {
    return QxImageConvertUtils::CreateImageData(surface, out);
}
}  // namespace QxSDKAppHelper
