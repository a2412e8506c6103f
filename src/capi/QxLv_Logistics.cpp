// Logistics detection through the C interface: the logistics tool bound to
// a device handle under type 22, its settings (most of them the sensor
// program's), its two calibrations, continuous detection with the family's
// callback, and the colour-image rectangle of an object's points.
#include <cstring>

#include "capi/QxLvLineToolCalls.h"
#include "detectors/QxDetectLogistics.h"
#include "kernel/QxParcelGeometry.h"

using namespace QxLvFrame;

namespace {
// Tool lookup, begin and end, and the start/stop gate all use this one slot number; they must
// agree, or a stop would address another slot than the start.
constexpr uint32_t kLogistics = keDetectType_Logistics;
using Logistics = Tool<IQxDetectLogistics, kLogistics>;

// Takes the frame of the line tools, so the error codes here follow theirs. Two functions below
// alter their copy of it before use.
SQxFrame F(const char* name) { return QxLvLineTool::F(name); }

template <class Fn, class... A>
int On(const char* name, void* handle, SQxChecks checks, Fn&& fn, const A&... args) {
    // The common way in for the settings: fn runs with the bound tool once the handle and the
    // checks have passed, and what it returns is the caller's code. The trailing args are the
    // call's arguments, handed on beside the handle.
    return Call<Logistics>(F(name), handle, checks, std::forward<Fn>(fn), args...);
}
// A getter: null out first, then the tool; op(tool, T&) -> code.
template <class T, class Op>
int Value(const char* name, void* handle, T* out, Op op) {
    // The null test is what makes *out in the lambda valid. The tool writes straight into the
    // caller's variable, so this helper does not restore the old content if the tool writes and
    // then reports an error.
    return On(
        name, handle, {{!out, keErrorCode_NullParam}}, [&](IQxDetectLogistics* t) { return op(t, *out); }, out);
}

// The sink of the family's callback: the device's output resolution, and
// the colour camera's for the colour image (the output one without a camera).
int RegisterSink(void* handle, IQxDetectLogistics* tool, QxLv_LogisticsResultCB callback, void* user) {
    // Converts the handle again although callers already hold the tool, because the sink needs the
    // resolutions, which come from the device.
    IQxLumotrixDevice* device = nullptr;
    if (!QxSDKAppHelper::ConvertDetectDevice<IQxLumotrixDevice>(handle, &device) || !device)
        return keErrorCode_NullHandle;
    // From here held manages the device pointer, so the paths below need no release of their own.
    CQxRef<IQxLumotrixDevice> held(device);
    CQxRef<IQxSurfacePool> pool;
    QxSDKAppHelper::GetApp()->QuerySurfacePool(pool.put());
    SQxVideoResolution res{}, colour{};
    device->GetResolution(res);
    // Set before the camera is asked, so the output resolution remains in place when the query
    // fails or gives a null camera.
    colour = res;
    CQxRef<IQxRGBCamera> camera;
    if (device->QueryRGBCamera(camera.put()) && camera) camera->GetResolution(colour);
    // The temporary reference lasts until the end of this statement: long enough for the
    // registration, after which this function holds nothing on the sink. The callback and user
    // pointer live on inside it, so the caller has to keep user usable while results can arrive.
    tool->RegisterResultSink(
        CQxRef<CQxLumoDeviceSink>(new CQxLumoDeviceSink(callback, user, res, colour, pool.get())).get());
    return 0;
}
}  // namespace

QXLV_API int QxLv_BeginDetectLogistics(QxLvDeviceHandle handle) {
    return QxLvLineTool::Begin(__func__, handle, kLogistics);
}

QXLV_API void QxLv_EndDetectLogistics(QxLvDeviceHandle handle) { QxLvLineTool::End(__func__, handle, kLogistics); }

// The tool call yields no code here, so 0 says only that the tool was reached. Minimum and maximum
// are not compared or swapped.
QXLV_API int QxLv_SetLogisticsCalibAngleRange(QxLvDeviceHandle handle, double minimum, double maximum) {
    return On(
        __func__, handle, {},
        [&](IQxDetectLogistics* t) {
            t->SetCalibAngleRange(minimum, maximum);
            return 0;
        },
        minimum, maximum);
}

