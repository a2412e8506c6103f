// The laser line family: the laser tool bound to a device handle, single
// detections and their 2D and 3D results, continuous detection into the
// caller's line and point callbacks, and the tool's positioning and filter
// settings.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>

#include "capi/QxLvLaserToolCalls.h"
#include "core/QxApplication.h"
#include "core/QxDeviceDataCaptureCB.h"
#include "core/QxImageConvertUtils.h"
#include "core/QxLumoDetectSink.h"
#include "kernel/QxClock.h"
#include "kernel/QxGlobalSetting.h"

using namespace QxLvFrame;

namespace {
using namespace QxLvLaserCalls;
// Low end for a height filter that the caller limits from above only. It is so far down that the
// pair behaves as an upper bound alone.
constexpr double kNoLowBound = -99999999999.0;

// A slot's tool is stopped and loses its sink before it is let go, so no
// capture can call into a tool that is being released.
void QuiesceTool(void* handle) {
    QuiesceDetector(handle, kLaser, [](IQxDetect* t) { return t->IsAutoDetecting(); });
}

// Runs fn on the laser tool for calls whose guard has resolved the device but not the tool. The
// local reference keeps the tool alive until fn returns, and a handle with no laser tool gives
// keErrorCode_ToolNotBound without running fn.
int WithTool(void* handle, const std::function<int(IQxDetectLaser*)>& fn) {
    CQxRef<IQxDetectLaser> t;
    if (!QxSDKAppHelper::QueryDetectTool(handle, kLaser, t.put()) || !t) return keErrorCode_ToolNotBound;
    return fn(t.get());
}

// The height limit sits in one of two filter slots, depending on whether the tool is calibrated.
// The height setter and getter both choose through here, so a value reads back from the slot it
// was written to as long as the calibration state has not changed between them.
uint32_t HeightSelector(IQxDetectLaser* t) { return t->IsCalibration() ? kCalibHeightFilter : kHeightFilter; }

// A new caller-owned record of the surface, converted to the output image
// type at the target size (the surface's own when the setting asks so).
void HandOut(IQxSurface* surface, SQxVideoResolution target, SQxLvImageData** out) {
    // A missing surface or a null out is skipped without an error and *out keeps its value, so a
    // caller may ask for one side of an image pair only.
    if (!surface || !out) return;
    // This setting overrides whatever target the caller worked out. The surface is then converted
    // at its own width and height and only the image type can change.
    if (QxGlobalSetting::GetSetting()->bUseSurfaceResolution) {
        SQxSurfaceDesc desc;
        surface->GetDesc(desc);
        target = {desc.nWidth, desc.nHeight};
    }
    CQxRef<IQxSurfacePool> pool;
    QxSDKAppHelper::GetApp()->QuerySurfacePool(pool.put());
    CQxRef<IQxSurface> converted;
    // A failed conversion does not lose the image. The source surface is shared in its place, so
    // the record then has the source's own type and size and not the requested ones.
    if (!QxImageConvertUtils::ConvertImage(QxGlobalSetting::GetSetting()->eOutputImageType, pool.get(), surface, target,
                                           converted.put()) ||
        !converted)
        converted = CQxRef<IQxSurface>::Share(surface);
    QxImageConvertUtils::CreateImageData(converted.get(), out);
}

int ImageResult(void* handle, IQxDetectLaserResult* r, SQxLvImageData** left, SQxLvImageData** right) {
    CQxRef<IQxSurface> s[2];
    // Both surfaces come from one result, so left and right belong to the same detection. When the
    // result has no surfaces, neither out pointer is written.
    if (!r->GetSurface(s[0].put(), s[1].put())) return keErrorCode_NoResult;
    SQxVideoResolution res{};
    QxSDKAppHelper::GetDeviceResolution(handle, res);
    HandOut(s[0].get(), res, left);
    HandOut(s[1].get(), res, right);
    // Success means that the result gave its surfaces. A side that came back null was skipped by
    // HandOut, so its out pointer still holds what the caller put there.
    return 0;
}

int ResultSurface(IQxLumotrixDevice* d, SQxLvImageData** out) {
    CQxRef<IQxSurface> s;
    if (!d->GetLaserResultSurface(s.put()) || !s) return keErrorCode_NoResult;
    SQxVideoResolution target{};
    CQxRef<IQxRGBCamera> camera;
    // The target size follows the colour camera when the sensor has one, and the calibration
    // resolution otherwise. HandOut may still replace it with the surface's own size.
    if (d->QueryRGBCamera(camera.put()) && camera)
        camera->GetResolution(target);
    else
        d->GetCalibResolution(target);
    HandOut(s.get(), target, out);
    return 0;
}

// Shared body of the 2D and 3D slot getters. pick(result, true, n) returns the peak array and sets
// n, and with false it does the same for the valleys. Both arrays are read from one result object,
// so peaks and valleys describe the same detection.
template <class T, class Pick>
int PeakValley(IQxDetectLaser* t, T* peaks, int* peakCount, T* valleys, int* valleyCount, Pick pick) {
    CQxRef<IQxDetectLaserPeakValleyResult> pv;
    int r = t->GetPeakValleyResult(pv.put());
    // A code from the tool is passed on unchanged, while success without a result object becomes
    // keErrorCode_NoResult. The cast gives both arms of the conditional the type int.
    if (r != 0 || !pv) return r != 0 ? r : int(keErrorCode_NoResult);
    int np = 0, nv = 0;
    const T* p = pick(pv.get(), true, np);
    const T* v = pick(pv.get(), false, nv);
    SafeCopyResult(p, np, peaks, peakCount);
    SafeCopyResult(v, nv, valleys, valleyCount);
    return 0;
}

// Counts peaks or valleys through the 3D arrays, also for callers that go on to fetch the 2D ones.
// A missing or failed result counts as 0 and a negative count is raised to 0, so the return value
// is a count and not an error code.
int PeakValleyCount(IQxDetectLaser* t, bool peak) {
    CQxRef<IQxDetectLaserPeakValleyResult> pv;
    int n = 0;
    if (t->GetPeakValleyResult(pv.put()) == 0 && pv) peak ? pv->Get3DPeakResult(n) : pv->Get3DValleyResult(n);
    return std::max(n, 0);
}

// One start of continuous detection on the handle's laser tool.
class CQxLaserStart {
public:
    // Made as a temporary for one Run and not reused. The tool pointer is borrowed, so the caller
    // must keep the tool alive until Run returns.
    CQxLaserStart(void* handle, IQxDetectLaser* tool) : m_handle(handle), m_tool(tool) {}

