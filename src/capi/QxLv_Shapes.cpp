// The line, rectangle and triangle families over the control board's shape
// tools (detection types 4, 5, 6): one template per member, instantiated per
// shape. The setters and Detect answer -1 without a bound tool, the counts 0
// and the copies keErrorCode_NoResult without a current result.
#include <vector>

#include "capi/QxLvFrameHelpers.h"
#include "detect/QxDetectShapeInterfaces.h"

using namespace QxLvFrame;

namespace {
// One shape family: its type, tool and result interfaces, and the list it
// hands to its tool before Detect (void for lines).
template <uint32_t kType, class ToolI, class ResultI, class Param>
struct SQxShape {
    static constexpr uint32_t kDetectType = kType;
    using Tool_ = Tool<ToolI, kType>;
    using Result = Current<ResultI, kType>;
    using ParamT = Param;
};
using Line = SQxShape<keDetectType_Line, IQxDetectLine, IQxDetectLineResult, void>;
using Rect = SQxShape<keDetectType_Rect, IQxDetectRect, IQxDetectRectResult, SQxLvSizeD>;
using Triangle = SQxShape<keDetectType_Triangle, IQxDetectTriangle, IQxDetectTriangleResult, SQxLvTriangleInfo>;

// Guards of the frame; a missing tool or result gives `missing`.
SQxFrame F(const char* name, int missing) { return {name, keErrorCode_NullHandle, missing}; }

// The device target serves only for the frame's guards and conversion; the lambda ignores the
// device it gets and lets the helper work on the raw handle.
template <class S>
int Begin(const char* name, void* handle) {
    return Call<Device<IQxDevice>>(F(name, keErrorCode_NullHandle), handle, {}, [&](IQxDevice*) {
        // The helper takes a list of handles, here a list of one. It points at Begin's own
        // by-value parameter, so the address holds only until Begin returns.
        return QxSDKAppHelper::InitDetectTool(&handle, 1, S::kDetectType);
    });
}

template <class S>
int ConfigDistance(const char* name, void* handle, int minDistance, int maxDistance) {
    return Call<typename S::Tool_>(
        F(name, -1), handle, {}, [&](auto* t) { return t->SetDetectDistance(minDistance, maxDistance); }, minDistance,
        maxDistance);
}

// Hands the caller's list to the tool, then Detect.
template <class ToolI, class T>
int SetList(ToolI* t, const std::vector<T>& list) {
    // The discarded branch is not instantiated, so a tool interface needs only the setter for its
    // own list type. A third list type would fall into the else branch and need a branch of its
    // own.
    if constexpr (std::is_same_v<T, SQxLvSizeD>) {
        return t->SetDetectRectParam(list);
    } else {
        return t->SetDetectTriangleParam(list);
    }
}
// Line cannot use this template: its ParamT is void, and neither a vector of void nor arithmetic
// on a void pointer compiles. That is why QxLv_DetectLine calls the tool directly.
template <class S>
int Detect(const char* name, void* handle, const typename S::ParamT* list, int count) {
    return Call<typename S::Tool_>(
        F(name, -1), handle, {},
        [&](auto* t) {
            // This must come before the vector is built, since a negative count, or a null list
            // with elements, gives no valid range. A count of 0 passes even with a null list and
            // hands the tool an empty list; a count of 3 with a null list answers -1.
            if (count < 0 || (count > 0 && !list)) return -1;
            // The copy lives until the lambda returns, so it outlasts both the setter and Detect.
            const std::vector<typename S::ParamT> copy(list, list + count);
            SetList(t, copy);
            return t->Detect();
        },
        list, count);
}

// The count: 0 without a result (a result target cannot answer 0 as its
// conversion code, so the result is looked up inside).
template <class S>
int Count(const char* name, void* handle) {
    return Call<Device<IQxDevice>>(F(name, keErrorCode_NullHandle), handle, {}, [&](IQxDevice*) {
        CQxRef<typename S::Result::Type> r;
        // The second test covers a lookup that reports success but leaves r empty; without it the
        // calls below would go through a null pointer.
        if (!S::Result::Get(handle, r.put()) || !r) return 0;
        int n = 0;
        // Lines are counted by their 2D list, the other shapes by their 3D list. The returned
        // pointer is dropped, as only n matters here.
        if constexpr (std::is_same_v<S, Line>) {
            r->Get2DResult(n);
        } else {
            r->Get3DResult(n);
        }
        // A negative count becomes 0: -2 gives 0, while 5 stays 5.
        return n < 0 ? 0 : n;
    });
}

// k3D picks the getter and T the element type. The two must agree, because the getter's pointer is
// assigned to a const T* and a mismatch does not compile.
template <class S, bool k3D, class T>
int Copy(const char* name, void* handle, T* out, int* count) {
    return Call<typename S::Result>(
        F(name, keErrorCode_NoResult), handle, {},
        [&](auto* r) {
            int n = 0;
            const T* src = nullptr;
            if constexpr (k3D) {
                src = r->Get3DResult(n);
            } else {
                src = r->Get2DResult(n);
            }
            // The copy is made inside the lambda, while the result that lent src is at hand. out
            // and count are not looked at here; they reach SafeCopyResult as the caller gave them.
            return SafeCopyResult(src, n, out, count);
        },
        out, count);
}

template <class S>
void End(const char* name, void* handle) {
    FreeVoid(
        name,
        [&] {
            // The tests run left to right, so the helper is called only with both an app and a
            // handle. Otherwise End does nothing, and the void export gives the caller no sign of
            // it.
            if (QxSDKAppHelper::GetApp() && handle) QxSDKAppHelper::DestroyDetectTool(handle, S::kDetectType);
        },
        handle);
}
}  // namespace

