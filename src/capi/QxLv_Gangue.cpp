// Gangue sorting through the C interface: the gangue tool bound to a control
// board's handle under type 21, its settings, single and continuous
// detection, the board's object list, and the board's laser threshold.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "capi/QxLvBoardToolCalls.h"
#include "core/QxApplication.h"
#include "core/QxImageConvertUtils.h"
#include "core/QxLumoDetectSink.h"
#include "detectors/QxDetectGangue.h"
#include "kernel/QxGlobalSetting.h"

using namespace QxLvFrame;

namespace {
constexpr uint32_t kGangue = keDetectType_Gangue;
using Gangue = Tool<IQxDetectGangue, kGangue>;
using Line = Current<IQxDetectLaserResult, kGangue>;

// Exports that ask for a plain device instead of the tool use this frame too, and then the last
// code stands for a handle without such a device.
SQxFrame F(const char* name) { return {name, keErrorCode_NullHandle, keErrorCode_ToolNotBound}; }

// The checks are built at the call, before any lambda runs, which is what allows the lambdas to
// dereference the pointers those checks cover. The args go to Call beside fn and are not handed to
// the lambdas, which take the tool alone.
template <class Fn, class... A>
int OnGangue(const char* name, void* handle, SQxChecks checks, Fn&& fn, const A&... args) {
    return Call<Gangue>(F(name), handle, checks, std::forward<Fn>(fn), args...);
}

// A record that owns a copy of the surface's pixels, converted to the global
// output image type at res when the conversion applies.
SQxLvImageData* CopyImage(IQxSurface* s, IQxSurfacePool* pool, const SQxVideoResolution& res) {
    CQxRef<IQxSurface> image = QxShare(s);
    CQxRef<IQxSurface> converted;
    // When the conversion does not apply, image still refers to the original surface, so the
    // caller gets the picture in its original format rather than nothing.
    if (QxImageConvertUtils::ConvertImage(QxGlobalSetting::GetSetting()->eOutputImageType, pool, image.get(), res,
                                          converted.put()))
        image = std::move(converted);
    // Starts as null so that there is a defined value to return should no record be created.
    SQxLvImageData* out = nullptr;
    QxImageConvertUtils::CreateImageData(image.get(), &out);
    return out;
}
}  // namespace

QXLV_API int QxLv_BeginDetectGangue(QxLvDeviceHandle handle) {
    // Asks for the device and not for the tool, because the tool is bound only by InitDetectTool
    // below.
    return Call<Device<IQxDevice>>(F(__func__), handle, {}, [&](IQxDevice*) {
        // A tool left from an earlier begin is brought to rest before it is set up anew.
        QuiesceBoardTool(handle, kGangue);
        // InitDetectTool takes an array of handles; the address of the parameter serves as an
        // array of one.
        return QxSDKAppHelper::InitDetectTool(&handle, 1, kGangue);
    });
}

QXLV_API int QxLv_SetGangueThres(QxLvDeviceHandle handle, int threshold) {
    // The command goes to the board itself, so no gangue tool has to be bound. The threshold is
    // sent as its four raw bytes, without a range check here.
    return Call<Device<IQxNubraDevice>>(
        {__func__}, handle, {},
        [&](IQxNubraDevice* b) { return b->SendCommand(keNubraDeviceCmd_SetLaserThres, &threshold, 4, 1, -1); },
        threshold);
}

QXLV_API int QxLv_GetGangueThres(QxLvDeviceHandle handle, int* threshold) {
    return Call<Device<IQxNubraDevice>>(
        {__func__}, handle, {{!threshold, keErrorCode_NullParam}},
        [&](IQxNubraDevice* b) {
            // The reply buffer takes 24 bytes, of which only the first integer is handed on. The
            // caller's variable is written only when the query succeeds.
            int32_t reply[6] = {};
            const int rc = b->QueryCommand(keNubraDeviceCmd_GetLaserThres, nullptr, 0, reply, sizeof reply);
            if (rc == 0) *threshold = reply[0];
            return rc;
        },
        threshold);
}

QXLV_API int QxLv_DetectGangue(QxLvDeviceHandle handle, int unused) {
    return OnGangue(
        __func__, handle, {},
        [](IQxDetectGangue* t) {
            // Two detections run in a row. The code of the first is dropped, so the caller learns
            // only how the second one ended.
            t->Detect();
            return t->Detect();
        },
        unused);
}

