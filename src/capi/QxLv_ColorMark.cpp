// Colour-mark detection through the C interface: the detector bound to a
// device handle under type 13, its settings, single and continuous detection,
// the marks and images of the current result, and the conversion of points
// between 3D and the two images with the device's Q matrix.
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "capi/QxLvFrameHelpers.h"
#include "core/QxApplication.h"
#include "core/QxLumoDetectSink.h"
#include "detectors/QxDetectColorMark.h"
#include "kernel/QxMatrixUtils.h"

using namespace QxLvFrame;

// Ties the build to the structure's layout: a member added, removed or resized ahead of
// nFixedDisparity, or a different packing, stops compilation instead of silently moving the field.
static_assert(offsetof(SQxLvEyeDeviceInfoEx, nFixedDisparity) == 504, "fixed disparity at byte 504");

namespace {
// The type number is shared by two views of one detector: MarkTool gives the colour-mark settings
// and the single shot, AnyTool the general interface that is enough for starting and stopping.
constexpr uint32_t kColorMark = keDetectType_ColorMark;
using MarkTool = Tool<IQxDetectColorMark, kColorMark>;
using AnyTool = Tool<IQxDetect, kColorMark>;
using MarkResult = Current<IQxDetectColorMarkResult, kColorMark>;

// The setters and the single shot answer -1 without a tool; start and stop -89995.
SQxFrame Setter(const char* name) { return {name, keErrorCode_NullHandle, -1}; }
SQxFrame Switch(const char* name) { return {name, keErrorCode_NullHandle, keErrorCode_ToolNotBound}; }
// These conversions need only the device and no detector, so both failures get the same code.
SQxFrame OfDevice(const char* name) { return {name, keErrorCode_NullHandle, keErrorCode_NullHandle}; }

// IsAutoDetecting of the detector answers false: its own running flag tells.
bool IsRunning(IQxDetect* t) {
    // Needs the concrete class, since the running flag is not read through the interface. A
    // detector of another class gives null and counts as not running.
    auto* c = dynamic_cast<CQxTavixDetectColorMark*>(t);
    return c && c->IsRunning();
}

// The device's Q matrix by its kind: a sensor's (types 2 to 5);
// keErrorCode_NotSupported for other kinds and for control boards, whose
// interface offers no Q matrix.
int ReadQMatrix(IQxDevice* d, double q[16]) {
    // Zeroing first means the matrix holds defined values on every path, including the one that
    // answers keErrorCode_NotSupported without touching it.
    std::fill(q, q + 16, 0.0);
    return ByDeviceType(
        d, [](IQxNubraDevice*) { return int(keErrorCode_NotSupported); },
        [&](IQxEyeDevice* e) { return e->GetQMatrix(q); });
}
}  // namespace

QXLV_API int QxLv_BeginDetectColorMark(QxLvDeviceHandle handle) {
    // Begin and end are given the same IsRunning function, so both judge a running detector by its
    // own flag and not by IsAutoDetecting.
    return BeginDetector({__func__}, handle, kColorMark, IsRunning);
}

QXLV_API void QxLv_EndDetectColorMark(QxLvDeviceHandle handle) { EndDetector(__func__, handle, kColorMark, IsRunning); }

QXLV_API int QxLv_ConfigColorMarkAutoROIExternLength(QxLvDeviceHandle handle, int length) {
    // The clamp comes before the cast: a length of -1 becomes 0, where a bare conversion would
    // give 4294967295.
    return Call<MarkTool>(
        Setter(__func__), handle, {},
        [&](IQxDetectColorMark* t) { return t->SetROIExternLength(uint32_t(std::max(length, 0))); }, length);
}

QXLV_API int QxLv_SetColorMarkTrackPointCount(QxLvDeviceHandle handle, int count) {
    // Negative counts become 0 for the same reason as in the length setter above.
    return Call<MarkTool>(
        Setter(__func__), handle, {},
        [&](IQxDetectColorMark* t) { return t->SetCheckMarkCount(uint32_t(std::max(count, 0))); }, count);
}

QXLV_API int QxLv_ConfigColorMarkDetectColor(QxLvDeviceHandle handle, int colour) {
    // The number is converted to the enumeration as it stands; no range test is made at this
    // level.
    return Call<MarkTool>(
        Setter(__func__), handle, {},
        [&](IQxDetectColorMark* t) { return t->SetDetectColor(EQxColorType(uint32_t(colour))); }, colour);
}

QXLV_API int QxLv_ConfigColorMarkROI(QxLvDeviceHandle handle, SQxLvROIRect* left, SQxLvROIRect* right) {
    // Both rectangles are dereferenced for the tool, so one alone is not enough; the two images
    // are always set together.
    return Call<MarkTool>(
        Setter(__func__), handle, {{!left || !right, keErrorCode_NullParam}},
        [&](IQxDetectColorMark* t) { return t->SetDetectROI(*left, *right); }, left, right);
}

QXLV_API int QxLv_DetectColorMark(QxLvDeviceHandle handle) {
    return Call<MarkTool>(Setter(__func__), handle, {}, [](IQxDetectColorMark* t) { return t->Detect(); });
}

