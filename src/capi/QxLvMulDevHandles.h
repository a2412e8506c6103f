// The multi-device laser tool behind a multi-device handle, for exports of
// other families that take such a handle.
#pragma once
#include "multidevice/QxMulDevInterfaces.h"

// The tool with one reference, or null for a handle that is not live.
CQxRef<IQxDetectMultiDevLaser> QxLeaseMulDevHandle(void* handle);