    // Wraps the whole start in the gate under the handle and kLaser, the same pair that Stop uses.
    // The busy test and the steps after it must stay inside the callback, or a stop could come
    // between them.
    template <class CB>
    int Run(bool lineCallback, EQxResultDataType type, uint32_t flip, CB cb, void* user) {
        return QxLvGate::Start(m_handle, kLaser, [&] { return _Run(lineCallback, type, flip, cb, user); });
    }

private:
    // The order matters: resolve the device, size the buffer, register the sink, open the cover,
    // set the output layout, and only then enable detection. A failure before registration leaves
    // no sink behind, and a failed enable takes the sink off again.
    template <class CB>
    int _Run(bool lineCallback, EQxResultDataType type, uint32_t flip, CB cb, void* user) {
        // Tested before anything on the tool is changed, so a second start gets keErrorCode_Busy
        // and the running stream keeps its sink and layout.
        if (m_tool->IsAutoDetecting()) return keErrorCode_Busy;
        if (!QxSDKAppHelper::QueryDevice(m_handle, m_device.put()) || !m_device) return keErrorCode_NullHandle;
        // Null when the device is not of the Lumotrix kind. Line output can go on without it,
        // skipping the sensor steps, but point output needs it and is refused on the next line.
        m_sensor = CQxRef<IQxLumotrixDevice>::Share(dynamic_cast<IQxLumotrixDevice*>(m_device.get()));
        if (!lineCallback && !m_sensor) return keErrorCode_NullHandle;
        // Must run before the warm-up and before the sink is made. It also fills m_pool, m_res and
        // m_native, which those two steps read. It reads the detection region here while the
        // caller's own region is still in force.
        const uint32_t rows = _LineHeight();
        if (lineCallback) _WarmUp();
        CQxRef<CQxLumoDeviceSink> sink(new CQxLumoDeviceSink(cb, user, m_res, m_native, m_pool.get()));
        // Point output uses the plain position layout whatever type was passed. The same choice is
        // repeated for the tool below, and the two must agree because the line buffer is allocated
        // for this layout.
        if (int r = _RegisterSink(std::move(sink), lineCallback, lineCallback ? type : keResultDataType_Position, rows,
                                  flip))
            return r;
        _CoverSettle();
        // Colour is needed for the layouts from keResultDataType_PointXYZRGBA up to
        // keResultDataType_PointRGBA_D. The test relies on the enum order, so a new layout placed
        // between those two counts as coloured.
        const bool colour =
            lineCallback && type >= keResultDataType_PointXYZRGBA && type <= keResultDataType_PointRGBA_D;
        // Written on every start that has a sensor, also with 0, so colour data left on by an
        // earlier run does not carry over into a run that has no use for it.
        if (m_sensor) m_sensor->EnableColorData(colour ? 1 : 0);
        m_tool->SetLaserResultDataType(lineCallback ? type : keResultDataType_Position);
        const int r = m_tool->EnableAutoDetect(true);
        // The sink was registered before the enable, so a refused start has to remove it.
        // Otherwise the tool would keep a sink tied to a callback whose start was reported as
        // failed.
        if (r != 0) m_tool->UnRegisterResultSink();
        return r;
    }

