// The one call frame of every exported function. Each export is a single
// call of one of these templates, stating its interface, its guards and its
// forwarded call:
//
//   guards, in this order: the library (application), the handle (null or
//   not live: both count as null), then the export's own argument checks,
//   then the conversion of the handle into the needed interface;
//   nothing thrown crosses the boundary: an exception becomes a code and a
//   log line with the function's name;
//   at log level 4 the frame traces the function, its arguments, its result
//   and its duration; with the level off the trace costs one compare.
//
// Every reference the frame takes is released on every path.
#pragma once
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <exception>
#include <initializer_list>
#include <new>
#include <string>
#include <type_traits>
#include <utility>

#include "QxLvDetect.h"
#include "core/QxSDKAppHelper.h"
#include "kernel/QxLogUtils.h"

namespace QxLvFrame {

// Guard codes of one export; the defaults are the common ones.
struct SQxFrame {
    const char* name;
    int nullHandle = keErrorCode_NullHandle;     // null or stale handle
    int convertFail = keErrorCode_NotSupported;  // handle without the interface
    int noApp = keErrorCode_NotInitialized;      // before QxLv_Init
    bool handleFirst = false;                    // a null handle is refused before the library check
};

// One argument check: when bad, the export returns code.
struct SQxCheck {
    bool bad;
    int code;
};
using SQxChecks = std::initializer_list<SQxCheck>;

inline int FirstFailure(SQxChecks checks) {
    for (const auto& c : checks)
        if (c.bad) return c.code;
    return 0;
}

// The references an export holds on its target for the duration of the
// call: the interface, and the object it was obtained from (released last).
template <class I>
struct SQxLease {
    CQxRef<IQxUnknown> owner;  // declared first: released after p
    CQxRef<I> p;
};

// Targets: how a handle becomes the interface an export needs. A target
// offers Get (true when the handle yields the interface; else the frame's
// convertFail) or Open (its own code; 0 on success).
template <class I>
struct Device {
    using Type = I;
    static bool Get(void* handle, I** out) { return QxSDKAppHelper::ConvertDetectDevice<I>(handle, out); }
};
template <class I, uint32_t kType>
struct Tool {
    using Type = I;
    static bool Get(void* handle, I** out) { return QxSDKAppHelper::QueryDetectTool<I>(handle, kType, out); }
};
// A sub-interface handed out by the handle's device D: a device of another
// kind gives the frame's convertFail, a device without it keErrorCode_NotSupported.
template <class D, class S, bool (D::*Query)(S**)>
struct Sub {
    using Type = S;
    static int Open(const SQxFrame& f, void* handle, SQxLease<S>& lease) {
        D* device = nullptr;
        if (!QxSDKAppHelper::ConvertDetectDevice<D>(handle, &device) || !device) return f.convertFail;
        lease.owner = CQxRef<IQxUnknown>(device);
        return (device->*Query)(lease.p.put()) && lease.p ? 0 : keErrorCode_NotSupported;
    }
};

template <class Target>
int OpenTarget(const SQxFrame& f, void* handle, SQxLease<typename Target::Type>& lease) {
    if constexpr (requires { Target::Open(f, handle, lease); }) {
        return Target::Open(f, handle, lease);
    } else {
        return Target::Get(handle, lease.p.put()) && lease.p ? 0 : f.convertFail;
    }
}

// ---- tracing ----
inline void Arg(std::string& s, const void* p) {
    char b[32];
    snprintf(b, sizeof b, "%p", p);
    s += b;
}
inline void Arg(std::string& s, const char* p) {
    if (p) {
        s += '"';
        s.append(p, strnlen(p, 64));
        s += '"';
    } else {
        s += "null";
    }
}
template <class T>
void Arg(std::string& s, const T& v) {
    if constexpr (std::is_pointer_v<T> && std::is_function_v<std::remove_pointer_t<T>>) {
        Arg(s, reinterpret_cast<const void*>(v));
    } else if constexpr (std::is_pointer_v<T>) {
        Arg(s, static_cast<const void*>(v));
    } else if constexpr (std::is_floating_point_v<T>) {
        char b[32];
        snprintf(b, sizeof b, "%g", double(v));
        s += b;
    } else if constexpr (std::is_integral_v<T> || std::is_enum_v<T>) {
        char b[32];
        snprintf(b, sizeof b, "%lld", static_cast<long long>(v));
        s += b;
    } else {
        s += "{...}";
    }
}

template <class... A>
class CQxTrace {
public:
    explicit CQxTrace(const char* name, const A&... args) : m_name(name), m_on(QxLogUtils::IsLevelOn(4)) {
        if (!m_on) return;
        m_start = std::chrono::steady_clock::now();
        bool first = true;
        ((m_args += first ? "" : ", ", first = false, Arg(m_args, args)), ...);
    }
    template <class R>
    void Done(const R& result) {
        if (!m_on) return;
        std::string r;
        Arg(r, result);
        Print(r.c_str());
    }
    void Done() {
        if (m_on) Print("void");
    }

private:
    void Print(const char* result) {
        auto us = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - m_start);
        QxLogUtils::PrintLog(4, "%s(%s) -> %s [%lld us]", m_name, m_args.c_str(), result,
                             static_cast<long long>(us.count()));
    }
    const char* m_name;
    bool m_on;
    std::chrono::steady_clock::time_point m_start{};
    std::string m_args;
};

