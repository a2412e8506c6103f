// Detect ROI, working range, exposure, gain and frame rate of a device.
#include <algorithm>
#include <cmath>

#include "capi/QxDetectUtils.h"
#include "capi/QxLvFrameHelpers.h"

using namespace QxLvFrame;

namespace {
// The last field is the code given for a device that lacks the interface an export asks for. It
// defaults to "not supported", and exports that pass keErrorCode_NullHandle make a wrong device
// type look the same as a null handle.
SQxFrame F(const char* name, int convertFail = keErrorCode_NotSupported) {
    return {name, keErrorCode_NullHandle, convertFail};
}

bool SameROI(const SQxLvROIRect& a, const SQxLvROIRect& b) {
    return a.nLeft == b.nLeft && a.nRight == b.nRight && a.nTop == b.nTop && a.nBottom == b.nBottom;
}

// Aligns the pair to the rules of the handle's device.
int FormatROI(IQxDevice* d, SQxLvROIRect& left, SQxLvROIRect& right, int flag) {
    // The rules come from up to four sources: resolution, sensor code, the calibration interface's
    // say on formatting, and a minimum width. A device without one of these interfaces keeps the
    // default set here: code 0, formatting on, no minimum width.
    SQxVideoResolution res{};
    d->GetResolution(res);
    uint32_t code = 0;
    if (dynamic_cast<IQxLumoDevice*>(d))
        if (const SQxLvEyeDeviceInfoEx* info = d->GetDeviceInfo()) code = info->nSensorCode;
    bool needFormat = true;
    if (auto* calib = dynamic_cast<IQxDeviceCalibInterface*>(d)) needFormat = calib->NeedFormatROI();
    uint32_t minWidth = 0;
    auto* sensor = dynamic_cast<IQxLumotrixDevice*>(d);
    if (sensor) minWidth = sensor->QuerySupportMinROIWidth();
    // The rectangles are changed in place, so the caller's values are replaced. A null width
    // pointer, not a width of 0, tells the helper that the device has no minimum to report.
    QxDetectUtils::FormatDetectROI(res, left, right, uint8_t(flag), code, needFormat, sensor ? &minWidth : nullptr);
    return 0;
}

// Sets the pair; a sensor that adjusted the request gets it once more.
int SetROI(IQxDevice* d, const SQxLvROIRect& left, const SQxLvROIRect& right, bool readBack) {
    // The first callable is generic because the interfaces share the method name but not a common
    // base call. The eye device overload adds the read-back.
    return ByDeviceType(
        d, [&](auto* p) { return p->SetDetectROI(left, right); },
        [&](IQxEyeDevice* e) {
            int r = e->SetDetectROI(left, right);
            if (r != 0 || !readBack) return r;
            SQxLvROIRect l{}, rr{};
            if ((r = e->GetDetectROI(l, rr)) != 0) return r;
            // The second write's result is returned as it is. There is no further comparison, so 0
            // means the device accepted the call, not that it holds exactly the requested pair.
            return SameROI(l, left) && SameROI(rr, right) ? 0 : e->SetDetectROI(left, right);
        });
}

// Yields 0, meaning no shift, for other device types and when the device info or the interface is
// absent, so callers need no error path.
int32_t FixedDisparity(IQxDevice* d) {
    const uint32_t t = d->GetDeviceType();
    if (t == keDeviceType_Lumotrix || t == keDeviceType_Lumo) {
        const SQxLvEyeDeviceInfoEx* info = d->GetDeviceInfo();
        return info ? int32_t(info->nFixedDisparity) : 0;
    }
    if (t == keDeviceType_Nubra)
        if (auto* n = dynamic_cast<IQxNubraDevice*>(d)) return n->GetFixDisparity();
    return 0;
}

// Both reads must succeed before the outputs are written. On an error *first and *second keep
// their old values and the device's code is returned.
int WorkRange(IQxEyeDevice* e, double* first, double* second) {
    double q[16] = {0};
    SQxLvROIRect l{}, r{};
    if (int c = e->GetQMatrix(q)) return c;
    if (int c = e->GetDetectROI(l, r)) return c;
    QxDetectUtils::QueryDistanceFromROI(l, r, q, FixedDisparity(e), *first, *second);
    return 0;
}

int RoundAway(double v) { return int(v > 0 ? v + 0.5 : v - 0.5); }

// The automatic ROI of a distance window [distance - range, distance].
class CQxAutoROI {
public:
    // Neither pointer is owned. The handle is kept beside the interface because the later steps go
    // through the exported functions, which take a handle. Use one object per run, since the flags
    // and saved state are not reset.
    CQxAutoROI(void* handle, IQxEyeDevice* eye) : m_handle(handle), m_eye(eye) {}

