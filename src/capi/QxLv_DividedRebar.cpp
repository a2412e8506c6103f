// Divided-rebar detection through the C interface: the detector bound to a
// device handle under type 23, its settings (the sensor program's) and
// continuous detection with one callback per bar.
#include "capi/QxLvLineToolCalls.h"
#include "detectors/QxDetectDivRebar.h"

using namespace QxLvFrame;

namespace {
// The one key for this detector's slot. Begin, End, the tool lookup and the start and stop all use
// it, and they must agree or a stop would not find the tool that was started.
constexpr uint32_t kDivRebar = keDetectType_DivRebar;
using DivRebarTool = Tool<IQxDetectDivRebar, kDivRebar>;
using QxLvLineTool::F;

// A getter whose null out gives code before the tool is looked up.
template <class T, class Fn>
int Getter(const char* name, void* handle, T* out, int nullCode, Fn&& fn) {
    // The reference to *out is formed inside the callback, which is reached only after the null
    // condition has passed. The code for a null pointer is a parameter because the getters below
    // do not share one: some report keErrorCode_NullParam, others keErrorCode_NullData.
    return Call<DivRebarTool>(
        F(name), handle, {{!out, nullCode}}, [&](IQxDetectDivRebar* t) { return fn(t, *out); }, out);
}
}  // namespace

QXLV_API int QxLv_BeginDetectDivRebar(QxLvDeviceHandle handle) {
    return QxLvLineTool::Begin(__func__, handle, kDivRebar);
}

QXLV_API void QxLv_EndDetectDivRebar(QxLvDeviceHandle handle) { QxLvLineTool::End(__func__, handle, kDivRebar); }

// Both ends go to the detector in one call and its code is returned unchanged. Nothing here checks
// that min lies below max.
QXLV_API int QxLv_SetDivRebarFilterZRange(QxLvDeviceHandle handle, float min, float max) {
    return Call<DivRebarTool>(
        F(__func__), handle, {}, [&](IQxDetectDivRebar* t) { return t->SetFilterZRange(min, max); }, min, max);
}

QXLV_API int QxLv_GetDivRebarFilterZRange(QxLvDeviceHandle handle, float* min, float* max) {
    // The detector fills both ends through references, so one null pointer is enough to refuse the
    // whole call. A caller cannot ask for a single end.
    return Call<DivRebarTool>(
        F(__func__), handle, {{!min || !max, keErrorCode_NullParam}},
        [&](IQxDetectDivRebar* t) { return t->GetFilterZRange(*min, *max); }, min, max);
}

QXLV_API int QxLv_SetDivRebarFilterYRange(QxLvDeviceHandle handle, float min, float max) {
    return Call<DivRebarTool>(
        F(__func__), handle, {}, [&](IQxDetectDivRebar* t) { return t->SetFilterYRange(min, max); }, min, max);
}

QXLV_API int QxLv_GetDivRebarFilterYRange(QxLvDeviceHandle handle, float* min, float* max) {
    return Call<DivRebarTool>(
        F(__func__), handle, {{!min || !max, keErrorCode_NullParam}},
        [&](IQxDetectDivRebar* t) { return t->GetFilterYRange(*min, *max); }, min, max);
}

QXLV_API int QxLv_SetDivRebarScanDelay(QxLvDeviceHandle handle, int delay) {
    // ScanDelay is the detector's setter despite its bare name; GetScanDelay is the reader.
    // ScanMaxLine and GetScanMaxLine form the same kind of pair.
    return Call<DivRebarTool>(
        F(__func__), handle, {}, [&](IQxDetectDivRebar* t) { return t->ScanDelay(uint32_t(delay)); }, delay);
}

QXLV_API int QxLv_GetDivRebarScanDelay(QxLvDeviceHandle handle, uint32_t* delay) {
    return Getter(__func__, handle, delay, keErrorCode_NullParam,
                  [](IQxDetectDivRebar* t, uint32_t& v) { return t->GetScanDelay(v); });
}

QXLV_API int QxLv_SetDivRebarScanMaxLine(QxLvDeviceHandle handle, int lines) {
    return Call<DivRebarTool>(
        F(__func__), handle, {}, [&](IQxDetectDivRebar* t) { return t->ScanMaxLine(uint32_t(lines)); }, lines);
}

QXLV_API int QxLv_GetDivRebarScanMaxLine(QxLvDeviceHandle handle, uint32_t* lines) {
    return Getter(__func__, handle, lines, keErrorCode_NullParam,
                  [](IQxDetectDivRebar* t, uint32_t& v) { return t->GetScanMaxLine(v); });
}

