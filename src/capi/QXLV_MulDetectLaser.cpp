// The multi-device laser family: Begin hands the group's tool itself to the
// caller as the multi-device handle; every other member takes that handle.
// Handles are kept in a set of live handles, so a handle that was ended (or
// never begun) is refused like a null one instead of being followed.
#include <algorithm>
#include <mutex>
#include <set>
#include <vector>

#include "capi/QxDetectUtils.h"
#include "capi/QxLvCallFrame.h"
#include "capi/QxLvMulDevHandles.h"
#include "capi/QxLvStartStopGate.h"
#include "core/QxApplication.h"
#include "core/QxDeviceNotify.h"
#include "core/QxLumoDetectSink.h"
#include "kernel/QxThread.h"
#include "multidevice/QxMulDevInterfaces.h"

using namespace QxLvFrame;

namespace {
// The lower end of the height filter range. It lies so far below zero that in practice the
// caller's height, the upper end, does the filtering.
constexpr double kNoLowBound = -99999999999.0;
constexpr uint32_t kHeightFilter = 16;
// The start and stop of a multi-device handle's tool run one at a time (one tool per handle).
constexpr uint32_t kMulDevGate = 0;

// Guards s_handles. It is held for a lookup or a change of the set and let go before a tool is
// stopped, because a callback on another thread may itself need it in Lease.
std::mutex s_handleLock;
// An entry stands for one reference to a tool, detached from its CQxRef when the handle was begun.
// Whoever takes the entry out of the set owes the release of that reference.
std::set<void*> s_handles;

// The handle's tool with a reference, or null for a handle that is not live.
CQxRef<IQxDetectMultiDevLaser> Lease(void* handle) {
    // The lock spans both the lookup and Share, so another thread cannot end the handle and
    // release the tool between finding it and referencing it.
    std::lock_guard<std::mutex> lk(s_handleLock);
    // The lookup compares addresses and does not dereference the pointer, so a stale value can be
    // tested here.
    if (!handle || !s_handles.count(handle)) return {};
    // The void* was made from an IQxDetectLaser*, so it has to go back to that type first. A
    // direct cast to IQxDetectMultiDevLaser* could yield a wrong address where the two interfaces
    // sit at different places in the object.
    return CQxRef<IQxDetectMultiDevLaser>::Share(
        dynamic_cast<IQxDetectMultiDevLaser*>(static_cast<IQxDetectLaser*>(handle)));
}

}  // namespace

// Lease has internal linkage; this makes it callable from other sources. The caller gets a
// reference of its own and has to test it for null.
CQxRef<IQxDetectMultiDevLaser> QxLeaseMulDevHandle(void* handle) { return Lease(handle); }

