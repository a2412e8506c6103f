// Stand-in smart-camera plug-in.
#include "../QxStubDevices.h"

extern "C" __attribute__((visibility("default"))) bool QxCreateSmartDevice(const SQxLvEyeDeviceInfoEx& info,
                                                                           IQxSurfacePool*, IQxRandomMemBlockPool*,
                                                                           IQxEyeDevice** out) {
    *out = new CQxStubEyeDevice(keDeviceType_Tavix, info);
    return true;
}
extern "C" __attribute__((visibility("default"))) bool QxCreateSmallSmartDevice(const SQxLvEyeDeviceInfoEx& info,
                                                                                IQxSurfacePool*,
                                                                                IQxRandomMemBlockPool*,
                                                                                IQxEyeDevice** out) {
    *out = new CQxStubEyeDevice(keDeviceType_Tavix, info);
    return true;
}
