/* Compiler glue of the public header (C99, C11 and C++). */
#ifndef QXLV_PLATFORM_H
#define QXLV_PLATFORM_H

/* Compile-time record layout checks that also work in C99. */
#if defined(__cplusplus)
#define QXLV_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define QXLV_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#else
#define QXLV_SA_CAT2(a, b) a##b
#define QXLV_SA_CAT(a, b) QXLV_SA_CAT2(a, b)
#define QXLV_STATIC_ASSERT(cond, msg) typedef char QXLV_SA_CAT(qxlv_static_assert_, __COUNTER__)[(cond) ? 1 : -1]
#endif

#endif
