/* The public header must compile as plain C99: this file is compiled as C
 * with pedantic diagnostics turned into errors, and the C++ driver calls the
 * probe below. Record sizes are pinned here as records are added. */
#pragma GCC diagnostic error "-Wpedantic"
#pragma GCC diagnostic error "-Wall"
#pragma GCC diagnostic error "-Wextra"
#include "QxLvDetect.h"

#if !defined(__STDC_VERSION__) || __STDC_VERSION__ < 199901L
#error "compile as C99 or later"
#endif

QXLV_STATIC_ASSERT(sizeof(EQxErrorCode) == sizeof(int), "result codes are int-sized");
QXLV_STATIC_ASSERT(keErrorCode_Success == 0, "success is 0");

int QxHeaderC99Probe(void);

int QxHeaderC99Probe(void) {
    EQxErrorCode ok = keErrorCode_Success;
    EQxErrorCode notInit = keErrorCode_NotInitialized;
    return (int)ok == 0 ? (int)notInit : 1;
}
