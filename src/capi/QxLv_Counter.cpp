// Rebar counting through the C interface: the counter bound to a control
// board's handle under type 17 (a label counter under 20), its settings,
// single laser lines, the counting pass and its count result.
#include <cstdlib>
#include <cstring>

#include "capi/QxLvBoardToolCalls.h"
#include "core/QxApplication.h"
#include "core/QxImageConvertUtils.h"
#include "core/QxLumoDetectSink.h"
#include "detectors/QxDetectRebar.h"
#include "kernel/QxGlobalSetting.h"

using namespace QxLvFrame;

namespace {
// Serves both as the tool type looked up by the shared helpers and as the gate key, so starting
// and stopping a pass must keep using this same value.
constexpr uint32_t kRebar = keDetectType_Rebar;
using Counter = Tool<IQxDetectRebar, kRebar>;

SQxFrame F(const char* name) { return {name, keErrorCode_NullHandle, keErrorCode_ToolNotBound}; }

// Finds the rebar tool behind the handle, applies the checks and runs fn on it. The trailing args
// are the export's own arguments and do not reach fn.
template <class Fn, class... A>
int OnCounter(const char* name, void* handle, SQxChecks checks, Fn&& fn, const A&... args) {
    return Call<Counter>(F(name), handle, checks, std::forward<Fn>(fn), args...);
}

// Stops a pass that still runs and drops its sink.
void Quiesce(void* handle, IQxDetect* t) {
    // Uses the same gate key as QxLv_CounterStartFromLaser. The pass is switched off before the
    // sink is unregistered, so a running pass does not lose its receiver halfway. The code of the
    // switch-off is ignored.
    QxLvGate::Stop(handle, kRebar, [&] {
        if (t->IsAutoDetecting()) t->EnableAutoDetect(false);
        t->UnRegisterResultSink();
        return 0;
    });
}

// The count result as a new record (malloc'ed; freed by QxLv_ReleaseCounterRes).
SQxLvCounter* MakeRecord(IQxDetectRebarResult* r) {
    // Zeroed memory matters here: each path that skips the items or the image leaves null pointers
    // and zero counts, which QxLv_ReleaseCounterRes can free as they are.
    auto* rec = static_cast<SQxLvCounter*>(calloc(1, sizeof(SQxLvCounter)));
    if (!rec) return nullptr;
    int n = 0;
    // The call fills n through its reference, so the count is valid only after this line.
    const SQxLvCounterItem* items = r->GetRebarItemInfo(n);
    if (n > 0 && items) {
        rec->pItems = static_cast<SQxLvCounterItem*>(malloc(sizeof(SQxLvCounterItem) * size_t(n)));
        // Nothing else is owned yet, so freeing the record alone is enough. The null return
        // becomes keErrorCode_NoMemory in QxLv_CounterStopLaserGetRes.
        if (!rec->pItems) return free(rec), nullptr;
        memcpy(rec->pItems, items, sizeof(SQxLvCounterItem) * size_t(n));
        rec->nCount = n;
        // Copies from byte 32 of the first item onward, for the full size of dFirstItem. This
        // depends on the layout of SQxLvCounterItem: a field added or resized before that offset
        // changes what lands here.
        memcpy(rec->dFirstItem, reinterpret_cast<const uint8_t*>(&items[0]) + 32, sizeof rec->dFirstItem);
    }
    rec->nTimeStamp = uint32_t(r->GetTimeStamp());
    memcpy(rec->nMarkBlock, r->GetMarkPoint(), sizeof rec->nMarkBlock);
    CQxRef<IQxSurface> image;
    // The image is optional. Without a surface the record still goes out with its items, time
    // stamp and mark block.
    if (r->GetRebarSurface(image.put()) && image) {
        // An output type of 0 means no conversion. If a conversion fails, the surface as delivered
        // is used instead.
        if (const uint32_t type = QxGlobalSetting::GetSetting()->eOutputImageType) {
            CQxRef<IQxSurfacePool> pool;
            QxSDKAppHelper::GetApp()->QuerySurfacePool(pool.put());
            CQxRef<IQxSurface> converted;
            if (QxImageConvertUtils::ConvertImage(type, pool.get(), image.get(), SQxVideoResolution{}, converted.put()))
                image = std::move(converted);
        }
        SQxLvImageData view{};
        if (QxImageConvertUtils::Surface2NlImage(image.get(), view)) {
            rec->sImage = view;
            // The struct copy also took over the view's pointer, which the record does not own. It
            // is cleared at once because the release export calls free on pData.
            rec->sImage.pData = nullptr;
            if (view.pData && view.nSize) {
                // If this allocation fails, only the image is lost: its size drops to 0 and the
                // record is still returned.
                rec->sImage.pData = static_cast<uint8_t*>(malloc(view.nSize));
                if (rec->sImage.pData)
                    memcpy(rec->sImage.pData, view.pData, view.nSize);
                else
                    rec->sImage.nSize = 0;
            }
        }
    }
    return rec;
}
}  // namespace

QXLV_API int QxLv_BeginDetectCounter(QxLvDeviceHandle handle, int rebar) {
    const uint32_t type = rebar ? kRebar : uint32_t(keDetectType_Label);
    // Resolves the plain device rather than going through OnCounter, because no counter has to
    // exist yet. A tool already bound under the chosen type is quiesced before the new one is set
    // up.
    return Call<Device<IQxDevice>>(
        F(__func__), handle, {},
        [&](IQxDevice*) {
            QuiesceBoardTool(handle, type);
            return QxSDKAppHelper::InitDetectTool(&handle, 1, type);
        },
        rebar);
}

