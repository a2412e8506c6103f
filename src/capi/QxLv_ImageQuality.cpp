// Image quality and processing switches, each served by the device types it
// names: control boards, laser-eye devices, smart cameras or built-in sensors.
#include "capi/QxLvFrameHelpers.h"

using namespace QxLvFrame;

namespace {
using AnyDevice = Device<IQxDevice>;

SQxFrame F(const char* name) { return {name, keErrorCode_NullHandle, keErrorCode_NullHandle}; }

// op(I*) when the device is of type kType and has I; -80000 otherwise.
template <class I, class Op>
int OfType(IQxDevice* d, uint32_t type, Op&& op) {
    if (d->GetDeviceType() != type) return keErrorCode_NotSupported;
    auto* i = dynamic_cast<I*>(d);
    return i ? op(i) : int(keErrorCode_NotSupported);
}

// A code export on one device: fn(IQxDevice*) -> code.
template <class Fn, class... A>
int OnDevice(const char* name, void* handle, SQxChecks checks, Fn&& fn, const A&... args) {
    return Call<AnyDevice>(F(name), handle, checks, std::forward<Fn>(fn), args...);
}
// A built-in sensor's operation.
template <class Op, class... A>
int OnSensor(const char* name, void* handle, SQxChecks checks, Op&& op, const A&... args) {
    return OnDevice(
        name, handle, checks, [&](IQxDevice* d) { return OfType<IQxLumotrixDevice>(d, keDeviceType_Lumotrix, op); },
        args...);
}
// A smart camera's operation.
template <class Op, class... A>
int OnSmartCamera(const char* name, void* handle, SQxChecks checks, Op&& op, const A&... args) {
    return OnDevice(
        name, handle, checks, [&](IQxDevice* d) { return OfType<IQxTavixDevice>(d, keDeviceType_Tavix, op); }, args...);
}
// A control board's operation (type 1) or a laser-eye device's (type 2).
template <class BoardOp, class EyeOp, class... A>
int OnBoardOrEye(const char* name, void* handle, BoardOp&& board, EyeOp&& eye, const A&... args) {
    return OnDevice(
        name, handle, {},
        [&](IQxDevice* d) {
            if (d->GetDeviceType() == keDeviceType_Nubra)
                return OfType<IQxNubraImageSettings>(d, keDeviceType_Nubra, board);
            return OfType<IQxLumoDevice>(d, keDeviceType_Lumo, eye);
        },
        args...);
}
}  // namespace

