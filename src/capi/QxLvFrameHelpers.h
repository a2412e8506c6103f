// Pieces shared by the device-configuration and detection exports, on top of
// the call frame: the dispatch on the device type, the bound tool's current result and the copy
// rule of every array getter.
#pragma once
#include <algorithm>
#include <cstring>

#include "capi/QxLvCallFrame.h"
#include "capi/QxLvStartStopGate.h"
#include "core/QxApplication.h"
#include "core/QxImageConvertUtils.h"
#include "core/QxLumoDetectSink.h"
#include "core/QxPluginInterfaces.h"
#include "kernel/QxGlobalSetting.h"

namespace QxLvFrame {

// Reads a value through an operation of the form op(T& out) -> code: the
// value on success, def otherwise.
template <class T, class Op>
T ReadOut(int& code, T def, Op&& op) {
    T v = def;
    code = op(v);
    return code == 0 ? v : def;
}

// The dispatch on the device type: a control board (1) takes op(IQxNubraDevice*),
// the sensors (2 to 5) op(IQxEyeDevice*); other types answer
// keErrorCode_NotSupported.
template <class BoardOp, class EyeOp>
int ByDeviceType(IQxDevice* d, BoardOp&& onBoard, EyeOp&& onEye) {
    const uint32_t t = d->GetDeviceType();
    if (t == keDeviceType_Nubra) {
        if (auto* n = dynamic_cast<IQxNubraDevice*>(d)) return onBoard(n);
    } else if (t >= keDeviceType_Lumo && t <= keDeviceType_LumotrixVariant) {
        if (auto* e = dynamic_cast<IQxEyeDevice*>(d)) return onEye(e);
    }
    return keErrorCode_NotSupported;
}
template <class Op>
int ByDeviceType(IQxDevice* d, Op&& op) {
    return ByDeviceType(d, op, op);
}

// The current result of the tool in the handle's slot as I, with one
// reference; false without application, handle, tool or result.
template <class I>
bool GetDetectResult(void* handle, uint32_t type, I** out) {
    if (!out) return false;
    *out = nullptr;
    CQxRef<IQxDetectResult> r;
    {
        CQxRef<IQxDetect> tool;
        if (!QxSDKAppHelper::QueryBindTool(handle, type, tool.put()) || !tool) return false;
        tool->GetDetectResult(r.put());
    }
    I* p = dynamic_cast<I*>(r.get());
    if (!p) return false;
    r.detach();
    *out = p;  // takes over the reference
    return true;
}

// Copy rule of the array getters: *count holds the capacity on entry and the
// number available on return; at most the capacity is copied.
template <class T>
int SafeCopyResult(const T* src, int available, T* dst, int* count) {
    if (!count) return -1;
    const int n = std::max(available, 0);
    const int k = std::min(n, *count);
    if (k > 0 && src && dst) std::memcpy(dst, src, size_t(k) * sizeof(T));
    *count = n;
    return 0;
}

// The current result of the tool in slot kType, as a target.
template <class I, uint32_t kType>
struct Current {
    using Type = I;
    static bool Get(void* handle, I** out) { return GetDetectResult<I>(handle, kType, out); }
};

// An export without guards of its own (result copies, counts): without
// library, live handle or target it answers none; else fn(target).
template <class Target, class R, class Fn, class... A>
R Unguarded(const char* name, void* handle, R none, Fn&& fn, const A&... args) {
    CQxTrace<void*, A...> trace(name, handle, args...);
    R r = Protect(name, none, [&]() -> R {
        if (!QxSDKAppHelper::GetApp() || !handle || !QxSDKAppHelper::IsValidHandle(handle)) return none;
        SQxLease<typename Target::Type> lease;
        if (!Target::Get(handle, lease.p.put()) || !lease.p) return none;
        return fn(lease.p.get());
    });
    trace.Done(r);
    return r;
}

// An export without a handle that returns a value and writes its code into
// an optional trailing int*: fn(int& code) -> T; no library gives f.noApp.
template <class T, class Fn, class... A>
T AppGet(const SQxFrame& f, int* error, T def, Fn&& fn, const A&... args) {
    CQxTrace<A...> trace(f.name, args...);
    return ProtectValue(f, trace, error, def, [&](T& value) -> int {
        if (!QxSDKAppHelper::GetApp()) return f.noApp;
        int c = 0;
        value = fn(c);
        return c;
    });
}

// Hands a device's image to the caller as a new record (freed with
// QxLv_ReleaseImage): converted to the global output image type at `res`, or
// at the image's own size when the global setting asks for it; an image the
// conversion refuses goes out as it is.
inline void HandOutImage(CQxRef<IQxSurface> image, SQxVideoResolution res, SQxLvImageData** out) {
    if (!image || !out) return;
    CQxRef<IQxSurfacePool> pool;
    if (CQxApplication* app = QxSDKAppHelper::GetApp()) app->QuerySurfacePool(pool.put());
    if (QxGlobalSetting::GetSetting()->bUseSurfaceResolution) {
        SQxSurfaceDesc desc;
        image->GetDesc(desc);
        res = {desc.nWidth, desc.nHeight};
    }
    CQxRef<IQxSurface> converted;
    if (QxImageConvertUtils::ConvertImage(QxGlobalSetting::GetSetting()->eOutputImageType, pool.get(), image.get(), res,
                                          converted.put()))
        image = std::move(converted);
    QxImageConvertUtils::CreateImageData(image.get(), out);
}

// Hands out the result's left and right images (HandOutImage at the
// handle's resolution) to the out pointers that are not null: 0, or
// keErrorCode_NoResult when the result has no left image.
inline int HandOutResultImages(void* handle, IQxDetectResult* r, SQxLvImageData** left, SQxLvImageData** right) {
    CQxRef<IQxSurface> s[2];
    if (!r->GetSurface(s[0].put(), s[1].put()) || !s[0]) return keErrorCode_NoResult;
    SQxVideoResolution res{};
    QxSDKAppHelper::GetDeviceResolution(handle, res);
    HandOutImage(std::move(s[0]), res, left);
    HandOutImage(std::move(s[1]), res, right);
    return 0;
}

// A result sink for the caller's callback cb (any of the sink's callback
// kinds) with the handle's device output and original resolutions and the
// application's surface pool; the caller owns the reference.
template <class CB>
CQxRef<CQxLumoDeviceSink> MakeDeviceSink(void* handle, CB cb, void* user) {
    CQxRef<IQxSurfacePool> pool;
    QxSDKAppHelper::GetApp()->QuerySurfacePool(pool.put());
    SQxVideoResolution res{}, native{};
    QxSDKAppHelper::GetDeviceResolution(handle, res);
    QxSDKAppHelper::QueryOriResolution(handle, native);
    return CQxRef<CQxLumoDeviceSink>(new CQxLumoDeviceSink(cb, user, res, native, pool.get()));
}

// Application detectors bound to a handle under a type: before the detector
// is replaced or released, its continuous detection is stopped when
// running(tool) says it runs, and its sink is dropped.
// It counts as a stop of the pair (QxLvStartStopGate.h).
template <class Running>
void QuiesceDetector(void* handle, uint32_t type, Running&& running) {
    CQxRef<IQxDetect> tool;
    if (!QxSDKAppHelper::QueryBindTool(handle, type, tool.put()) || !tool) return;
    QxLvGate::Stop(handle, type, [&] {
        if (running(tool.get())) tool->EnableAutoDetect(false);
        tool->UnRegisterResultSink();
        return 0;
    });
}
// Binds a new detector of the type to the handle (one bound before is
// stopped and replaced): 0 or the binding's code.
template <class Running>
int BeginDetector(const SQxFrame& f, void* handle, uint32_t type, Running&& running) {
    return Call<Device<IQxDevice>>(f, handle, {}, [&](IQxDevice*) {
        QuiesceDetector(handle, type, running);
        return QxSDKAppHelper::InitDetectTool(&handle, 1, type);
    });
}
// Stops and releases the handle's detector of the type; nothing without one
// or before the library is initialised.
template <class Running>
void EndDetector(const char* name, void* handle, uint32_t type, Running&& running) {
    FreeVoid(
        name,
        [&] {
            if (!QxSDKAppHelper::GetApp()) return;
            QuiesceDetector(handle, type, running);
            QxSDKAppHelper::DestroyDetectTool(handle, type);
        },
        handle);
}

}  // namespace QxLvFrame
