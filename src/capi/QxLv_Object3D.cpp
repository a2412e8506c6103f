// 3D model object detection through the C interface: the 3D-object tool
// bound to a control board's handle under type 11, its board settings,
// single detections with copies of one object's description and image
// result, grab points and line results, and continuous detection with the
// caller's 3D-object callback.
#include "capi/QxLvBoardToolCalls.h"
#include "core/QxApplication.h"
#include "core/QxObject3DCopy.h"
#include "detectors/QxDetectObject3D.h"

using namespace QxLvFrame;

namespace {
// Routes each call to the detection tool or to its current result, with Call doing the lookup for
// the type named by the alias. A caller begins detection to bind the tool, sets it up, then runs
// Detect and reads results by index, or starts continuous detection with a callback and later
// stops it; ending comes last. OnObject serves the plain tool calls, while CopyObject and
// ReleaseRecord are a pair: one builds a caller-owned record and the other takes it apart. No
// state is held here; it lives with the handle.
constexpr uint32_t kObject = keDetectType_3DModelObject;
using Object = Tool<IQxDetect3DObject, kObject>;
using Result = Current<IQxDetect3DObjectResult, kObject>;

// Members without a tool answer keErrorCode_InvalidMulDevHandle, without a
// current result keErrorCode_NoResult; the start and the stop
// keErrorCode_ToolNotBound.
SQxFrame F(const char* name) { return {name, keErrorCode_NullHandle, keErrorCode_InvalidMulDevHandle}; }
// Differs from F in its last code alone, so a caller can tell a missing result from a missing
// tool.
SQxFrame R(const char* name) { return {name, keErrorCode_NullHandle, keErrorCode_NoResult}; }

template <class Fn, class... A>
int OnObject(const char* name, void* handle, SQxChecks checks, Fn&& fn, const A&... args) {
    return Call<Object>(F(name), handle, checks, std::forward<Fn>(fn), args...);
}

// A new record of object index filled by copy(info, record), or
// keErrorCode_NoResult without that object.
template <class Record, class Get, class Copy>
int CopyObject(const char* name, void* handle, int index, Record** out, Get&& get, Copy&& copy) {
    // Looks up the current result rather than the tool, and refuses a null out before anything is
    // allocated.
    return Call<Result>(
        R(name), handle, {{!out, keErrorCode_NullHandle}},
        [&](IQxDetect3DObjectResult* r) {
            // The result's own description is just borrowed for the copy. A null stands for an
            // index without an object, and *out is then left as it was, so callers should set it
            // to null themselves.
            const auto* info = get(r, index);
            if (!info) return int(keErrorCode_NoResult);
            // Allocated with new and value-initialised, so it must go back through ReleaseRecord
            // and not through free. The pointer is published only after the copy is finished.
            auto* record = new Record{};
            copy(*info, *record);
            *out = record;
            return 0;
        },
        index, out);
}

template <class Record, class FreeFn>
int ReleaseRecord(const char* name, Record** record, FreeFn&& free) {
    return Free(
        name, 0,
        [&] {
            // A null argument and an already released record are both accepted: the pointer is
            // reset below, so a second call does nothing and returns 0.
            if (record && *record) {
                // The contents are freed before the record, since the pointers to them are stored
                // in it.
                free(**record);
                delete *record;
                *record = nullptr;
            }
            return 0;
        },
        record);
}
}  // namespace

