// The colour camera family: camera settings, single colour images, the
// colour-only image stream, colour points and the calibration of the time
// offset between colour images and laser lines.
#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

#include "capi/QxDetectUtils.h"
#include "capi/QxLvFrameHelpers.h"
#include "detect/QxDetectInterfaces.h"

using namespace QxLvFrame;

namespace {
using C = IQxRGBCamera;
using L = IQxLumotrixDevice;
// The colour camera: another device kind, or a sensor without one, answers -80000.
using Camera = Sub<IQxLumoDevice, C, &IQxLumoDevice::QueryRGBCamera>;
// Typed as int so that a lambda returning one of them beside an int code deduces a single return
// type. The raw enum constants are wrapped in int() for the same reason where they are used.
constexpr int kNH = keErrorCode_NullHandle, kNS = keErrorCode_NotSupported, kNB = keErrorCode_ToolNotBound;
// The key under which QxLv_AutoCalcRGBAsyncParam stores its two line ends and QxLv_GetRGBAsyncRect
// reads them back. Both sides must agree on the key and on a block of two SQxLv3DPointF.
constexpr IQxDeviceAppDataStore::EQxDeviceAppDataParam kKeyAsyncPoints =
    IQxDeviceAppDataStore::EQxDeviceAppDataParam(10);
constexpr uint32_t kAsyncCount = 10;

// A setter or action: the camera's code.
template <class Fn, class... A>
int Set(const char* name, void* handle, Fn&& fn, const A&... args) {
    // Passes no argument checks, so a pointer reaches the camera as the caller gave it. Members
    // that must refuse an argument call Call<Camera> themselves.
    return Call<Camera>({name}, handle, {}, std::forward<Fn>(fn), args...);
}
// A value with the caller's code: fn(camera, int* code) -> T; def on failure.
template <class T, class Fn>
T Value(const char* name, void* handle, int* error, T def, Fn&& fn) {
    // Adapts the frame's int& to the int* that the camera's getters take. A code written there by
    // the camera therefore counts as a failure of the call, just as a missing camera does.
    return Get<Camera>({name}, handle, error, def, [&](C* c, int& code) { return fn(c, &code); });
}
// A flag of the camera kept or read through op(uint8_t&) -> code.
int FlagOf(const char* name, void* handle, int* error, int (C::*op)(uint8_t&)) {
    // The camera operation works the other way round from Value: it returns the code and fills the
    // flag. The two are swapped here, the code going to *code and the flag becoming the result.
    return Value(name, handle, error, 0, [&](C* c, int* code) {
        uint8_t v = 0;
        *code = (c->*op)(v);
        return int(v);
    });
}

// The sensor of a handle (device type 4), or nothing.
CQxRef<L> SensorOf(void* handle) {
    CQxRef<L> s;
    // The answer is not tested; a device of another kind leaves the reference empty, and the
    // callers test that.
    QxSDKAppHelper::ConvertDetectDevice<L>(handle, s.put());
    return s;
}

// With colour synchronisation the colour camera's window follows the detect ROI.
void FollowDetectROI(void* handle, C* camera) {
    // Both conditions are needed, and either can be the last to become true. That is why
    // QxLv_EnableRGB and QxLv_EnableSyncRGBD both call this after a successful change.
    if (!camera->IsEnable() || !camera->IsEnableColorSync(nullptr)) return;
    if (CQxRef<L> s = SensorOf(handle)) s->UpdateROI();
}

// ---- the colour-only stream: one slot per device, under one lock ----
struct SQxColourStream {
    QxLv_RGBImageCB callback = nullptr;
    void* user = nullptr;
    // The camera's state and the capture mode from before the stream, which Restore puts back once
    // it ends.
    uint8_t savedEnable = 0;
    int savedMode = 0;
};
// Guards s_Streams and nothing more. It is not held while the capture is started or stopped,
// because OnCaptureFrame takes it for each frame.
std::mutex s_StreamLock;
// An entry also marks the running capture as one that this family started; QxLv_StopRGBCapture
// leaves a capture without an entry alone.
std::map<void*, SQxColourStream> s_Streams;  // by device handle

// Registered with the device handle as its user pointer, which is how it finds its slot. The first
// two images are ignored, and a frame without a colour image is dropped.
int OnCaptureFrame(SQxLvImageData*, SQxLvImageData*, SQxLvImageData* colour, const SQxOutputFrameProps* props,
                   void* handle) {
    SQxColourStream slot;
    {
        std::lock_guard<std::mutex> g(s_StreamLock);
        auto it = s_Streams.find(handle);
        // The stream may have been stopped while this frame was on its way; the frame is then
        // dropped.
        if (it == s_Streams.end()) return 0;
        // Copied so that the callback and its user pointer stay usable after the lock is gone and
        // the entry is erased.
        slot = it->second;
    }
    // Called without the lock: the callback may stop the stream.
    if (slot.callback && colour) slot.callback(colour, props, slot.user);
    return 0;
}

// Puts back the camera's state and the capture mode the stream found.
void Restore(void* handle, C* camera, const SQxColourStream& saved) {
    // Undoes the start in reverse: the capture mode was changed last, so it goes back first, and
    // the camera's enable state follows. The codes of both steps are not reported.
    QxLv_SetCaptureMode(handle, saved.savedMode);
    QxLogUtils::PrintLog(3, "QxLv_StopRGBCapture: Restore s_eCaptureMode:%d", saved.savedMode);
    camera->Enable(saved.savedEnable);
    QxLogUtils::PrintLog(3, "QxLv_StopRGBCapture: Restore s_bEnableRGB: %d", int(saved.savedEnable));
}

// ---- time offset between colour images and laser lines ----

// One line of the bound laser tool and its points of the smallest and the
// largest x (the first of equals wins). -1 without a result or points.
int CalibrationLine(void* handle, SQxLv3DPointF& lo, SQxLv3DPointF& hi) {
    CQxRef<IQxDetectLaser> tool;
    // Without a bound laser tool there is no line to measure, which answers
    // keErrorCode_ToolNotBound.
    if (!QxSDKAppHelper::QueryDetectTool<IQxDetectLaser>(handle, keDetectType_Laser, tool.put()) || !tool) return kNB;
    tool->SetLaserInterval(1);
    if (int rc = tool->Detect()) return rc;
    CQxRef<IQxDetectLaserResult> result;
    if (!GetDetectResult<IQxDetectLaserResult>(handle, keDetectType_Laser, result.put())) return -1;
    int n = 0;
    // The cast relies on asking for keResultDataType_PointF; another result type would have
    // another layout.
    const auto* pts = static_cast<const SQxLv3DPointF*>(result->Get3DResult(keResultDataType_PointF, n));
    // Start values that ordinary coordinates beat. For x values 3, -2, 7, -2 the second point
    // becomes lo and the third hi; a line of a single point gives that point for both. An x that
    // is NaN fails both comparisons and is skipped.
    float minX = 999999.0f, maxX = -999999.0f;
    bool haveLo = false, haveHi = false;
    for (int i = 0; pts && i < n; ++i) {
        if (pts[i].x < minX) minX = pts[i].x, lo = pts[i], haveLo = true;
        if (pts[i].x > maxX) maxX = pts[i].x, hi = pts[i], haveHi = true;
    }
    // A null array or an empty line leaves both flags false and ends in -1, so the callers never
    // go on with unset points.
    return haveLo && haveHi ? 0 : -1;
}

// A colour-image column from the sensor's answer: -1 for a value that is
// not a finite number, clamped to the 32-bit range.
int32_t Column(float u) {
    if (!std::isfinite(u)) return -1;
    // 2147483520 is the largest float below 2 to the power 31. The int maximum itself would round
    // up to that power as a float and overflow in the cast. Within the range the fraction is cut
    // off: 12.9 becomes 12.
    return int32_t(std::fmax(-2147483648.0f, std::fmin(u, 2147483520.0f)));
}

// The sensor and its bound laser tool, for the offset calibration: else -89995.
template <class Fn>
int WithLaserTool(const char* name, void* handle, SQxChecks checks, Fn&& fn) {
    return Call<Device<L>>({name, kNH, kNB}, handle, checks, [&](L* s) {
        // Asks just whether a laser tool is bound. The reference lands in a temporary that is gone
        // at the end of the statement, so fn has to query the tool again if it needs it.
        if (!QxSDKAppHelper::QueryBindTool(handle, keDetectType_Laser, CQxRef<IQxDetect>().put())) return kNB;
        return fn(s);
    });
}
}  // namespace

