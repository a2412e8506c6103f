// System programs of a built-in sensor and further sub-interfaces: lens type,
// calibration-tool capability, chip information, centre-sensor grey mode.
#include "capi/QxLvCallFrame.h"

using namespace QxLvFrame;

namespace {
using D = IQxLumotrixDevice;
using SensorOf = Sub<D, IQxDeviceSensorInterface, &D::QuerySensorInterface>;
using ProductOf = Sub<D, IQxLumotrixProductInterface, &D::QueryProductInterface>;
using StatusOf = Sub<D, IQxHardwareStatusInfo, &D::QueryHardwareStatusInfo>;

// convertFail is the code for a device of the wrong kind. The default tells it apart from a null
// handle; the two camera grey-mode functions pass keErrorCode_NullHandle and so answer the same
// for both.
SQxFrame F(const char* name, int convertFail = keErrorCode_NotSupported) {
    return {name, keErrorCode_NullHandle, convertFail};
}

// Runs op on the device's update interface; a device without one gives
// keErrorCode_NotSupported.
template <class Op>
int OnPrograms(const char* name, void* handle, Op&& op) {
    return Call<Device<IQxLumoDevice>>(F(name), handle, {}, [&](IQxLumoDevice* d) {
        // The update interface is found by a cast at run time, as not every device has it.
        auto* update = dynamic_cast<IQxDeviceUpdateInterface*>(d);
        return update ? op(*update) : int(keErrorCode_NotSupported);
    });
}

// The colour camera of a built-in sensor; null without one.
CQxRef<IQxRGBCamera> Camera(D* d) {
    CQxRef<IQxRGBCamera> camera;
    // Cleared when the query fails, so callers can rely on the null test alone.
    if (!d->QueryRGBCamera(camera.put())) camera.reset();
    return camera;
}
}  // namespace

QXLV_API SQxSystemProjectInfo* QxLv_GetSystemPrjArray(QxLvDeviceHandle handle, int* count) {
    // Without count the list would be useless, so nothing is asked. Otherwise *count is zeroed
    // first and every failure gives null with 0.
    if (!count) return nullptr;
    *count = 0;
    SQxSystemProjectInfo* list = nullptr;
    OnPrograms(__func__, handle, [&](IQxDeviceUpdateInterface& u) {
        // Counted in a local first, so that a null list never goes with a non-zero count.
        int n = 0;
        list = u.QueryPgmList(n);
        *count = list ? n : 0;
        return 0;
    });
    // The pointer is the one QueryPgmList gave; no copy is made here.
    return list;
}
QXLV_API int QxLv_SwitchSystemPrj(QxLvDeviceHandle handle, int index) {
    return OnPrograms(__func__, handle, [&](IQxDeviceUpdateInterface& u) { return u.SetCurPgm(index); });
}
QXLV_API int QxLv_GetCurrentSystemPrj(QxLvDeviceHandle handle) {
    // The program index and the error codes share this one return value.
    return OnPrograms(__func__, handle, [&](IQxDeviceUpdateInterface& u) { return u.GetCurPgm(); });
}
QXLV_API int QxLv_SetSensorLenType(QxLvDeviceHandle handle, int type) {
    return Call<SensorOf>(
        F(__func__), handle, {},
        [&](IQxDeviceSensorInterface* s) { return s->SetSensorLenType(EQxSensorLenType(uint32_t(type))); }, type);
}
QXLV_API int QxLv_GetSensorLenType(QxLvDeviceHandle handle, int* code) {
    // The lambda returns the value and puts the status in c. type starts at zero, so a getter that
    // writes nothing gives 0.
    return Get<SensorOf>(F(__func__), handle, code, 0, [&](IQxDeviceSensorInterface* s, int& c) {
        EQxSensorLenType type{};
        c = s->GetSensorLenType(type);
        return int(type);
    });
}
QXLV_API int QxLv_HasCalibToolCap(QxLvDeviceHandle handle) {
    const int r = Call<ProductOf>(F(__func__), handle, {}, [&](IQxLumotrixProductInterface* p) {
        uint32_t capability = 0;
        // Only bit 0 counts, and only if the query succeeded: a capability of 5 gives 1, a
        // capability of 6 gives 0.
        return p->QueryFSBLCapability(capability) == 0 && (capability & 1u) ? 1 : 0;
    });
    // r can also be an error code; everything but 1 becomes 0, so callers can treat the answer as
    // a plain yes or no.
    return r == 1 ? 1 : 0;
}
QXLV_API int QxLv_QueryChipInfo(QxLvDeviceHandle handle, int kind, float* a, float* b, float* c) {
    return Call<StatusOf>(
        F(__func__), handle, {{!a || !b || !c, keErrorCode_NullParam}},
        [&](IQxHardwareStatusInfo* s) { return s->QueryChipInfo(EQxDevChipInfo(kind), *a, *b, *c); }, kind, a, b, c);
}
QXLV_API int QxLv_SetCenterSensorImageType(QxLvDeviceHandle handle, int type) {
    return Call<Device<D>>(
        F(__func__, keErrorCode_NullHandle), handle, {},
        [&](D* d) {
            CQxRef<IQxRGBCamera> camera = Camera(d);
            // A sensor without a colour camera ends here with keErrorCode_NotSupported.
            return camera ? camera->SetGrayMode(uint8_t(type)) : int(keErrorCode_NotSupported);
        },
        type);
}
QXLV_API int QxLv_GetCenterSensorImageType(QxLvDeviceHandle handle, int* code) {
    return Get<Device<D>>(F(__func__, keErrorCode_NullHandle), handle, code, 0, [&](D* d, int& c) {
        CQxRef<IQxRGBCamera> camera = Camera(d);
        uint8_t on = 0;
        // Without a camera the value is 0 as well, so only the status tells that from grey mode
        // being off.
        c = camera ? camera->IsGrayMode(on) : int(keErrorCode_NotSupported);
        return int(on);
    });
}
