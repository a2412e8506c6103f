// Aggregate detection through the C interface: the detector bound to a device
// handle under type 16, its settings, single and continuous detection, and
// the results of its algorithm object at the end of a batch.
#include <algorithm>
#include <cstring>

#include "capi/QxLvFrameHelpers.h"
#include "core/QxApplication.h"
#include "core/QxImageConvertUtils.h"
#include "core/QxLumoDetectSink.h"
#include "detectors/QxDetectAggregate.h"
#include "kernel/QxGlobalSetting.h"

using namespace QxLvFrame;

namespace {
constexpr uint32_t kAggregate = keDetectType_Aggregate;
using AggTool = Tool<IQxDetectAggregate, kAggregate>;
using LineResult = Current<IQxDetectLaserResult, kAggregate>;

SQxFrame F(const char* name) { return {name, keErrorCode_NullHandle, keErrorCode_ToolNotBound}; }

// The tool's algorithm object: fn(algo) -> int is the result; -89995 without
// a tool, the code of QueryAlgo without an algorithm object.
template <class Fn>
int WithAlgo(IQxDetectAggregate* tool, Fn&& fn) {
    if (!tool) return keErrorCode_ToolNotBound;
    CQxRef<IQxEyeAlgo> algo;
    const int rc = tool->QueryAlgo(algo.put());
    if (rc != 0) return rc;
    auto* a = dynamic_cast<IQxLumoAggregateAlgo*>(algo.get());
    return a ? fn(a) : int(keErrorCode_NoAlgo);
}

// Frame, then the algorithm.
template <class Fn, class... A>
int Algo(const char* name, void* handle, Fn&& fn, const A&... args) {
    return Call<AggTool>(
        F(name), handle, {}, [&](IQxDetectAggregate* t) { return WithAlgo(t, fn); }, args...);
}

// No guards of the frame: without library, handle or tool -89995.
template <class Fn, class... A>
int AlgoUnguarded(const char* name, void* handle, Fn&& fn, const A&... args) {
    return Unguarded<AggTool>(
        name, handle, int(keErrorCode_ToolNotBound), [&](IQxDetectAggregate* t) { return WithAlgo(t, fn); }, args...);
}

// A copy of a surface as a caller's image record, converted to the global
// output image type when one is set.
void HandOutSurface(CQxRef<IQxSurface> s, SQxLvImageData** out) {
    if (!s || !out) return;
    SQxSurfaceDesc d;
    s->GetDesc(d);
    HandOutImage(std::move(s), {d.nWidth, d.nHeight}, out);
}

bool IsRunning(IQxDetect* t) { return t->IsAutoDetecting(); }
}  // namespace

QXLV_API int QxLv_BeginDetectAggregate(QxLvDeviceHandle handle) {
    return BeginDetector(F(__func__), handle, kAggregate, IsRunning);
}

QXLV_API void QxLv_EndDetectAggregates(QxLvDeviceHandle handle) {
    EndDetector(__func__, handle, kAggregate, IsRunning);
}

QXLV_API int QxLv_DetectAggregateLaser(QxLvDeviceHandle handle) {
    return Call<AggTool>(F(__func__), handle, {}, [](IQxDetectAggregate* t) { return t->Detect(); });
}

QXLV_API int QxLv_GetAggregateLaserResultPointCount(QxLvDeviceHandle handle) {
    return Call<AggTool>(F(__func__), handle, {}, [&](IQxDetectAggregate*) {
        CQxRef<IQxDetectLaserResult> r;
        if (!GetDetectResult(handle, kAggregate, r.put()) || !r) return 0;
        int n = 0;
        r->Get3DResult(keResultDataType_Position, n);
        return std::max(n, 0);
    });
}