namespace {

// One code fills both code fields of the frame. MulDev returns it for a null handle as well as for
// a handle that is no longer live.
SQxFrame F(const char* name, int nullHandle = keErrorCode_InvalidMulDevHandle) {
    return {name, nullHandle, nullHandle};
}

// The frame of a member that takes the multi-device handle: application,
// handle, the member's own checks, then fn(tool) -> int.
template <class Fn, class... A>
int MulDev(const SQxFrame& f, void* handle, SQxChecks checks, Fn&& fn, const A&... args) {
    // Built ahead of the checks and closed with the final code, so a refused call is traced like a
    // successful one.
    CQxTrace<void*, A...> trace(f.name, handle, args...);
    const int r = ProtectCode(f.name, [&]() -> int {
        // The order decides which code the caller sees. With a null handle and a bad argument the
        // handle's code wins; with an ended but non-null handle the argument's code wins, since
        // liveness is tested after the member's checks.
        if (!QxSDKAppHelper::GetApp()) return f.noApp;
        if (!handle) return f.nullHandle;
        if (int c = FirstFailure(checks)) return c;
        // The reference is held until fn returns. If another thread ends the handle meanwhile,
        // that drops the handle's reference but not this one, so the tool object outlives the
        // call.
        CQxRef<IQxDetectMultiDevLaser> t = Lease(handle);
        if (!t) return f.nullHandle;
        return fn(t.get());
    });
    trace.Done(r);
    return r;
}

// A flag query: the flag, or 0 with the guard's code in the optional int*.
template <class Fn>
uint8_t MulDevFlag(const char* name, void* handle, int* code, Fn&& fn) {
    uint8_t flag = 0;
    // The inner function returns 0 once the tool was asked, so a non-zero r comes from the frame
    // and not from the flag itself.
    const int r = MulDev(F(name), handle, {}, [&](IQxDetectMultiDevLaser* t) {
        flag = fn(t) ? 1 : 0;
        return 0;
    });
    // The code is written on success too, as 0. That lets a caller tell a real 0 flag from a call
    // that failed.
    if (code) *code = r;
    return r == 0 ? flag : 0;
}

// A setter whose tool operation has no result: 0.
template <class Op, class... A>
int MulDevVoid(const char* name, void* handle, Op op, const A&... args) {
    return MulDev(
        F(name), handle, {},
        [&](IQxDetectMultiDevLaser* t) {
            // A 0 from this helper means that the tool was reached. It says nothing about whether
            // the tool accepted the value.
            op(t);
            return 0;
        },
        args...);
}

// A value getter: a null out gives nullCode, else *out = get(tool) and 0.
template <class T, class Get>
int MulDevValue(const char* name, void* handle, T* out, int nullCode, Get get) {
    // The null test runs before the tool is asked, so the write through out needs no test of its
    // own. On a failure of the frame *out keeps its old value.
    return MulDev(
        F(name), handle, {{!out, nullCode}},
        [&](IQxDetectMultiDevLaser* t) {
            *out = static_cast<T>(get(t));
            return 0;
        },
        out);
}

// The current one-shot line copied with the copy rule of every array getter.
template <class T>
int CopyResult(const char* name, void* handle, T* points, int* count, bool twoD) {
    // On entry *count is the room in points, on return the number of points available. With room
    // for 100 and a line of 250, 100 points are copied and *count becomes 250. A null points
    // copies nothing and still reports 250, which serves to size the array.
    return MulDev(
        F(name), handle, {{!count, keErrorCode_NullParam}},
        [&](IQxDetectMultiDevLaser* t) -> int {
            CQxRef<IQxDetectResult> r;
            // A failure here leaves *count as the caller set it, whereas a result that is not a
            // laser line sets it to 0. Both answer -1.
            if (t->GetDetectResult(r.put()) != 0 || !r) return -1;
            auto* line = dynamic_cast<IQxDetectLaserResult*>(r.get());
            int n = 0;
            // The copy below is raw bytes of sizeof(T), so twoD has to agree with T: true goes
            // with SQxLv2DPosition, false with SQxLv3DPosition.
            const void* src = !line  ? nullptr
                              : twoD ? line->Get2DResult(keResultDataType_Position, n)
                                     : line->Get3DResult(keResultDataType_Position, n);
            // Has to be computed before *count is overwritten. A negative length counts as 0, and
            // a negative room makes k negative, which the k > 0 test turns into no copy.
            const int k = std::min(std::max(n, 0), *count);
            if (line && k > 0 && src && points) std::memcpy(points, src, size_t(k) * sizeof(T));
            *count = std::max(n, 0);
            return line ? 0 : -1;
        },
        points, count);
}

// A start of continuous detection: a sink over the tool's resolution.
template <class CB>
int Start(IQxDetectMultiDevLaser* t, CB cb, void* user, EQxResultDataType type, bool ex) {
    CQxRef<IQxSurfacePool> pool;
    QxSDKAppHelper::GetApp()->QuerySurfacePool(pool.put());
    // The Ex start insists on a surface pool, while the plain start goes on with a null one. The
    // test comes before anything is changed on the tool.
    if (ex && !pool) return keErrorCode_ToolNotBound;
    SQxVideoResolution res{};
    t->GetResolution(res);
    {
        // The block drops this function's own reference to the sink straight after registration,
        // so none is held here while detection runs.
        CQxRef<CQxLumoDeviceSink> sink(new CQxLumoDeviceSink(cb, user, res, res, pool.get()));
        if (ex) sink->SetResultType(type);
        // Registered before EnableAutoDetect, so that the first result already has a receiver.
        t->RegisterResultSink(sink.get());
    }
    pool.reset();
    t->SetLaserResultDataType(type);
    const int r = t->EnableAutoDetect(true);
    // A failed Ex start takes its sink off the tool again; r still carries the tool's own code.
    if (r != 0 && ex) t->UnRegisterResultSink();
    return r;
}

// The devices of the caller's handles (a null entry where a handle has none);
// released when the holder goes.
struct SQxDevices {
    // These own the devices; the pointers in v are borrowed from them, so v must not be used after
    // the holder is gone.
    std::vector<CQxRef<IQxDevice>> refs;
    std::vector<IQxDevice*> v;  // the same devices, as the tool takes them
    SQxDevices(QxLvDeviceHandle* handles, uint32_t count) : refs(handles ? count : 0) {
        for (size_t i = 0; i < refs.size(); ++i) {
            // The answer is not tested. A handle without a device still fills its place, so index
            // i in v stays index i of the caller's arrays.
            QxSDKAppHelper::QueryDevice(handles[i], refs[i].put());
            v.push_back(refs[i].get());
        }
    }
};
}  // namespace