// ---- camera ----

QXLV_API int QxLv_IsSupportRGBCamera(QxLvDeviceHandle handle, int* error) {
    // Devices with side capture answer 0 straight away, and error is not written on this path.
    if (QxLv_IsSupportSideCapture(handle, nullptr)) return 0;
    // Reaching the camera is the whole test: the frame gives 1 when there is one, and 0 with its
    // code in error when there is not.
    return Value(__func__, handle, error, 0, [](C*, int*) { return 1; });
}
QXLV_API int QxLv_GetRGBResolution(QxLvDeviceHandle handle, SQxVideoResolution* res) {
    return Call<Camera>({__func__}, handle, {{!res, keErrorCode_InvalidParam}}, [&](C* c) {
        c->GetResolution(*res);
        return 0;
    });
}
QXLV_API int QxLv_EnableRGB(QxLvDeviceHandle handle, uint8_t enable) {
    return Set(
        __func__, handle,
        [&](C* c) {
            // Nothing else is touched if the camera refuses the switch, so the window and the
            // capture mode still match its old state.
            const int rc = c->Enable(enable);
            if (rc != 0) return rc;
            FollowDetectROI(handle, c);
            // On a sensor without selectable capture modes the mode follows the camera: 2 when it
            // is on, 0 when it is off. The state is read back from the camera instead of being
            // taken from the argument.
            if (CQxRef<L> s = SensorOf(handle))
                if (!s->IsSupportCaptureMode()) s->SetCaptureMode(EQxCaptureMode(c->IsEnable() ? 2 : 0));
            return 0;
        },
        enable);
}
QXLV_API int QxLv_IsEnableRGB(QxLvDeviceHandle handle, int* error) {
    return Value(__func__, handle, error, 0, [](C* c, int*) { return int(c->IsEnable()); });
}
QXLV_API int QxLv_FormatRGBROI(QxLvDeviceHandle handle, SQxLvROIRect* rect) {
    // Works on the plain device and needs no colour camera. The limits come from the device's own
    // resolution.
    return Call<Device<IQxDevice>>(
        {__func__, kNH, kNH}, handle, {{!rect, keErrorCode_InvalidParam}}, [&](IQxDevice* d) {
            SQxVideoResolution res{};
            d->GetResolution(res);
            // Stays 0 for a device that is not an IQxLumoDevice or that has no device info.
            uint32_t code = 0;
            if (dynamic_cast<IQxLumoDevice*>(d))
                if (const SQxLvEyeDeviceInfoEx* info = d->GetDeviceInfo()) code = info->nSensorCode;
            auto* sensor = dynamic_cast<L*>(d);
            // The minimum width is handed over just for a sensor; other devices pass a null
            // pointer instead of a width of 0.
            const uint32_t minWidth = sensor ? sensor->QuerySupportMinROIWidth() : 0;
            // The second rectangle is a local copy, so the caller gets back the adjusted *rect and
            // nothing else.
            SQxLvROIRect other = *rect;
            QxDetectUtils::FormatDetectROI(res, *rect, other, 0, code, true, sensor ? &minWidth : nullptr);
            return 0;
        });
}
QXLV_API int QxLv_SetRGBROI(QxLvDeviceHandle handle, SQxLvROIRect* rect) {
    return Call<Camera>({__func__}, handle, {{!rect, keErrorCode_InvalidParam}},
                        [&](C* c) { return c->SetRGBROI(*rect); });
}
QXLV_API int QxLv_GetRGBROI(QxLvDeviceHandle handle, SQxLvROIRect* rect) {
    return Call<Camera>({__func__}, handle, {{!rect, keErrorCode_InvalidParam}},
                        [&](C* c) { return c->GetRGBROI(*rect); });
}
QXLV_API int QxLv_EnableRGBAWB(QxLvDeviceHandle handle, uint8_t enable) {
    return Set(
        __func__, handle, [&](C* c) { return c->EnableAWB(enable); }, enable);
}
QXLV_API int QxLv_IsEnableRGBAWB(QxLvDeviceHandle handle, int* error) {
    return Value(__func__, handle, error, 0, [](C* c, int* code) { return int(c->IsEnableAWB(code)); });
}
QXLV_API int QxLv_EnableRGBAutoExpose(QxLvDeviceHandle handle, uint8_t enable) {
    return Set(
        __func__, handle, [&](C* c) { return c->EnableAutoExpose(enable); }, enable);
}
QXLV_API int QxLv_IsEnableRGBAutoExpose(QxLvDeviceHandle handle, int* error) {
    return Value(__func__, handle, error, 0, [](C* c, int* code) { return int(c->IsEnableAutoExpose(code)); });
}
QXLV_API int QxLv_SetRGBRValue(QxLvDeviceHandle handle, float value) {
    return Set(
        __func__, handle, [&](C* c) { return c->SetRVal(value); }, value);
}
QXLV_API float QxLv_GetRGBRValue(QxLvDeviceHandle handle, int* error) {
    return Value(__func__, handle, error, 0.0f, [](C* c, int* code) { return c->GetRVal(code); });
}
QXLV_API int QxLv_SetRGBGValue(QxLvDeviceHandle handle, float value) {
    return Set(
        __func__, handle, [&](C* c) { return c->SetGVal(value); }, value);
}
QXLV_API float QxLv_GetRGBGValue(QxLvDeviceHandle handle, int* error) {
    return Value(__func__, handle, error, 0.0f, [](C* c, int* code) { return c->GetGVal(code); });
}
QXLV_API int QxLv_SetRGBBValue(QxLvDeviceHandle handle, float value) {
    return Set(
        __func__, handle, [&](C* c) { return c->SetBVal(value); }, value);
}
QXLV_API float QxLv_GetRGBBValue(QxLvDeviceHandle handle, int* error) {
    return Value(__func__, handle, error, 0.0f, [](C* c, int* code) { return c->GetBVal(code); });
}
QXLV_API int QxLv_SetRGBFrameRate(QxLvDeviceHandle handle, uint32_t rate) {
    return Set(
        __func__, handle, [&](C* c) { return c->SetRGBFrameRate(rate); }, rate);
}
QXLV_API uint32_t QxLv_GetRGBFrameRate(QxLvDeviceHandle handle, int* error) {
    return Value(__func__, handle, error, 0u, [](C* c, int* code) { return c->GetRGBFrameRate(code); });
}
QXLV_API int QxLv_SetRGBExpose(QxLvDeviceHandle handle, uint32_t expose) {
    return Set(
        __func__, handle, [&](C* c) { return c->SetRGBExpose(expose); }, expose);
}
QXLV_API uint32_t QxLv_GetRGBExpose(QxLvDeviceHandle handle, int* error) {
    return Value(__func__, handle, error, 0u, [](C* c, int* code) { return c->GetRGBExpose(code); });
}
QXLV_API int QxLv_SetRGBGain(QxLvDeviceHandle handle, uint32_t gain) {
    return Set(
        __func__, handle, [&](C* c) { return c->SetRGBGain(gain); }, gain);
}
QXLV_API uint32_t QxLv_GetRGBGain(QxLvDeviceHandle handle, int* error) {
    return Value(__func__, handle, error, 0u, [](C* c, int* code) { return c->GetRGBGain(code); });
}
QXLV_API int QxLv_SetRGBTriggerMode(QxLvDeviceHandle handle, uint32_t mode) {
    return Set(
        __func__, handle, [&](C* c) { return c->SetRGBTriggerMode(mode); }, mode);
}
QXLV_API int QxLv_GetRGBTriggerMode(QxLvDeviceHandle handle, int* error) {
    // The default is -1 and not 0, so a failed call cannot be mistaken for mode 0.
    return Value(__func__, handle, error, -1, [](C* c, int* code) { return int(c->GetRGBTriggerMode(code)); });
}
QXLV_CXX_API int QxLv_SetRGBTriggerCount(QxLvDeviceHandle handle, uint32_t count) {
    return Set(
        __func__, handle, [&](C* c) { return c->SetRGBTriggerCount(count); }, count);
}
QXLV_CXX_API uint32_t QxLv_GetRGBTriggerCount(QxLvDeviceHandle handle, int* error) {
    return Value(__func__, handle, error, 0u, [](C* c, int* code) { return c->GetRGBTriggerCount(code); });
}
QXLV_API int QxLv_GenRGBSoftSignal(QxLvDeviceHandle handle) {
    return Set(__func__, handle, [](C* c) { return c->GenRGBSoftSignal(); });
}
QXLV_API int QxLv_SetRGBColorCortectMatrix(QxLvDeviceHandle handle, double matrix[3][3]) {
    return Set(
        __func__, handle, [&](C* c) { return c->SetColorCortectMatrix(matrix); }, matrix);
}
QXLV_API int QxLv_GetRGBColorCortectMatrix(QxLvDeviceHandle handle, double matrix[3][3]) {
    // A getter that goes through Set, because the values land in the caller's array and the result
    // is the camera's code.
    return Set(
        __func__, handle, [&](C* c) { return c->GetColorCortectMatrix(matrix); }, matrix);
}
QXLV_CXX_API int QxLv_SetRGBDelaySnapShot(QxLvDeviceHandle handle, uint32_t* values) {
    return Set(
        __func__, handle, [&](C* c) { return c->SetRGBDelaySnapShot(values); }, values);
}
QXLV_CXX_API int QxLv_GetRGBDelaySnapShot(QxLvDeviceHandle handle, uint32_t* values) {
    return Set(
        __func__, handle, [&](C* c) { return c->GetRGBDelaySnapShot(values); }, values);
}
QXLV_API int QxLv_SetRGBAutoExposeThres(QxLvDeviceHandle handle, float threshold) {
    return Set(
        __func__, handle, [&](C* c) { return c->SetAutoExposeThres(threshold); }, threshold);
}
QXLV_API float QxLv_GetRGBAutoExposeThres(QxLvDeviceHandle handle, int* error) {
    return Value(__func__, handle, error, -1.0f, [](C* c, int* code) { return c->GetAutoExposeThres(code); });
}
QXLV_API int QxLv_SetRGBAutoAdjustTimeOut(QxLvDeviceHandle handle, uint32_t timeout) {
    return Set(
        __func__, handle, [&](C* c) { return c->SetAutoExposeAdjustTimeOut(timeout); }, timeout);
}
// A failed query is the result itself; the camera's code goes to error.
QXLV_API uint32_t QxLv_GetRGBAutoAdjustTimeOut(QxLvDeviceHandle handle, int* error) {
    uint32_t value = 0;
    // The inner function returns 0, so rc holds failures of the frame alone; in that case error
    // has not been written.
    const int rc = Set(__func__, handle, [&](C* c) {
        value = c->GetAutoExposeAdjustTimeOut(error);
        return 0;
    });
    // A negative code comes back as a large unsigned number: -80000 is seen as 4294887296.
    return rc != 0 ? uint32_t(rc) : value;
}
QXLV_API int QxLv_EnableSyncRGBD(QxLvDeviceHandle handle, uint8_t enable) {
    return Set(
        __func__, handle,
        [&](C* c) {
            const int rc = c->EnableColorSync(enable);
            // After switching synchronisation off this does nothing, since FollowDetectROI asks
            // for the state again.
            if (rc == 0) FollowDetectROI(handle, c);
            return rc;
        },
        enable);
}
QXLV_API int QxLv_IsEnableSyncRGBD(QxLvDeviceHandle handle, int* error) {
    return Value(__func__, handle, error, 0, [](C* c, int* code) { return int(c->IsEnableColorSync(code)); });
}
QXLV_API int QxLv_IsSupportRGBHDR(QxLvDeviceHandle handle, int* error) {
    return FlagOf(__func__, handle, error, &C::IsSupportRGBHDR);
}
QXLV_API int QxLv_SetIsSupportRGBHDR(QxLvDeviceHandle handle, uint8_t support) {
    return Set(
        __func__, handle, [&](C* c) { return c->SetIsSupportRGBHDR(support); }, support);
}
QXLV_API int QxLv_EnableRGBHDR(QxLvDeviceHandle handle, uint8_t enable) {
    return Set(
        __func__, handle, [&](C* c) { return c->EnableHDR(enable); }, enable);
}
QXLV_API int QxLv_IsEnableRGBHDR(QxLvDeviceHandle handle, int* error) {
    return FlagOf(__func__, handle, error, &C::IsEnableHDR);
}
QXLV_API int QxLv_SetRGBHDRHighExpose(QxLvDeviceHandle handle, uint32_t expose) {
    return Set(
        __func__, handle, [&](C* c) { return c->SetHDRHighExpose(expose); }, expose);
}
QXLV_API uint32_t QxLv_GetRGBHDRHighExpose(QxLvDeviceHandle handle, int* error) {
    return Value(__func__, handle, error, 0u, [](C* c, int* code) { return c->GetHDRHighExpose(code); });
}
QXLV_API int QxLv_SetRGBHDRLowExpose(QxLvDeviceHandle handle, uint32_t expose) {
    return Set(
        __func__, handle, [&](C* c) { return c->SetHDRLowExpose(expose); }, expose);
}
QXLV_API uint32_t QxLv_GetRGBHDRLowExpose(QxLvDeviceHandle handle, int* error) {
    return Value(__func__, handle, error, 0u, [](C* c, int* code) { return c->GetHDRLowExpose(code); });
}
QXLV_API int QxLv_SetRGBHDRImageMode(QxLvDeviceHandle handle, int mode) {
    // Modes 0 to 3 pass. The range is tested before the cast, so no other number reaches the
    // camera as an enum value.
    return Call<Camera>(
        {__func__}, handle, {{mode < 0 || mode > 3, keErrorCode_NullParam}},
        [&](C* c) { return c->SetRGBHDRImageMode(EQxRGBHDROutImageMode(mode)); }, mode);
}
QXLV_API int QxLv_GetRGBHDRImageMode(QxLvDeviceHandle handle, int* error) {
    return Value(__func__, handle, error, 0, [](C* c, int* code) { return int(c->GetRGBHDRImageMode(code)); });
}
QXLV_API int QxLv_ConfigMoltenPoolROI(QxLvDeviceHandle handle, SQxLvROIRect* rect) {
    return Set(
        __func__, handle, [&](C* c) { return c->ConfigMoltenPoolROI(rect); }, rect);
}
QXLV_API int QxLv_GetConfigMoltenPoolROI(QxLvDeviceHandle handle, SQxLvROIRect* rect) {
    return Set(
        __func__, handle, [&](C* c) { return c->GetConfigMoltenPoolROI(rect); }, rect);
}