    int Run(int* top, int* bottom, double distance, double range) {
        // Each step runs only if the one before it returned 0, but _CleanUp runs in every case,
        // because _Refine can fail after it has already changed the device.
        int r = _Prepare(top, bottom, distance, range);
        if (r == 0) r = _Refine(distance, range);
        if (r == 0) r = _Apply();
        return _CleanUp(r);
    }

private:
    int _Prepare(int* top, int* bottom, double distance, double range) {
        if (int c = m_eye->GetQMatrix(m_q)) return c;
        // Both rows given: taken for both images; otherwise the current rows stay.
        if (!(top && bottom)) {
            // One null pointer is enough to end up here, so a lone top or bottom is ignored. In
            // the other branch only the rows are set and the columns start at 0.
            if (int c = m_eye->GetDetectROI(m_left, m_right)) return c;
        } else {
            m_left.nTop = m_right.nTop = *top;
            m_left.nBottom = m_right.nBottom = *bottom;
        }
        const uint32_t t = m_eye->GetDeviceType();
        int32_t fix = 0;
        if (t == keDeviceType_Lumo) {
            if (const SQxLvEyeDeviceInfoEx* info = m_eye->GetDeviceInfo()) {
                fix = int32_t(info->nFixedDisparity);
                m_res = {info->nWidth, info->nHeight};
            }
        } else if (t == keDeviceType_Lumotrix) {
            // This type works from its original resolution and original Q matrix instead of the
            // current ones.
            if (auto* s = dynamic_cast<IQxLumotrixDevice*>(m_eye)) s->GetOriResolution(m_res);
            if (auto* calib = dynamic_cast<IQxDeviceCalibInterface*>(m_eye)) {
                fix = calib->GetParallaxOffset(nullptr);
                // Read into a local buffer so that a failed query leaves the matrix fetched at the
                // start of the method in use.
                double q[16] = {0};
                if (calib->QueryOriQMatrix(q) == 0) std::copy(q, q + 16, m_q);
            }
        } else if (t == keDeviceType_Nubra) {
            fix = FixedDisparity(m_eye);
            m_eye->GetResolution(m_res);
        } else {
            m_eye->GetResolution(m_res);
        }
        // The near limit goes first: a distance of 500 with a range of 100 asks for the window
        // from 400 to 500.
        QxDetectUtils::QueryROIFromDistance(distance - range, distance, m_q, fix, m_res, m_left, m_right);
        auto* lumo = dynamic_cast<IQxLumoDevice*>(m_eye);
        // Returns before anything on the device was changed. The flag lets _CleanUp leave at once.
        if (!lumo) return m_noLumo = true, keErrorCode_NotSupported;
        // A device without a swing motor leaves m_swing empty, which _Refine takes as "keep the
        // ROI computed from the distance".
        lumo->QuerySwingDevice(m_swing.put());
        return 0;
    }

