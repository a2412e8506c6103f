// Imaging settings of the built-in sensor: laser contrast, anti-reflection,
// work range, image depth and alignment, the left and right image sensors,
// the colour map, RS-485, swing encoder, camera feature data, multi-rate HDR
// and the trigger delay. Each export forwards one operation of the sensor.
#include "capi/QxLvFrameHelpers.h"

using namespace QxLvFrame;

namespace {
using Sensor = Device<IQxLumotrixDevice>;
using L = IQxLumotrixDevice;

// Every member converts to the sensor interface; a handle without it is
// refused like a null one.
constexpr bool kHandleFirst = true;
SQxFrame F(const char* name, bool handleFirst = false) {
    return {name, keErrorCode_NullHandle, keErrorCode_NullHandle, keErrorCode_NotInitialized, handleFirst};
}

// A setter or action: fn(sensor) -> code.
template <class Fn, class... A>
int Set(const char* name, void* handle, SQxChecks checks, Fn&& fn, const A&... args) {
    return Call<Sensor>(F(name), handle, checks, std::forward<Fn>(fn), args...);
}

// A getter of one value through op(T&) -> code, widened to int (guard orders
// A and A').
template <class T>
int Value(const char* name, void* handle, int* code, int (L::*op)(T&), bool handleFirst = false, int def = 0) {
    return Get<Sensor>(F(name, handleFirst), handle, code, def, [op](L* s, int& c) {
        T v{};
        c = (s->*op)(v);
        return int(v);
    });
}

// Guard order B: without the library or with a null handle the guard's code
// is the value and nothing is written.
template <class T>
int ValueB(const char* name, void* handle, int* code, int (L::*op)(T&), int def) {
    if (!QxSDKAppHelper::GetApp()) return keErrorCode_NotInitialized;
    if (!handle) return keErrorCode_NullHandle;
    return Value(name, handle, code, op, false, def);
}
}  // namespace

