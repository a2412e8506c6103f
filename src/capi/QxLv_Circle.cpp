// Circle detection through the C interface: the circle tool bound to a
// control board's handle under type 12, its parameter list, output and third
// parameters, single detections with deep copies of the found objects, and
// continuous detection with the caller's circle callback.
#include <algorithm>
#include <cstring>

#include "capi/QxLvBoardToolCalls.h"
#include "core/QxApplication.h"
#include "detectors/QxDetectCircle.h"

using namespace QxLvFrame;

namespace {
// Every lookup, start, stop and end in this file goes through this one type number, so the tool
// and result aliases below always refer to the same binding on the handle.
constexpr uint32_t kCircle = keDetectType_Circle;
using Circle = Tool<IQxDetectCircle, kCircle>;
using Result = Current<IQxDetectCircleResult, kCircle>;

// Members without a tool answer keErrorCode_InvalidMulDevHandle; the start
// and the stop keErrorCode_ToolNotBound.
SQxFrame F(const char* name) { return {name, keErrorCode_NullHandle, keErrorCode_InvalidMulDevHandle}; }

// Shortcut for the members that need the bound circle tool. It fixes the tool alias and the frame
// from F, so a caller supplies only its checks, its work and the arguments to pass along. Start
// and stop call Call directly because they need another answer for a missing tool.
template <class Fn, class... A>
int OnCircle(const char* name, void* handle, SQxChecks checks, Fn&& fn, const A&... args) {
    return Call<Circle>(F(name), handle, checks, std::forward<Fn>(fn), args...);
}

// Builds one parameter entry with a deviation for each value, so both vectors have the same
// length. One value of 30 with deviation 5 gives {30} and {5}; two values give {5, 5}. The values
// are copied, so the caller's array need not outlive the call.
SQx3DCircleParam Param(int32_t type, const int* values, int count, int32_t deviation) {
    SQx3DCircleParam p;
    p.eType = type;
    // A count of zero or less leaves both vectors empty and keeps a null pointer out of the range
    // given to assign.
    if (count > 0) p.vecValues.assign(values, values + count);
    p.vecDeviations.assign(p.vecValues.size(), deviation);
    return p;
}

// A new array of n copies of src (null for none).
template <class T>
T* CopyOf(const T* src, int n) {
    if (!src || n <= 0) return nullptr;
    // The count is known to be positive here, so the cast to size_t cannot wrap. The copy is
    // bytewise: pointer members of T still point into the source until DeepCopy replaces them. The
    // array has to be freed with delete[].
    T* p = new T[size_t(n)];
    std::memcpy(p, src, size_t(n) * sizeof(T));
    return p;
}

// The circles' two point lists: first and second lists of a 3D circle, left
// and right image points of a 2D circle.
inline auto& ListA(SQxLv3DCircleResult& c) { return c.pPoints1; }
// These overloads return references to the pointer members, not copies of the pointers. DeepCopy
// can therefore assign new lists through them, and one template serves both the 2D and the 3D
// structures.
inline auto& ListB(SQxLv3DCircleResult& c) { return c.pPoints2; }
inline auto& ListA(SQxLv2DCircleResult& c) { return c.pLeftPoints; }
inline auto& ListB(SQxLv2DCircleResult& c) { return c.pRightPoints; }

// Deep copy of n objects: each object's circles, each circle's two lists.
template <class Object>
Object* DeepCopy(const Object* src, int n) {
    // Works from the outside in: the object array is copied first, then each pointer in the copy
    // is replaced by a copy of what it points to. Two objects with three circles each need at most
    // 1 + 2 + 12 = 15 arrays. A null list or a count of zero or less becomes a null pointer in the
    // copy.
    Object* out = CopyOf(src, n);
    for (int i = 0; out && i < n; ++i) {
        Object& o = out[i];
        o.pCircles = CopyOf(o.pCircles, o.nCircleCount);
        for (int k = 0; o.pCircles && k < o.nCircleCount; ++k) {
            auto& c = o.pCircles[k];
            // The right-hand side still reads the source's list, since the circle was copied
            // bytewise. The pointer being overwritten is not deleted, because the source goes on
            // using it.
            ListA(c) = CopyOf(ListA(c), c.nPointCount);
            ListB(c) = CopyOf(ListB(c), c.nPointCount);
        }
    }
    return out;
}

// Counterpart of DeepCopy, freeing from the inside out because the point lists can be reached only
// through pCircles. It relies on count and each nCircleCount being the same as when the copy was
// made. Null lists are harmless to delete[].
template <class Object>
void FreeCopy(Object* objects, int count) {
    if (!objects) return;
    for (int i = 0; i < count; ++i) {
        Object& o = objects[i];
        for (int k = 0; o.pCircles && k < o.nCircleCount; ++k) {
            delete[] ListA(o.pCircles[k]);
            delete[] ListB(o.pCircles[k]);
        }
        delete[] o.pCircles;
    }
    delete[] objects;
}

// Shared body of the 2D and 3D result getters; get fetches the source list and its length from the
// current result. An empty result is a success with count 0. *out is written only when there are
// objects, so a caller must go by the count or set *out to null beforehand.
template <class Object, class Get>
int CopyObjects(const char* name, void* handle, Object** out, int* count, Get&& get) {
    return Call<Result>(
        {name, keErrorCode_NullHandle, keErrorCode_NoResult}, handle, {},
        [&](IQxDetectCircleResult* r) {
            int n = 0;
            const Object* objects = get(r, n);
            // A null list counts as empty whatever number came with it, so the reported count
            // never promises objects that were not copied.
            if (!objects) n = 0;
            if (n > 0 && out) *out = DeepCopy(objects, n);
            // The count is written even when out is null, so a caller can ask for the number alone
            // without any allocation.
            if (count) *count = std::max(n, 0);
            return 0;
        },
        out, count);
}
}  // namespace

