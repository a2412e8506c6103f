// Frames of the exports that skip the library and handle checks: the handle
// is only converted into the needed interface (which fails for a null or
// stale handle and before QxLv_Init, as the registry is asked), and a failed
// conversion gives the frame's convertFail. Built on Free of QxLvCallFrame.h
// (tracing, nothing thrown crosses); the references taken are released on
// every path.
#pragma once
#include "capi/QxLvCallFrame.h"

namespace QxLvFrame {

// fn(I*) -> int.
template <class Target, class Fn, class... A>
int BareCall(const SQxFrame& f, void* handle, Fn&& fn, const A&... args) {
    return Free(
        f.name, ExceptionCode(),
        [&]() -> int {
            SQxLease<typename Target::Type> lease;
            if (int c = OpenTarget<Target>(f, handle, lease)) return c;
            return fn(lease.p.get());
        },
        handle, args...);
}

// fn(I*, int& code) -> T; any failure gives def, the code goes to the
// optional error.
template <class Target, class T, class Fn, class... A>
T BareGet(const SQxFrame& f, void* handle, int* error, T def, Fn&& fn, const A&... args) {
    T value = def;
    const int code = BareCall<Target>(
        f, handle,
        [&](typename Target::Type* p) {
            int c = 0;
            value = fn(p, c);
            return c;
        },
        args...);
    if (code != 0) value = def;
    if (error) *error = code;
    return value;
}

}  // namespace QxLvFrame