    // An enabled swing motor reports its angle, so the columns can be calculated. With a disabled
    // one the position is found by detecting laser points, which replaces the whole ROI from
    // _Prepare.
    int _Refine(double distance, double range) {
        if (!m_swing) return 0;
        return m_swing->IsEnable() ? _ByAngle(distance, range) : _ByDetection();
    }

    int _ByAngle(double distance, double range) {
        int code = 0;
        // The position counts in tenths, so 125 means an angle of 12.5.
        const float angle = float(m_swing->GetCurPos(&code)) / 10.0f;
        if (code != 0) return code;
        auto* s = dynamic_cast<IQxLumotrixDevice*>(m_eye);
        // Other types keep the ROI from _Prepare and still count as a success.
        if (m_eye->GetDeviceType() != keDeviceType_Lumotrix || !s) return 0;
        float offLeft = 0, offRight = 0;
        s->GetROIOffsetAngle(offLeft, offRight);
        uint32_t ol[2] = {0, 0}, orr[2] = {0, 0};
        // Each image has its own mounting offset added to the motor angle. Of the two values
        // returned, the left image uses the first and the right image the second.
        if (int c = s->GetOffsetFromAngle(offLeft + angle, ol)) return c;
        if (int c = s->GetOffsetFromAngle(offRight + angle, orr)) return c;
        // k divided by a distance gives the disparity at that distance. The sign of the matrix
        // entry does not matter because of the abs below.
        const double k = (1.0 / m_q[14]) * m_q[11];
        const int dn = std::abs(RoundAway(k / (distance - range)));
        const int df = std::abs(RoundAway(k / distance));
        // The width is the disparity span of the window plus a margin of 32. With k = 60000,
        // distance 500 and range 100: 60000 / 400 = 150, 60000 / 500 = 120, so w = 150 - 120 + 32
        // = 62.
        const int w = dn - df + 32;
        // Only the columns are replaced; the rows from _Prepare stay.
        m_left.nLeft = int32_t(ol[0]), m_left.nRight = int32_t(ol[0]) + w;
        m_right.nLeft = int32_t(orr[1]), m_right.nRight = int32_t(orr[1]) + w;
        return 0;
    }

    int _ByDetection() {
        // Must come before the full-frame ROI is set, since this pair is what _CleanUp writes back
        // after a failure.
        if (int c = QxLv_GetConfigDetectROI(m_handle, &m_saved[0], &m_saved[1])) return c;
        // The search covers the whole image, as the laser may be anywhere in it. The order of the
        // fields is left, right, top, bottom.
        SQxLvROIRect full{0, int32_t(m_res.nWidth), 0, int32_t(m_res.nHeight)}, fullR = full;
        QxLv_FormatDetectROI(m_handle, &full, &fullR, 0);
        if (int c = QxLv_ConfigDetectROI(m_handle, &full, &fullR)) return c;
        // Set only after the write succeeded, so a refused full frame triggers no restore.
        m_changed = true;
        int code = 0;
        const int calibOn = QxLv_IsEnableCalibROI(m_handle, &code);
        if (code != 0) return code;
        // Only a switch made here is remembered, so a calibration ROI that was already on remains
        // on afterwards.
        if (!calibOn) {
            if (int c = QxLv_EnableCalibROI(m_handle, 1)) return c;
            m_calibSwitched = true;
        }
        // A laser tool already bound to the handle is reused and survives the run. Only one
        // created here is marked for destruction.
        if (!QxSDKAppHelper::QueryDetectTool(m_handle, keDetectType_Laser, m_tool.put())) {
            if (QxSDKAppHelper::InitDetectTool(&m_handle, 1, keDetectType_Laser) == 0) m_toolCreated = true;
            QxSDKAppHelper::QueryDetectTool(m_handle, keDetectType_Laser, m_tool.put());
        }
        // Covers both a failed creation and a failed second query.
        if (!m_tool) return keErrorCode_ToolNotBound;
        m_tool->SetLaserInterval(1);
        if (int c = m_tool->Detect()) return c;
        // Inverted limits let the first point set all four edges: x = 300 gives min(99999, 300) =
        // 300 and max(0, 300) = 300.
        m_left = m_right = {99999, 0, 99999, 0};
        CQxRef<IQxDetectLaserResult> result;
        int n = 0;
        if (GetDetectResult(m_handle, keDetectType_Laser, result.put())) {
            const auto* pts = static_cast<const SQxLv2DPosition*>(result->Get2DResult(keResultDataType_Position, n));
            for (int i = 0; pts && i < n; ++i) {
                const SQxLv2DPosition& p = pts[i];
                // A negative x in either image drops the point for both, so the two rectangles
                // grow from the same set of points.
                if (p.left.x < 0 || p.right.x < 0) continue;
                Grow(m_left, p.left);
                Grow(m_right, p.right);
            }
            // Widens the columns only: 300 to 420 becomes 284 to 436. The rows keep the exact
            // extent of the points.
            for (SQxLvROIRect* r : {&m_left, &m_right}) r->nLeft -= 16, r->nRight += 16;
        }
        // Without a result n is still 0, and the error makes _CleanUp restore the saved ROI.
        return n > 0 ? 0 : keErrorCode_NoResult;
    }

