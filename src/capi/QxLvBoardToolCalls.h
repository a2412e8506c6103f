// Pieces shared by the exports of the control-board detectors: ending a
// tool's stream, the copy of the current line's points and the laser-point
// sink of a start.
#pragma once
#include "capi/QxLvFrameHelpers.h"
#include "core/QxLumoDetectSink.h"

namespace QxLvFrame {

// Stops the stream of the tool bound under type (when it runs) and drops its sink.
inline void QuiesceBoardTool(void* handle, uint32_t type) {
    QuiesceDetector(handle, type, [](IQxDetect* t) { return t->IsAutoDetecting(); });
}

// The points of the current laser line of the tool under kType (2D or 3D:
// get(line, n) returns them and sets n), by the array copy rule; without
// library, handle, tool or line keErrorCode_NoResult.
template <uint32_t kType, class T, class Get>
int CopyLinePoints(const char* name, void* handle, T* points, int* count, Get&& get) {
    return Unguarded<Current<IQxDetectLaserResult, kType>>(
        name, handle, int(keErrorCode_NoResult),
        [&](IQxDetectLaserResult* r) {
            int n = 0;
            const T* p = static_cast<const T*>(get(r, n));  // sets n
            return SafeCopyResult(p, n, points, count);
        },
        points, count);
}

// The number of points of the current laser line of the tool under kType; 0
// without library, handle, tool or line.
template <uint32_t kType>
int LinePointCount(const char* name, void* handle) {
    return Unguarded<Current<IQxDetectLaserResult, kType>>(name, handle, 0, [](IQxDetectLaserResult* r) {
        int n = 0;
        r->Get3DResult(keResultDataType_Position, n);
        return n > 0 ? n : 0;
    });
}

// A sink for the caller's laser-point callback at the handle's resolutions.
inline CQxRef<CQxLumoDeviceSink> MakeLaserPointSink(void* handle, QxLv_LaserPointCB callback, void* user) {
    CQxRef<IQxSurfacePool> pool;
    QxSDKAppHelper::GetApp()->QuerySurfacePool(pool.put());
    SQxVideoResolution res{}, native{};
    QxSDKAppHelper::GetDeviceResolution(handle, res);
    QxSDKAppHelper::QueryOriResolution(handle, native);
    return CQxRef<CQxLumoDeviceSink>(new CQxLumoDeviceSink(callback, user, res, native, pool.get()));
}

// Circle and 3D-object detectors: the start with the busy check and a sink
// for the caller's callback (a start that fails keeps no sink), the stop,
// and the end that stops and releases the tool (0, or
// keErrorCode_NotInitialized before the library is up).
template <class CB>
int StartBoardTool(void* handle, uint32_t type, IQxDetect* tool, CB callback, void* user) {
    return QxLvGate::Start(handle, type, [&] {
        if (tool->IsAutoDetecting()) return int(keErrorCode_Busy);
        CQxRef<CQxLumoDeviceSink> sink = MakeDeviceSink(handle, callback, user);
        tool->RegisterResultSink(sink.get());
        const int rc = tool->EnableAutoDetect(true);
        if (rc != 0) tool->UnRegisterResultSink();
        return rc;
    });
}
inline int StopBoardTool(void* handle, uint32_t type, IQxDetect* tool) {
    return QxLvGate::StopTool(handle, type, tool);
}
inline int EndBoardTool(const char* name, void* handle, uint32_t type) {
    return Free(
        name, 0,
        [&]() -> int {
            if (!QxSDKAppHelper::GetApp()) return keErrorCode_NotInitialized;
            QuiesceBoardTool(handle, type);
            QxSDKAppHelper::DestroyDetectTool(handle, type);
            return 0;
        },
        handle);
}

}  // namespace QxLvFrame