QXLV_API int QxLv_SetLogisticsCalibAngleStep(QxLvDeviceHandle handle, double step) {
    return On(
        __func__, handle, {}, [&](IQxDetectLogistics* t) { return t->SetCalibAngleStep(step); }, step);
}

// Takes no callback and registers no sink; QxLv_LogisticsCalibrationEx is the variant that
// delivers results to the caller.
QXLV_API int QxLv_LogisticsCalibration(QxLvDeviceHandle handle) {
    return On(__func__, handle, {}, [](IQxDetectLogistics* t) { return t->Calibration(); });
}

QXLV_API int QxLv_LogisticsCalibrationEx(QxLvDeviceHandle handle, QxLv_LogisticsResultCB callback, void* user) {
    SQxFrame f = F(__func__);
    // Lets the list of checks decide the order: with both callback and handle null the caller gets
    // keErrorCode_NullParam, because the callback is tested first. This is also why the function
    // goes through App and looks the tool up itself instead of using On.
    f.handleFirst = false;
    return App(
        f,
        {{!callback, keErrorCode_NullParam},
         {!handle || !QxSDKAppHelper::IsValidHandle(handle), keErrorCode_NullHandle}},
        [&] {
            // The reference keeps the tool alive through both the registration and the calibration
            // call.
            CQxRef<IQxDetectLogistics> tool;
            if (!QxSDKAppHelper::QueryDetectTool<IQxDetectLogistics>(handle, kLogistics, tool.put()) || !tool)
                return int(keErrorCode_ToolNotBound);
            // The sink has to be in place before the calibration starts, or early results would
            // have nowhere to go. A nonzero code from the registration ends the call with the
            // calibration not started.
            if (int rc = RegisterSink(handle, tool.get(), callback, user)) return rc;
            return tool->CalibrationEx();
        },
        handle, callback, user);
}

// Reports 0 once the tool has been asked to abort; it does not tell whether a calibration was
// running.
QXLV_API int QxLv_LogisticsAbortCalibrationEx(QxLvDeviceHandle handle) {
    return On(__func__, handle, {}, [](IQxDetectLogistics* t) {
        t->AbortCalibration();
        return 0;
    });
}

QXLV_API int QxLv_ClearLogisticsCalibration(QxLvDeviceHandle handle) {
    return On(__func__, handle, {}, [](IQxDetectLogistics* t) { return t->ClearCalibration(); });
}

// The tool wants a pointer here and a reference in other getters; &v is the caller's own variable
// either way.
QXLV_API int QxLv_LogisticsIsCalibration(QxLvDeviceHandle handle, uint8_t* calibrated) {
    return Value(__func__, handle, calibrated, [](IQxDetectLogistics* t, uint8_t& v) { return t->IsCalibration(&v); });
}

QXLV_API int QxLv_GetLogisticsBasePlaneHeight(QxLvDeviceHandle handle, double* height) {
    return Value(__func__, handle, height, [](IQxDetectLogistics* t, double& v) { return t->GetBasePlaneHeight(v); });
}

QXLV_API int QxLv_SetLogisticsFilterHeight(QxLvDeviceHandle handle, double height) {
    return On(
        __func__, handle, {}, [&](IQxDetectLogistics* t) { return t->SetFilterHeight(height); }, height);
}
QXLV_API int QxLv_GetLogisticsFilterHeight(QxLvDeviceHandle handle, double* height) {
    return Value(__func__, handle, height, [](IQxDetectLogistics* t, double& v) { return t->GetFilterHeight(&v); });
}

QXLV_API int QxLv_ResetLogisticsBeginOffsetValue(QxLvDeviceHandle handle, double x) {
    return On(
        __func__, handle, {}, [&](IQxDetectLogistics* t) { return t->ResetOffsetValue(x); }, x);
}

