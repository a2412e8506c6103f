// Aggregate detection through the C interface: the detector bound to a device
// handle under type 16, its settings, single and continuous detection, and
// the results of its algorithm object at the end of a batch.
#include <algorithm>
#include <cstring>

#include "capi/QxLvLineToolCalls.h"
#include "core/QxImageConvertUtils.h"
#include "detectors/QxDetectAggregate.h"
#include "kernel/QxGlobalSetting.h"

using namespace QxLvFrame;

namespace {
// Binding, result lookup and the start and stop gate all use this one value as their key, so they
// always mean the same tool of a handle.
constexpr uint32_t kAggregate = keDetectType_Aggregate;
using AggTool = Tool<IQxDetectAggregate, kAggregate>;
using QxLvLineTool::F;

// The tool's algorithm object: fn(algo) -> int is the result; -89995 without
// a tool, the code of QueryAlgo without an algorithm object.
template <class Fn>
int WithAlgo(IQxDetectAggregate* tool, Fn&& fn) {
    if (!tool) return keErrorCode_ToolNotBound;
    CQxRef<IQxEyeAlgo> algo;
    const int rc = tool->QueryAlgo(algo.put());
    if (rc != 0) return rc;
    // An algorithm object of another kind ends in keErrorCode_NoAlgo although QueryAlgo succeeded.
    // The pointer passed to fn is backed by the reference in algo, which is dropped on return, so
    // fn must not keep it.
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

}  // namespace

QXLV_API int QxLv_BeginDetectAggregate(QxLvDeviceHandle handle) {
    // A tool already running under this type is stopped and loses its sink first, so after a
    // repeated begin the caller has to start continuous detection again.
    return QxLvLineTool::Begin(__func__, handle, kAggregate);
}

QXLV_API void QxLv_EndDetectAggregates(QxLvDeviceHandle handle) { QxLvLineTool::End(__func__, handle, kAggregate); }

QXLV_API int QxLv_DetectAggregateLaser(QxLvDeviceHandle handle) {
    return QxLvLineTool::DetectLine<IQxDetectAggregate, kAggregate>(__func__, handle);
}

QXLV_API int QxLv_GetAggregateLaserResultPointCount(QxLvDeviceHandle handle) {
    // Count and error code share the return value. A missing result gives 0 and a negative count
    // is raised to 0, so a value below 0 never stems from a count.
    return QxLvLineTool::LinePointCount<IQxDetectAggregate, kAggregate>(__func__, handle);
}

QXLV_API int QxLv_GetAggregateLaser2DResult(QxLvDeviceHandle handle, SQxLv2DPosition* points, int* count) {
    // A null count is accepted here: the call then only tells whether a result exists, with 0 or
    // keErrorCode_NoResult. The 3D variant refuses a null count.
    return QxLvLineTool::Line2D<IQxDetectAggregate, kAggregate>(__func__, handle, points, count);
}

QXLV_API int QxLv_GetAggregateLaser3DResult(QxLvDeviceHandle handle, SQxLv3DPosition* points, int* count) {
    return QxLvLineTool::Line3D<IQxDetectAggregate, kAggregate>(__func__, handle, points, count);
}

QXLV_API int QxLv_GetAggregateImageResult(QxLvDeviceHandle handle, SQxLvImageData** left, SQxLvImageData** right) {
    // The right surface is required even when only the left image is asked for; without it the
    // answer is keErrorCode_NoResult. A missing left surface is no error and leaves *left
    // unwritten.
    return QxLvLineTool::LineImages<kAggregate>(__func__, handle, left, right);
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
            // Nothing comes back from this setter, so 0 means only that the algorithm object was
            // reached.
            a->SetExcludeLineCount(uint32_t(count));
            return 0;
        },
        count);
}

QXLV_API int QxLv_SwitchAggragateDetect(QxLvDeviceHandle handle, int flag) {
    return Call<AggTool>(
        F(__func__), handle, {},
        [&](IQxDetectAggregate* t) {
            // Only the low byte of flag counts, and only the value 1 switches on: 0x101 is reduced
            // to 1 and enables, while 2 and 0x100 disable.
            t->SwitchDetectMode((flag & 0xFF) == 1);
            return 0;
        },
        flag);
}

QXLV_API int QxLv_StartAutoDetectAggregates(QxLvDeviceHandle handle, int flip, QxLv_AggregateResultCB callback,
                                            void* user) {
    // The sink is registered and the flip applied before detection is enabled, so the first result
    // already finds its receiver and the right setting.
    return QxLvLineTool::Start<IQxDetectAggregate, kAggregate>(__func__, handle, flip, callback, user);
}

QXLV_API int QxLv_StopAutoDetectAggregates(QxLvDeviceHandle handle) {
    // Called from within a result callback while another thread is stopping the same tool, this
    // returns 0 at once, possibly before that other stop has finished.
    return QxLvLineTool::Stop<IQxDetectAggregate, kAggregate>(__func__, handle);
}

QXLV_API uint8_t QxLv_IsRedayAggregateDetect(QxLvDeviceHandle handle) {
    return Unguarded<AggTool>(__func__, handle, uint8_t(0), [](IQxDetectAggregate* t) {
        uint8_t ready = 0;
        // The comma expression stores the state in ready and then yields 0 as the code for
        // WithAlgo. That code is dropped, so a missing algorithm object simply reads as not ready.
        WithAlgo(t, [&](IQxLumoAggregateAlgo* a) { return ready = a->IsReady() ? 1 : 0, 0; });
        return ready;
    });
}

QXLV_API int QxLv_GetAggregateResultImage(QxLvDeviceHandle handle, SQxLvImageData** image) {
    return Algo(
        __func__, handle,
        [&](IQxLumoAggregateAlgo* a) {
            CQxRef<IQxSurfacePool> pool;
            // The application's pool is passed to the algorithm for the result surface, and the
            // reference is held until this function returns.
            QxSDKAppHelper::GetApp()->QuerySurfacePool(pool.put());
            CQxRef<IQxSurface> s;
            const int rc = a->GetResultSurface(pool.get(), s.put());
            // With a null image HandOutSurface does nothing and the surface is released, so the
            // caller still learns from rc whether a result image exists.
            if (rc == 0) QxLvLineTool::HandOutSurface(std::move(s), image);
            return rc;
        },
        image);
}

QXLV_API int QxLv_GetAggregateInfoFromPosition(QxLvDeviceHandle handle, int x, int y, SQxLaserAggregateData* out) {
    return AlgoUnguarded(
        __func__, handle,
        [&](IQxLumoAggregateAlgo* a) {
            // Tested only after the tool and its algorithm were found, so a missing tool is
            // reported ahead of a null out. The other queries below with an out record keep the
            // same order.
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
    // The count and the error codes share the return value, so -89995 here means no tool rather
    // than a number of results.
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
        // The reference ends with this function, so nothing here keeps the algorithm object alive
        // for the caller, who should not use the pointer beyond the life of the tool.
        CQxRef<IQxEyeAlgo> algo;
        // The code is not needed, because a failed query leaves algo empty and the test below
        // turns that into null. No cast is made, so an algorithm object of any kind may answer.
        t->QueryAlgo(algo.put());
        return algo ? algo->QueryCoreAPI() : nullptr;
    });
}