QXLV_API QxLvMulDevHandle QxLv_BeginMultiDeviceDetectLaser(QxLvDeviceHandle* handles, int count, int* code) {
    void* handle = nullptr;
    // A group needs at least two devices: a count of 1, 0 or less is refused with the same code as
    // a tool that could not be created.
    const int r = App(
        {__func__}, {{!handles || count < 2, keErrorCode_CreateToolFailed}},
        [&]() -> int {
            CQxRef<IQxDetectLaser> tool;
            const int c = QxSDKAppHelper::CreateMultiLaserSolvnaeTool(handles, count, tool.put());
            // The specific reason in c is not passed on; the caller sees one code for each way the
            // creation can fail.
            if (c != 0 || !tool) return int(keErrorCode_CreateToolFailed);
            std::lock_guard<std::mutex> lk(s_handleLock);
            // The handle holds the tool's reference until it is ended.
            handle = tool.detach();
            // The address stored is that of the IQxDetectLaser interface, the type that Lease and
            // the two ending functions cast it back to. Storing another interface's address would
            // break all three.
            s_handles.insert(handle);
            return 0;
        },
        handles, count);
    if (code) *code = r;
    return r == 0 ? handle : nullptr;
}

namespace {
// Stopped and without a sink before it goes, so no capture calls into it.
// From a callback the tool goes on the reaper: its teardown waits for the
// thread that runs the callback.
void EndTool(IQxDetectLaser* tool) {
    // The order matters: stop the detection, take the sink away, then give up the reference. An
    // idle tool is not sent a stop.
    if (tool->IsAutoDetecting()) tool->EnableAutoDetect(false);
    tool->UnRegisterResultSink();
    // Gives up the reference that the handle held, so the tool must not be touched here
    // afterwards. Calls that leased the tool keep it alive through their own references.
    QxKernel::ReleaseOffLibraryThread(tool);
}
}  // namespace

// Emptying the set in one step under the lock makes all the handles invalid at once. A concurrent
// end then finds no entry and leaves the tool to this function, so no tool is released twice.
void QxDetectUtils::EndAllMulDevTools() {
    std::set<void*> all;
    {
        std::lock_guard<std::mutex> lk(s_handleLock);
        all.swap(s_handles);
    }
    // Runs after the lock is released, since stopping a tool may have to wait for a callback that
    // is itself waiting in Lease.
    for (void* h : all) EndTool(static_cast<IQxDetectLaser*>(h));
}