    // Gives the number of rows for the line buffer and, on the way, loads the surface pool and the
    // two resolutions into the members.
    uint32_t _LineHeight() {
        QxSDKAppHelper::GetApp()->QuerySurfacePool(m_pool.put());
        QxSDKAppHelper::GetDeviceResolution(m_handle, m_res);
        QxSDKAppHelper::QueryOriResolution(m_handle, m_native);
        int64_t height = m_res.nHeight;
        SQxLvROIRect l{}, r{};
        // The left region alone decides the height when the device can report one, and otherwise
        // the device resolution stands. A region from top 200 to bottom 1000 gives 800 rows. The
        // subtraction is done in 64 bits so that extreme edges cannot overflow.
        if (ByDeviceType(m_device.get(), [&](auto* p) { return p->GetDetectROI(l, r); }) == 0)
            height = int64_t(l.nBottom) - l.nTop;
        // An empty or inverted region still yields one row. With top and bottom both 300 the
        // difference is 0 and the result is 1, so the buffer is never asked for zero rows.
        return uint32_t(std::clamp<int64_t>(height, 1, INT32_MAX));
    }

    // A sensor of sensor type 1 takes one image pair over the whole frame
    // with its colour exposure before the stream starts; its settings are
    // restored afterwards.
    void _WarmUp() {
        if (!m_sensor) return;
        EQxRGBOutputChannelType channel{};
        m_sensor->GetRGBOutputChannel(channel);
        EQxLRSensorType kind{};
        // A failed query counts as not being this kind of sensor. The return comes before any
        // setting is touched, so there is nothing to restore.
        if (m_sensor->GetLRSensorType(kind) != 0 || uint32_t(kind) != 1) return;
        int mode = 0;
        uint32_t expose = 0, rgbExpose = 0;
        // The current mode and exposure are read before they are overwritten, since the last line
        // of this method writes them back. The colour exposure is then applied to the eyes with
        // mode 0.
        QxLv_GetConfigEyeExpose(m_handle, &mode, &expose);
        m_sensor->GetLRRGBExpose(rgbExpose);
        QxLv_ConfigEyeExpose(m_handle, 0, rgbExpose);
        SQxLvROIRect saved[2]{};
        m_sensor->GetDetectROI(saved[0], saved[1]);
        // Both eyes get the whole native frame, not the output resolution in m_res. The caller's
        // regions are already in saved at this point.
        SQxLvROIRect full{0, int32_t(m_native.nWidth), 0, int32_t(m_native.nHeight)}, fullR = full;
        QxLv_FormatDetectROI(m_handle, &full, &fullR, 0);
        QxLv_ConfigDetectROI(m_handle, &full, &fullR);
        int code = 0;
        // The strobe counts as on only when the query itself succeeded. After a failed query it is
        // neither switched off here nor switched on later.
        const bool strobe = QxLv_IsEnableStrobe(m_handle, &code) != 0 && code == 0;
        if (strobe) QxLv_EnableStrobe(m_handle, 0);
        // Remembered in a flag so that the restore below writes the channel back only if it was
        // changed here.
        const bool switchChannel = uint32_t(channel) != 3;
        if (switchChannel) m_sensor->SetRGBOutputChannel(EQxRGBOutputChannelType(3));
        SQxLvImageData *left = nullptr, *right = nullptr;
        // The images are thrown away, as the capture is wanted for its effect on the sensor. Its
        // return code is not examined, so the settings are restored whether or not it worked. Both
        // pointers start as null, and only a delivered image is released.
        QxLv_GetEyeImage(m_handle, &left, &right, 5000);
        if (left) QxLv_ReleaseImage(&left);
        if (right) QxLv_ReleaseImage(&right);
        // The settings go back in the reverse of the order in which they were changed: channel,
        // strobe, region, exposure.
        if (switchChannel) m_sensor->SetRGBOutputChannel(channel);
        if (strobe) QxLv_EnableStrobe(m_handle, 1);
        QxLv_ConfigDetectROI(m_handle, &saved[0], &saved[1]);
        QxLv_ConfigEyeExpose(m_handle, mode, expose);
    }

    // Prepares the sink completely before the tool sees it. If the buffer cannot be allocated the
    // tool has not been given the sink, so the caller can return the code without undoing
    // anything.
    int _RegisterSink(CQxRef<CQxLumoDeviceSink> sink, bool lineCallback, EQxResultDataType type, uint32_t rows,
                      uint32_t flip) {
        sink->EnableLaserTearData(lineCallback && m_tool->IsEnableTearData() ? 1 : 0);
        // The number of lines per output is read from the tool here, once per start. The buffer is
        // sized from it together with the row count and the layout.
        if (sink->InitLaserLineBuffer(m_tool->GetOutputLaserLineNumber(), rows, type) != 0) return keErrorCode_NoMemory;
        // Only line output sets the flip. A point start leaves the tool with the flip it already
        // had.
        if (lineCallback) m_tool->SetFlip(flip);
        m_tool->RegisterResultSink(sink.get());
        return 0;
    }

