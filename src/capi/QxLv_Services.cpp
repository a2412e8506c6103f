// Library services: objects by numeric id, the log level, the objects behind
// a device handle, algorithm packages, the idle hook, the control-board reset
// and switches of the global setting.
#include "algo/QxEyeAlgoInterfaces.h"
#include "algo/QxLaserLineIntegralMeter.h"
#include "capi/QxLvCallFrame.h"
#include "core/QxApplication.h"
#include "core/QxLumoInfoInterface.h"
#include "kernel/QxGlobalSetting.h"
#include "kernel/QxTestFactory.h"
#include "link/QxTCPClient.h"
#include "link/QxTCPServer.h"
#include "link/QxXilinxDeviceEnumrator.h"
#include "link/QxXilinxEyeEthConfig.h"

using namespace QxLvFrame;

namespace {
std::atomic<void*> g_pCrashCBFunc{nullptr};  // stored, never called

SQxFrame F(const char* name) { return {name}; }

// One row of the object table: the object for an id, or null.
void* QueryObject(int id) {
    // Fetched here but tested only after the first switch, because the ids handled there need no
    // application.
    CQxApplication* app = QxSDKAppHelper::GetApp();
    switch (id) {
        case 50000: {
            IQxTestFactory* f = QxGlobalSetting::GetTestFactory();
            IQxDebugProfile* p = nullptr;
            // The pointer counts only if the query reports success; all rows follow this pattern,
            // so a failed query gives null whatever it wrote.
            return f && f->QueryDebugProfile(&p) ? p : nullptr;
        }
        case 50001: {
            IQxLaserLineIntegralMeter* m = nullptr;
            return QxCreateLaserLineIntegralMeter(&m) ? m : nullptr;
        }
        case 50002: {
            IQxEyeAlgoFactory* f = nullptr;
            return QxCreateEyeAlgoFactory(&f) ? f : nullptr;
        }
        case 50003:
            // The cast to the interface has to come before the conversion to void*, since the
            // caller will cast back to the interface and the two addresses may differ. nothrow
            // turns a lack of memory into null.
            return static_cast<IQxLumoInfoInterface*>(new (std::nothrow) CQxLumoInfoInterface());
        default:
            break;
    }
    // The remaining ids all go through the application.
    if (!app) return nullptr;
    // Held only while a row builds its object; both are released on return.
    CQxRef<IQxRandomMemBlockPool> pool;
    CQxRef<IQxSurfacePool> surfaces;
    switch (id) {
        case 50004: {
            IQxEyeDeviceEnumrator* e = nullptr;
            // The enumerator needs both pools, so one missing pool is enough to give null.
            if (!app->QueryMemoryPool(pool.put()) || !app->QuerySurfacePool(surfaces.put())) return nullptr;
            return QxCreateXilinxEnumrator(surfaces.get(), pool.get(), &e) ? e : nullptr;
        }
        case 50005: {
            // A raw pointer, not a CQxRef: a reference released on return would be lost to the
            // caller, who is given the object itself.
            IQxRandomMemBlockPool* p = nullptr;
            return app->QueryMemoryPool(&p) ? p : nullptr;
        }
        case 50006: {
            IQxTCPServer* s = nullptr;
            if (!app->QueryMemoryPool(pool.put())) return nullptr;
            return QxCreateTCPServer(pool.get(), &s) ? s : nullptr;
        }
        case 50007: {
            IQxTCPClient* c = nullptr;
            if (!app->QueryMemoryPool(pool.put())) return nullptr;
            return QxCreateTCPClient(pool.get(), &c) ? c : nullptr;
        }
        case 50008: {
            IQxSurfacePool* p = nullptr;
            return app->QuerySurfacePool(&p) ? p : nullptr;
        }
        case 50009: {
            IQxEthernetEyeConfig* c = nullptr;
            return app->QueryEthernetEyeConfig(&c) ? c : nullptr;
        }
        default:
            return nullptr;
    }
}

// Has to match the cases of QueryObject, now 50000 to 50009. A new id outside this range would be
// refused before the table is reached.
bool IsTableId(int id) { return id >= 50000 && id <= 50009; }

int QueryAI(const char* fn, void* handle, const char* name, void** out, char* block) {
    return Call<Device<IQxDevice>>(
        F(fn), handle, {},
        [&](IQxDevice* d) {
            // Stands in when the caller gave no block, so QueryAlgo is always handed a buffer;
            // what it writes there is lost on return.
            char scratch[64] = {};
            return QxSDKAppHelper::GetApp()->QueryAlgo(d, name, out, block ? block : scratch);
        },
        name, out);
}

// A pointer answer: null on every failure.
template <class Fn>
void* Pointer(const char* name, void* handle, Fn&& fn) {
    return Free<void*>(
        name, nullptr,
        [&]() -> void* {
            // fn runs only with an application and a valid handle, so the callers below need not
            // test either again.
            if (!QxSDKAppHelper::GetApp() || !handle || !QxSDKAppHelper::IsValidHandle(handle)) return nullptr;
            return fn();
        },
        handle);
}
}  // namespace

QXLV_API int QxLv_QueryInterface(int id, void** out) {
    return Free<int>(
        __func__, keErrorCode_NotSupported,
        [&]() -> int {
            if (!out) return keErrorCode_InvalidParam;
            // An id outside the table returns before *out is written. A known id whose object
            // can't be had sets *out to null, with the same code.
            if (!IsTableId(id)) return keErrorCode_NotSupported;
            void* p = QueryObject(id);
            *out = p;
            return p ? 0 : keErrorCode_NotSupported;
        },
        id, out);
}