// __func__ is taken in the export and not in the template, so the frame gets the exported name.
// Begin comes first in each family: the distance setter and Detect work on the tool it sets up.
QXLV_API int QxLv_BeginDetectLine(QxLvDeviceHandle handle) { return Begin<Line>(__func__, handle); }
QXLV_API int QxLv_ConfigDetectLineDistance(QxLvDeviceHandle handle, int minDistance, int maxDistance) {
    return ConfigDistance<Line>(__func__, handle, minDistance, maxDistance);
}
QXLV_API int QxLv_DetectLine(QxLvDeviceHandle handle) {
    return Call<Line::Tool_>(F(__func__, -1), handle, {}, [](IQxDetectLine* t) { return t->Detect(); });
}
QXLV_API int QxLv_GetLineResultCount(QxLvDeviceHandle handle) { return Count<Line>(__func__, handle); }
QXLV_API int QxLv_GetLine2DResult(QxLvDeviceHandle handle, SQxLv2DLineResult* lines, int* count) {
    return Copy<Line, false>(__func__, handle, lines, count);
}
QXLV_API int QxLv_GetLine3DResult(QxLvDeviceHandle handle, SQxLv3DLineResult* lines, int* count) {
    return Copy<Line, true>(__func__, handle, lines, count);
}
QXLV_API void QxLv_EndDetectLine(QxLvDeviceHandle handle) { End<Line>(__func__, handle); }

QXLV_API int QxLv_BeginDetectRect(QxLvDeviceHandle handle) { return Begin<Rect>(__func__, handle); }
QXLV_API int QxLv_ConfigDetectRectDistance(QxLvDeviceHandle handle, int minDistance, int maxDistance) {
    return ConfigDistance<Rect>(__func__, handle, minDistance, maxDistance);
}
QXLV_API int QxLv_DetectRect(QxLvDeviceHandle handle, const SQxLvSizeD* sizes, int count) {
    return Detect<Rect>(__func__, handle, sizes, count);
}
QXLV_API int QxLv_GetRectResultCount(QxLvDeviceHandle handle) { return Count<Rect>(__func__, handle); }
QXLV_API int QxLv_GetRect2DResult(QxLvDeviceHandle handle, SQxLv2DRectResult* rects, int* count) {
    return Copy<Rect, false>(__func__, handle, rects, count);
}
QXLV_API int QxLv_GetRect3DResult(QxLvDeviceHandle handle, SQxLv3DRectResult* rects, int* count) {
    return Copy<Rect, true>(__func__, handle, rects, count);
}
QXLV_API void QxLv_EndDetectRect(QxLvDeviceHandle handle) { End<Rect>(__func__, handle); }

QXLV_API int QxLv_BeginDetectTriangle(QxLvDeviceHandle handle) { return Begin<Triangle>(__func__, handle); }
QXLV_API int QxLv_ConfigDetectTriangleDistance(QxLvDeviceHandle handle, int minDistance, int maxDistance) {
    return ConfigDistance<Triangle>(__func__, handle, minDistance, maxDistance);
}
QXLV_API int QxLv_DetectTriangle(QxLvDeviceHandle handle, const SQxLvTriangleInfo* triangles, int count) {
    return Detect<Triangle>(__func__, handle, triangles, count);
}
QXLV_API int QxLv_GetTriangleResultCount(QxLvDeviceHandle handle) { return Count<Triangle>(__func__, handle); }
QXLV_API int QxLv_GetTriangle2DResult(QxLvDeviceHandle handle, SQxLv2DTriangleResult* triangles, int* count) {
    return Copy<Triangle, false>(__func__, handle, triangles, count);
}
QXLV_API int QxLv_GetTriangle3DResult(QxLvDeviceHandle handle, SQxLv3DTriangleResult* triangles, int* count) {
    return Copy<Triangle, true>(__func__, handle, triangles, count);
}
QXLV_API void QxLv_EndDetectTriangle(QxLvDeviceHandle handle) { End<Triangle>(__func__, handle); }

QXLV_API void* QxLv_CreateObjCenterHandle(const void* param) {
    return Free(
        __func__, static_cast<void*>(nullptr), [] { return static_cast<void*>(nullptr); }, param);
}
QXLV_API void QxLv_DestroyObjectCenterHandle(void* handle) {
    FreeVoid(
        __func__, [] {}, handle);
}
