// The seven output layouts of 3D points (EQxResultDataType 0 to 6) as C++
// element types, and a dispatch from a layout number to its element type, so
// that code reading x, y and z of any layout is written once.
#pragma once
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "QxLv/QxLvPoints.h"

namespace QxPointLayouts {

template <class E>
struct SQxTag {
    using Type = E;
};

// Calls fn(SQxTag<E>{}) with the element type of layout type and returns
// true; false (fn not called) for any other layout.
template <class Fn>
bool Visit(int type, Fn&& fn) {
    switch (type) {
        case 0:
            fn(SQxTag<SQxLv3DPosition>{});
            return true;
        case 1:
            fn(SQxTag<SQxLv3DPointF>{});
            return true;
        case 2:
            fn(SQxTag<SQxLvPointXYZ>{});
            return true;
        case 3:
            fn(SQxTag<SQxLvPointXYZRGBA>{});
            return true;
        case 4:
            fn(SQxTag<SQxLvPointXYZGray>{});
            return true;
        case 5:
            fn(SQxTag<SQxLvPointXYZI>{});
            return true;
        case 6:
            fn(SQxTag<SQxLvPointRGBA_D>{});
            return true;
        default:
            return false;
    }
}

// Bytes of one element of layout type, 0 for any other layout.
inline size_t ElementBytes(int type) {
    size_t n = 0;
    Visit(type, [&](auto tag) { n = sizeof(typename decltype(tag)::Type); });
    return n;
}

// Element i of an array of layout type as doubles; false for another layout
// or a null array.
inline bool PointAt(int type, const void* elements, uint64_t i, SQxLv3DPoint& p) {
    if (!elements) return false;
    return Visit(type, [&](auto tag) {
        const auto& e = static_cast<const typename decltype(tag)::Type*>(elements)[i];
        p = {double(e.x), double(e.y), double(e.z)};
    });
}

}  // namespace QxPointLayouts