QXLV_API int QxLv_GetResultColorMarkCount(QxLvDeviceHandle handle) {
    // The marks are ignored here and only their number is used, with negative values reported as
    // 0.
    return Unguarded<MarkResult>(__func__, handle, 0, [](IQxDetectColorMarkResult* r) {
        int n = 0;
        r->GetResult(n);
        return std::max(n, 0);
    });
}

QXLV_API int QxLv_GetColorMarkResult(QxLvDeviceHandle handle, SQxLvColorMarkResult* out, int* count) {
    return Unguarded<MarkResult>(
        __func__, handle, int(keErrorCode_NoResult),
        [&](IQxDetectColorMarkResult* r) {
            int n = 0;
            // GetResult fills n as it returns the list, so it has to run before SafeCopyResult
            // takes both.
            const SQxLvColorMarkResult* marks = r->GetResult(n);
            return SafeCopyResult(marks, n, out, count);
        },
        out, count);
}

QXLV_API int QxLv_GetColorMarkImageResult(QxLvDeviceHandle handle, SQxLvImageData** left, SQxLvImageData** right) {
    return Unguarded<MarkResult>(
        __func__, handle, int(keErrorCode_NoResult),
        [&](IQxDetectColorMarkResult* r) { return HandOutResultImages(handle, r, left, right); }, left, right);
}

QXLV_API int QxLv_StartColorMarkAutoDetect(QxLvDeviceHandle handle, QxLv_ColorMarkResultCB callback, void* user) {
    return Call<AnyTool>(
        Switch(__func__), handle, {{!callback, keErrorCode_NullCallback}},
        [&](IQxDetect* t) {
            return QxLvGate::Start(handle, kColorMark, [&] {
                // The sink is registered before detection is enabled, because a result may arrive
                // as soon as detection runs. Both steps happen inside the gate's start for this
                // handle and type.
                t->RegisterResultSink(MakeDeviceSink(handle, callback, user).get());
                const int rc = t->EnableAutoDetect(true);
                if (rc != 0) t->UnRegisterResultSink();  // a failed start keeps no sink
                return rc;
            });
        },
        callback, user);
}

QXLV_API int QxLv_StopColorMarkAutoDetect(QxLvDeviceHandle handle) {
    return Call<AnyTool>(Switch(__func__), handle, {},
                         [&](IQxDetect* t) { return QxLvGate::StopTool(handle, kColorMark, t); });
}

QXLV_API int QxLv_Calc2DPointFrom3DPoint(QxLvDeviceHandle handle, const SQxLv3DPoint* points, SQxLv2DPoint* left,
                                         SQxLv2DPoint* right, int count) {
    // Null arrays are refused only when there is something to convert. With a count of zero or
    // less the loop does not run, but the Q matrix is still read and its error still returned.
    return Call<Device<IQxDevice>>(
        OfDevice(__func__), handle, {{count > 0 && (!points || !left || !right), keErrorCode_NullParam}},
        [&](IQxDevice* d) {
            double q[16];
            const int rc = ReadQMatrix(d, q);
            if (rc != 0) return rc;
            for (int i = 0; i < count; ++i) {
                int32_t l[2], r[2];
                // A point that cannot be converted is skipped, and its places in left and right
                // keep what the caller had there. If the second of three points fails, indices 0
                // and 2 are written, index 1 is unchanged and the answer is still 0. Callers who
                // need to notice this should prefill the arrays.
                if (!QxMatrixUtils::Calc2DFrom3D(q, points[i].x, points[i].y, points[i].z, 0, l, r)) continue;
                left[i] = {l[0], l[1]};
                right[i] = {r[0], r[1]};
            }
            return 0;
        },
        points, left, right, count);
}

QXLV_API int QxLv_Calc3DPointFrom2DPoint(QxLvDeviceHandle handle, const SQxLv2DPoint* left, const SQxLv2DPoint* right,
                                         SQxLv3DPoint* points, int count) {
    // Stricter than the opposite conversion: all three arrays must be given even when count is 0.
    return Call<Device<IQxDevice>>(
        OfDevice(__func__), handle, {{!left || !right || !points, keErrorCode_NullHandle}},
        [&](IQxDevice* d) {
            double q[16];
            const int rc = ReadQMatrix(d, q);
            if (rc != 0) return rc;
            // The offset stays 0 when the device gives no information record. Otherwise its fixed
            // disparity is used for every point of the call.
            int32_t offset = 0;
            if (d->GetDeviceType() != keDeviceType_Nubra)
                if (const SQxLvEyeDeviceInfoEx* info = d->GetDeviceInfo()) offset = int32_t(info->nFixedDisparity);
            // Writes every element from 0 to count - 1, with no skipping as in the opposite
            // direction. The matrix and the offset are read once, before the loop.
            for (int i = 0; i < count; ++i) points[i] = QxMatrixUtils::Calc3DFrom2D(q, left[i], right[i], offset);
            return 0;
        },
        left, right, points, count);
}
