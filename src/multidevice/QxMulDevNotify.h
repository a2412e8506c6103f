// Status notifier of the multi-device laser tool: the tool keeps the one it
// is given (with its own reference) and reports its status changes through
// it, on the tool's own threads. The core's adapter feeds a C callback.
#pragma once
#include "QxLvDetect.h"
#include "kernel/QxUnknown.h"

class IQxMulDevNotify : public IQxUnknown {
public:
    virtual void OnChangeStatus(EQxMulDevWorkStatus status) = 0;
};