// ---- images and colour points ----

QXLV_API int QxLv_GetRGBImage(QxLvDeviceHandle handle, SQxLvImageData** image) {
    return Call<Device<L>>({__func__, kNH, kNH}, handle, {{!image, keErrorCode_InvalidParam}}, [&](L* s) {
        CQxRef<C> camera;
        // A sensor without a colour camera answers not supported before an image is asked for.
        if (!s->QueryRGBCamera(camera.put()) || !camera) return kNS;
        CQxRef<IQxSurface> surface;
        if (int rc = s->GetRGBImage(surface.put())) return rc;
        // The sensor can report success and still give no surface; this turns that into an error,
        // so the code below has an image to hand out.
        if (!surface) return int(keErrorCode_NoData);
        SQxVideoResolution res{};
        camera->GetResolution(res);
        // The surface is moved, so its reference passes on with the image and none stays here. The
        // size is the colour camera's resolution.
        HandOutImage(std::move(surface), res, image);
        return 0;
    });
}
// Another device kind answers -80000 (it has no colour points).
QXLV_API int QxLv_EnableOutputColor2D(QxLvDeviceHandle handle, uint8_t enable) {
    return Call<Device<L>>(
        {__func__}, handle, {}, [&](L* s) { return s->EnableCalcRGB2DPoint(enable); }, enable);
}
QXLV_API int QxLv_CalcColor2DFrom3D(QxLvDeviceHandle handle, SQxLv2DPoint* out, SQxLv3DPoint point) {
    return Call<Device<L>>(
        {__func__}, handle, {{!out, kNH}}, [&](L* s) { return s->CalcColor2DFrom3D(point, *out); }, out);
}
QXLV_API int QXLV_GetRGBCalibParam(QxLvDeviceHandle handle, float* intrinsic, float* extrinsic, SQxVideoResolution* res,
                                   SQxLv2DPointShortU** map) {
    // A null res or map answers the null handle code, whereas a null intrinsic or extrinsic
    // answers invalid parameter.
    return Call<Device<L>>(
        {__func__, kNH, kNS, keErrorCode_NotInitialized, true}, handle,
        {{!res || !map, kNH}, {!intrinsic || !extrinsic, keErrorCode_InvalidParam}},
        [&](L* s) { return s->GetRGBCalibParam(intrinsic, extrinsic, res, map); }, intrinsic, extrinsic, res, map);
}
QXLV_API int QXLV_ReleaseRGBMapData(QxLvDeviceHandle handle, SQxLv2DPointShortU** map) {
    return Call<Device<IQxDevice>>({__func__, kNH, kNH, keErrorCode_NotInitialized, true}, handle, {{!map, kNH}},
                                   [&](IQxDevice* d) {
                                       // A device that is not a sensor has no map to release; the
                                       // call then answers 0 and leaves the pointer as it is.
                                       if (auto* s = dynamic_cast<L*>(d)) s->ReleaseRGBMapData(map);
                                       return 0;
                                   });
}