    // Opens the cover before detection is enabled. The colour camera may be absent, in which case
    // a null camera is passed along. A device without the sensor interface skips the step.
    void _CoverSettle() {
        if (!m_sensor) return;
        CQxRef<IQxRGBCamera> camera;
        m_sensor->QueryRGBCamera(camera.put());
        QxDeviceDataCapture::OpenCover(m_sensor.get(), camera.get());
    }

    void* m_handle;
    // Borrowed, not counted; valid for the length of one Run.
    IQxDetectLaser* m_tool;
    CQxRef<IQxSurfacePool> m_pool;
    CQxRef<IQxDevice> m_device;
    CQxRef<IQxLumotrixDevice> m_sensor;  // released first, the device next, the pool last
    // m_res is the device's output resolution, used for the sink and as the fallback row count.
    // m_native is the original resolution, used for the sink and for the full frame of the
    // warm-up.
    SQxVideoResolution m_res{}, m_native{};
};

// Stops the tool, removes its sink and, for a swing scan, waits for the end. It must be called
// through Stop so that it runs inside the gate.
int StopNow(void* handle, IQxDetect* tool) {
    CQxRef<IQxLumotrixDevice> sensor;
    bool busy = false, swingOn = false;
    // A device that is not a Lumotrix sensor leaves busy and swingOn false, so it gets a plain
    // stop with no refusal and no wait.
    if (QxSDKAppHelper::ConvertDetectDevice(handle, sensor.put())) {
        CQxRef<IQxSwingMotorDevice> swing;
        sensor->QuerySwingDevice(swing.put());
        swingOn = swing && swing->IsEnable();
        // A running swing scan in scan mode 1 may not be cut short unless the sensor is in its
        // trans-pic mode. All of these conditions must hold for the stop to be refused.
        busy = swingOn && swing->GetScanMode() == 1 && tool->IsAutoDetecting() && !sensor->IsEnableTransPicMode();
    }
    // Preset for the refusal: when busy is true the condition below ends early, the tool is not
    // touched and this code is returned.
    int r = keErrorCode_Busy;
    // The sink goes only after the tool has accepted the stop. If disabling fails the sink stays
    // registered, because the tool may still be producing results for it.
    if (!busy && (r = tool->EnableAutoDetect(false)) == 0) {
        tool->UnRegisterResultSink();
        // A swing scan that does not report its end in time is a code, never a
        // hang. On the application's task thread the end of a swing scan is
        // not waited for: that thread starts the post-stop work the wait
        // would wait for.
        CQxApplication* app = QxSDKAppHelper::GetApp();
        const bool ownTaskThread = swingOn && app && app->IsTaskThread();
        // Only the timeout replaces the success code; other results of the wait are dropped. Even
        // then detection has been disabled and the sink removed, so the code tells of a late scan
        // end and not of a stream still running.
        if (sensor && !ownTaskThread && sensor->WaitAutoDetectFinish() == keErrorCode_SwingWaitTimeout)
            r = keErrorCode_SwingWaitTimeout;
    }
    return r;
}

int Stop(void* handle, IQxDetect* tool) {
    return QxLvGate::Stop(handle, kLaser, [&] { return StopNow(handle, tool); });
}

// Checks a height range against the sensor's working range before it reaches the tool. Other
// selectors pass unchecked. QxLv_ConfigLaserLineFilterHeight does not come through here, so its
// very low lower bound is not rejected.
int WorkRangeCheck(IQxDevice* d, uint32_t selector, const double* range) {
    if (selector != kHeightFilter) return 0;
    auto* s = dynamic_cast<IQxLumotrixDevice*>(d);
    if (!s) return keErrorCode_NullHandle;
    double lo = 0, hi = 0;
    s->GetMaxWorkRange(lo, hi);
    // The limits count only when both are above 0.0001; otherwise every range passes. With a
    // working range of 100 to 300, the range 90 to 250 is refused because 90 is too low, while 100
    // to 300 itself is accepted.
    return lo > 0.0001 && hi > 0.0001 && (range[0] < lo || range[1] > hi) ? int(keErrorCode_NullParam) : 0;
}
}  // namespace

QXLV_API int QxLv_BeginDetectLaser(QxLvDeviceHandle handle) {
    return Call<Device<IQxDevice>>(F(__func__, keErrorCode_NullHandle), handle, {}, [&](IQxDevice*) {
        // Beginning again on a handle that already has a laser tool first stops the old one, so
        // its stream cannot reach into the slot while the tool is being set up anew.
        QuiesceTool(handle);
        return QxSDKAppHelper::InitDetectTool(&handle, 1, kLaser);
    });
}