QXLV_API int QxLv_GetGangueResultPointCount(QxLvDeviceHandle handle) {
    return LinePointCount<kGangue>(__func__, handle);
}

QXLV_API int QxLv_GetGangue2DResult(QxLvDeviceHandle handle, SQxLv2DPosition* points, int* count) {
    // The lambda only picks the kind of data and reports the number of points in n; delivering
    // them to the caller's buffer is left to CopyLinePoints. The 3D variant differs in this call
    // alone.
    return CopyLinePoints<kGangue>(__func__, handle, points, count, [](IQxDetectLaserResult* r, int& n) {
        return r->Get2DResult(keResultDataType_Position, n);
    });
}

QXLV_API int QxLv_GetGangue3DResult(QxLvDeviceHandle handle, SQxLv3DPosition* points, int* count) {
    return CopyLinePoints<kGangue>(__func__, handle, points, count, [](IQxDetectLaserResult* r, int& n) {
        return r->Get3DResult(keResultDataType_Position, n);
    });
}

QXLV_API int QxLv_GetGangueImageResult(QxLvDeviceHandle handle, SQxLvImageData** left, SQxLvImageData** right) {
    // Goes through Unguarded with keErrorCode_NoResult as its fallback, the same code that a
    // result without surfaces gives below.
    return Unguarded<Line>(
        __func__, handle, int(keErrorCode_NoResult),
        [&](IQxDetectLaserResult* r) {
            CQxRef<IQxSurface> s[2];
            if (!r->GetSurface(s[0].put(), s[1].put())) return int(keErrorCode_NoResult);
            CQxRef<IQxSurfacePool> pool;
            QxSDKAppHelper::GetApp()->QuerySurfacePool(pool.put());
            SQxVideoResolution res{};
            QxSDKAppHelper::GetDeviceResolution(handle, res);
            // Each side is independent: a null left or right skips the conversion for that side,
            // and a side without a surface leaves the caller's pointer as it was. The function
            // still returns 0, so callers should set both pointers to null first.
            SQxLvImageData** out[2] = {left, right};
            for (int i = 0; i < 2; ++i)
                if (out[i] && s[i]) *out[i] = CopyImage(s[i].get(), pool.get(), res);
            return 0;
        },
        left, right);
}