QXLV_API int QxLv_StartRGBCapture(QxLvDeviceHandle handle, QxLv_RGBImageCB callback, void* user) {
    // The steps are: refuse a busy device, note the present state, switch the camera on, set the
    // capture mode, enter the slot, start the capture. A failure on the way undoes what was done
    // before it.
    return Call<Device<IQxLumoDevice>>(
        {__func__}, handle, {{!callback, keErrorCode_InvalidToolHandle}},
        [&](IQxLumoDevice* d) {
            // Tested before anything is saved or changed, so a capture that is already running
            // keeps its settings.
            if (d->IsAutoDetecting()) return int(keErrorCode_Busy);
            CQxRef<C> camera;
            if (!d->QueryRGBCamera(camera.put()) || !camera) return int(keErrorCode_NoRGBCamera);
            // The state is read before the camera is switched on; reading it later would make
            // Restore leave the camera on. The mode of 0 is a placeholder until the real one is
            // read below.
            SQxColourStream slot{callback, user, camera->IsEnable(), 0};
            int code = 0;
            const bool switchedOn = !slot.savedEnable;
            // Each step runs only if code is still 0, so the first failure skips the rest. A
            // camera that is already on, or a capture mode that is already 1, is not set again.
            if (switchedOn) code = camera->Enable(1);
            if (code == 0) slot.savedMode = QxLv_GetCaptureMode(handle, &code);
            if (code == 0 && slot.savedMode != 1) code = QxLv_SetCaptureMode(handle, 1);
            // The capture mode needs no undoing here, because setting it is the last of these
            // steps.
            if (code != 0) {
                // Nothing of the stream stays: the camera goes back to how it was.
                if (switchedOn) camera->Enable(0);
                return int(keErrorCode_RGBNotEnabled);
            }
            {
                // Entered before the capture starts; otherwise the first frames could arrive in
                // OnCaptureFrame without finding a slot and be lost.
                std::lock_guard<std::mutex> g(s_StreamLock);
                s_Streams[handle] = slot;
            }
            // The handle is passed again as the user pointer, because OnCaptureFrame looks up its
            // slot by it.
            const int rc = QxLv_StartCapture(handle, OnCaptureFrame, handle);
            if (rc != 0) {
                {
                    // The entry goes before the state is put back, so a later stop does not take
                    // the next capture on this device for a colour stream.
                    std::lock_guard<std::mutex> g(s_StreamLock);
                    s_Streams.erase(handle);
                }
                Restore(handle, camera.get(), slot);
            }
            return rc;
        },
        callback, user);
}

