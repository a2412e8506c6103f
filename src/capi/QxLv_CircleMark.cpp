// Circle-mark detection through the C interface: the infrared-mark tool bound
// to a device handle under type 18 (or 19), its settings, single detections,
// the copy of their marks and continuous detection with a callback.
#include "capi/QxLvFrameHelpers.h"
#include "detect/QxDetectInterfaces.h"

using namespace QxLvFrame;

namespace {
// The tool and result aliases, continuous detection and the end call all use this type number.
constexpr uint32_t kMark = keDetectType_InfraredMark1;
using MarkTool = Tool<IQxDetectInfraredMark, kMark>;
using MarkResult = Current<IQxDetectInfraredMarkResult, kMark>;

constexpr int kNoTool = -1;  // the setters' answer without a tool
// The setters and the single detection keep the default of -1. Begin, start and stop pass their
// own code for a missing target.
SQxFrame F(const char* name, int noTool = kNoTool) { return {name, keErrorCode_NullHandle, noTool}; }

// Stops the tool bound under type and drops its sink.
void QuiesceTool(void* handle, uint32_t type) {
    // The lambda tells QuiesceDetector how to find out whether this detector is running; here the
    // detector's own IsAutoDetecting is asked.
    QuiesceDetector(handle, type, [](IQxDetect* t) { return t->IsAutoDetecting(); });
}
}  // namespace

QXLV_API int QxLv_BeginDetectCircleMark(QxLvDeviceHandle handle, uint8_t flag) {
    // Any nonzero flag selects keDetectType_InfraredMark1, and 0 selects
    // keDetectType_InfraredMark2. The same type is used for quiescing and for creating, so a tool
    // under the other type is left alone.
    const uint32_t type = flag ? keDetectType_InfraredMark1 : keDetectType_InfraredMark2;
    return Call<Device<IQxDevice>>(
        F(__func__, keErrorCode_NullHandle), handle, {},
        [&](IQxDevice*) {
            QuiesceTool(handle, type);
            return QxSDKAppHelper::InitDetectTool(&handle, 1, type);
        },
        flag);
}

QXLV_API int QxLv_SetCircleMarkDiameter(QxLvDeviceHandle handle, int diameter) {
    return Call<MarkTool>(
        F(__func__), handle, {}, [&](IQxDetectInfraredMark* t) { return t->SetMarkDiameter(diameter); }, diameter);
}

QXLV_API int QxLv_SetCircleMarkSatureate(QxLvDeviceHandle handle, int value) {
    return Call<MarkTool>(
        F(__func__), handle, {}, [&](IQxDetectInfraredMark* t) { return t->SetSatureateVal(value); }, value);
}

QXLV_API int QxLv_GetCircleMarkSatureate(QxLvDeviceHandle handle, int* status) {
    // The setting itself is the return value, while the tool's code goes out through status.
    // Starting at -1 gives the caller that answer when no tool could be asked. status is written
    // only once the tool has been reached, so a caller should preset it.
    int value = -1;
    Call<MarkTool>(
        F(__func__), handle, {},
        [&](IQxDetectInfraredMark* t) {
            const int rc = t->GetSatureateVal(value);
            if (status) *status = rc;
            return rc;
        },
        status);
    return value;
}

QXLV_API int QxLv_DetectCircleMark(QxLvDeviceHandle handle) {
    return Call<MarkTool>(F(__func__), handle, {}, [](IQxDetectInfraredMark* t) { return t->Detect(); });
}

// Only the number filled in by GetMarkPos is used; a negative one is reported as 0.
QXLV_API int QxLv_GetCircleMarkResultPointCount(QxLvDeviceHandle handle) {
    return Unguarded<MarkResult>(__func__, handle, 0, [](IQxDetectInfraredMarkResult* r) {
        int n = 0;
        r->GetMarkPos(n);
        return std::max(n, 0);
    });
}

QXLV_API int QxLv_GetCircleMark3DResult(QxLvDeviceHandle handle, SQxCircleMarkPosInfo* marks, int* count) {
    return Unguarded<MarkResult>(
        __func__, handle, int(keErrorCode_NoResult),
        [&](IQxDetectInfraredMarkResult* r) {
            // Without a count there is no way to say how many marks were copied, so nothing is
            // copied and the call still answers 0.
            if (!count) return 0;
            int n = 0;
            // The cast only names the record type for SafeCopyResult and checks nothing at run
            // time. It must match what GetMarkPos really delivers.
            auto* p = static_cast<const SQxCircleMarkPosInfo*>(r->GetMarkPos(n));
            return SafeCopyResult(p, n, marks, count);
        },
        marks, count);
}

// A control board is no eye device and has no frame rate to ask: it fails
// at the trace flag, which it does not have.
QXLV_API int QxLv_StartAutoDetectCircleMark(QxLvDeviceHandle handle, QxLv_CircleMarkResultCB callback, void* user) {
    // Looks up the device first and the tool inside, because the frame rate comes from the device
    // and the trace flag from the tool.
    return Call<Device<IQxDevice>>(
        F(__func__, keErrorCode_NullHandle), handle, {{!callback, keErrorCode_NullCallback}},
        [&](IQxDevice* device) {
            CQxRef<IQxDetect> tool;
            if (!QxSDKAppHelper::QueryDetectTool<IQxDetect>(handle, kMark, tool.put()) || !tool)
                return int(keErrorCode_ToolNotBound);
            uint16_t rate = 0;
            // For a device that is no eye device the cast gives null and the rate stays 0. For an
            // eye device, a failed read ends the start with its code.
            if (auto* eye = dynamic_cast<IQxEyeDevice*>(device))
                if (int rc = eye->GetFrameRate(rate)) return rc;
            auto* mark = dynamic_cast<IQxDetectInfraredMark*>(tool.get());
            if (!mark) return int(keErrorCode_ToolNotBound);
            uint8_t trace = 0;
            if (int rc = mark->IsEnableTraceMark(trace)) return rc;
            // Trace marks are accepted only at a rate of exactly 120: with trace on, 60 is
            // refused, and so is the 0 of a device without a rate. With trace off the rate does
            // not matter.
            if (trace && rate != 120) return int(keErrorCode_FrameRateMismatch);
            // All refusals come before this point, so a rejected start leaves the registered sink
            // as it was. Inside, the sink is registered before detection is enabled, so that the
            // first result already has a receiver.
            return QxLvGate::Start(handle, kMark, [&] {
                mark->RegisterResultSink(MakeDeviceSink(handle, callback, user).get());
                return mark->EnableAutoDetect(true);
            });
        },
        callback, user);
}

QXLV_API int QxLv_StopAutoDetectCircleMark(QxLvDeviceHandle handle) {
    return Call<MarkTool>(F(__func__, keErrorCode_ToolNotBound), handle, {},
                          [&](IQxDetectInfraredMark* t) { return QxLvGate::StopTool(handle, kMark, t); });
}

QXLV_API void QxLv_EndDetectCircleMark(QxLvDeviceHandle handle) {
    FreeVoid(
        __func__,
        [&] {
            // Without the library's application object there is nothing to end. The tool is
            // quiesced before it is destroyed, so that continuous detection is not still using it.
            if (!QxSDKAppHelper::GetApp()) return;
            QuiesceTool(handle, kMark);
            QxSDKAppHelper::DestroyDetectTool(handle, kMark);
        },
        handle);
}