QXLV_API int QxLv_SetGangueDetectParam(QxLvDeviceHandle handle, SQxDetectGangueParam* param) {
    return OnGangue(
        __func__, handle, {{!param, keErrorCode_NullParam}},
        [&](IQxDetectGangue* t) { return t->SetDetectParam(*param); }, param);
}
QXLV_API int QxLv_GetGangueDetectParam(QxLvDeviceHandle handle, SQxDetectGangueParam* param) {
    return OnGangue(
        __func__, handle, {{!param, keErrorCode_NullParam}},
        [&](IQxDetectGangue* t) { return t->GetDetectParam(*param); }, param);
}
QXLV_API int QxLv_CalibrationGangue(QxLvDeviceHandle handle) {
    return OnGangue(__func__, handle, {}, [](IQxDetectGangue* t) { return t->Calibration(); });
}
QXLV_API int QxLv_SetGanguePLCNetwork(QxLvDeviceHandle handle, char* address) {
    return OnGangue(
        __func__, handle, {{!address, keErrorCode_NullParam}},
        [&](IQxDetectGangue* t) { return t->SetPLCNetwork(address); }, address);
}
QXLV_API int QxLv_GetGanguePLCNetwork(QxLvDeviceHandle handle, char* address) {
    return OnGangue(
        __func__, handle, {{!address, keErrorCode_NullParam}},
        [&](IQxDetectGangue* t) { return t->GetPLCNetwork(address); }, address);
}
QXLV_API int QxLv_SetGanguePointInterval(QxLvDeviceHandle handle, int interval) {
    return OnGangue(
        __func__, handle, {}, [&](IQxDetectGangue* t) { return t->SetPointInterval(interval); }, interval);
}
QXLV_API int QxLv_GetGanguePointInterval(QxLvDeviceHandle handle, int* interval) {
    return OnGangue(
        __func__, handle, {{!interval, keErrorCode_NullParam}},
        [&](IQxDetectGangue* t) { return t->GetPointInterval(*interval); }, interval);
}
QXLV_API int QxLv_SetGangueConveyorBeltSpeed(QxLvDeviceHandle handle, double speed) {
    return OnGangue(
        __func__, handle, {}, [&](IQxDetectGangue* t) { return t->SetConveyorBeltSpeed(speed); }, speed);
}
QXLV_API int QxLv_GetGangueConveyorBeltSpeed(QxLvDeviceHandle handle, double* speed) {
    return OnGangue(
        __func__, handle, {{!speed, keErrorCode_NullParam}},
        [&](IQxDetectGangue* t) { return t->GetConveyorBeltSpeed(*speed); }, speed);
}
QXLV_API int QxLv_EnableGangueFilterBaseHeight(QxLvDeviceHandle handle, int flag) {
    // The flag is cut to its low byte, so 256 would arrive as 0.
    return OnGangue(
        __func__, handle, {}, [&](IQxDetectGangue* t) { return t->EnableFilterBaseHeight(uint8_t(flag)); }, flag);
}
// The flag is the return value, while status receives the code. A 0 can thus mean disabled or
// failed, and only status tells the two apart.
QXLV_API int QxLv_IsEnableGangueFilterBaseHeight(QxLvDeviceHandle handle, int* status) {
    return Get<Gangue>(F(__func__), handle, status, 0, [](IQxDetectGangue* t, int& c) {
        uint8_t on = 0;
        c = t->IsEnableFilterBaseHeight(on);
        return int(on);
    });
}
QXLV_API int QxLv_GetGangueObjResult(QxLvDeviceHandle handle, SQxGangueObjectResult* objects, int* count) {
    return OnGangue(
        __func__, handle, {},
        [&](IQxDetectGangue* t) {
            std::vector<SQxGangueObjectResult> list;
            // The list is fetched whole before the caller's buffer is considered, so the number
            // reported at the end does not depend on the buffer's size.
            t->QueryResult(list);
            if (!count) return 0;
            // On entry *count is the room in objects; on return it is the number found, not the
            // number copied. With 5 objects found and room for 3, three are copied and *count
            // becomes 5. A null objects or a count of 0 copies nothing and so asks for the size.
            const size_t n = *count > 0 && objects ? std::min(size_t(*count), list.size()) : 0;
            if (n) memcpy(objects, list.data(), n * sizeof(SQxGangueObjectResult));
            *count = int(list.size());
            return 0;
        },
        objects, count);
}
QXLV_API int QxLv_StartAutoDetectGangue(QxLvDeviceHandle handle, int unused, QxLv_LaserPointCB callback, void* user) {
    return OnGangue(
        __func__, handle, {{!callback, keErrorCode_NullCallback}},
        [&](IQxDetectGangue* t) {
            return QxLvGate::Start(handle, kGangue, [&] {
                // Tested before the sink is made, so a second start is turned away without
                // replacing the sink of the detection already running.
                if (t->IsAutoDetecting()) return int(keErrorCode_Busy);
                CQxRef<CQxLumoDeviceSink> sink = MakeLaserPointSink(handle, callback, user);
                // The sink is registered before detection is enabled, so the first results already
                // find a receiver.
                t->RegisterResultSink(sink.get());
                const int rc = t->EnableAutoDetect(true);
                if (rc != 0) t->UnRegisterResultSink();  // a failed start keeps no sink
                return rc;
            });
        },
        unused, callback, user);
}
QXLV_API int QxLv_StopAutoDetectGangue(QxLvDeviceHandle handle) {
    // Uses the same handle and type as the start, so both go through the gate under the same pair.
    return OnGangue(__func__, handle, {}, [&](IQxDetectGangue* t) { return QxLvGate::StopTool(handle, kGangue, t); });
}
QXLV_API void QxLv_EndDetectGangue(QxLvDeviceHandle handle) {
    FreeVoid(
        __func__,
        [&] {
            // Once the application object is gone there is no tool to look up, and the call ends
            // quietly, as it has no code to return.
            if (!QxSDKAppHelper::GetApp()) return;
            // Detection is brought to rest first; destroying the tool while it still runs would
            // pull it away from under its own work.
            QuiesceBoardTool(handle, kGangue);
            QxSDKAppHelper::DestroyDetectTool(handle, kGangue);
        },
        handle);
}