QXLV_API int QxLv_StopRGBCapture(QxLvDeviceHandle handle) {
    return Call<Device<IQxLumoDevice>>({__func__}, handle, {}, [&](IQxLumoDevice* d) {
        // Stopping an idle device is no error.
        if (!d->IsAutoDetecting()) return 0;
        CQxRef<C> camera;
        if (!d->QueryRGBCamera(camera.put()) || !camera) return int(keErrorCode_NoRGBCamera);
        SQxColourStream saved;
        {
            std::lock_guard<std::mutex> g(s_StreamLock);
            auto it = s_Streams.find(handle);
            if (it == s_Streams.end()) return 0;  // a stream of someone else: not ours to stop
            // Copied before the erase, since the iterator is invalid afterwards and Restore needs
            // the values. Taking the entry out first also means that late frames are dropped and
            // that a second stop finds nothing to restore.
            saved = it->second;
            s_Streams.erase(it);
        }
        // Called without the lock, as a frame in progress may be waiting for it in OnCaptureFrame.
        // The state is put back even when the stop fails, and the caller still gets the stop's
        // code.
        const int rc = QxLv_StopCapture(handle);
        Restore(handle, camera.get(), saved);
        return rc;
    });
}

// ---- time offset between colour images and laser lines ----

QXLV_API int QxLv_AutoCalcRGBAsyncParam(QxLvDeviceHandle handle) {
    return WithLaserTool(__func__, handle, {}, [&](L* s) {
        // The order is: measure a line, take its two ends in x, store them, then derive a shift
        // for each end and hand the whole set to the camera.
        SQxLv3DPointF lo{}, hi{};
        if (int rc = CalibrationLine(handle, lo, hi)) return rc;
        CQxRef<C> camera;
        if (!s->QueryRGBCamera(camera.put()) || !camera) return kNS;
        float o = 0;
        if (int rc = s->GetRGBDOffsetDistance(o)) return rc;
        CQxRef<IQxDeviceAppDataStore> store;
        if (s->QueryAppDataStore(store.put()) && store) {
            // The order in the array matters: QxLv_GetRGBAsyncRect takes the first point for one
            // run direction and the second for the other.
            const SQxLv3DPointF both[2] = {lo, hi};
            store->WriteAppParam(kKeyAsyncPoints, both, sizeof(both));  // a failed write is not reported
        }
        float a[2], dx[2];
        dx[0] = std::fabs(camera->CalcMaxDx(lo, 0, 1.0f));
        // The value halfway between the end's own shift and the sensor's offset. With dx of 30 and
        // o of 10 it is 20.
        a[0] = (dx[0] + o) / 2;
        dx[1] = std::fabs(camera->CalcMaxDx(hi, 1, 1.0f));
        a[1] = (dx[1] + o) / 2;
        return camera->SetRGBASyncParamData(o, a, dx, kAsyncCount);
    });
}

