// Stand-in smart-camera plug-in: each factory names itself in the model
// field of the device it makes.
#include "../QxStubDevices.h"

extern "C" __attribute__((visibility("default"))) bool QxCreateSmartDevice(const SQxLvEyeDeviceInfoEx& info,
                                                                           IQxSurfacePool*, IQxRandomMemBlockPool*,
                                                                           IQxEyeDevice** out) {
    *out = new CQxStubEyeDevice(keDeviceType_Tavix, info, "QxCreateSmartDevice");
    return true;
}
extern "C" __attribute__((visibility("default"))) bool QxCreateSmallSmartDevice(const SQxLvEyeDeviceInfoEx& info,
                                                                                IQxSurfacePool*, IQxRandomMemBlockPool*,
                                                                                IQxEyeDevice** out) {
    *out = new CQxStubEyeDevice(keDeviceType_Tavix, info, "QxCreateSmallSmartDevice");
    return true;
}