    static void Grow(SQxLvROIRect& r, const SQxLv2DPoint& p) {
        r.nLeft = std::min(r.nLeft, p.x), r.nRight = std::max(r.nRight, p.x);
        r.nTop = std::min(r.nTop, p.y), r.nBottom = std::max(r.nBottom, p.y);
    }

    int _Apply() {
        // Formats first because the computed edges need not meet the device's alignment rules.
        // This runs while a calibration ROI switched on by _ByDetection is still on.
        int r = QxLv_FormatDetectROI(m_handle, &m_left, &m_right, 0);
        return r == 0 ? QxLv_ConfigDetectROI(m_handle, &m_left, &m_right) : r;
    }

    // Undoes the temporary changes and passes the result through. The codes of the undo calls are
    // dropped, so the caller sees the error that stopped the run. After a success the new ROI
    // stays, and only the calibration switch and the created tool are reverted.
    int _CleanUp(int result) {
        if (m_noLumo) return result;
        if (m_calibSwitched) QxLv_EnableCalibROI(m_handle, 0);
        if (result != 0 && m_changed) QxLv_ConfigDetectROI(m_handle, &m_saved[0], &m_saved[1]);
        if (m_toolCreated) QxSDKAppHelper::DestroyDetectTool(m_handle, keDetectType_Laser);
        return result;
    }

    void* m_handle;
    IQxEyeDevice* m_eye;
    double m_q[16] = {0};
    SQxLvROIRect m_left{}, m_right{}, m_saved[2]{};
    SQxVideoResolution m_res{};
    CQxRef<IQxSwingMotorDevice> m_swing;
    CQxRef<IQxDetectLaser> m_tool;  // released first
    // Each of the last three flags records one change that _CleanUp must undo; set it only once
    // that change has succeeded.
    bool m_noLumo = false, m_changed = false, m_calibSwitched = false, m_toolCreated = false;
};
}  // namespace

QXLV_API int QxLv_FormatDetectROI(QxLvDeviceHandle handle, SQxLvROIRect* left, SQxLvROIRect* right, int flag) {
    return Call<Device<IQxDevice>>(
        F(__func__, keErrorCode_NullHandle), handle, {{!left || !right, keErrorCode_InvalidParam}},
        [&](IQxDevice* d) { return FormatROI(d, *left, *right, flag); }, left, right, flag);
}

// Asks for the read-back, so an eye device that altered the pair gets it a second time.
QXLV_API int QxLv_ConfigDetectROI(QxLvDeviceHandle handle, const SQxLvROIRect* left, const SQxLvROIRect* right) {
    return Call<Device<IQxDevice>>(
        F(__func__), handle, {{!left || !right, keErrorCode_InvalidParam}},
        [&](IQxDevice* d) { return SetROI(d, *left, *right, true); }, left, right);
}