QXLV_API int QxLv_EnableSimpleResultMode(QxLvDeviceHandle handle, int mode) {
    // Mode 1 switches the result image off; other values, 0 included, switch it on.
    return OnCounter(
        __func__, handle, {}, [&](IQxDetectRebar* t) { return t->EnableResultImage(mode != 1); }, mode);
}

QXLV_API int QxLv_DetectCounterLaser(QxLvDeviceHandle handle, int interval) {
    return OnCounter(
        __func__, handle, {},
        [&](IQxDetectRebar* t) {
            // The interval has to be set first, since Detect takes no argument of its own.
            t->SetLaserInterval(interval);
            return t->Detect();
        },
        interval);
}

QXLV_API int QxLv_GetCounterLaserResultPointCount(QxLvDeviceHandle handle) {
    return LinePointCount<kRebar>(__func__, handle);
}

QXLV_API int QxLv_GetCounterLaser2DResult(QxLvDeviceHandle handle, SQxLv2DPosition* points, int* count) {
    return CopyLinePoints<kRebar>(__func__, handle, points, count, [](IQxDetectLaserResult* r, int& n) {
        return r->Get2DResult(keResultDataType_Position, n);
    });
}

QXLV_API int QxLv_GetCounterLaser3DResult(QxLvDeviceHandle handle, SQxLv3DPosition* points, int* count) {
    return CopyLinePoints<kRebar>(__func__, handle, points, count, [](IQxDetectLaserResult* r, int& n) {
        return r->Get3DResult(keResultDataType_Position, n);
    });
}

QXLV_API int QxLv_ConfigCounterRunSpeedValue(QxLvDeviceHandle handle, double speed) {
    return OnCounter(
        __func__, handle, {}, [&](IQxDetectRebar* t) { return t->SetRunSpeedValue(speed); }, speed);
}

QXLV_API int QxLv_CounterStartFromLaser(QxLvDeviceHandle handle, int direction, QxLv_LaserPointCB callback,
                                        void* user) {
    return OnCounter(
        __func__, handle, {{!callback, keErrorCode_NullCallback}},
        [&](IQxDetectRebar* t) {
            // The sink is registered before detection is enabled, so that the first results
            // already have a receiver. A direction other than keObjRunDirect_Forward runs as
            // reverse and is not refused.
            return QxLvGate::Start(handle, kRebar, [&] {
                CQxRef<CQxLumoDeviceSink> sink = MakeLaserPointSink(handle, callback, user);
                sink->EnableOutputZeroData(true);
                t->RegisterResultSink(sink.get());
                t->SetDirection(direction == keObjRunDirect_Forward ? keObjRunDirect_Forward : keObjRunDirect_Reverse);
                const int rc = t->EnableAutoDetect(true);
                if (rc != 0) t->UnRegisterResultSink();  // a failed start keeps no sink
                return rc;
            });
        },
        direction, callback, user);
}

QXLV_API int QxLv_CounterStopLaserGetRes(QxLvDeviceHandle handle, SQxLvCounter** result) {
    return OnCounter(
        __func__, handle, {{!result, keErrorCode_NullParam}},
        [&](IQxDetectRebar* t) {
            // Reads the result before stopping, then quiesces the tool whether or not the read
            // worked. The caller's pointer is written only when a result was delivered; the record
            // is a deep copy, so it outlives the tool and is freed separately.
            CQxRef<IQxDetectRebarResult> r;
            int rc = t->GetRebarResult(r.put());
            if (rc == 0 && r) {
                *result = MakeRecord(r.get());
                if (!*result) rc = keErrorCode_NoMemory;
            }
            r.reset();
            Quiesce(handle, t);
            return rc;
        },
        result);
}

QXLV_API int QxLv_CounterConfigDetectRange(QxLvDeviceHandle handle, int front, int back) {
    // Negative distances are refused before the casts, as -1 would otherwise become 4294967295.
    return OnCounter(
        __func__, handle, {{front < 0 || back < 0, keErrorCode_InvalidParam}},
        [&](IQxDetectRebar* t) { return t->SetDetectDistance(uint32_t(front), uint32_t(back)); }, front, back);
}

QXLV_API int QxLv_CounterConfigMarkSize(QxLvDeviceHandle handle, SQxLvSize size) {
    return Unguarded<Counter>(
        __func__, handle, int(keErrorCode_ToolNotBound), [&](IQxDetectRebar* t) { return t->SetDetectMarkSize(size); },
        size.nWidth, size.nHeight);
}

QXLV_API void QxLv_ReleaseCounterRes(SQxLvCounter** result) {
    FreeVoid(
        __func__,
        [&] {
            // Both buffers are freed before the record that holds their pointers. Clearing the
            // caller's pointer makes a second call with the same variable return right here.
            if (!result || !*result) return;
            free((*result)->pItems);
            free((*result)->sImage.pData);
            free(*result);
            *result = nullptr;
        },
        result);
}

QXLV_API void QxLv_EndDetectCounter(QxLvDeviceHandle handle) {
    FreeVoid(
        __func__,
        [&] {
            // Without an application object there is no tool to look up. Otherwise the pass is
            // stopped before the tool is destroyed.
            if (!QxSDKAppHelper::GetApp()) return;
            QuiesceBoardTool(handle, kRebar);
            QxSDKAppHelper::DestroyDetectTool(handle, kRebar);
        },
        handle);
}
