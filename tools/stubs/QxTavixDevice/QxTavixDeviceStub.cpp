// Stand-in smart-camera plug-in: each factory names itself in the model
// field of the camera it makes (QxTavixCamera.h).
#include <type_traits>

#include "QxLv/plugin/QxLvPluginInterface.h"

// A new camera (QxTavixCamera.h) named after its factory; the pool is lent.
IQxEyeDevice* QxMakeStubSmartCamera(const SQxLvEyeDeviceInfoEx& info, const char* factory, IQxSurfacePool* pool);

QXLV_PLUGIN_ENTRY bool QxCreateSmartDevice(const SQxLvEyeDeviceInfoEx& info, IQxSurfacePool* pool,
                                           IQxRandomMemBlockPool*, IQxEyeDevice** out) {
    *out = QxMakeStubSmartCamera(info, "QxCreateSmartDevice", pool);
    return true;
}
QXLV_PLUGIN_ENTRY bool QxCreateSmallSmartDevice(const SQxLvEyeDeviceInfoEx& info, IQxSurfacePool* pool,
                                                IQxRandomMemBlockPool*, IQxEyeDevice** out) {
    *out = QxMakeStubSmartCamera(info, "QxCreateSmallSmartDevice", pool);
    return true;
}

// The entry points have the types the library loads them as.
static_assert(std::is_same_v<decltype(&QxCreateSmartDevice), QxLvPlugin::FnCreateEyeDevice>);
static_assert(std::is_same_v<decltype(&QxCreateSmallSmartDevice), QxLvPlugin::FnCreateEyeDevice>);