QXLV_API void QxLv_SetLogLevel(int level, int flags) {
    FreeVoid(
        __func__,
        [&] {
            // Without an application the call does nothing.
            if (QxSDKAppHelper::GetApp()) QxLogUtils::SetLogParam(level);
        },
        level, flags | 4);
}

QXLV_API void* QxLv_QueryHandle(QxLvDeviceHandle handle) {
    return Pointer(__func__, handle, [&]() -> void* {
        // Kept as a raw pointer so that no reference is released on return; compare
        // QxLv_QueryEyeHandle, which needs the device only for a moment.
        IQxDevice* d = nullptr;
        return QxSDKAppHelper::ConvertDetectDevice<IQxDevice>(handle, &d) ? d : nullptr;
    });
}

QXLV_API void* QxLv_QueryEyeHandle(QxLvDeviceHandle handle) {
    return Pointer(__func__, handle, [&]() -> void* {
        CQxRef<IQxEyeDevice> d;
        if (!QxSDKAppHelper::ConvertDetectDevice<IQxEyeDevice>(handle, d.put()) || !d) return nullptr;
        // The device reference ends with this lambda, so it doesn't keep the returned core object
        // alive.
        return d->GetCoreEye();
    });
}

QXLV_API int QxLv_QueryDeviceData(QxLvDeviceHandle handle, void** out) {
    return Call<Device<IQxDevice>>(
        F(__func__), handle, {{!out, keErrorCode_InvalidParam}},
        [&](IQxDevice* d) {
            IQxDeviceCoreDataReader* r = nullptr;
            // *out is written only after both the answer and the pointer were good; on an error it
            // keeps the caller's value.
            if (!QxCreateDeviceCoreDataReader(d, &r) || !r) return int(keErrorCode_NotSupported);
            *out = r;  // the caller owns the one reference
            return 0;
        },
        out);
}

QXLV_API int QxLv_QueryAIObject(QxLvDeviceHandle handle, const char* name, void** out) {
    // The null block makes QueryAI use its own scratch buffer.
    return QueryAI(__func__, handle, name, out, nullptr);
}

QXLV_API int QxLv_QueryAIObjectEx(QxLvDeviceHandle handle, const char* name, void** out, char* block) {
    return QueryAI(__func__, handle, name, out, block);
}

QXLV_API void* QxLv_QueryAlgoCore(QxLvDeviceHandle handle, int type) {
    return Pointer(__func__, handle, [&]() -> void* {
        // Valid types are 0 to 23. The test comes before the cast to uint32_t, where -1 would
        // become a huge number.
        if (type < 0 || type >= 24) return nullptr;
        CQxRef<IQxDetect> tool;
        if (!QxSDKAppHelper::QueryDetectTool<IQxDetect>(handle, uint32_t(type), tool.put())) return nullptr;
        CQxRef<IQxEyeAlgo> algo;
        // QueryAlgo reports success with 0, unlike the bool of QueryDetectTool above. The
        // references to tool and algorithm both end on return; only the core pointer goes out.
        if (tool->QueryAlgo(algo.put()) != 0 || !algo) return nullptr;
        return algo->QueryCoreAPI();
    });
}

QXLV_API int QxLv_SysIdleProc(void) {
    // App is the frame for calls that need the application but no device handle.
    return App(F(__func__), {}, [] {
        QxSDKAppHelper::GetApp()->OnAppIdle();
        return 0;
    });
}

QXLV_API int QxLv_ResetNubraDevice(SQxLvNubraDeviceInfoEx* info) {
    // info is passed on unchecked, and the application's own code is the answer.
    return App(
        F(__func__), {}, [&] { return QxSDKAppHelper::GetApp()->ResetNubraDevice(info); }, info);
}

QXLV_API int QxLv_EnableSDKEveryNetSearch(uint8_t enable) {
    return App(
        F(__func__), {},
        [&] {
            // A switch of the whole library, not of one device.
            QxGlobalSetting::EnableEveryNetSearch(enable != 0);
            return 0;
        },
        enable);
}

QXLV_API void QxLv_SetOutputROIImage(uint8_t enable) {
    FreeVoid(
        __func__, [&] { QxGlobalSetting::SetOutputROIPicMode(enable != 0); }, enable);
}

QXLV_API void QxLv_EnableAutoChangeSwingROI(QxLvDeviceHandle handle, uint8_t enable) {
    // The handle is only traced; the setting is global and so applies whichever device is named.
    FreeVoid(
        __func__, [&] { QxGlobalSetting::GetSetting()->bAutoChangeSwingROI = enable ? 1 : 0; }, handle, enable);
}

QXLV_API void QxLv_RegisterDumpCB(void* callback) {
    // A later registration replaces the earlier one, and null clears it.
    FreeVoid(
        __func__, [&] { g_pCrashCBFunc = callback; }, callback);
}

QXLV_API int QxLv_ResetDevice(QxLvDeviceHandle handle) {
    // No reset is done: a valid handle also gets keErrorCode_NotSupported. Call still looks at the
    // handle first.
    return Call<Device<IQxDevice>>(F(__func__), handle, {}, [](IQxDevice*) { return int(keErrorCode_NotSupported); });
}
