// The point-cloud tools behind handles: the depth after-process tool, the
// cloud-point image generator and the RGB cloud-point tool. A handle is the
// tool's interface pointer itself; the handles handed out are kept in a set
// per kind, so a destroyed (or foreign) handle is refused like a null one,
// and every member holds a reference on its tool for the call (a callback
// may destroy the tool that calls it).
#include <mutex>
#include <set>

#include "algo/QxPointCloudToolInterfaces.h"
#include "capi/QxDetectUtils.h"
#include "capi/QxLvCallFrame.h"
#include "capi/QxLvMulDevHandles.h"
#include "core/QxApplication.h"

using namespace QxLvFrame;

namespace {

// The live handles of one tool kind. Each entry stands for the creation reference of one tool: Add
// takes it over, Lease adds a temporary one for a call, Remove gives it back. A pointer is cast to
// I* only after it was found in the set, so an unknown address is compared but never dereferenced.
template <class I>
class CQxLiveHandles {
public:
    // Keeps the creation reference of p; the handle is p.
    void* Add(I* p) {
        // A failed creation adds nothing, so null is never a member of the set.
        if (!p) return nullptr;
        std::lock_guard<std::mutex> g(m_lock);
        m_live.insert(p);
        return p;
    }
    CQxRef<I> Lease(void* h) {
        // The lookup and the taking of the reference share one lock. Otherwise a Remove on another
        // thread could drop the last reference between the two, and Share would touch a dead tool.
        std::lock_guard<std::mutex> g(m_lock);
        if (!h || !m_live.count(h)) return {};
        return CQxRef<I>::Share(static_cast<I*>(h));
    }
    // Hands back the creation reference (null for a handle that is not live).
    CQxRef<I> Remove(void* h) {
        // The lock ends with this function, while the returned reference is released later by the
        // caller. A tool's destructor therefore doesn't run under m_lock.
        std::lock_guard<std::mutex> g(m_lock);
        // erase gives the number of entries removed. When two threads destroy the same handle, one
        // sees 1 and gets the reference, the other sees 0 and gets null, so it is released once.
        if (!h || m_live.erase(h) == 0) return {};
        return CQxRef<I>(static_cast<I*>(h));
    }

private:
    // Guards m_live and is held only for the lookup or change, not while a tool member runs, so a
    // callback can enter these functions again without a deadlock.
    std::mutex m_lock;
    // Keyed by void* so that any incoming handle can be looked up before its type is known.
    std::set<void*> m_live;
};

// One set per kind keeps the kinds apart: a generator handle given to a depth function isn't found
// here and is refused, instead of being cast to the wrong interface.
CQxLiveHandles<IQxPointCloudDepthAftertProcess> s_depthTools;
CQxLiveHandles<IQxCloudPointImageGenerator> s_generators;
CQxLiveHandles<IQxRGBCloudPointTool> s_rgbTools;

// The frame of a tool member: the tool (nullCode when not live), the checks,
// then fn(tool) -> int.
template <class I, class Fn, class... A>
int ToolCall(CQxLiveHandles<I>& handles, const char* name, int nullCode, void* h, SQxChecks checks, Fn&& fn,
             const A&... args) {
    // The handle and arguments are recorded before the call, the result by Done after it, so
    // refused calls are traced too.
    CQxTrace<void*, A...> trace(name, h, args...);
    const int r = ProtectCode(name, [&]() -> int {
        // The lease lives inside the lambda, thus until fn has returned. If the handle is
        // destroyed meanwhile, the tool goes away when this reference does.
        CQxRef<I> tool = handles.Lease(h);
        // Liveness comes before the argument checks: a dead handle together with a null output
        // pointer answers nullCode, not the parameter error.
        if (!tool) return nullCode;
        // fn may dereference the pointers named in checks only because a failed check returns here
        // first.
        if (int c = FirstFailure(checks)) return c;
        return fn(tool.get());
    });
    trace.Done(r);
    return r;
}
template <class Fn, class... A>
int Depth(const char* name, void* h, SQxChecks checks, Fn&& fn, const A&... args) {
    // A depth handle that is not live has its own code, keErrorCode_InvalidToolHandle; the
    // generator and the RGB tool answer keErrorCode_NullData instead.
    return ToolCall(s_depthTools, name, keErrorCode_InvalidToolHandle, h, checks, fn, args...);
}
template <class Fn, class... A>
int Generator(const char* name, void* h, SQxChecks checks, Fn&& fn, const A&... args) {
    return ToolCall(s_generators, name, keErrorCode_NullData, h, checks, fn, args...);
}
template <class Fn, class... A>
int RGB(const char* name, void* h, SQxChecks checks, Fn&& fn, const A&... args) {
    return ToolCall(s_rgbTools, name, keErrorCode_NullData, h, checks, fn, args...);
}
template <class I>
int Destroy(CQxLiveHandles<I>& handles, const char* name, int nullCode, void* h) {
    // Destroying needs no lease, so it bypasses ToolCall; the second argument is the answer if an
    // exception ends the call.
    return Free(
        name, int(keErrorCode_NotSupported),
        [&]() -> int {
            // The creation reference is dropped when this local goes out of scope. A call still
            // running on the tool, even the one whose callback got here, has its own lease and
            // finishes on a living object.
            CQxRef<I> tool = handles.Remove(h);
            return tool ? 0 : nullCode;
        },
        h);
}

// The collecting members shared by the generator and the RGB tool: begin
// answers the tool's code, push and end answer 0.
template <class I>
int BeginPush(CQxLiveHandles<I>& handles, const char* name, void* h, uint32_t type) {
    // type appears twice, once captured for the tool and once as the argument to trace; the other
    // wrappers follow the same pattern.
    return ToolCall(
        handles, name, keErrorCode_NullData, h, {}, [&](I* t) { return t->BeginPushPoint(type); }, type);
}
template <class I>
int Push(CQxLiveHandles<I>& handles, const char* name, void* h, const void* data) {
    return ToolCall(
        handles, name, keErrorCode_NullData, h, {},
        [&](I* t) {
            t->PushPoint(data);
            return 0;
        },
        data);
}
template <class I>
int EndPush(CQxLiveHandles<I>& handles, const char* name, void* h) {
    return ToolCall(handles, name, keErrorCode_NullData, h, {}, [](I* t) {
        t->EndPushPoint();
        return 0;
    });
}

// A create function: app() -> handle or null; exceptions give null.
template <class Fn>
void* Create(const char* name, Fn&& fn, void* arg) {
    return Free(
        name, static_cast<void*>(nullptr),
        [&]() -> void* {
            // Must precede the dereference on the next line; without an application no tool can be
            // built and the handle is null.
            if (!QxSDKAppHelper::GetApp()) return nullptr;
            return fn(*QxSDKAppHelper::GetApp());
        },
        arg);
}

// Holds a C callback and its user pointer for the depth tool.
class CQxPointCloudDepthAPCallBackGeneralCB : public IQxPointCloudDepthAPCallBack {
public:
    CQxPointCloudDepthAPCallBackGeneralCB(QxLv_DepthImageCB callback, void* user) : m_cb(callback), m_user(user) {}
    void OnOutputDepthImage(SQxLvImageData* image, SQx3DPointMapTable* map) override {
        // A null callback is accepted at Begin and the output is then dropped here. Image and map
        // are passed on as they are, without a copy, together with the user pointer.
        if (m_cb) m_cb(image, map, m_user);
    }

private:
    QxLv_DepthImageCB m_cb;
    void* m_user;
};

int32_t FixedDisparity(IQxDevice* d) {
    // A device without information counts as having a fixed disparity of 0.
    const SQxLvEyeDeviceInfoEx* info = d->GetDeviceInfo();
    return info ? int32_t(info->nFixedDisparity) : 0;
}

// Mode 2: the range, the step and the scale from the attached sensor.
void UpdateDepthParam(IQxPointCloudDepthAftertProcess* tool) {
    // Works on a copy of the tool's parameters: read, change the fields the sensor can supply,
    // write back at the end. Fields not touched below keep their values.
    SQxPointCloudDepthAPParam p{};
    tool->GetParam(p);
    // In all other modes the values set by the caller stand.
    if (p.nMode != 2) return;
    // Both are filled from whichever object is attached: a multi-device laser tool leads to its
    // master device, a single device leads to the laser tool linked to it.
    CQxRef<IQxDetect> detect;
    CQxRef<IQxDevice> device;
    // An attached detect tool wins; the device branch is tried only without one. If the tool is of
    // another kind than the multi-device laser, device stays null and the range is left alone
    // below.
    if (tool->QueryAttachedDetect(detect.put()) && detect) {
        if (auto* multi = dynamic_cast<IQxDetectMultiDevLaser*>(detect.get())) multi->QueryMasterDevice(device.put());
    } else if (tool->QueryAttachedDevice(device.put()) && device) {
        CQxRef<CQxSDKDeviceCenter> center;
        if (CQxApplication* app = QxSDKAppHelper::GetApp(); app && app->QueryDeviceCenter(center.put()) && center)
            center->QueryLinkDetect(device.get(), keDetectType_Laser, detect.put());
    }
    // dynamic_cast of a null pointer gives null, so with no laser tool found the line step simply
    // stays as it was.
    if (auto* laser = dynamic_cast<IQxDetectLaser*>(detect.get()))
        p.fLineStep = float(laser->QueryDistancePerFrame(nullptr));
    double q[16] = {0};
    SQxLvROIRect left{}, right{};
    auto* sensor = dynamic_cast<IQxLumotrixDevice*>(device.get());
    double nearZ = 0, farZ = 0;
    // The order matters: the regions and the matrix must be filled before QueryDistanceFromROI
    // reads them. The first step that fails ends the chain and leads to the log line.
    if (sensor && sensor->GetDetectROI(left, right) == 0 && sensor->GetQMatrix(q) == 0 &&
        QxDetectUtils::QueryDistanceFromROI(left, right, q, FixedDisparity(sensor), nearZ, farZ)) {
        p.fNearDistance = float(nearZ);
        p.fFarDistance = float(farZ);
        // Splits the range into 255 equal steps, so that near + 255 * scale gives far. A range
        // from 200 to 710 gives 510 / 255 = 2 per step.
        p.fDepthScale = float((farZ - nearZ) / 255.0);
    } else {
        // Near, far and scale keep their old values here, but a line step taken from the laser
        // above is still written back.
        QxLogUtils::PrintLog(2, "PointCloudDepthAP: no sensor to take the depth range from");
    }
    // Lifts the step to the tool's minimum before it is set: with a minimum of 0.05 a step of 0.02
    // becomes 0.05, while 0.1 stays. This also holds for a step that didn't come from a laser.
    if (tool->GetMinLineStep() > double(p.fLineStep)) p.fLineStep = float(tool->GetMinLineStep());
    tool->SetParam(p);
}

}  // namespace