QXLV_API int QxLv_EnableLaserAccelerator(QxLvDeviceHandle handle, int flag) {
    return OnBoardOrEye(
        __func__, handle, [&](IQxNubraImageSettings* n) { return n->EnableLaserAccelerator(uint8_t(flag)); },
        [&](IQxLumoDevice* l) { return l->EnableAccelerator(uint8_t(flag)); }, flag);
}
QXLV_API int QxLv_EnableDenoiseMode(QxLvDeviceHandle handle, int flag) {
    return OnDevice(
        __func__, handle, {},
        [&](IQxDevice* d) {
            return ByDeviceType(
                d,
                [&](IQxNubraDevice* n) {
                    auto* b = dynamic_cast<IQxNubraImageSettings*>(n);
                    return b ? b->EnableDenoise(uint8_t(flag)) : int(keErrorCode_NotSupported);
                },
                [&](IQxEyeDevice* e) { return e->EnableDenoise(uint8_t(flag)); });
        },
        flag);
}
QXLV_API int QxLv_IsEnableDenoiseMode(QxLvDeviceHandle handle, int* code) {
    return Get<AnyDevice>(F(__func__), handle, code, 0, [](IQxDevice* d, int& c) {
        auto* s = d->GetDeviceType() == keDeviceType_Lumotrix ? nullptr : dynamic_cast<IQxLumotrixDevice*>(d);
        if (!s) return c = keErrorCode_NotSupported, 0;
        c = 0;
        return int(s->IsEnableDenoise());
    });
}
QXLV_API int QxLv_ConfigImageQuality(QxLvDeviceHandle handle, int quality) {
    return OnDevice(
        __func__, handle, {},
        [&](IQxDevice* d) {
            auto* n = dynamic_cast<IQxNubraImageSettings*>(d);
            return n ? n->ConfigImageQuality(quality) : 0;
        },
        quality);
}
QXLV_API int QxLv_ConfigDynamicROI(QxLvDeviceHandle handle, int flag) {
    return OnBoardOrEye(
        __func__, handle, [&](IQxNubraImageSettings* n) { return n->ConfigDynamicROI(uint8_t(flag)); },
        [&](IQxLumoDevice* l) { return l->EnableDynamicROI(uint8_t(flag)); }, flag);
}
QXLV_API int QxLv_IsConfigDynamicROI(QxLvDeviceHandle handle, int* code) {
    return Get<AnyDevice>(F(__func__), handle, code, 0, [](IQxDevice* d, int& c) {
        auto* l = d->GetDeviceType() == keDeviceType_Lumo ? dynamic_cast<IQxLumoDevice*>(d) : nullptr;
        if (!l) return c = keErrorCode_NotSupported, 0;
        return int(l->IsEnableDynamicROI(&c) & 0xFF);
    });
}
QXLV_API int QxLv_ConfigExposureValue(QxLvDeviceHandle handle, int value) {
    return OnSmartCamera(
        __func__, handle, {}, [&](IQxTavixDevice* t) { return t->ConfigExposureValue(uint16_t(value)); }, value);
}
QXLV_API int QxLv_DisableAWBInfo(QxLvDeviceHandle handle, double value) {
    return OnSmartCamera(
        __func__, handle, {}, [&](IQxTavixDevice* t) { return t->DisableAWBInfo(value); }, value);
}
QXLV_API int QxLv_EnableAWBInfo(QxLvDeviceHandle handle, void* data) {
    return OnSmartCamera(
        __func__, handle, {{!data, keErrorCode_NullParam}}, [&](IQxTavixDevice* t) { return t->EnableAWBInfo(data); },
        data);
}
QXLV_API int QxLv_EnableColorCortectMatrix(QxLvDeviceHandle handle, int flag) {
    return OnSmartCamera(
        __func__, handle, {}, [&](IQxTavixDevice* t) { return t->EnableColorCortectMatrix(uint8_t(flag)); }, flag);
}
QXLV_API int QxLv_ConfigColorCortectMatrix(QxLvDeviceHandle handle, void* matrix) {
    return OnSmartCamera(
        __func__, handle, {}, [&](IQxTavixDevice* t) { return t->ConfigColorCortectMatrix(matrix); }, matrix);
}
QXLV_API int QxLv_QueryParamRange(QxLvDeviceHandle handle, int type, uint32_t* minimum, uint32_t* maximum) {
    return OnSensor(
        __func__, handle, {{!minimum || !maximum, keErrorCode_InvalidParam}},
        [&](IQxLumotrixDevice* s) { return s->QueryParamRange(EQxDeviceParamType(type), *minimum, *maximum); }, type,
        minimum, maximum);
}
QXLV_API int QxLv_EnableLowPowerMode(QxLvDeviceHandle handle, int flag) {
    return OnSensor(
        __func__, handle, {}, [&](IQxLumotrixDevice* s) { return s->EnableLowPowerMode(uint8_t(flag)); }, flag);
}
QXLV_API int QxLv_EnterLowPowerDuration(QxLvDeviceHandle handle, double duration) {
    return OnSensor(
        __func__, handle, {}, [&](IQxLumotrixDevice* s) { return s->EnterLowPowerDuration(duration); }, duration);
}
QXLV_API int QxLv_EnableGauss(QxLvDeviceHandle handle, int first, int second) {
    return OnSensor(
        __func__, handle, {},
        [&](IQxLumotrixDevice* s) { return s->EnableGaussModeEx(uint8_t(first), uint8_t(second)); }, first, second);
}
QXLV_API int QxLv_IsEnableGauss(QxLvDeviceHandle handle, uint8_t* first, uint8_t* second) {
    return OnSensor(
        __func__, handle, {}, [&](IQxLumotrixDevice* s) { return s->IsEnableGaussModeEx(first, second); }, first,
        second);
}