QXLV_API void QxLv_EndDetectLaser(QxLvDeviceHandle handle) {
    FreeVoid(
        __func__,
        [&] {
            // Without an application object there is nothing to stop or destroy, so a late call
            // during shutdown returns quietly.
            if (!QxSDKAppHelper::GetApp()) return;
            QuiesceTool(handle);
            QxSDKAppHelper::DestroyDetectTool(handle, kLaser);
        },
        handle);
}

QXLV_API int QxLv_DetectLaser(QxLvDeviceHandle handle, int interval) {
    return Set(
        __func__, handle,
        [&](IQxDetectLaser* t) {
            // The interval must be in place before Detect runs, since Detect takes no argument of
            // its own and works with the tool's current settings.
            t->SetLaserInterval(interval);
            return t->Detect();
        },
        interval);
}

QXLV_API int QxLv_GetLaserResultPointCount(QxLvDeviceHandle handle) {
    return Unguarded<LaserResult>(__func__, handle, 0, [](IQxDetectLaserResult* r) {
        int n = 0;
        // Only the count is wanted, so the returned pointer is ignored. No result gives 0, not an
        // error code.
        r->Get3DResult(keResultDataType_Position, n);
        return std::max(n, 0);
    });
}

QXLV_API int QxLv_GetLaser2DResult(QxLvDeviceHandle handle, SQxLv2DPosition* points, int* count) {
    return Unguarded<LaserResult>(
        __func__, handle, int(keErrorCode_NoResult),
        [&](IQxDetectLaserResult* r) {
            int n = 0;
            // The cast is valid only for the layout requested in the same call. Changing
            // keResultDataType_Position here means changing the element type too; the 3D getter
            // has the same pairing.
            auto* p = static_cast<const SQxLv2DPosition*>(r->Get2DResult(keResultDataType_Position, n));
            return SafeCopyResult(p, n, points, count);
        },
        points, count);
}

QXLV_API int QxLv_GetLaser3DResult(QxLvDeviceHandle handle, SQxLv3DPosition* points, int* count) {
    return Unguarded<LaserResult>(
        __func__, handle, int(keErrorCode_NoResult),
        [&](IQxDetectLaserResult* r) {
            int n = 0;
            auto* p = static_cast<const SQxLv3DPosition*>(r->Get3DResult(keResultDataType_Position, n));
            return SafeCopyResult(p, n, points, count);
        },
        points, count);
}

QXLV_API int QxLv_GetLaserImageResult(QxLvDeviceHandle handle, SQxLvImageData** left, SQxLvImageData** right) {
    return Unguarded<LaserResult>(
        __func__, handle, int(keErrorCode_NoResult),
        [&](IQxDetectLaserResult* r) { return ImageResult(handle, r, left, right); }, left, right);
}

QXLV_API int QxLv_SetLaserMinSlotDeep(QxLvDeviceHandle handle, double depth) {
    return Set(
        __func__, handle, [&](IQxDetectLaser* t) { return t->SetMinSlotDeep(depth); }, depth);
}

QXLV_API int QxLv_GetLaserSlotResultPeakPonitCount(QxLvDeviceHandle handle) {
    return Unguarded<Laser>(__func__, handle, 0, [](IQxDetectLaser* t) { return PeakValleyCount(t, true); });
}

QXLV_API int QxLv_GetLaserSlotResultValleyPonitCount(QxLvDeviceHandle handle) {
    return Unguarded<Laser>(__func__, handle, 0, [](IQxDetectLaser* t) { return PeakValleyCount(t, false); });
}

QXLV_API int QxLv_GetLaserSlot2DResult(QxLvDeviceHandle handle, SQxLv2DPosition* peaks, int* peakCount,
                                       SQxLv2DPosition* valleys, int* valleyCount) {
    return Unguarded<Laser>(
        __func__, handle, int(keErrorCode_NoResult),
        [&](IQxDetectLaser* t) {
            return PeakValley(t, peaks, peakCount, valleys, valleyCount, [](auto* pv, bool peak, int& n) {
                return peak ? pv->Get2DPeakResult(n) : pv->Get2DValleyResult(n);
            });
        },
        peaks, peakCount, valleys, valleyCount);
}

QXLV_API int QxLv_GetLaserSlot3DResult(QxLvDeviceHandle handle, SQxLv3DPosition* peaks, int* peakCount,
                                       SQxLv3DPosition* valleys, int* valleyCount) {
    return Unguarded<Laser>(
        __func__, handle, int(keErrorCode_NoResult),
        [&](IQxDetectLaser* t) {
            return PeakValley(t, peaks, peakCount, valleys, valleyCount, [](auto* pv, bool peak, int& n) {
                return peak ? pv->Get3DPeakResult(n) : pv->Get3DValleyResult(n);
            });
        },
        peaks, peakCount, valleys, valleyCount);
}