QXLV_API int QxLv_GetConfigDetectROI(QxLvDeviceHandle handle, SQxLvROIRect* left, SQxLvROIRect* right) {
    return Call<Device<IQxDevice>>(
        F(__func__), handle, {{!left || !right, keErrorCode_InvalidParam}},
        [&](IQxDevice* d) { return ByDeviceType(d, [&](auto* p) { return p->GetDetectROI(*left, *right); }); }, left,
        right);
}

QXLV_API int QxLv_ConfigDetectROIWithFormat(QxLvDeviceHandle handle, SQxLvROIRect* left, SQxLvROIRect* right) {
    return Call<Device<IQxDevice>>(
        F(__func__), handle, {{!left || !right, keErrorCode_InvalidParam}},
        [&](IQxDevice* d) {
            // Works on the caller's rectangles, which therefore hold the aligned values
            // afterwards, even if the write that follows fails.
            FormatROI(d, *left, *right, 0);
            return SetROI(d, *left, *right, false);
        },
        left, right);
}

// Null top or bottom is allowed and keeps the current rows, hence the empty list of parameter
// checks.
QXLV_API int QxLv_AutoConfigDetectROI(QxLvDeviceHandle handle, int* top, int* bottom, double distance, double range) {
    return Call<Device<IQxEyeDevice>>(
        F(__func__, keErrorCode_NullHandle), handle, {},
        [&](IQxEyeDevice* e) { return CQxAutoROI(handle, e).Run(top, bottom, distance, range); }, top, bottom, distance,
        range);
}

QXLV_API int QxLv_CalcWorkRangeFromROI(QxLvDeviceHandle handle, double* first, double* second) {
    return Call<Device<IQxEyeDevice>>(
        F(__func__, keErrorCode_NullHandle), handle, {{!first || !second, keErrorCode_InvalidParam}},
        [&](IQxEyeDevice* e) { return WorkRange(e, first, second); }, first, second);
}

QXLV_API int QxLv_ConfigEyeExpose(QxLvDeviceHandle handle, int mode, uint32_t value) {
    return Call<Device<IQxDevice>>(
        F(__func__), handle, {},
        [&](IQxDevice* d) {
            return ByDeviceType(d, [&](auto* p) { return p->SetExpose(EQxLvExposeMode(mode), value); });
        },
        mode, value);
}

QXLV_API int QxLv_GetConfigEyeExpose(QxLvDeviceHandle handle, int* mode, uint32_t* value) {
    return Call<Device<IQxDevice>>(
        F(__func__), handle, {{!mode || !value, keErrorCode_InvalidParam}},
        [&](IQxDevice* d) {
            // The device fills an enum, which an int pointer cannot receive directly. *mode is
            // written only on success.
            EQxLvExposeMode m{};
            int r = ByDeviceType(d, [&](auto* p) { return p->GetExpose(m, *value); });
            if (r == 0) *mode = int(m);
            return r;
        },
        mode, value);
}

QXLV_API int QxLv_ConfigSideCaptureExpose(QxLvDeviceHandle handle, int mode, uint32_t value) {
    return Call<Device<IQxLumotrixDevice>>(
        F(__func__, keErrorCode_ToolNotBound), handle, {},
        [&](IQxLumotrixDevice* s) { return s->ConfigSideCaptureExpose(EQxLvExposeMode(mode), value); }, mode, value);
}

QXLV_API int QxLv_GetSideCaptureExpose(QxLvDeviceHandle handle, int* mode, uint32_t* value) {
    return Call<Device<IQxLumotrixDevice>>(
        F(__func__, keErrorCode_ToolNotBound), handle, {{!mode || !value, keErrorCode_InvalidParam}},
        [&](IQxLumotrixDevice* s) {
            EQxLvExposeMode m{};
            int r = s->GetSideCaptureExpose(m, *value);
            if (r == 0) *mode = int(m);
            return r;
        },
        mode, value);
}

