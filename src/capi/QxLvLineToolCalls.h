// The exports that the detectors framing laser lines into batches (aggregate,
// grain) have in common, each one call over the tool bound to the handle
// under kType with interface I: binding and ending, the single-shot line and
// its copies and images, and the start and stop of continuous detection
// with the sink of the family's callback.
#pragma once
#include <algorithm>

#include "capi/QxLvFrameHelpers.h"
#include "capi/QxLvStartStopGate.h"
#include "core/QxApplication.h"
#include "core/QxLumoDetectSink.h"

namespace QxLvLineTool {
using namespace QxLvFrame;

inline SQxFrame F(const char* name) { return {name, keErrorCode_NullHandle, keErrorCode_ToolNotBound}; }

// Stops the handle's tool and drops its sink, so that nothing calls back
// once it is replaced or ended.
inline void Quiesce(void* handle, uint32_t type) {
    QuiesceDetector(handle, type, [](IQxDetect* t) { return t->IsAutoDetecting(); });
}

inline int Begin(const char* name, void* handle, uint32_t type) {
    return Call<Device<IQxDevice>>(F(name), handle, {}, [&](IQxDevice*) {
        Quiesce(handle, type);
        return QxSDKAppHelper::InitDetectTool(&handle, 1, type);
    });
}

inline void End(const char* name, void* handle, uint32_t type) {
    FreeVoid(
        name,
        [&] {
            if (!QxSDKAppHelper::GetApp()) return;
            Quiesce(handle, type);
            QxSDKAppHelper::DestroyDetectTool(handle, type);
        },
        handle);
}

template <class I, uint32_t kType>
int DetectLine(const char* name, void* handle) {
    return Call<Tool<I, kType>>(F(name), handle, {}, [](I* t) { return t->Detect(); });
}

template <class I, uint32_t kType>
int LinePointCount(const char* name, void* handle) {
    return Call<Tool<I, kType>>(F(name), handle, {}, [&](I*) {
        CQxRef<IQxDetectLaserResult> r;
        if (!GetDetectResult(handle, kType, r.put()) || !r) return 0;
        int n = 0;
        r->Get3DResult(keResultDataType_Position, n);
        return std::max(n, 0);
    });
}

template <class I, uint32_t kType>
int Line2D(const char* name, void* handle, SQxLv2DPosition* points, int* count) {
    return Call<Tool<I, kType>>(
        F(name), handle, {},
        [&](I*) {
            CQxRef<IQxDetectLaserResult> r;
            if (!GetDetectResult(handle, kType, r.put()) || !r) return int(keErrorCode_NoResult);
            if (!count) return 0;
            int n = 0;
            auto* p = static_cast<const SQxLv2DPosition*>(r->Get2DResult(keResultDataType_Position, n));
            return SafeCopyResult(p, n, points, count);
        },
        points, count);
}

template <class I, uint32_t kType>
int Line3D(const char* name, void* handle, SQxLv3DPosition* points, int* count) {
    return Call<Tool<I, kType>>(
        F(name), handle, {{!count, keErrorCode_NullParam}},
        [&](I*) {
            CQxRef<IQxDetectLaserResult> r;
            if (!GetDetectResult(handle, kType, r.put()) || !r) return int(keErrorCode_NoResult);
            int n = 0;
            auto* p = static_cast<const SQxLv3DPosition*>(r->Get3DResult(keResultDataType_Position, n));
            return SafeCopyResult(p, n, points, count);
        },
        points, count);
}

// A copy of a surface as a caller's image record, converted to the global
// output image type when one is set.
inline void HandOutSurface(CQxRef<IQxSurface> s, SQxLvImageData** out) {
    if (!s || !out) return;
    SQxSurfaceDesc d;
    s->GetDesc(d);
    HandOutImage(std::move(s), {d.nWidth, d.nHeight}, out);
}

// No guards: -89995 without library, handle or tool.
template <uint32_t kType>
int LineImages(const char* name, void* handle, SQxLvImageData** left, SQxLvImageData** right) {
    return Unguarded<Current<IQxDetectLaserResult, kType>>(
        name, handle, int(keErrorCode_NoResult),
        [&](IQxDetectLaserResult* r) {
            CQxRef<IQxSurface> s[2];
            if (!r->GetSurface(s[0].put(), s[1].put()) || !s[1]) return int(keErrorCode_NoResult);
            if (left) HandOutSurface(s[0], left);
            if (right) HandOutSurface(s[1], right);
            return 0;
        },
        left, right);
}

// Registers a sink of callback (a running tool keeps running with the new
// sink), applies flip and starts; a failed start keeps no sink.
template <class I, uint32_t kType, class Callback>
int Start(const char* name, void* handle, int flip, Callback callback, void* user) {
    return Call<Tool<I, kType>>(
        F(name), handle, {{!callback, keErrorCode_NullCallback}},
        [&](I* t) {
            return QxLvGate::Start(handle, kType, [&] {
                t->RegisterResultSink(MakeDeviceSink(handle, callback, user).get());
                t->SetFlip(uint32_t(flip));
                const int rc = t->EnableAutoDetect(true);
                if (rc != 0) t->UnRegisterResultSink();
                return rc;
            });
        },
        flip, callback, user);
}

template <class I, uint32_t kType>
int Stop(const char* name, void* handle) {
    return Call<Tool<I, kType>>(F(name), handle, {}, [&](I* t) { return QxLvGate::StopTool(handle, kType, t); });
}
}  // namespace QxLvLineTool