// ---- depth after-process tool ----

QXLV_API QxLvCloudPointAPHandle QxLv_CreateCloudPointAPTool(void) {
    return Create(
        __func__,
        [](CQxApplication& app) -> void* {
            CQxRef<IQxRandomMemBlockPool> pool;
            IQxPointCloudDepthAftertProcess* tool = nullptr;
            // Each part is tested before the next uses it; the pool reference is local and ends
            // with the lambda, whatever the outcome.
            if (!app.QueryMemoryPool(pool.put()) || !pool || !QxCreatePointCloudDepthAP(pool.get(), &tool))
                return nullptr;
            // From here the set holds the creation reference, until QxLv_DestroyCloudPointAPTool.
            return s_depthTools.Add(tool);
        },
        nullptr);
}

QXLV_API int QxLv_AttachHandleForCloudPointAP(QxLvCloudPointAPHandle tool, QxLvDeviceHandle handle) {
    return Depth(
        __func__, tool, {},
        [&](IQxPointCloudDepthAftertProcess* t) {
            CQxRef<IQxDevice> device;
            // A bad device handle answers keErrorCode_NullHandle, which the caller can tell from
            // the keErrorCode_InvalidToolHandle of a bad tool.
            if (!QxSDKAppHelper::GetApp() || !QxSDKAppHelper::QueryDevice(handle, device.put()) || !device)
                return int(keErrorCode_NullHandle);
            return t->AttachDevice(device.get());
        },
        handle);
}