QXLV_API int QxLv_GetAggregateLaser2DResult(QxLvDeviceHandle handle, SQxLv2DPosition* points, int* count) {
    return Call<AggTool>(
        F(__func__), handle, {},
        [&](IQxDetectAggregate*) {
            CQxRef<IQxDetectLaserResult> r;
            if (!GetDetectResult(handle, kAggregate, r.put()) || !r) return int(keErrorCode_NoResult);
            if (!count) return 0;
            int n = 0;
            auto* p = static_cast<const SQxLv2DPosition*>(r->Get2DResult(keResultDataType_Position, n));
            return SafeCopyResult(p, n, points, count);
        },
        points, count);
}

QXLV_API int QxLv_GetAggregateLaser3DResult(QxLvDeviceHandle handle, SQxLv3DPosition* points, int* count) {
    return Call<AggTool>(
        F(__func__), handle, {{!count, keErrorCode_NullParam}},
        [&](IQxDetectAggregate*) {
            CQxRef<IQxDetectLaserResult> r;
            if (!GetDetectResult(handle, kAggregate, r.put()) || !r) return int(keErrorCode_NoResult);
            int n = 0;
            auto* p = static_cast<const SQxLv3DPosition*>(r->Get3DResult(keResultDataType_Position, n));
            return SafeCopyResult(p, n, points, count);
        },
        points, count);
}

QXLV_API int QxLv_GetAggregateImageResult(QxLvDeviceHandle handle, SQxLvImageData** left, SQxLvImageData** right) {
    return Unguarded<LineResult>(
        __func__, handle, int(keErrorCode_NoResult),
        [&](IQxDetectLaserResult* r) {
            CQxRef<IQxSurface> s[2];
            if (!r->GetSurface(s[0].put(), s[1].put()) || !s[1]) return int(keErrorCode_NoResult);
            if (left) HandOutSurface(s[0], left);
            if (right) HandOutSurface(s[1], right);
            return 0;
        },
        left, right);
}

QXLV_API int QxLv_ConfigAggregatesFilterHeight(QxLvDeviceHandle handle, double height) {
    return Call<AggTool>(
        F(__func__), handle, {}, [&](IQxDetectAggregate* t) { return t->SetAggregateFilterHeight(height); }, height);
}

QXLV_API int QxLv_ConfigAggregateRunSpeed(QxLvDeviceHandle handle, int direction, double speed) {
    return Call<AggTool>(
        F(__func__), handle, {},
        [&](IQxDetectAggregate* t) { return t->SetRunSpeedValue(EQxObjRunDirect(uint32_t(direction)), speed); },
        direction, speed);
}

QXLV_API int QxLv_ConfigAggregateValidCount(QxLvDeviceHandle handle, int count) {
    return Algo(
        __func__, handle, [&](IQxLumoAggregateAlgo* a) { return a->SetValidCount(uint32_t(count)); }, count);
}

QXLV_API int QxLv_ConfigExcludeLineCount(QxLvDeviceHandle handle, int count) {
    return Algo(
        __func__, handle,
        [&](IQxLumoAggregateAlgo* a) {
            a->SetExcludeLineCount(uint32_t(count));
            return 0;
        },
        count);
}

QXLV_API int QxLv_SwitchAggragateDetect(QxLvDeviceHandle handle, int flag) {
    return Call<AggTool>(
        F(__func__), handle, {},
        [&](IQxDetectAggregate* t) {
            t->SwitchDetectMode((flag & 0xFF) == 1);
            return 0;
        },
        flag);
}

QXLV_API int QxLv_StartAutoDetectAggregates(QxLvDeviceHandle handle, int flip, QxLv_AggregateResultCB callback,
                                            void* user) {
    return Call<AggTool>(
        F(__func__), handle, {{!callback, keErrorCode_NullCallback}},
        [&](IQxDetectAggregate* t) {
            t->RegisterResultSink(MakeDeviceSink(handle, callback, user).get());
            t->SetFlip(uint32_t(flip));
            const int rc = t->EnableAutoDetect(true);
            if (rc != 0) t->UnRegisterResultSink();  // a failed start keeps no sink
            return rc;
        },
        flip, callback, user);
}

