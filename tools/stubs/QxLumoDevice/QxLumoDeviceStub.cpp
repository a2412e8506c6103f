// Stand-in laser-eye plug-in (device factory; no enumerator yet).
#include "../QxStubDevices.h"

extern "C" __attribute__((visibility("default"))) bool QxCreateLumoDevice(const SQxLvEyeDeviceInfoEx& info,
                                                                          IQxSurfacePool*, IQxRandomMemBlockPool*,
                                                                          IQxEyeDevice** out) {
    *out = new CQxStubEyeDevice(keDeviceType_Lumo, info);
    return true;
}
