// Stand-in smart-camera plug-in: each factory names itself in the model
// field of the device it makes.
#include <type_traits>

#include "../QxStubDevices.h"

QXLV_PLUGIN_ENTRY bool QxCreateSmartDevice(const SQxLvEyeDeviceInfoEx& info, IQxSurfacePool*, IQxRandomMemBlockPool*,
                                           IQxEyeDevice** out) {
    *out = new CQxStubEyeDevice(keDeviceType_Tavix, info, "QxCreateSmartDevice");
    return true;
}
QXLV_PLUGIN_ENTRY bool QxCreateSmallSmartDevice(const SQxLvEyeDeviceInfoEx& info, IQxSurfacePool*,
                                                IQxRandomMemBlockPool*, IQxEyeDevice** out) {
    *out = new CQxStubEyeDevice(keDeviceType_Tavix, info, "QxCreateSmallSmartDevice");
    return true;
}

// The entry points have the types the library loads them as.
static_assert(std::is_same_v<decltype(&QxCreateSmartDevice), QxLvPlugin::FnCreateEyeDevice>);
static_assert(std::is_same_v<decltype(&QxCreateSmallSmartDevice), QxLvPlugin::FnCreateEyeDevice>);