// Looks up the device instead of the tool, because the tool does not have to exist before this
// call.
QXLV_API int QxLv_BeginDetect3DObject(QxLvDeviceHandle handle) {
    return Call<Device<IQxDevice>>(F(__func__), handle, {}, [&](IQxDevice*) {
        // Must come before InitDetectTool: it deals with the board tool under this handle and type
        // before a new one is set up there.
        QuiesceBoardTool(handle, kObject);
        // InitDetectTool takes an array of handles, so a single board is passed as the handle's
        // address with a count of 1.
        return QxSDKAppHelper::InitDetectTool(&handle, 1, kObject);
    });
}
// The distances are not checked or ordered here; they reach the tool as given and its code is the
// result. The threshold and edge settings below work the same way.
QXLV_API int QxLv_ConfigDetect3DObjectDistance(QxLvDeviceHandle handle, int front, int back) {
    return OnObject(
        __func__, handle, {}, [&](IQxDetect3DObject* t) { return t->SetDetectDistance(front, back); }, front, back);
}
QXLV_API int QxLv_ConfigDetect3DObjectThres(QxLvDeviceHandle handle, double x, double y, double z) {
    return OnObject(
        __func__, handle, {}, [&](IQxDetect3DObject* t) { return t->SetDetect3DObjectThres(x, y, z); }, x, y, z);
}
QXLV_API int QxLv_ConfigDetect3DObjectMinEdges(QxLvDeviceHandle handle, int edges) {
    return OnObject(
        __func__, handle, {}, [&](IQxDetect3DObject* t) { return t->SetDetect3DObjectMinSide(edges); }, edges);
}
// A count of 0 with a non-null array passes the check and reaches the tool.
QXLV_API int QXLV_SetDetectObject(QxLvDeviceHandle handle, SQxLv3DObjectDesc* objects, int count) {
    return OnObject(
        __func__, handle, {{!objects || count < 0, keErrorCode_InvalidParam}},
        [&](IQxDetect3DObject* t) { return t->Set3DEntity(objects, count); }, objects, count);
}
QXLV_API int QxLv_Detect3DObject(QxLvDeviceHandle handle) {
    return OnObject(__func__, handle, {}, [](IQxDetect3DObject* t) { return t->Detect(); });
}
// The return value carries the count itself, so the same integer holds either a number of objects
// or an error code.
QXLV_API int QxLv_Get3DObjectResultCount(QxLvDeviceHandle handle) {
    return Call<Result>(R(__func__), handle, {}, [](IQxDetect3DObjectResult* r) { return r->Get3DObjectResultCnt(); });
}
// The caller receives a separate copy and must hand it to QxLv_Release3DObject3DResult, whose free
// function matches the copy function used here.
QXLV_API int QxLv_Get3DObject3DResult(QxLvDeviceHandle handle, int index, SQxLv3DObjectDesc** out) {
    return CopyObject(
        __func__, handle, index, out, [](IQxDetect3DObjectResult* r, int i) { return r->Get3DObjectResult(i); },
        QxCopy3DObjectDesc);
}
// Works like the 3D variant, but its record needs QxLv_Release3DObject2DResult.
QXLV_API int QxLv_Get3DObject2DResult(QxLvDeviceHandle handle, int index, SQxLv3DObject2DResult** out) {
    return CopyObject(
        __func__, handle, index, out, [](IQxDetect3DObjectResult* r, int i) { return r->Get2DObjectResult(i); },
        QxCopy3DObject2D);
}
QXLV_API int QxLv_Release3DObject3DResult(SQxLv3DObjectDesc** record) {
    return ReleaseRecord(__func__, record, QxFree3DObjectDesc);
}
QXLV_API int QxLv_Release3DObject2DResult(SQxLv3DObject2DResult** record) {
    return ReleaseRecord(__func__, record, QxFree3DObject2D);
}
// Copies one point into the caller's storage, so nothing has to be released. The point stays
// unchanged when the index has no object.
QXLV_API int QxLv_Get3DObjectResultGrabPoint(QxLvDeviceHandle handle, int index, SQxLv3DPoint* point) {
    return Call<Result>(
        R(__func__), handle, {{!point, keErrorCode_NullHandle}},
        [&](IQxDetect3DObjectResult* r) {
            const SQx3DObjectInfo* info = r->Get3DObjectGrabPoint(index);
            if (!info) return int(keErrorCode_NoResult);
            *point = info->sGrabPoint;
            return 0;
        },
        index, point);
}
// The output pointers are not checked here but go to SafeCopyResult together with the source and
// its length.
QXLV_API int QxLv_Get3DObjectLine2DResult(QxLvDeviceHandle handle, SQxLv2DLineResult* lines, int* count) {
    return Call<Result>(
        R(__func__), handle, {},
        [&](IQxDetect3DObjectResult* r) {
            int n = 0;
            // Kept as its own statement because the call writes n; nested among the arguments
            // beside n, the order of evaluation would be unspecified.
            const SQxLv2DLineResult* p = r->Get2DLineResult(n);
            return SafeCopyResult(p, n, lines, count);
        },
        lines, count);
}
QXLV_API int QxLv_Get3DObjectLine3DResult(QxLvDeviceHandle handle, SQxLv3DLineResult* lines, int* count) {
    return Call<Result>(
        R(__func__), handle, {},
        [&](IQxDetect3DObjectResult* r) {
            int n = 0;
            const SQxLv3DLineResult* p = r->Get3DLineResult(n);
            return SafeCopyResult(p, n, lines, count);
        },
        lines, count);
}
// The callback is checked before the tool is started, and user is passed along with it unchanged.
QXLV_API int QxLv_StartAutoDetect3DObject(QxLvDeviceHandle handle, QxLv_3DObjectResultCB callback, void* user) {
    return Call<Object>(
        {__func__, keErrorCode_NullHandle, keErrorCode_ToolNotBound}, handle, {{!callback, keErrorCode_NullCallback}},
        [&](IQxDetect3DObject* t) { return StartBoardTool(handle, kObject, t, callback, user); }, callback, user);
}
QXLV_API int QxLv_StopAutoDetect3DObject(QxLvDeviceHandle handle) {
    return Call<Object>({__func__, keErrorCode_NullHandle, keErrorCode_ToolNotBound}, handle, {},
                        [&](IQxDetect3DObject* t) { return StopBoardTool(handle, kObject, t); });
}
// Needs no Call of its own: EndBoardTool gets the function's name, the handle and the tool type
// directly.
QXLV_API int QxLv_EndDetect3DObject(QxLvDeviceHandle handle) { return EndBoardTool(__func__, handle, kObject); }
