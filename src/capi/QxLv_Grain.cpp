// Grain detection through the C interface: the detector bound to a device
// handle under type 14, its settings and those of its algorithm object,
// single and continuous detection. Grain records reach the caller only
// through the callback of continuous detection.
#include <algorithm>

#include "capi/QxLvLineToolCalls.h"
#include "detectors/QxDetectGrain.h"

using namespace QxLvFrame;

namespace {
constexpr uint32_t kGrain = keDetectType_Grain;
using GrainTool = Tool<IQxDetectGrain, kGrain>;

// No guards of the frame: without library, handle or tool -89995.
template <class Fn, class... A>
int Unframed(const char* name, void* handle, Fn&& fn, const A&... args) {
    // The single fallback code means the caller cannot tell a null handle from a handle without
    // the tool.
    return Unguarded<GrainTool>(name, handle, int(keErrorCode_ToolNotBound), fn, args...);
}

// Without the lower bound, a count of -1 would turn into 4294967295 in the conversion to unsigned.
// With it, -1 becomes 0.
uint32_t NotBelowZero(int n) { return uint32_t(std::max(n, 0)); }
}  // namespace

// Binds the detector under kGrain, the type by which the other exports look it up, so it has to
// come before them.
QXLV_API int QxLv_BeginDetectGrains(QxLvDeviceHandle handle) { return QxLvLineTool::Begin(__func__, handle, kGrain); }

QXLV_API void QxLv_EndDetectGrains(QxLvDeviceHandle handle) { QxLvLineTool::End(__func__, handle, kGrain); }

// Returns only a code. The points and images of the line are fetched separately through the
// exports that follow.
QXLV_API int QxLv_DetectGrainLaser(QxLvDeviceHandle handle) {
    return QxLvLineTool::DetectLine<IQxDetectGrain, kGrain>(__func__, handle);
}

QXLV_API int QxLv_GetGrainLaserResultPointCount(QxLvDeviceHandle handle) {
    return QxLvLineTool::LinePointCount<IQxDetectGrain, kGrain>(__func__, handle);
}

QXLV_API int QxLv_GetGrainLaser2DResult(QxLvDeviceHandle handle, SQxLv2DPosition* points, int* count) {
    return QxLvLineTool::Line2D<IQxDetectGrain, kGrain>(__func__, handle, points, count);
}

QXLV_API int QxLv_GetGrainLaser3DResult(QxLvDeviceHandle handle, SQxLv3DPosition* points, int* count) {
    return QxLvLineTool::Line3D<IQxDetectGrain, kGrain>(__func__, handle, points, count);
}

QXLV_API int QxLv_GetGrainImageResult(QxLvDeviceHandle handle, SQxLvImageData** left, SQxLvImageData** right) {
    return QxLvLineTool::LineImages<kGrain>(__func__, handle, left, right);
}

QXLV_API int QxLv_ConfigGrainsFilterHeight(QxLvDeviceHandle handle, double height) {
    // Goes through the guarded Call with the line tools' frame, unlike the three settings after
    // it, so its codes for a missing library, handle or tool need not match theirs.
    return Call<GrainTool>(
        QxLvLineTool::F(__func__), handle, {}, [&](IQxDetectGrain* t) { return t->SetGrainFilterHeight(height); },
        height);
}

QXLV_API int QxLv_ConfigGrainRunSpeed(QxLvDeviceHandle handle, int direction, double speed) {
    return Unframed(
        __func__, handle,
        [&](IQxDetectGrain* t) { return t->SetRunSpeedValue(EQxObjRunDirect(uint32_t(direction)), speed); }, direction,
        speed);
}

QXLV_API int QxLv_ConfigGrainValidCount(QxLvDeviceHandle handle, int count) {
    // A negative count is not refused but taken as 0, so the caller gets the detector's answer for
    // 0.
    return Unframed(
        __func__, handle, [&](IQxDetectGrain* t) { return t->SetValidCount(NotBelowZero(count)); }, count);
}

QXLV_API int QxLv_ConfigGrainExcludeLineCount(QxLvDeviceHandle handle, int count) {
    return Unframed(
        __func__, handle, [&](IQxDetectGrain* t) { return t->SetExcludeLineCount(NotBelowZero(count)); }, count);
}

QXLV_API int QxLv_StartAutoDetectGrains(QxLvDeviceHandle handle, int flip, QxLv_GrainResultCB callback, void* user) {
    // The flip value and the user pointer are passed on unchanged; nothing here tests the
    // callback, which is left to Start.
    return QxLvLineTool::Start<IQxDetectGrain, kGrain>(__func__, handle, flip, callback, user);
}

QXLV_API int QxLv_StopAutoDetectGrains(QxLvDeviceHandle handle) {
    // Names the same interface and type as the start, so it reaches the detector that was started
    // on this handle.
    return QxLvLineTool::Stop<IQxDetectGrain, kGrain>(__func__, handle);
}