// The point form of continuous detection. It has no layout or flip of its own, so Run gets the
// position layout and a flip of 0 that is not applied.
QXLV_API int QxLv_StartAutoDetect(QxLvDeviceHandle handle, int unused, QxLv_LaserPointCB callback, void* user) {
    return Call<Laser>(
        F(__func__), handle, {{!callback, keErrorCode_NullCallback}},
        [&](IQxDetectLaser* t) {
            return CQxLaserStart(handle, t).Run(false, keResultDataType_Position, 0, callback, user);
        },
        unused, callback, user);
}

QXLV_API int QxLv_StartAutoDetectEx(QxLvDeviceHandle handle, EQxResultDataType type, uint32_t flip,
                                    QxLv_LaserLineCB callback, void* user) {
    // An output layout the decoders do not know would deliver empty lines.
    const bool badType = int32_t(type) < keResultDataType_Position || int32_t(type) > keResultDataType_PositionF;
    return Call<Laser>(
        F(__func__), handle, {{!callback, keErrorCode_NullCallback}, {badType, keErrorCode_InvalidParam}},
        [&](IQxDetectLaser* t) { return CQxLaserStart(handle, t).Run(true, type, flip, callback, user); }, type, flip,
        callback, user);
}

// Resolves the tool through the general IQxDetect interface, which is all that StopNow needs.
QXLV_API int QxLv_StopAutoDetect(QxLvDeviceHandle handle) {
    return Call<Tool<IQxDetect, kLaser>>(F(__func__, keErrorCode_InvalidDeviceHandle), handle, {},
                                         [&](IQxDetect* t) { return Stop(handle, t); });
}

// Asks the device and not the tool. It answers 1 only while the device detects with image data
// mode 0, so detection in another image data mode reads as 0 here.
QXLV_API uint8_t QxLv_IsAutoDetecting(QxLvDeviceHandle handle, int* error) {
    return Get<Device<IQxLumoDevice>>(
        F(__func__, keErrorCode_InvalidDeviceHandle), handle, error, uint8_t(0),
        [](IQxLumoDevice* d, int&) -> uint8_t { return d->IsAutoDetecting() && d->GetImageDataMode() == 0; });
}

QXLV_API int QxLv_GetAutoDetectResultSurface(QxLvDeviceHandle handle, SQxLvImageData** image) {
    return Call<Device<IQxLumotrixDevice>>(
        F(__func__, keErrorCode_NullHandle), handle, {{!image, keErrorCode_NullBuffer}},
        [&](IQxLumotrixDevice* d) { return ResultSurface(d, image); }, image);
}

QXLV_API int QxLv_StartAutoDetectForTracking(QxLvDeviceHandle handle, EQxResultDataType type, uint32_t flip,
                                             QxLv_LaserLineCB callback, void* user) {
    return Call<Device<IQxLumotrixDevice>>(
        F(__func__, keErrorCode_NullHandle), handle, {{!callback, keErrorCode_NullCallback}},
        [&](IQxLumotrixDevice* d) {
            // Tracking mode is entered first and its failure ends the call before the flag or the
            // stream is touched. The line start that follows makes its own checks of the layout
            // and the tool.
            if (int r = QxLv_SetToTrackingScanMode(handle, nullptr)) return r;
            d->EnableTrackingScan(1);
            const int r = QxLv_StartAutoDetectEx(handle, type, flip, callback, user);
            if (r != 0) d->EnableTrackingScan(0);
            return r;
        },
        type, flip, callback, user);
}

QXLV_API int QxLv_StopAutoDetectForTracking(QxLvDeviceHandle handle) {
    return Call<Device<IQxDevice>>(F(__func__, keErrorCode_NullHandle), handle, {}, [&](IQxDevice* d) {
        // The code of the stop is kept as the return value. The tracking flag is cleared and the
        // scan mode restored after the stop, whatever that code was.
        const int r = QxLv_StopAutoDetect(handle);
        if (auto* s = dynamic_cast<IQxLumotrixDevice*>(d)) s->EnableTrackingScan(0);
        QxLv_RestoreToNonTrackingScanMode(handle, nullptr);
        return r;
    });
}

QXLV_API int QxLv_ConfigLaserLineFilterHeight(QxLvDeviceHandle handle, double height) {
    return Set(
        __func__, handle,
        [&](IQxDetectLaser* t) {
            // A height of 50 becomes the range from kNoLowBound to 50. The matching getter returns
            // the second element, so the caller reads 50 back.
            double range[2] = {kNoLowBound, height};
            return t->SetFilterRange(HeightSelector(t), range);
        },
        height);
}

QXLV_API int QxLv_GetLaserLineFilterHeight(QxLvDeviceHandle handle, double* height) {
    return Call<Laser>(
        F(__func__), handle, {{!height, keErrorCode_NullData}},
        [&](IQxDetectLaser* t) {
            double range[2] = {0, 0};
            const int r = t->GetFilterRange(HeightSelector(t), range);
            // The caller's variable is written only on success and keeps its value otherwise.
            if (r == 0) *height = range[1];
            return r;
        },
        height);
}