QXLV_API int QxLv_AttachDetectToolForCloudPointAP(QxLvCloudPointAPHandle tool, QxLvMulDevHandle multi) {
    return Depth(
        __func__, tool, {},
        [&](IQxPointCloudDepthAftertProcess* t) {
            // The lease keeps the multi-device tool alive while it is being attached, even if its
            // handle is destroyed at the same time.
            CQxRef<IQxDetectMultiDevLaser> m = QxLeaseMulDevHandle(multi);
            return m ? t->AttachDetectTool(m.get()) : int(keErrorCode_InvalidMulDevHandle);
        },
        multi);
}

QXLV_API int QxLv_DetachHandleForCloudPointAP(QxLvCloudPointAPHandle tool) {
    return Depth(__func__, tool, {}, [](IQxPointCloudDepthAftertProcess* t) {
        t->Detach();
        return 0;
    });
}

QXLV_API int QxLv_SetCloudPointAPBaseLine(QxLvCloudPointAPHandle tool, const void* data, uint32_t type) {
    return Depth(
        __func__, tool, {}, [&](IQxPointCloudDepthAftertProcess* t) { return t->SetBaseLine(data, type); }, data, type);
}

QXLV_API int QxLv_SetCloudPointAPParam(QxLvCloudPointAPHandle tool, SQxPointCloudDepthAPParam* param) {
    return Depth(
        __func__, tool, {{!param, keErrorCode_InvalidParam}},
        [&](IQxPointCloudDepthAftertProcess* t) {
            // param is both input and output: after a success it is overwritten with the values
            // the tool now holds, after a failure it is left as the caller filled it.
            const int rc = t->SetParam(*param);
            if (rc == 0) t->GetParam(*param);
            return rc;
        },
        param);
}