// Takes the address of the handle and nulls it. Ending an already null or ended handle answers 0,
// so a second call with the same variable is harmless; a null address answers -1.
QXLV_API int QxLv_EndMultiDeviceDetectLaser(QxLvMulDevHandle* handle) {
    return Free(
        __func__, int(keErrorCode_NotSupported),
        [&]() -> int {
            if (!handle) return -1;
            IQxDetectLaser* tool = nullptr;
            {
                std::lock_guard<std::mutex> lk(s_handleLock);
                // The result of erase decides who ends the tool. When two threads end the same
                // handle, one gets 1 and goes on with the tool, while the other gets 0 and just
                // clears its variable.
                if (*handle && s_handles.erase(*handle)) tool = static_cast<IQxDetectLaser*>(*handle);
            }
            if (tool) EndTool(tool);
            *handle = nullptr;
            return 0;
        },
        handle);
}

// No code is handed out, so 0 can mean that the device is not the master, that it is null or
// unknown, or that the handle was refused.
QXLV_API uint8_t QxLv_IsMasterDev(QxLvMulDevHandle handle, QxLvDeviceHandle device) {
    return MulDevFlag(__func__, handle, nullptr, [&](IQxDetectMultiDevLaser* t) {
        CQxRef<IQxDevice> d;
        return device && QxSDKAppHelper::QueryDevice(device, d.put()) && t->IsMasterDev(d.get());
    });
}

QXLV_API int QxLv_SetMulDevLaserStandard(QxLvMulDevHandle handle, SQxLvROIRect* left, int leftCount,
                                         SQxLvROIRect* right, int rightCount, double maxDeviation) {
    return MulDev(
        F(__func__), handle, {},
        [&](IQxDetectMultiDevLaser* t) {
            // A null array or a count of 0 or less leaves that side's list empty, and the empty
            // list is still passed on. The deviation loses its fraction: 2.9 reaches the tool as
            // 2.
            std::vector<SQxLvROIRect> l, r;
            if (left && leftCount > 0) l.assign(left, left + leftCount);
            if (right && rightCount > 0) r.assign(right, right + rightCount);
            return t->SetLaserStandard(int(maxDeviation), l, r);
        },
        left, leftCount, right, rightCount, maxDeviation);
}

QXLV_API int QxLv_ClearMulDevLaserStandard(QxLvMulDevHandle handle) {
    return MulDev(F(__func__), handle, {}, [](IQxDetectMultiDevLaser* t) { return t->ClearLaserStandard(); });
}

QXLV_API int QxLv_SetMulDevLaserThres(QxLvMulDevHandle handle, uint32_t threshold) {
    // The threshold is capped at 0x7FFFFFFF before it becomes an int. Without the cap 3000000000
    // would turn negative; with it the tool gets 2147483647.
    return MulDev(
        F(__func__), handle, {},
        [&](IQxDetectMultiDevLaser* t) { return t->SetLaserThres(int(std::min<uint32_t>(threshold, 0x7FFFFFFF))); },
        threshold);
}

QXLV_API int QxLv_ConfigMulDevLaserLineFilterHeight(QxLvMulDevHandle handle, double height) {
    return MulDev(
        F(__func__), handle, {},
        [&](IQxDetectMultiDevLaser* t) {
            double range[2] = {kNoLowBound, height};
            return t->SetFilterRange(kHeightFilter, range);
        },
        height);
}

QXLV_API int QxLv_ConfigMulDevLaserLineMaxDeviation(QxLvMulDevHandle handle, double deviation) {
    return MulDev(
        F(__func__), handle, {}, [&](IQxDetectMultiDevLaser* t) { return t->SetMaxDeviation(deviation); }, deviation);
}

