// Call shapes shared by the export families of the laser tool bound to a
// device handle (slot keDetectType_Laser).
#ifndef QXLVLASERTOOLCALLS_H
#define QXLVLASERTOOLCALLS_H
#include "capi/QxLvFrameHelpers.h"

namespace QxLvLaserCalls {
using namespace QxLvFrame;

constexpr uint32_t kLaser = keDetectType_Laser;
using Laser = Tool<IQxDetectLaser, kLaser>;
using LaserResult = Current<IQxDetectLaserResult, kLaser>;
// Height filters: the plain one and the one of a calibrated tool.
constexpr uint32_t kHeightFilter = 16, kCalibHeightFilter = 32;

inline SQxFrame F(const char* name, int noTool = keErrorCode_ToolNotBound) {
    return {name, keErrorCode_NullHandle, noTool};
}

// A value getter: null out -59985, no tool -89995, else *out = get(tool).
template <class T, class Get>
int Value(const char* name, void* handle, T* out, Get get) {
    return Call<Laser>(
        F(name), handle, {{!out, keErrorCode_NullBuffer}},
        [&](IQxDetectLaser* t) {
            *out = static_cast<T>(get(t));
            return 0;
        },
        out);
}
// A setter whose tool operation has no result (or one that is not returned).
template <class Op, class... A>
int SetVoid(const char* name, void* handle, Op op, const A&... args) {
    return Call<Laser>(
        F(name), handle, {},
        [&](IQxDetectLaser* t) {
            op(t);
            return 0;
        },
        args...);
}
template <class Op, class... A>
int Set(const char* name, void* handle, Op op, const A&... args) {
    return Call<Laser>(F(name), handle, {}, op, args...);
}
}  // namespace QxLvLaserCalls

#endif