QXLV_API int QxLv_GetCloudPointAPParam(QxLvCloudPointAPHandle tool, SQxPointCloudDepthAPParam* param) {
    return Depth(
        __func__, tool, {{!param, keErrorCode_InvalidParam}},
        [&](IQxPointCloudDepthAftertProcess* t) {
            // This getter can change the tool: in mode 2 the range, step and scale are first
            // refreshed from the sensor, so the caller reads current values, not those last set.
            UpdateDepthParam(t);
            t->GetParam(*param);
            return 0;
        },
        param);
}

QXLV_API int QxLv_GetCloudPointAPImageHeight(QxLvCloudPointAPHandle tool, int* height) {
    return Depth(
        __func__, tool, {{!height, keErrorCode_InvalidParam}},
        [&](IQxPointCloudDepthAftertProcess* t) {
            *height = int(t->GetImageHeight());
            return 0;
        },
        height);
}

QXLV_API int QxLv_EnableCloudPointAPBaseLineMode(QxLvCloudPointAPHandle tool, uint8_t on) {
    return Depth(
        __func__, tool, {},
        [&](IQxPointCloudDepthAftertProcess* t) {
            // Any non-zero byte switches the mode on.
            t->EnableBaseLineMode(on != 0);
            return 0;
        },
        on);
}

QXLV_API uint8_t QxLv_IsEnableCloudPointAPBaseLineMode(QxLvCloudPointAPHandle tool) {
    // The code from Depth is dropped, so 0 means either that the mode is off or that the handle is
    // not live.
    uint8_t on = 0;
    Depth(__func__, tool, {}, [&](IQxPointCloudDepthAftertProcess* t) {
        on = t->IsEnableBaseLineMode() ? 1 : 0;
        return 0;
    });
    return on;
}

QXLV_API int QxLv_SetCloudPointAPImageWidth(QxLvCloudPointAPHandle tool, uint32_t width) {
    return Depth(
        __func__, tool, {},
        [&](IQxPointCloudDepthAftertProcess* t) {
            t->SetImageWidth(width);
            return 0;
        },
        width);
}