QXLV_API int QxLv_ConfigMulDevLaserBeginOffsetValue(QxLvMulDevHandle handle, double offset) {
    return MulDev(
        F(__func__), handle, {}, [&](IQxDetectMultiDevLaser* t) { return t->SetOffsetValue(offset); }, offset);
}

QXLV_API int QxLv_SetMulDevPointCloudProcMode(QxLvMulDevHandle handle, uint32_t mode) {
    return MulDev(
        F(__func__), handle, {},
        [&](IQxDetectMultiDevLaser* t) { return t->SetPointCloudProcMode(EQxPointCloudProcMode(mode)); }, mode);
}

QXLV_API int QxLv_SetMulDevFixedStep(QxLvMulDevHandle handle, double step) {
    return MulDev(
        F(__func__), handle, {}, [&](IQxDetectMultiDevLaser* t) { return t->SetFixedStep(step); }, step);
}

QXLV_API int QxLv_ConfigMulDevLaserObjRunSpeedValue(QxLvMulDevHandle handle, uint32_t direction, double speed) {
    return MulDev(
        F(__func__), handle, {},
        [&](IQxDetectMultiDevLaser* t) {
            // The direction is set first and gives no code of its own. The code returned is that
            // of the speed, so a refused speed still leaves the new direction in place.
            t->SetRunDirection(EQxObjRunDirect(direction));
            return t->SetRunSpeedValue(speed);
        },
        direction, speed);
}

QXLV_API int QxLv_ConfigMulDevLaserRollerRadius(QxLvMulDevHandle handle, double radius) {
    return MulDev(
        F(__func__), handle, {}, [&](IQxDetectMultiDevLaser* t) { return t->SetRollerRadius(radius); }, radius);
}

QXLV_API int QxLv_GetMulDevLaserRollerRadius(QxLvMulDevHandle handle, double* radius) {
    return MulDevValue(__func__, handle, radius, keErrorCode_NullParam,
                       [](IQxDetectMultiDevLaser* t) { return t->GetRollerRadius(); });
}

QXLV_API int QxLv_SetMulDevLaserEncoderResolution(QxLvMulDevHandle handle, uint32_t resolution) {
    return MulDevVoid(
        __func__, handle, [&](IQxDetectMultiDevLaser* t) { t->SetEncoderResolution(resolution); }, resolution);
}

QXLV_API int QxLv_GetMulDevLaserEncoderResolution(QxLvMulDevHandle handle, int* resolution) {
    return MulDevValue(__func__, handle, resolution, keErrorCode_NullParam,
                       [](IQxDetectMultiDevLaser* t) { return t->GetEncoderResolution(); });
}

QXLV_API int QxLv_MulDevDetectLaser(QxLvMulDevHandle handle) {
    return MulDev(F(__func__), handle, {}, [](IQxDetectMultiDevLaser* t) { return t->Detect(); });
}

QXLV_API int QxLv_SwitchMulDevExternTrigger(QxLvMulDevHandle handle, EQxMultiDevWorkMode mode) {
    return MulDevVoid(
        __func__, handle, [&](IQxDetectMultiDevLaser* t) { t->SwitchExternTrigger(mode); }, mode);
}

QXLV_API int QxLv_EnableMulDevCalcMatrix(QxLvMulDevHandle handle, uint8_t on) {
    return MulDevVoid(
        __func__, handle, [&](IQxDetectMultiDevLaser* t) { t->EnableCalcMatrix(on); }, on);
}

QXLV_API int QxLv_EnableMulDevUseAllPoint(QxLvMulDevHandle handle, uint8_t on) {
    return MulDevVoid(
        __func__, handle, [&](IQxDetectMultiDevLaser* t) { t->EnableUseAllPointData(on); }, on);
}

QXLV_API int QxLv_SetMulDevOverlayProcessType(QxLvMulDevHandle handle, EQxMulDevOverlayProcessType type) {
    return MulDevVoid(
        __func__, handle, [&](IQxDetectMultiDevLaser* t) { t->SetOverlayProcessType(type); }, type);
}