QXLV_API int QxLv_SetLaserLineFilterRange(QxLvDeviceHandle handle, uint32_t selector, double* range) {
    return Call<Device<IQxDevice>>(
        F(__func__, keErrorCode_NullHandle), handle, {{!range, keErrorCode_InvalidParam}},
        [&](IQxDevice* d) {
            // The guard resolves the device because this check needs it; the tool is looked up
            // afterwards. A range outside the working range is therefore reported even when no
            // laser tool is bound.
            if (int r = WorkRangeCheck(d, selector, range)) return r;
            return WithTool(handle, [&](IQxDetectLaser* t) { return t->SetFilterRange(selector, range); });
        },
        selector, range);
}

QXLV_API int QxLv_GetLaserLineFilterRange(QxLvDeviceHandle handle, uint32_t selector, double* range) {
    return Set(
        __func__, handle, [&](IQxDetectLaser* t) { return t->GetFilterRange(selector, range); }, selector, range);
}

QXLV_API int QxLv_EnableLaserLineFilter(QxLvDeviceHandle handle, uint32_t selector, uint8_t enable) {
    return SetVoid(
        __func__, handle, [&](IQxDetectLaser* t) { t->EnableFilter(selector, enable); }, selector, enable);
}

QXLV_API uint8_t QxLv_IsEnableLaserLineFilter(QxLvDeviceHandle handle, uint32_t selector, int* error) {
    return Get<Laser>(
        F(__func__), handle, error, uint8_t(0),
        [&](IQxDetectLaser* t, int&) { return uint8_t(t->IsEnableFilter(selector)); }, selector);
}

QXLV_API int QxLv_EnableLaserLineFilterHeight(QxLvDeviceHandle handle, uint8_t enable) {
    return SetVoid(
        __func__, handle, [&](IQxDetectLaser* t) { t->EnableFilter(kHeightFilter, enable); }, enable);
}

QXLV_API uint8_t QxLv_IsEnableLaserLineFilterHeight(QxLvDeviceHandle handle, int* error) {
    return Get<Laser>(F(__func__), handle, error, uint8_t(0),
                      [](IQxDetectLaser* t, int&) { return uint8_t(t->IsEnableFilter(kHeightFilter)); });
}

QXLV_API int QxLv_ConfigLaserLineMaxDeviation(QxLvDeviceHandle handle, double deviation) {
    return Set(
        __func__, handle, [&](IQxDetectLaser* t) { return t->SetMaxDeviation(deviation); }, deviation);
}

QXLV_API int QxLv_ConfigLaserBeginOffsetValue(QxLvDeviceHandle handle, double offset) {
    return Set(
        __func__, handle, [&](IQxDetectLaser* t) { return t->SetOffsetValue(offset); }, offset);
}

QXLV_API int QxLv_ConfigLaserObjRunSpeedValue(QxLvDeviceHandle handle, double speed) {
    return Set(
        __func__, handle, [&](IQxDetectLaser* t) { return t->SetRunSpeedValue(speed); }, speed);
}

QXLV_API int QxLv_GetLaserObjRunSpeedValue(QxLvDeviceHandle handle, double* speed) {
    return Value(__func__, handle, speed, [](IQxDetectLaser* t) { return t->GetRunSpeedValue(); });
}

QXLV_API int QxLv_ConfigLaserRollerRadius(QxLvDeviceHandle handle, double radius) {
    return Set(
        __func__, handle, [&](IQxDetectLaser* t) { return t->SetRollerRadius(radius); }, radius);
}

QXLV_API int QxLv_GetLaserRollerRadius(QxLvDeviceHandle handle, double* radius) {
    return Value(__func__, handle, radius, [](IQxDetectLaser* t) { return t->GetRollerRadius(); });
}

QXLV_API int QxLv_SetPointCloudProcMode(QxLvDeviceHandle handle, int mode) {
    return Set(
        __func__, handle, [&](IQxDetectLaser* t) { return t->SetPointCloudProcMode(EQxPointCloudProcMode(mode)); },
        mode);
}

QXLV_API int QxLv_GetPointCloudProcMode(QxLvDeviceHandle handle, int* mode) {
    return Value(__func__, handle, mode, [](IQxDetectLaser* t) { return t->GetPointCloudProcMode(); });
}

QXLV_API int QxLv_SetLaserObjRunDirection(QxLvDeviceHandle handle, int direction) {
    return SetVoid(
        __func__, handle, [&](IQxDetectLaser* t) { t->SetRunDirection(EQxObjRunDirect(direction)); }, direction);
}

QXLV_API int QxLv_GetLaserObjRunDirection(QxLvDeviceHandle handle, int* direction) {
    return Value(__func__, handle, direction, [](IQxDetectLaser* t) { return t->GetRunDirection(); });
}