QXLV_API int QxLv_AutoStopForMaxScanBlockLen(QxLvDeviceHandle handle, double length) {
    return On(
        __func__, handle, {}, [&](IQxDetectLogistics* t) { return t->AutoStopSignalForMaxScanBlockLen(length); },
        length);
}
QXLV_API int QxLv_GetAutoStopForMaxScanBlockLen(QxLvDeviceHandle handle, double* length) {
    return Value(__func__, handle, length,
                 [](IQxDetectLogistics* t, double& v) { return t->GetAutoStopSignalForMaxScanBlockLen(v); });
}

QXLV_API int QxLv_AutoResetForXTotleLength(QxLvDeviceHandle handle, double length) {
    return On(
        __func__, handle, {}, [&](IQxDetectLogistics* t) { return t->AutoResetForXTotleLength(length); }, length);
}
QXLV_API int QxLv_GetAutoResetForXTotleLength(QxLvDeviceHandle handle, double* length) {
    return Value(__func__, handle, length,
                 [](IQxDetectLogistics* t, double& v) { return t->GetAutoResetForXTotleLength(v); });
}

QXLV_API int QxLv_AutoResetForObjectInterval(QxLvDeviceHandle handle, double interval) {
    return On(
        __func__, handle, {}, [&](IQxDetectLogistics* t) { return t->AutoResetForObjectDiff(interval); }, interval);
}
QXLV_API int QxLv_GetAutoResetForObjectInterval(QxLvDeviceHandle handle, double* interval) {
    return Value(__func__, handle, interval,
                 [](IQxDetectLogistics* t, double& v) { return t->GetAutoResetForObjectDiff(v); });
}

QXLV_API int QxLv_AutoResetForObjectTimeOut(QxLvDeviceHandle handle, double milliseconds) {
    return On(
        __func__, handle, {}, [&](IQxDetectLogistics* t) { return t->AutoResetForObjectTimeOut(milliseconds); },
        milliseconds);
}
QXLV_API int QxLv_GetAutoResetForObjectTimeOut(QxLvDeviceHandle handle, double* milliseconds) {
    return Value(__func__, handle, milliseconds,
                 [](IQxDetectLogistics* t, double& v) { return t->GetAutoResetForObjectTimeOut(v); });
}

QXLV_API int QxLv_SetLogisticsYDelta(QxLvDeviceHandle handle, double delta) {
    return On(
        __func__, handle, {}, [&](IQxDetectLogistics* t) { return t->SetYOffset(delta); }, delta);
}
QXLV_API int QxLv_GetLogisticsYDelta(QxLvDeviceHandle handle, double* delta) {
    return Value(__func__, handle, delta, [](IQxDetectLogistics* t, double& v) { return t->GetYOffset(v); });
}

// A negative number is not refused here but wraps in the conversion: -1 reaches the tool as
// 4294967295. The same holds for the other int settings below that are cast to uint32_t.
QXLV_API int QxLv_SetLogisticsObjMinPoint(QxLvDeviceHandle handle, int points) {
    return On(
        __func__, handle, {}, [&](IQxDetectLogistics* t) { return t->ObjMinPoint(uint32_t(points)); }, points);
}
QXLV_API int QxLv_GetLogisticsObjMinPoint(QxLvDeviceHandle handle, uint32_t* points) {
    return Value(__func__, handle, points, [](IQxDetectLogistics* t, uint32_t& v) { return t->GetObjMinPoint(v); });
}

QXLV_API int QxLv_SetLogisticsSplitObjDeltaHeight(QxLvDeviceHandle handle, int delta) {
    return On(
        __func__, handle, {}, [&](IQxDetectLogistics* t) { return t->SplitObjDeltaHeight(uint32_t(delta)); }, delta);
}
QXLV_API int QxLv_GetLogisticsSplitObjDeltaHeight(QxLvDeviceHandle handle, uint32_t* delta) {
    return Value(__func__, handle, delta,
                 [](IQxDetectLogistics* t, uint32_t& v) { return t->GetSplitObjDeltaHeight(v); });
}

QXLV_API int QxLv_SetLogisticsScanDelay(QxLvDeviceHandle handle, int delay) {
    return On(
        __func__, handle, {}, [&](IQxDetectLogistics* t) { return t->ScanDelay(uint32_t(delay)); }, delay);
}
QXLV_API int QxLv_GetLogisticsScanDelay(QxLvDeviceHandle handle, uint32_t* delay) {
    return Value(__func__, handle, delay, [](IQxDetectLogistics* t, uint32_t& v) { return t->GetScanDelay(v); });
}