QXLV_API int QxLv_GetMulDevOverlayProcessType(QxLvMulDevHandle handle, int* type) {
    return MulDevValue(__func__, handle, type, keErrorCode_NullParam,
                       [](IQxDetectMultiDevLaser* t) { return t->GetOverlayProcessType(); });
}

QXLV_API int QxLv_QueryMulDevParamRange(QxLvMulDevHandle handle, uint32_t paramType, uint32_t* minimum,
                                        uint32_t* maximum) {
    // The out pointers become references in the tool call, so both must be tested beforehand. Once
    // the tool has been asked the answer is 0.
    return MulDev(
        F(__func__), handle, {{!minimum || !maximum, keErrorCode_NullParam}},
        [&](IQxDetectMultiDevLaser* t) {
            t->QueryParamRange(EQxDeviceParamType(paramType), *minimum, *maximum);
            return 0;
        },
        paramType, minimum, maximum);
}

QXLV_API int QxLv_UpdateMulDevCalibration(QxLvMulDevHandle handle) {
    return MulDevVoid(__func__, handle, [](IQxDetectMultiDevLaser* t) { t->UpdateCalibrationData(); });
}

QXLV_API int QxLv_GetMulDevLaser2DResult(QxLvMulDevHandle handle, SQxLv2DPosition* points, int* count) {
    return CopyResult(__func__, handle, points, count, true);
}

QXLV_API int QxLv_GetMulDevLaser3DResult(QxLvMulDevHandle handle, SQxLv3DPosition* points, int* count) {
    return CopyResult(__func__, handle, points, count, false);
}

QXLV_API int QxLv_StartMulDeviceAutoDetect(QxLvMulDevHandle handle, QxLv_LaserPointCB callback, void* user) {
    return MulDev(
        F(__func__), handle, {},
        [&](IQxDetectMultiDevLaser* t) {
            // The gate is keyed by the handle and kMulDevGate, and QxLv_StopMulDeviceAutoDetect
            // uses the same pair. A different key on either side would let a start and a stop
            // overlap.
            return QxLvGate::Start(handle, kMulDevGate,
                                   [&] { return Start(t, callback, user, keResultDataType_Position, false); });
        },
        callback, user);
}

QXLV_API int QxLv_StartMulDeviceAutoDetectEx(QxLvMulDevHandle handle, EQxResultDataType type, QxLv_LaserLineCB callback,
                                             void* user) {
    return MulDev(
        F(__func__), handle, {{!callback, keErrorCode_NullCallback}},
        [&](IQxDetectMultiDevLaser* t) {
            return QxLvGate::Start(handle, kMulDevGate, [&] {
                // Asked inside the gate: of two starts at the same moment the second sees the
                // first one's detection and answers busy. Asked before Start, it also leaves the
                // running stream's sink alone.
                return t->IsAutoDetecting() ? int(keErrorCode_Busy) : Start(t, callback, user, type, true);
            });
        },
        type, callback, user);
}

QXLV_API int QxLv_StopMulDeviceAutoDetect(QxLvMulDevHandle handle) {
    return MulDev(F(__func__), handle, {},
                  [&](IQxDetectMultiDevLaser* t) { return QxLvGate::StopTool(handle, kMulDevGate, t); });
}

QXLV_API int QxLv_SetMulDevType(QxLvMulDevHandle handle, EQxMultiDevType type) {
    return MulDev(
        F(__func__), handle, {}, [&](IQxDetectMultiDevLaser* t) { return t->SetMulDevType(type); }, type);
}

QXLV_API int QxLv_GetMulDevType(QxLvMulDevHandle handle, int* type) {
    // A null out answers keErrorCode_NullData here and in QxLv_GetMulStaticDevScanMode, where the
    // other value getters answer keErrorCode_NullParam.
    return MulDevValue(__func__, handle, type, keErrorCode_NullData,
                       [](IQxDetectMultiDevLaser* t) { return t->GetMulDevType(); });
}