// NaN and infinities are stopped here, since NaN fails every ordinary comparison and could slip
// past a limit test. Finite values, zero and negatives included, are left for the tool to judge.
QXLV_API int QxLv_SetLaserLineFixedStep(QxLvDeviceHandle handle, double step) {
    return Call<Laser>(
        F(__func__), handle, {{!std::isfinite(step), keErrorCode_InvalidParam}},
        [&](IQxDetectLaser* t) { return t->SetFixedStep(step); }, step);
}

QXLV_API int QxLv_GetLaserLineFixedStep(QxLvDeviceHandle handle, double* step) {
    return Value(__func__, handle, step, [](IQxDetectLaser* t) { return t->GetFixedStep(); });
}

QXLV_API int QxLv_SetLaserEncoderParamType(QxLvDeviceHandle handle, int type) {
    return SetVoid(
        __func__, handle, [&](IQxDetectLaser* t) { t->SetEncodeParamType(EQxEncodeParamType(type)); }, type);
}

QXLV_API int QxLv_GetLaserEncoderParamType(QxLvDeviceHandle handle, int* type) {
    return Value(__func__, handle, type, [](IQxDetectLaser* t) { return t->GetEncodeParamType(); });
}

QXLV_API int QxLv_SetLaserEncoderResolution(QxLvDeviceHandle handle, int resolution) {
    return SetVoid(
        __func__, handle, [&](IQxDetectLaser* t) { t->SetEncoderResolution(uint32_t(resolution)); }, resolution);
}

QXLV_API int QxLv_GetLaserEncoderResolution(QxLvDeviceHandle handle, int* resolution) {
    return Value(__func__, handle, resolution, [](IQxDetectLaser* t) { return t->GetEncoderResolution(); });
}

QXLV_API int QxLv_SetLaserEncoderDistancePerPulse(QxLvDeviceHandle handle, double distance) {
    return SetVoid(
        __func__, handle, [&](IQxDetectLaser* t) { t->SetEncoderDistancePerPulse(distance); }, distance);
}

QXLV_API int QxLv_GetLaserEncoderDistancePerPulse(QxLvDeviceHandle handle, double* distance) {
    return Value(__func__, handle, distance, [](IQxDetectLaser* t) { return t->GetEncoderDistancePerPulse(); });
}

QXLV_API int QxLv_SetLaserCaptureInterval(QxLvDeviceHandle handle, int interval) {
    return SetVoid(
        __func__, handle, [&](IQxDetectLaser* t) { t->SetCaptureInterval(uint32_t(interval)); }, interval);
}

QXLV_API int QxLv_GetLaserCaptureInterval(QxLvDeviceHandle handle, int* interval) {
    return Value(__func__, handle, interval, [](IQxDetectLaser* t) { return t->GetCaptureInterval(); });
}

QXLV_API int QxLv_EnableFillLaserPoint(QxLvDeviceHandle handle, uint8_t enable) {
    return SetVoid(
        __func__, handle, [&](IQxDetectLaser* t) { t->EnableFillPoint(enable); }, enable);
}

QXLV_API int QxLv_IsEnableFillLaserPoint(QxLvDeviceHandle handle, uint8_t* enable) {
    return Value(__func__, handle, enable, [](IQxDetectLaser* t) { return t->IsEnableFillPoint() ? 1 : 0; });
}

// A start reads this number once to size the line buffer, so it should be set before continuous
// detection begins. A later change does not resize the buffer of a run in progress.
QXLV_API int QxLv_SetOutputLaserLinesEachTime(QxLvDeviceHandle handle, int lines) {
    return Set(
        __func__, handle, [&](IQxDetectLaser* t) { return t->SetOutputLaserLineNumber(uint32_t(lines)); }, lines);
}

QXLV_API int QxLv_GetOutputLaserLinesEachTime(QxLvDeviceHandle handle, int* lines) {
    return Value(__func__, handle, lines, [](IQxDetectLaser* t) { return t->GetOutputLaserLineNumber(); });
}

// Works on the caller's array alone and needs no device. Each output is optional. For heights 1, 2
// and 6 it gives a mean of 3, a minimum of 1 and a maximum of 6.
QXLV_API void QxLv_CalcLaserZHeight(const SQxLv3DPosition* points, int count, double* mean, double* minimum,
                                    double* maximum) {
    FreeVoid(
        __func__,
        [&] {
            if (!mean && !minimum && !maximum) return;
            // The first point replaces both starting values for heights within this span. With no
            // points they are what the minimum and maximum outputs receive, while the mean is 0.
            double lo = 10000000.0, hi = -9999999.0, sum = 0;
            // The null test is part of the loop condition, so a null array ends the loop at once
            // whatever the count says.
            for (int i = 0; points && i < count; ++i) {
                lo = std::min(lo, points[i].z);
                hi = std::max(hi, points[i].z);
                sum += points[i].z;
            }
            // The same two conditions guard the division, so an empty or null array cannot divide
            // by zero.
            if (mean) *mean = count > 0 && points ? sum / count : 0.0;
            if (minimum) *minimum = lo;
            if (maximum) *maximum = hi;
        },
        points, count);
}