// Runs fn; an exception becomes onThrow (onNoMemory when memory ran out)
// and a log line naming the export.
template <class R, class Fn>
R Protect(const char* name, R onThrow, Fn&& fn, R onNoMemory) {
    try {
        return fn();
    } catch (const std::bad_alloc&) {
        QxLogUtils::PrintLog(1, "%s: out of memory", name);
        return onNoMemory;
    } catch (const std::exception& e) {
        QxLogUtils::PrintLog(1, "%s: exception %s", name, e.what());
    } catch (...) {
        QxLogUtils::PrintLog(1, "%s: unknown exception", name);
    }
    return onThrow;
}
template <class R, class Fn>
R Protect(const char* name, R onThrow, Fn&& fn) {
    return Protect(name, onThrow, std::forward<Fn>(fn), onThrow);
}

// The code an exception maps to.
inline int ExceptionCode() { return keErrorCode_NotSupported; }

// Runs a body that answers a code: memory running out gives
// keErrorCode_NoMemory, any other exception ExceptionCode().
template <class Fn>
int ProtectCode(const char* name, Fn&& fn) {
    return Protect(name, ExceptionCode(), std::forward<Fn>(fn), int(keErrorCode_NoMemory));
}

// The tail of a value export: body(T& value) -> code runs protected; any
// failure gives def; the code goes to the optional error and the trace.
template <class T, class Trace, class Body>
T ProtectValue(const SQxFrame& f, Trace& trace, int* error, T def, Body&& body) {
    T value = def;
    int code = ProtectCode(f.name, [&]() -> int { return body(value); });
    if (code != 0) value = def;
    if (error) *error = code;
    trace.Done(value);
    return value;
}

// ---- the frames ----

// An export that needs no application (and no handle): fn() -> R.
template <class R, class Fn, class... A>
R Free(const char* name, R onThrow, Fn&& fn, const A&... args) {
    CQxTrace<A...> trace(name, args...);
    R r = Protect(name, onThrow, [&]() -> R { return fn(); });
    trace.Done(r);
    return r;
}

// The same for an export without a result.
template <class Fn, class... A>
void FreeVoid(const char* name, Fn&& fn, const A&... args) {
    CQxTrace<A...> trace(name, args...);
    Protect(name, 0, [&] {
        fn();
        return 0;
    });
    trace.Done();
}

// An export without a handle: application, then checks; fn() -> int.
template <class Fn, class... A>
int App(const SQxFrame& f, SQxChecks checks, Fn&& fn, const A&... args) {
    CQxTrace<A...> trace(f.name, args...);
    int r = ProtectCode(f.name, [&]() -> int {
        if (!QxSDKAppHelper::GetApp()) return f.noApp;
        if (int c = FirstFailure(checks)) return c;
        return fn();
    });
    trace.Done(r);
    return r;
}

// A handle export returning a code: fn(I*) -> int.
template <class Target, class Fn, class... A>
int Call(const SQxFrame& f, void* handle, SQxChecks checks, Fn&& fn, const A&... args) {
    CQxTrace<void*, A...> trace(f.name, handle, args...);
    int r = ProtectCode(f.name, [&]() -> int {
        if (!QxSDKAppHelper::GetApp()) return f.noApp;
        if (!handle || !QxSDKAppHelper::IsValidHandle(handle)) return f.nullHandle;
        if (int c = FirstFailure(checks)) return c;
        SQxLease<typename Target::Type> lease;
        if (int c = OpenTarget<Target>(f, handle, lease)) return c;
        return fn(lease.p.get());
    });
    trace.Done(r);
    return r;
}

// A handle export returning a value with its code in an optional trailing
// int*: fn(I*, int& code) -> T. Any failure gives def.
template <class Target, class T, class Fn, class... A>
T Get(const SQxFrame& f, void* handle, int* error, T def, Fn&& fn, const A&... args) {
    CQxTrace<void*, A...> trace(f.name, handle, args...);
    return ProtectValue(f, trace, error, def, [&](T& value) -> int {
        if (f.handleFirst && !handle) return f.nullHandle;
        if (!QxSDKAppHelper::GetApp()) return f.noApp;
        if (!handle || !QxSDKAppHelper::IsValidHandle(handle)) return f.nullHandle;
        SQxLease<typename Target::Type> lease;
        if (int c = OpenTarget<Target>(f, handle, lease)) return c;
        int c = 0;
        value = fn(lease.p.get(), c);
        return c;
    });
}

}  // namespace QxLvFrame