// The array must have room for two rectangles. Both start as the colour window, and their left and
// right edges are then narrowed if calibration points are stored.
QXLV_API int QxLv_GetRGBAsyncRect(QxLvDeviceHandle handle, SQxLvROIRect* rects) {
    return WithLaserTool(__func__, handle, {{!rects, keErrorCode_InvalidParam}}, [&](L* s) {
        CQxRef<C> camera;
        if (!s->QueryRGBCamera(camera.put()) || !camera) return kNS;
        // Zeroed first, because the code of the read is not looked at; values that the camera does
        // not fill in then act as no shift.
        float o = 0, a[2] = {0, 0}, dx[2] = {0, 0};
        uint32_t count = 0;
        camera->GetRGBASyncParamData(o, a, dx, count);
        camera->GetRGBROI(rects[0]);
        rects[1] = rects[0];
        CQxRef<IQxDeviceAppDataStore> store;
        SQxLv3DPointF both[2];
        // Without a store or stored points the call still succeeds, and both rectangles stay equal
        // to the colour window.
        if (!s->QueryAppDataStore(store.put()) || !store || store->ReadAppParam(kKeyAsyncPoints, both, sizeof(both)))
            return 0;
        CQxRef<IQxDetectLaser> tool;
        QxSDKAppHelper::QueryDetectTool<IQxDetectLaser>(handle, keDetectType_Laser, tool.put());
        // Without a tool the direction counts as forward. Forward starts from the smallest x and
        // shifts down, the other way starts from the largest x and shifts up.
        const bool forward = !tool || tool->GetRunDirection() == 0;
        const SQxLv3DPointF p = forward ? both[0] : both[1];
        const float sign = forward ? -1.0f : 1.0f;
        const float shifts[3] = {o, a[forward ? 0 : 1], dx[forward ? 0 : 1]};
        SQxLv3DPointF three[3];
        // Moves the point along x alone. Forward from x = 100 with shifts of 10, 20 and 30 this
        // gives 90, 80 and 70; backward from 200 it gives 210, 220 and 230.
        for (int i = 0; i < 3; ++i) three[i] = {p.x + sign * shifts[i], p.y, p.z};
        // The sensor's answer: one {u, v} pair of floats per point.
        if (const auto* uv = static_cast<const float*>(camera->CalcRGBUV(three, 3))) {
            // The pairs lie one after another, so the columns are at 0, 2 and 4 and the rows in
            // between are not used.
            const int32_t u0 = Column(uv[0]), u1 = Column(uv[2]), u2 = Column(uv[4]);
            // The minimum and maximum are needed because image columns may run against x. For
            // columns 620, 600 and 580 the first rectangle spans 600 to 620 and the second 580 to
            // 620. Top and bottom keep the window's values.
            rects[0].nLeft = std::min(u1, u0), rects[0].nRight = std::max(u1, u0);
            rects[1].nLeft = std::min(u2, u0), rects[1].nRight = std::max(u2, u0);
        }
        return 0;
    });
}

QXLV_API int QxLv_GetRGBViewXSize(QxLvDeviceHandle handle, uint32_t* size) {
    return WithLaserTool(__func__, handle, {{!size, keErrorCode_InvalidParam}}, [&](L* s) {
        // Each call runs a new detection and does not use the points stored by the calibration. If
        // it fails, *size is left unchanged.
        SQxLv3DPointF lo{}, hi{};
        if (int rc = CalibrationLine(handle, lo, hi)) return rc;
        CQxRef<C> camera;
        if (!s->QueryRGBCamera(camera.put()) || !camera) return kNS;
        uint32_t v = uint32_t(std::fabs(camera->CalcMaxDx(lo, 0, 1.0f)));
        // The fraction is cut off twice, once for the first end and once for the sum. With 12.7
        // and 8.6 the result is 12 + 8.6 = 20.6, so 20, where a single cut of 21.3 would give 21.
        v = uint32_t(float(v) + std::fabs(camera->CalcMaxDx(hi, 1, 1.0f)));
        *size = v;
        return 0;
    });
}