QXLV_API int QxLv_GetLaserContrastRatio(QxLvDeviceHandle handle, uint32_t* ratio) {
    return Set(
        __func__, handle, {{!ratio, keErrorCode_InvalidParam}}, [&](L* s) { return s->GetLaserContrastRatio(ratio); },
        ratio);
}
QXLV_API int QxLv_SetAntiReflectCmpsDirType(QxLvDeviceHandle handle, int type) {
    return Set(
        __func__, handle, {}, [&](L* s) { return s->SetAntiReflectCmpsDirType(EQxAntiReflectCmpsDirType(type)); },
        type);
}
QXLV_API int QxLv_GetAntiReflectCmpsDirType(QxLvDeviceHandle handle, int* code) {
    return Value(__func__, handle, code, &L::GetAntiReflectCmpsDirType);
}
QXLV_API int QxLv_SetAntiReflectCmpsDot(QxLvDeviceHandle handle, int dot) {
    return Set(
        __func__, handle, {}, [&](L* s) { return s->SetAntiReflectCmpsDot(uint32_t(dot)); }, dot);
}
QXLV_API int QxLv_GetAntiReflectCmpsDot(QxLvDeviceHandle handle, int* code) {
    return Value(__func__, handle, code, &L::GetAntiReflectCmpsDot);
}
QXLV_API int QxLv_EnableAntiReflectDebug(QxLvDeviceHandle handle, int enable) {
    return Set(
        __func__, handle, {}, [&](L* s) { return s->EnableAntiReflectDebug(uint8_t(enable)); }, enable);
}
QXLV_API int QxLv_IsEnableAntiReflectDebug(QxLvDeviceHandle handle, int* code) {
    return Value(__func__, handle, code, &L::IsEnableAntiReflectDebug);
}
QXLV_API int QxLv_SetMaxWorkRange(QxLvDeviceHandle handle, double minimum, double maximum) {
    return Set(
        __func__, handle, {}, [&](L* s) { return s->SetMaxWorkRange(minimum, maximum); }, minimum, maximum);
}
QXLV_API int QxLv_GetMaxWorkRange(QxLvDeviceHandle handle, double* minimum, double* maximum) {
    return Set(
        __func__, handle, {{!minimum || !maximum, keErrorCode_InvalidParam}},
        [&](L* s) { return s->GetMaxWorkRange(*minimum, *maximum); }, minimum, maximum);
}
QXLV_API int QxLv_SetImageBitDepth(QxLvDeviceHandle handle, int depth) {
    return Set(
        __func__, handle, {}, [&](L* s) { return s->SetImageBitDepth(uint32_t(depth)); }, depth);
}
QXLV_API int QxLv_GetImageBitDepth(QxLvDeviceHandle handle, int* code) {
    return ValueB(__func__, handle, code, &L::GetImageBitDepth, 8);
}
QXLV_API int QxLv_SetImageConvertAlignPos(QxLvDeviceHandle handle, int position) {
    return Set(
        __func__, handle, {}, [&](L* s) { return s->SetImageConvertAlignPos(uint32_t(position)); }, position);
}
QXLV_API int QxLv_GetImageConvertAlignPos(QxLvDeviceHandle handle, int* code) {
    return ValueB(__func__, handle, code, &L::GetImageConvertAlignPos, 0);
}
QXLV_API int QxLv_WriteDebugRegister(QxLvDeviceHandle handle, int address, int value) {
    return Set(
        __func__, handle, {}, [&](L* s) { return s->WriteDebugRegister(uint32_t(address), uint32_t(value)); }, address,
        value);
}
QXLV_API int QxLv_SetSensorColorMapData(QxLvDeviceHandle handle, unsigned char* data) {
    return Set(
        __func__, handle, {{!data, keErrorCode_InvalidParam}}, [&](L* s) { return s->SetSensorColorMapData(data); },
        data);
}
QXLV_API int QxLv_GetSensorColorMapData(QxLvDeviceHandle handle, unsigned char* data) {
    return Set(
        __func__, handle, {{!data, keErrorCode_InvalidParam}}, [&](L* s) { return s->GetSensorColorMapData(data); },
        data);
}
QXLV_API int QxLv_Enable485Signal(QxLvDeviceHandle handle, int enable) {
    return Set(
        __func__, handle, {}, [&](L* s) { return s->Enable485Signal(uint8_t(enable)); }, enable);
}
QXLV_API int QxLv_IsEnable485Signal(QxLvDeviceHandle handle, int* code) {
    return Value(__func__, handle, code, &L::IsEnable485Signal, kHandleFirst);
}
QXLV_API int QxLv_SetRGBOutputChannel(QxLvDeviceHandle handle, int channel) {
    return Set(
        __func__, handle, {}, [&](L* s) { return s->SetRGBOutputChannel(EQxRGBOutputChannelType(channel)); }, channel);
}
QXLV_API int QxLv_GetRGBOutputChannel(QxLvDeviceHandle handle, int* code) {
    return Value(__func__, handle, code, &L::GetRGBOutputChannel, kHandleFirst);
}
QXLV_API int QxLv_SetLRSensorType(QxLvDeviceHandle handle, int type) {
    return Set(
        __func__, handle, {}, [&](L* s) { return s->SetLRSensorType(EQxLRSensorType(type)); }, type);
}
QXLV_API int QxLv_GetLRSensorType(QxLvDeviceHandle handle, int* code) {
    return Value(__func__, handle, code, &L::GetLRSensorType, kHandleFirst);
}
QXLV_API int QxLv_SetLRRGBExpose(QxLvDeviceHandle handle, int exposure) {
    return Set(
        __func__, handle, {}, [&](L* s) { return s->SetLRRGBExpose(uint32_t(exposure)); }, exposure);
}
QXLV_API int QxLv_GetLRRGBExpose(QxLvDeviceHandle handle, int* code) {
    return Value(__func__, handle, code, &L::GetLRRGBExpose, kHandleFirst);
}
QXLV_API int QxLv_SaveLRBayerImage(QxLvDeviceHandle handle, const char* leftPath, const char* rightPath) {
    return Set(
        __func__, handle, {}, [&](L* s) { return s->SaveLRImageCacheData(leftPath, rightPath); }, leftPath, rightPath);
}
QXLV_API int QxLv_GetSwingEncode(QxLvDeviceHandle handle, int* code) {
    return Value(__func__, handle, code, &L::GetSwingEncode, kHandleFirst);
}
QXLV_API int QxLv_IsSupportCamFeatureData(QxLvDeviceHandle handle, int* code) {
    return Value(__func__, handle, code, &L::IsSupportCamFeatureData);
}
QXLV_API int QxLv_SetCamFeatureData(QxLvDeviceHandle handle, SQxFeatureData data) {
    return Set(
        __func__, handle, {}, [&](L* s) { return s->SetCamFeatureData(data); }, data.nFlags, data.nPupilDistance);
}
QXLV_API int QxLv_GetCamFeatureData(QxLvDeviceHandle handle, SQxFeatureData* data) {
    return Set(
        __func__, handle, {{!data, keErrorCode_InvalidParam}}, [&](L* s) { return s->GetCamFeatureData(data); }, data);
}
QXLV_API int QxLv_IsSupportMulRate(QxLvDeviceHandle handle, int* code) {
    return Value(__func__, handle, code, &L::IsSupportMulRate);
}
QXLV_API int QxLv_SetMulInterRate(QxLvDeviceHandle handle, int rate) {
    return Set(
        __func__, handle, {}, [&](L* s) { return s->SetMulInterRate(uint32_t(rate)); }, rate);
}
QXLV_API int QxLv_GetMulInterRate(QxLvDeviceHandle handle, int* code) {
    return ValueB(__func__, handle, code, &L::GetMulInterRate, 0);
}
QXLV_API int QxLv_SetMulRateCycle(QxLvDeviceHandle handle, int cycle) {
    return Set(
        __func__, handle, {}, [&](L* s) { return s->SetMulRateCycle(uint32_t(cycle)); }, cycle);
}
QXLV_API int QxLv_GetMulRateCycle(QxLvDeviceHandle handle, int* code) {
    return ValueB(__func__, handle, code, &L::GetMulRateCycle, 0);
}
QXLV_API int QxLv_SetLowExpNum(QxLvDeviceHandle handle, int count) {
    return Set(
        __func__, handle, {}, [&](L* s) { return s->SetLowExpNum(uint32_t(count)); }, count);
}
QXLV_API int QxLv_GetLowExpNum(QxLvDeviceHandle handle, int* code) {
    return ValueB(__func__, handle, code, &L::GetLowExpNum, 0);
}
QXLV_API int QxLv_SetHDRConfig(QxLvDeviceHandle handle, int cycle, int interRate, int lowExpCount) {
    return Set(
        __func__, handle, {},
        [&](L* s) { return s->SetHDRConfig(uint32_t(cycle), uint32_t(interRate), uint32_t(lowExpCount)); }, cycle,
        interRate, lowExpCount);
}
QXLV_API int QxLv_GetHDRConfig(QxLvDeviceHandle handle, int* cycle, int* interRate, int* lowExpCount) {
    uint32_t v[3] = {0, 0, 0};
    const int rc = Set(
        __func__, handle, {}, [&](L* s) { return s->GetHDRConfig(v[0], v[1], v[2]); }, cycle, interRate, lowExpCount);
    if (rc == keErrorCode_NotInitialized || (rc == keErrorCode_NullHandle && !handle)) return rc;
    int* out[3] = {cycle, interRate, lowExpCount};
    for (int i = 0; i < 3; ++i)
        if (out[i]) *out[i] = int(v[i]);
    return rc;
}
QXLV_API int QxLv_IsSupportTrigDelay(QxLvDeviceHandle handle, int* code) {
    return Value(__func__, handle, code, &L::IsSupportTrigDelay);
}
QXLV_API int QxLv_SetTrigDelay(QxLvDeviceHandle handle, int delay) {
    return Set(
        __func__, handle, {}, [&](L* s) { return s->SetTrigDelay(uint32_t(delay)); }, delay);
}
QXLV_API int QxLv_GetTrigDelay(QxLvDeviceHandle handle, int* code) {
    return ValueB(__func__, handle, code, &L::GetTrigDelay, 0);
}