QXLV_API int QxLv_BeginCloudPointAfterProc(QxLvCloudPointAPHandle tool, uint32_t type, uint32_t bits, uint32_t flags,
                                           QxLv_DepthImageCB callback, void* user) {
    return Depth(
        __func__, tool, {},
        [&](IQxPointCloudDepthAftertProcess* t) {
            // Has to come before Begin, so that a run in mode 2 starts with the sensor's present
            // range and step.
            UpdateDepthParam(t);
            CQxRef<IQxPointCloudDepthAPCallBack> cb(new CQxPointCloudDepthAPCallBackGeneralCB(callback, user));
            // Installed before Begin so that output has a receiver from the start. The local
            // reference ends with this lambda; QxLv_EndCloudPointAfterProc asks the tool for the
            // adapter again.
            t->SetCallBack(cb.get());
            return t->Begin(type, bits, flags);
        },
        type, bits, flags, callback, user);
}

QXLV_API int QxLv_CloudPointAfterProc(QxLvCloudPointAPHandle tool, const void* data) {
    return Depth(
        __func__, tool, {},
        [&](IQxPointCloudDepthAftertProcess* t) {
            // Belongs between Begin and End. Images arrive through the callback, so the 0 says
            // only that the call went through, not that an image came out.
            t->Process(data);
            return 0;
        },
        data);
}

QXLV_API int QxLv_EndCloudPointAfterProc(QxLvCloudPointAPHandle tool) {
    return Depth(__func__, tool, {}, [](IQxPointCloudDepthAftertProcess* t) {
        // End runs while the callback is still installed, so anything it outputs can still be
        // delivered.
        t->End();
        // Only an adapter of the class that Begin installs is taken off; a callback object of
        // another class stays in place.
        CQxRef<IQxPointCloudDepthAPCallBack> cb;
        if (t->QueryCallBack(cb.put()) && dynamic_cast<CQxPointCloudDepthAPCallBackGeneralCB*>(cb.get()))
            t->SetCallBack(nullptr);
        return 0;
    });
}

QXLV_API int QxLv_DestroyCloudPointAPTool(QxLvCloudPointAPHandle tool) {
    return Destroy(s_depthTools, __func__, keErrorCode_InvalidToolHandle, tool);
}

// ---- cloud-point image generator ----

QXLV_API QxLvImageGeneratorHandle QxLv_CreateImageGenerator(QxLvDeviceHandle handle) {
    return Create(
        __func__,
        [&](CQxApplication& app) -> void* {
            CQxRef<IQxRandomMemBlockPool> memory;
            CQxRef<IQxSurfacePool> surfaces;
            CQxRef<IQxDevice> device;
            IQxCloudPointImageGenerator* g = nullptr;
            // The null handle is refused first, and the factory runs last, once the device and
            // both pools are there. Any failure gives a null handle and adds nothing to the set.
            if (!handle || !QxSDKAppHelper::QueryDevice(handle, device.put()) || !device ||
                !app.QueryMemoryPool(memory.put()) || !memory || !app.QuerySurfacePool(surfaces.put()) || !surfaces ||
                !QxCreateCloudPointImageGenerator(surfaces.get(), device.get(), &g))
                return nullptr;
            return s_generators.Add(g);
        },
        handle);
}

QXLV_API int QxLv_BeginPushPointToImageGenerator(QxLvImageGeneratorHandle generator, uint32_t type) {
    // Starts a collection; pushes follow, then the end call.
    return BeginPush(s_generators, __func__, generator, type);
}

QXLV_API int QxLv_PushPointToImageGenerator(QxLvImageGeneratorHandle generator, const void* data) {
    return Push(s_generators, __func__, generator, data);
}

QXLV_API int QxLv_EndPushPointToImageGenerator(QxLvImageGeneratorHandle generator) {
    return EndPush(s_generators, __func__, generator);
}

QXLV_API int QxLv_GetImageFromImageGenerator(QxLvImageGeneratorHandle generator, SQxLvImageData** image) {
    return Generator(
        __func__, generator, {{!image, keErrorCode_NullParam}},
        [&](IQxCloudPointImageGenerator* g) {
            *image = nullptr;
            CQxRef<IQxSurface> s;
            // A dead handle is refused before *image is cleared, but at this point it is null
            // already, so keErrorCode_NoResult comes with a null image.
            if (!g->QueryImage(s.put()) || !s) return int(keErrorCode_NoResult);
            return QxSDKAppHelper::CreateImageData(s.get(), image) ? 0 : int(keErrorCode_NoMemory);
        },
        image);
}