QXLV_API int QxLv_SetLogisticsScanMaxLine(QxLvDeviceHandle handle, int lines) {
    return On(
        __func__, handle, {}, [&](IQxDetectLogistics* t) { return t->ScanMaxLine(uint32_t(lines)); }, lines);
}
QXLV_API int QxLv_GetLogisticsScanMaxLine(QxLvDeviceHandle handle, uint32_t* lines) {
    return Value(__func__, handle, lines, [](IQxDetectLogistics* t, uint32_t& v) { return t->GetScanMaxLine(v); });
}

QXLV_API int QxLv_SetLogisticsSpeed(QxLvDeviceHandle handle, double speed) {
    return On(
        __func__, handle, {}, [&](IQxDetectLogistics* t) { return t->SetSpeed(speed); }, speed);
}
QXLV_API int QxLv_GetLogisticsSpeed(QxLvDeviceHandle handle, double* speed) {
    return Value(__func__, handle, speed, [](IQxDetectLogistics* t, double& v) { return t->GetSpeed(&v); });
}

// The mode goes to the tool without a range test here, so a number outside the enum's names is
// passed on as it is.
QXLV_API int QxLv_SetLogisticsRunMode(QxLvDeviceHandle handle, int mode) {
    return On(
        __func__, handle, {}, [&](IQxDetectLogistics* t) { return t->SetRunMode(EQxLogisticsRunMode(uint32_t(mode))); },
        mode);
}
QXLV_API int QxLv_GetLogisticsRunMode(QxLvDeviceHandle handle, int* mode) {
    return Value(__func__, handle, mode, [](IQxDetectLogistics* t, int& v) {
        // Starts at the zero value, so the copy below reads a defined mode even if the tool fails
        // without writing one.
        EQxLogisticsRunMode m{};
        const int rc = t->GetRunMode(&m);
        // Done whatever rc is: after a failure *mode no longer holds the caller's old number, so
        // the code must be looked at first.
        v = int(uint32_t(m));
        return rc;
    });
}

// Only the low byte is sent: 1 stays 1, 256 becomes 0 and -1 becomes 255.
QXLV_API int QxLv_LogisticsGenRunSignal(QxLvDeviceHandle handle, int value) {
    return On(
        __func__, handle, {}, [&](IQxDetectLogistics* t) { return t->GenRunSignal(uint8_t(value & 0xFF)); }, value);
}

QXLV_API int QxLv_SetLogisticsEncodeDistance(QxLvDeviceHandle handle, float distance) {
    return On(
        __func__, handle, {}, [&](IQxDetectLogistics* t) { return t->SetDistancePerEncode(distance); }, distance);
}
QXLV_API int QxLv_GetLogisticsEncodeDistance(QxLvDeviceHandle handle, float* distance) {
    return Value(__func__, handle, distance,
                 [](IQxDetectLogistics* t, float& v) { return t->GetDistancePerEncode(v); });
}

QXLV_API int QxLv_SetLogisticsPackageSyncType(QxLvDeviceHandle handle, int type) {
    return On(
        __func__, handle, {}, [&](IQxDetectLogistics* t) { return t->SetPackageSyncType(uint32_t(type)); }, type);
}
QXLV_API int QxLv_GetLogisticsPackageSyncType(QxLvDeviceHandle handle, uint32_t* type) {
    return Value(__func__, handle, type, [](IQxDetectLogistics* t, uint32_t& v) { return t->GetPackageSyncType(v); });
}