QXLV_API int QxLv_StopAutoDetectAggregates(QxLvDeviceHandle handle) {
    return Call<AggTool>(F(__func__), handle, {}, [](IQxDetectAggregate* t) {
        const int rc = t->EnableAutoDetect(false);
        t->UnRegisterResultSink();
        return rc;
    });
}

QXLV_API uint8_t QxLv_IsRedayAggregateDetect(QxLvDeviceHandle handle) {
    return Unguarded<AggTool>(__func__, handle, uint8_t(0), [](IQxDetectAggregate* t) {
        uint8_t ready = 0;
        WithAlgo(t, [&](IQxLumoAggregateAlgo* a) { return ready = a->IsReady() ? 1 : 0, 0; });
        return ready;
    });
}

QXLV_API int QxLv_GetAggregateResultImage(QxLvDeviceHandle handle, SQxLvImageData** image) {
    return Algo(
        __func__, handle,
        [&](IQxLumoAggregateAlgo* a) {
            CQxRef<IQxSurfacePool> pool;
            QxSDKAppHelper::GetApp()->QuerySurfacePool(pool.put());
            CQxRef<IQxSurface> s;
            const int rc = a->GetResultSurface(pool.get(), s.put());
            if (rc == 0) HandOutSurface(std::move(s), image);
            return rc;
        },
        image);
}

QXLV_API int QxLv_GetAggregateInfoFromPosition(QxLvDeviceHandle handle, int x, int y, SQxLaserAggregateData* out) {
    return AlgoUnguarded(
        __func__, handle,
        [&](IQxLumoAggregateAlgo* a) {
            if (!out) return int(keErrorCode_NullParam);
            return a->GetAggregateInfo(SQxLv2DPoint{x, y}, *out);
        },
        x, y, out);
}

QXLV_API int QxLv_GetAggregateInfoFromIndex(QxLvDeviceHandle handle, int index, SQxLaserAggregateData* out) {
    return AlgoUnguarded(
        __func__, handle,
        [&](IQxLumoAggregateAlgo* a) { return out ? a->GetAggregateInfo(index, *out) : int(keErrorCode_NullParam); },
        index, out);
}

QXLV_API int QxLv_GetAggregateResultCount(QxLvDeviceHandle handle) {
    return AlgoUnguarded(__func__, handle, [](IQxLumoAggregateAlgo* a) { return a->GetAggregateResultCount(); });
}

QXLV_API int QxLv_SaveAggregateImage(QxLvDeviceHandle handle, int index, const char* path) {
    return AlgoUnguarded(
        __func__, handle, [&](IQxLumoAggregateAlgo* a) { return a->SaveAggregateImage(index, path); }, index, path);
}

QXLV_API int QxLv_GetAggregateMeanInfo(QxLvDeviceHandle handle, SQxLaserAggregateMeanInfo* out) {
    return AlgoUnguarded(
        __func__, handle,
        [&](IQxLumoAggregateAlgo* a) { return out ? a->GetAggregateMeanInfo(*out) : int(keErrorCode_NullParam); }, out);
}

QXLV_API int QxLv_GetAggregateLevelInfo(QxLvDeviceHandle handle, int level, SQxLaserAggregateLevelData* out) {
    return AlgoUnguarded(
        __func__, handle,
        [&](IQxLumoAggregateAlgo* a) {
            return out ? a->GetAggregateLevelInfo(level, *out) : int(keErrorCode_NullParam);
        },
        level, out);
}

QXLV_API int QxLv_SetAggregateBaseInfo(QxLvDeviceHandle handle, const char* first, const char* second) {
    return Algo(
        __func__, handle, [&](IQxLumoAggregateAlgo* a) { return a->SetAggregateBaseInfo(first, second); }, first,
        second);
}

QXLV_API void* QxLv_QueryAggregateInterface(QxLvDeviceHandle handle) {
    return Unguarded<AggTool>(__func__, handle, static_cast<void*>(nullptr), [](IQxDetectAggregate* t) -> void* {
        CQxRef<IQxEyeAlgo> algo;
        t->QueryAlgo(algo.put());
        return algo ? algo->QueryCoreAPI() : nullptr;
    });
}