QXLV_API int QxLv_SetMulStaticDevScanMode(QxLvMulDevHandle handle, EQxMultiStaticDevScanMode mode) {
    return MulDev(
        F(__func__), handle, {}, [&](IQxDetectMultiDevLaser* t) { return t->SetMulStaticDevScanMode(mode); }, mode);
}

QXLV_API int QxLv_GetMulStaticDevScanMode(QxLvMulDevHandle handle, int* mode) {
    return MulDevValue(__func__, handle, mode, keErrorCode_NullData,
                       [](IQxDetectMultiDevLaser* t) { return t->GetMulStaticDevScanMode(); });
}

QXLV_API int QxLv_SetMulDevStatusNotify(QxLvMulDevHandle handle, QxLv_MulDevStatusCB callback, void* user) {
    // This member replaces the default code: a null or ended handle answers
    // keErrorCode_NullHandle.
    return MulDev(
        F(__func__, keErrorCode_NullHandle), handle, {},
        [&](IQxDetectMultiDevLaser* t) {
            // A null callback leads to a null notifier being passed on. The local reference goes
            // at the end of the call, so the notifier then lives on whatever reference the tool
            // holds.
            CQxRef<IQxMulDevNotify> n(callback ? new CQxMulDevNotify(callback, user) : nullptr);
            t->SetNotify(n.get());
            return 0;
        },
        callback, user);
}

QXLV_API uint8_t QxLv_IsMulDevSupportHighFrequenceFallingEdge(QxLvMulDevHandle handle, int* code) {
    return MulDevFlag(__func__, handle, code,
                      [](IQxDetectMultiDevLaser* t) { return t->IsSupportHighFrequenceFallingEdge(); });
}

QXLV_API int QxLv_EnableMulDevPointCloudCache(QxLvMulDevHandle handle, uint8_t on) {
    return MulDev(
        F(__func__), handle, {}, [&](IQxDetectMultiDevLaser* t) { return t->EnablePointCloudCache(on); }, on);
}

QXLV_API uint8_t QxLv_IsEnableMulDevPointCloudCache(QxLvMulDevHandle handle, int* code) {
    return MulDevFlag(__func__, handle, code, [](IQxDetectMultiDevLaser* t) { return t->IsEnablePointCloudCache(); });
}

QXLV_API int QxLv_RedoMulDevPointCloudFusion(QxLvMulDevHandle handle, uint32_t count, QxLvDeviceHandle* devices,
                                             SQxLvDeviceFusionData* fusion, SQxLaserLineCacheData* out) {
    // A count of 0 may come with null arrays; a larger count needs both of them. A null output has
    // a code of its own.
    return MulDev(
        F(__func__), handle,
        {{!out, keErrorCode_NullRedoOutput}, {count > 0 && (!devices || !fusion), keErrorCode_InvalidParam}},
        [&](IQxDetectMultiDevLaser* t) {
            // Has to outlive the tool call below, because the pointers in d.v are borrowed from
            // the references it holds.
            SQxDevices d(devices, count);
            return t->RedoMulDevPointCloudFusion(count, d.v.data(), fusion, out);
        },
        count, devices, fusion, out);
}

QXLV_API int QxLv_ReleaseMulDevReFusionPointCloud(QxLvMulDevHandle handle, SQxLaserLineCacheData* cache) {
    return Free(
        __func__, int(keErrorCode_NotSupported),
        [&]() -> int {
            // Unlike ending a handle, this needs a live tool to do the release, so a null or ended
            // handle is an error here.
            if (!handle) return keErrorCode_InvalidMulDevHandle;
            CQxRef<IQxDetectMultiDevLaser> t = Lease(handle);
            if (!t) return keErrorCode_InvalidMulDevHandle;
            return t->ReleaseMulDevReFusionPointCloud(cache);
        },
        handle, cache);
}