QXLV_API int QxLv_StartLogisticsAutoDetect(QxLvDeviceHandle handle, QxLv_LogisticsResultCB callback, void* user) {
    return On(
        __func__, handle, {{!callback, keErrorCode_NullCallback}},
        [&](IQxDetectLogistics* t) {
            // The steps of the start run inside the gate, under the same handle and slot that
            // QxLv_StopLogisticsAutoDetect names. The order is the busy test, the sink, then the
            // switch-on.
            return QxLvGate::Start(handle, kLogistics, [&] {
                // Tested before the sink is registered, so a second start during detection returns
                // keErrorCode_Busy and leaves the running detection's callback as it was.
                if (t->IsAutoDetecting()) return int(keErrorCode_Busy);
                if (int rc = RegisterSink(handle, t, callback, user)) return rc;
                // Comes after the registration so that the first result already finds the sink.
                const int rc = t->EnableAutoDetect(true);
                // Undoes the registration when the detection did not start, so that the caller's
                // callback and user pointer do not stay with an idle tool.
                if (rc != 0) t->UnRegisterResultSink();
                return rc;
            });
        },
        callback, user);
}

// The stop goes through the gate rather than calling the tool's switch directly, which keeps it
// paired with the gated start.
QXLV_API int QxLv_StopLogisticsAutoDetect(QxLvDeviceHandle handle) {
    return On(__func__, handle, {}, [&](IQxDetectLogistics* t) { return QxLvGate::StopTool(handle, kLogistics, t); });
}

// Flags travels as a bit pattern; the conversion to uint32_t keeps its 32 bits, and no combination
// is refused here.
QXLV_API int QxLv_EnableLogisticsOutputClipImageMode(QxLvDeviceHandle handle, int flags) {
    return On(
        __func__, handle, {}, [&](IQxDetectLogistics* t) { return t->ClipObjImage(uint32_t(flags)); }, flags);
}

// Returns 0 once the tool has been reached, since the setter yields no code here; the type number
// is not tested.
QXLV_API int QxLv_SetLogisticsDetectDataType(QxLvDeviceHandle handle, int type) {
    return On(
        __func__, handle, {},
        [&](IQxDetectLogistics* t) {
            t->SetDetectDataType(uint32_t(type));
            return 0;
        },
        type);
}

QXLV_API SQxLvROIRect QxLv_GetLogisticsRectFromPoints(QxLvDeviceHandle handle, SQxLv3DPoint* points, int count,
                                                      double offset, int* err) {
    SQxFrame f = F(__func__);
    // Both codes are set to keErrorCode_NullHandle, so a handle that does not convert and the
    // noApp case look alike to the caller.
    f.convertFail = keErrorCode_NullHandle;
    f.noApp = keErrorCode_NullHandle;
    return Get<Device<IQxLumotrixDevice>>(
        f, handle, err, SQxLvROIRect{0, 0, 0, 0},
        [&](IQxLumotrixDevice*, int& code) {
            SQxLvROIRect r{0, 0, 0, 0};
            CQxRef<IQxDetectLogistics> t;
            if (!QxSDKAppHelper::QueryDetectTool<IQxDetectLogistics>(handle, kLogistics, t.put()) || !t) {
                // A missing tool is reported with this code and a rectangle of zeros, whereas
                // QxLv_LogisticsCalibrationEx answers keErrorCode_ToolNotBound.
                code = keErrorCode_InvalidMulDevHandle;
                return r;
            }
            double inverse[4][4], rgb[16];
            float tu = 0, tv = 0, tk = 0;
            uint32_t height = 0, width = 0;
            t->QueryCalibMatrix(inverse, 1);
            t->QueryRGBInfo(rgb, tu, tv, tk);
            QxMatrixUtils::SQxColourView view;
            // The call also fills height and width through its arguments, so the two sizes can be
            // copied into the view only after it. Their order is height first, then width.
            view.map = t->QueryColorMap(height, width);
            // The view points at the local array instead of copying it, so it must not be used
            // after this lambda returns.
            view.q = rgb;
            view.tu = tu;
            view.tv = tv;
            view.mapHeight = height;
            view.mapWidth = width;
            // A negative count is taken as 0 points; converted directly, -1 would become
            // 18446744073709551615. The inverse is passed as a pointer to its first element, which
            // works because the 16 doubles lie in one block, row after row.
            return QxMatrixUtils::GetRectFromPoints(points, count > 0 ? uint64_t(count) : 0, offset, &inverse[0][0],
                                                    view, true);
        },
        points, count, offset);
}
