// The two shapes of a single-register device operation, shared by the files
// of CQxXilinxLumoDevice (use inside its member functions only).
#pragma once
#include "device/QxRegisterFamily.h"

// A register operation behind the open check: the check's code, else the
// operation's result.
#define QX_REG(expr) return _Checked([&] { return int(expr); })

// A getter with a trailing code: a closed device reports its code there and
// the value is 0.
#define QX_REG_CODE(code, expr)           \
    do {                                  \
        if (int rc_ = _IsValidDevice()) { \
            if (code) *(code) = rc_;      \
            return 0;                     \
        }                                 \
        return (expr);                    \
    } while (0)