// Runs on the device and not on the circle tool, since no tool need be bound yet. Quiescing comes
// first, so that a circle tool already bound to this handle is dealt with before InitDetectTool
// runs. The handle is passed as an array of one.
QXLV_API int QxLv_BeginDetectCircle(QxLvDeviceHandle handle) {
    return Call<Device<IQxDevice>>(F(__func__), handle, {}, [&](IQxDevice*) {
        QuiesceBoardTool(handle, kCircle);
        return QxSDKAppHelper::InitDetectTool(&handle, 1, kCircle);
    });
}
QXLV_API int QxLv_ClearCircleDetectParam(QxLvDeviceHandle handle) {
    return OnCircle(__func__, handle, {}, [](IQxDetectCircle* t) { return t->ClearDetectParam(); });
}
// The address of the local argument is good enough because Param copies the value before the tool
// sees it. This call only adds the entry; UpdateDetectParam is left to
// QxLv_UpdateCircleDetectParam.
QXLV_API int QxLv_AddCircleDetectParam(QxLvDeviceHandle handle, int value) {
    return OnCircle(
        __func__, handle, {},
        [&](IQxDetectCircle* t) { return t->AddDetectParam(Param(keLv3DCircleType_Circle, &value, 1, 5)); }, value);
}
// A count of 0 is accepted even with a null array and adds an entry with empty lists. A negative
// count, or a positive one without an array, is refused before Param could read from it.
QXLV_API int QxLv_AddConcentricCircleDetectParam(QxLvDeviceHandle handle, int* values, int count) {
    return OnCircle(
        __func__, handle, {{count < 0 || (count > 0 && !values), keErrorCode_InvalidParam}},
        [&](IQxDetectCircle* t) {
            return t->AddDetectParam(Param(keLv3DCircleType_ConcentricCircle, values, count, 5));
        },
        values, count);
}
QXLV_API int QxLv_SetSteelTubeDetectParam(QxLvDeviceHandle handle, int value) {
    return OnCircle(
        __func__, handle, {},
        [&](IQxDetectCircle* t) {
            // A steel tube is described by the same value twice, so 40 becomes values {40, 40}
            // with deviations {5, 5}. The entry replaces the whole list: clear, add and update run
            // in this order, and the caller needs no separate update call. The answer is that of
            // the update.
            const int values[2] = {value, value};
            t->ClearDetectParam();
            t->AddDetectParam(Param(keLv3DCircleType_SteelTube, values, 2, 5));
            return t->UpdateDetectParam();
        },
        value);
}
QXLV_API int QxLv_RemoveCircleDetectParam(QxLvDeviceHandle handle, int index) {
    return OnCircle(
        __func__, handle, {}, [&](IQxDetectCircle* t) { return t->RemoveDetectParam(uint32_t(index)); }, index);
}
QXLV_API int QxLv_UpdateCircleDetectParam(QxLvDeviceHandle handle) {
    return OnCircle(__func__, handle, {}, [](IQxDetectCircle* t) { return t->UpdateDetectParam(); });
}
QXLV_API int QxLv_GetCircleDetectParamCount(QxLvDeviceHandle handle, int* status) {
    // The lambda has two ways out: the status goes through c and the count is the return value.
    return Get<Circle>(F(__func__), handle, status, 0, [](IQxDetectCircle* t, int& c) {
        c = 0;
        return int(t->GetDetectParamCount());
    });
}
QXLV_API int QxLv_GetCircleDetectParamCircleCount(QxLvDeviceHandle handle, int index, int* status) {
    return Get<Circle>(
        F(__func__), handle, status, 0,
        [&](IQxDetectCircle* t, int& c) {
            // The entry is fetched whole just to measure its value list. The tool's code goes out
            // through c, so a caller can tell an entry without values from a failed read.
            SQx3DCircleParam p;
            c = t->GetDetectParam(uint32_t(index), p);
            return int(p.vecValues.size());
        },
        index);
}
QXLV_API int QxLv_GetCircleDetectParam(QxLvDeviceHandle handle, int index, int* type, int* values, int* deviations,
                                       int capacity) {
    // Only type is required. Either array may be null, in which case that part is left out while
    // the other is still filled.
    return OnCircle(
        __func__, handle, {{!type, keErrorCode_NullParam}},
        [&](IQxDetectCircle* t) {
            SQx3DCircleParam p;
            if (const int rc = t->GetDetectParam(uint32_t(index), p)) return rc;
            const size_t n = p.vecValues.size();
            // Limits the copy to what the caller can hold, with a negative capacity counting as 0.
            // An entry of 2 values read with capacity 1 gives the type, one value, one deviation
            // and keErrorCode_BufferTooSmall. With capacity 0 only the type is written.
            const size_t k = std::min(size_t(std::max(capacity, 0)), n);
            *type = p.eType;
            if (k && values) std::memcpy(values, p.vecValues.data(), k * sizeof(int));
            // Uses the length of the value list for the deviations too, so it depends on both
            // vectors being equally long, as Param builds them.
            if (k && deviations) std::memcpy(deviations, p.vecDeviations.data(), k * sizeof(int));
            return k < n ? int(keErrorCode_BufferTooSmall) : 0;
        },
        index, type, values, deviations, capacity);
}
// The tool takes these two in the opposite order, value first. The flag is narrowed to 8 bits on
// the way, so 256 would arrive as 0.
QXLV_API int QxLv_SetCircleDetectOutputParam(QxLvDeviceHandle handle, int flag, double value) {
    return OnCircle(
        __func__, handle, {}, [&](IQxDetectCircle* t) { return t->SetDetectOutputParam(value, uint8_t(flag)); }, flag,
        value);
}
QXLV_API int QxLv_GetCircleDetectOutputParam(QxLvDeviceHandle handle, double* value, uint8_t* flag) {
    // Both pointers are dereferenced to form references for the tool, so neither may be null.
    return OnCircle(
        __func__, handle, {{!value || !flag, keErrorCode_NullParam}},
        [&](IQxDetectCircle* t) { return t->GetDetectOutputParam(*value, *flag); }, value, flag);
}
// The array is passed on without a length. Only null is tested here; providing enough floats is up
// to the caller.
QXLV_API int QxLv_SetCircleThirdDetectParam(QxLvDeviceHandle handle, float* values3) {
    return OnCircle(
        __func__, handle, {{!values3, keErrorCode_NullParam}},
        [&](IQxDetectCircle* t) { return t->SetThirdDetectParam(values3); }, values3);
}
QXLV_API int QxLv_GetCircleThirdDetectParam(QxLvDeviceHandle handle, float* values3) {
    return OnCircle(
        __func__, handle, {{!values3, keErrorCode_NullParam}},
        [&](IQxDetectCircle* t) { return t->GetThirdDetectParam(values3); }, values3);
}
// Returns only the tool's status. The found objects are read with the result functions below,
// which go through the Result alias and not through the tool.
QXLV_API int QxLv_DetectCircle(QxLvDeviceHandle handle) {
    return OnCircle(__func__, handle, {}, [](IQxDetectCircle* t) { return t->Detect(); });
}
// The return value is a count and not an error code, so the fallback given is 0. The list itself
// is ignored; the call to GetCircle2DResult only serves to fill n.
QXLV_API int QxLv_GetCircleResultCount(QxLvDeviceHandle handle) {
    return Unguarded<Result>(__func__, handle, 0, [](IQxDetectCircleResult* r) {
        int n = 0;
        r->GetCircle2DResult(n);
        return std::max(n, 0);
    });
}
QXLV_API int QxLv_GetCircle2DResult(QxLvDeviceHandle handle, SQxLv2DCircleObjectResult** out, int* count) {
    return CopyObjects(__func__, handle, out, count,
                       [](IQxDetectCircleResult* r, int& n) { return r->GetCircle2DResult(n); });
}
// Takes an array from QxLv_GetCircle2DResult together with the count returned there. The 2D type
// makes FreeCopy release the left and right image points. A null array does nothing.
QXLV_API void QxLv_ReleaseCircle2DResult(SQxLv2DCircleObjectResult* objects, int count) {
    FreeVoid(
        __func__, [&] { FreeCopy(objects, count); }, objects, count);
}
QXLV_API int QxLv_GetCircle3DResult(QxLvDeviceHandle handle, SQxLv3DCircleObjectResult** out, int* count) {
    return CopyObjects(__func__, handle, out, count,
                       [](IQxDetectCircleResult* r, int& n) { return r->GetCircle3DResult(n); });
}
// Separate from the 2D release because the element type decides the array stride and which two
// lists are freed; the two must not be interchanged.
QXLV_API void QxLv_ReleaseCircle3DResult(SQxLv3DCircleObjectResult* objects, int count) {
    FreeVoid(
        __func__, [&] { FreeCopy(objects, count); }, objects, count);
}
QXLV_API int QxLv_GetCircleImageResult(QxLvDeviceHandle handle, SQxLvImageData** left, SQxLvImageData** right) {
    return Unguarded<Result>(
        __func__, handle, int(keErrorCode_NoResult),
        [&](IQxDetectCircleResult* r) { return HandOutResultImages(handle, r, left, right); }, left, right);
}
// A null callback is refused before the tool is started.
QXLV_API int QxLv_StartAutoDetectCircle(QxLvDeviceHandle handle, QxLv_CircleResultCB callback, void* user) {
    return Call<Circle>(
        {__func__, keErrorCode_NullHandle, keErrorCode_ToolNotBound}, handle, {{!callback, keErrorCode_NullCallback}},
        [&](IQxDetectCircle* t) { return StartBoardTool(handle, kCircle, t, callback, user); }, callback, user);
}
QXLV_API int QxLv_StopAutoDetectCircle(QxLvDeviceHandle handle) {
    return Call<Circle>({__func__, keErrorCode_NullHandle, keErrorCode_ToolNotBound}, handle, {},
                        [&](IQxDetectCircle* t) { return StopBoardTool(handle, kCircle, t); });
}
QXLV_API int QxLv_EndDetectCircle(QxLvDeviceHandle handle) { return EndBoardTool(__func__, handle, kCircle); }