QXLV_API int QxLv_SaveDepthMapImageFromImageGenerator(QxLvImageGeneratorHandle generator, const char* path) {
    return Generator(
        __func__, generator, {}, [&](IQxCloudPointImageGenerator* g) { return g->SaveDepthMap(path); }, path);
}

QXLV_API int QxLv_Find3DPointFrom2DPosForImageGenerator(QxLvImageGeneratorHandle generator, uint32_t x, uint32_t y,
                                                        SQxLv3DPoint* point) {
    // x and y are handed on without a range check here; the answer is the generator's own code.
    return Generator(
        __func__, generator, {{!point, keErrorCode_NullParam}},
        [&](IQxCloudPointImageGenerator* g) { return g->Find3DPointFrom2DPos(x, y, *point); }, x, y, point);
}

QXLV_API int QxLv_DestroyImageGenerator(QxLvImageGeneratorHandle generator) {
    return Destroy(s_generators, __func__, keErrorCode_NullData, generator);
}

// ---- RGB cloud-point tool ----

QXLV_API QxLvRGBCloudPointHandle QxLv_CreateRGBCloudPointTool(QxLvDeviceHandle handle) {
    return Create(
        __func__,
        [&](CQxApplication& app) -> void* {
            CQxRef<IQxLumotrixDevice> sensor;
            CQxRef<IQxRGBCamera> camera;
            CQxRef<IQxRandomMemBlockPool> memory;
            // The camera's resolution is read once, at creation, and given to the tool.
            SQxVideoResolution res{};
            IQxRGBCloudPointTool* t = nullptr;
            // Sensor, camera and resolution depend on each other in this order. The queries answer
            // true on success but GetResolution answers 0, hence the different test.
            if (!handle || !QxSDKAppHelper::ConvertDetectDevice(handle, sensor.put()) || !sensor ||
                !sensor->QueryRGBCamera(camera.put()) || !camera || camera->GetResolution(res) != 0 ||
                !app.QueryMemoryPool(memory.put()) || !memory || !QxCreateRGBCloudPointTool(sensor.get(), res, &t))
                return nullptr;
            return s_rgbTools.Add(t);
        },
        handle);
}

QXLV_API int QxLv_BeginPushPointToRGBCloudPointTool(QxLvRGBCloudPointHandle tool, uint32_t type) {
    return BeginPush(s_rgbTools, __func__, tool, type);
}

QXLV_API int QxLv_PushPointToRGBCloudPointTool(QxLvRGBCloudPointHandle tool, const void* data) {
    return Push(s_rgbTools, __func__, tool, data);
}

QXLV_API int QxLv_EndPushPointToRGBCloudPointTool(QxLvRGBCloudPointHandle tool) {
    return EndPush(s_rgbTools, __func__, tool);
}

QXLV_API int QxLv_Find3DPointFrom2DPosForRGBCloudPointTool(QxLvRGBCloudPointHandle tool, SQxLv2DPoint pos,
                                                           SQxLv3DPoint* point) {
    // pos comes by value and is traced by its coordinates; only the output pointer needs a check.
    return RGB(
        __func__, tool, {{!point, keErrorCode_NullParam}},
        [&](IQxRGBCloudPointTool* t) { return t->Find3DPointFrom2DPos(pos, *point); }, pos.x, pos.y, point);
}

QXLV_API int QxLv_Find2DPosFrom3DPointForRGBCloudPointTool(QxLvRGBCloudPointHandle tool, SQxLv3DPoint point,
                                                           SQxLv2DPoint* pos) {
    // The reverse of the lookup above: a 3D point in, its 2D position out.
    return RGB(
        __func__, tool, {{!pos, keErrorCode_NullParam}},
        [&](IQxRGBCloudPointTool* t) { return t->Find2DPosFrom3DPoint(point, *pos); }, point.x, point.y, point.z, pos);
}

QXLV_API int QxLv_DestroyRGBCloudPointTool(QxLvRGBCloudPointHandle tool) {
    return Destroy(s_rgbTools, __func__, keErrorCode_NullData, tool);
}