QXLV_API int QxLv_IsSupportSideCapture(QxLvDeviceHandle handle, int* error) {
    return Get<Device<IQxLumotrixDevice>>(
        F(__func__, keErrorCode_NullHandle), handle, error, 0, [](IQxLumotrixDevice* s, int& c) {
            // The device answers through a uint8_t reference, which ReadOut turns into a return
            // value while c carries the error code.
            return int(ReadOut(c, uint8_t(0), [&](auto& v) { return s->IsSupportSideCapture(v); }));
        });
}

QXLV_API int QxLv_SetCameraGain(QxLvDeviceHandle handle, uint32_t camera, int gain) {
    return Call<Device<IQxDevice>>(
        F(__func__), handle, {},
        [&](IQxDevice* d) {
            return ByDeviceType(
                d, [&](auto* p) { return p->SetCameraGain(camera, uint16_t(gain)); },
                [&](IQxEyeDevice* e) {
                    // An eye device takes a gain only through the IQxLumoDevice interface; without
                    // it the call reports "not supported".
                    auto* lumo = dynamic_cast<IQxLumoDevice*>(e);
                    return lumo ? lumo->SetCameraGain(camera, uint16_t(gain)) : int(keErrorCode_NotSupported);
                });
        },
        camera, gain);
}

QXLV_API int QxLv_GetCameraGain(QxLvDeviceHandle handle, uint32_t camera, uint16_t* gain) {
    return Call<Device<IQxLumoDevice>>(
        F(__func__), handle, {{!gain, keErrorCode_NullData}},
        [&](IQxLumoDevice* d) { return d->GetCameraGain(camera, *gain); }, camera, gain);
}

QXLV_API int QxLv_SetFrameRate(QxLvDeviceHandle handle, int rate) {
    return Call<Device<IQxDevice>>(
        F(__func__), handle, {},
        [&](IQxDevice* d) {
            // A rate outside the range the sensor reports is refused before it is cut to 16 bits.
            uint32_t lo = 0, hi = 0;
            auto* sensor = dynamic_cast<IQxLumotrixDevice*>(d);
            // The check applies only if the sensor reports a range; otherwise the rate goes on to
            // the device. Comparing in 64 bits keeps -1 negative instead of turning it into a huge
            // unsigned number. With a range of 1 to 60, 70000 is refused here, whereas cut to 16
            // bits it would arrive as 4464.
            if (sensor && sensor->QueryParamRange(keDeviceParamType_FrameRate, lo, hi) == 0 &&
                (int64_t(rate) < int64_t(lo) || int64_t(rate) > int64_t(hi)))
                return int(keErrorCode_InvalidParam);
            return ByDeviceType(d, [&](auto* p) { return p->SetFrameRate(uint16_t(rate)); });
        },
        rate);
}

QXLV_API int QxLv_GetFrameRate(QxLvDeviceHandle handle, int* rate) {
    return Call<Device<IQxEyeDevice>>(
        F(__func__, keErrorCode_NullHandle), handle, {{!rate, keErrorCode_NullParam}},
        [&](IQxEyeDevice* e) {
            // The device writes 16 bits and the caller's variable is an int, so a local takes the
            // value. *rate is unchanged on failure.
            uint16_t v = 0;
            int r = e->GetFrameRate(v);
            if (r == 0) *rate = v;
            return r;
        },
        rate);
}

QXLV_API int QxLv_QueryRunningFPS(QxLvDeviceHandle handle, int* error) {
    return Get<Device<IQxLumotrixDevice>>(
        F(__func__, keErrorCode_NullHandle), handle, error, -1,
        [](IQxLumotrixDevice* s, int& c) { return int(uint16_t(s->GetRunningFPS(&c))); });
}