QXLV_API int QxLv_SetDivRebarSpeed(QxLvDeviceHandle handle, double speed) {
    return Call<DivRebarTool>(
        F(__func__), handle, {}, [&](IQxDetectDivRebar* t) { return t->SetSpeed(speed); }, speed);
}

QXLV_API int QxLv_GetDivRebarSpeed(QxLvDeviceHandle handle, double* speed) {
    // This getter takes a pointer where its neighbours take a reference, hence the address of v.
    // Getter has already ruled out a null target.
    return Getter(__func__, handle, speed, keErrorCode_NullParam,
                  [](IQxDetectDivRebar* t, double& v) { return t->GetSpeed(&v); });
}

QXLV_API int QxLv_SetDivRebarRunMode(QxLvDeviceHandle handle, int mode) {
    return Call<DivRebarTool>(
        F(__func__), handle, {}, [&](IQxDetectDivRebar* t) { return t->SetPointCloudProcMode(uint32_t(mode)); }, mode);
}

// The detector returns the mode itself and not a code, so the callback stores it and reports 0 on
// its own. A failure can therefore come only from the null check or the tool lookup.
QXLV_API int QxLv_GetDivRebarRunMode(QxLvDeviceHandle handle, int* mode) {
    return Getter(__func__, handle, mode, keErrorCode_NullData, [](IQxDetectDivRebar* t, int& v) {
        v = int(t->GetPointCloudProcMode());
        return 0;
    });
}

QXLV_API int QxLv_SetDivRebarEncodeDistance(QxLvDeviceHandle handle, float distance) {
    return Call<DivRebarTool>(
        F(__func__), handle, {}, [&](IQxDetectDivRebar* t) { return t->SetDistancePerEncode(distance); }, distance);
}

QXLV_API int QxLv_GetDivRebarEncodeDistance(QxLvDeviceHandle handle, float* distance) {
    return Getter(__func__, handle, distance, keErrorCode_NullParam,
                  [](IQxDetectDivRebar* t, float& v) { return t->GetDistancePerEncode(v); });
}

QXLV_API int QxLv_SetDivRebarValidLines(QxLvDeviceHandle handle, int lines) {
    return Call<DivRebarTool>(
        F(__func__), handle, {}, [&](IQxDetectDivRebar* t) { return t->SetValidLines(uint32_t(lines)); }, lines);
}

QXLV_API int QxLv_GetDivRebarValidLines(QxLvDeviceHandle handle, uint32_t* lines) {
    return Getter(__func__, handle, lines, keErrorCode_NullData,
                  [](IQxDetectDivRebar* t, uint32_t& v) { return t->GetValidLines(v); });
}

QXLV_API int QxLv_SetDivRebarBlockMinLines(QxLvDeviceHandle handle, int lines) {
    return Call<DivRebarTool>(
        F(__func__), handle, {}, [&](IQxDetectDivRebar* t) { return t->SetBlockMinLines(uint32_t(lines)); }, lines);
}

QXLV_API int QxLv_GetDivRebarBlockMinLines(QxLvDeviceHandle handle, uint32_t* lines) {
    return Getter(__func__, handle, lines, keErrorCode_NullData,
                  [](IQxDetectDivRebar* t, uint32_t& v) { return t->GetBlockMinLines(v); });
}

// Each start makes a new sink for the callback and the user pointer. The busy test, the
// registration and the enable run as one callback of the gate, under the same handle and type as
// the tool's slot.
QXLV_API int QxLv_StartDivRebarAutoDetect(QxLvDeviceHandle handle, QxLv_DivRebarResultCB callback, void* user) {
    return Call<DivRebarTool>(
        F(__func__), handle, {{!callback, keErrorCode_NullCallback}},
        [&](IQxDetectDivRebar* t) {
            return QxLvGate::Start(handle, kDivRebar, [&] {
                // Comes before the registration so that a second start cannot replace the sink of
                // a running detection. The cast is needed because a lambda with a deduced return
                // type must return int on every path.
                if (t->IsAutoDetecting()) return int(keErrorCode_Busy);
                // Registered before detection is enabled, so the first bar already has a receiver.
                t->RegisterResultSink(MakeDeviceSink(handle, callback, user).get());
                const int rc = t->EnableAutoDetect(true);
                // A refused enable removes the sink again, so no callback stays attached to a
                // start that was reported as failed.
                if (rc != 0) t->UnRegisterResultSink();
                return rc;
            });
        },
        callback, user);
}

// The shared stop is given the interface and the type as template arguments. They must be the pair
// used by the start, so that both reach the same tool.
QXLV_API int QxLv_StopDivRebarAutoDetect(QxLvDeviceHandle handle) {
    return QxLvLineTool::Stop<IQxDetectDivRebar, kDivRebar>(__func__, handle);
}
