// Operating modes of the built-in sensor: capture mode, side capture,
// tracking scan, low exposure, colour-image processing, time stamps, the
// detection environment and compression; with the output resolution, the
// detailed record of a found device and the memory the library uses.
#include <cstring>

#include "capi/QxLvFrameHelpers.h"
#include "core/QxApplication.h"
#include "core/QxDeviceEnum.h"

using namespace QxLvFrame;

namespace {
using Sensor = Device<IQxLumotrixDevice>;

// Guards of the sensor members: the code of a handle without a sensor, and
// whether a null handle is refused before the library check.
constexpr bool kHandleFirst = true;
// By default the library check comes first: a null handle before initialisation gives
// keErrorCode_NotInitialized. With handleFirst the same call gives keErrorCode_NullHandle.
SQxFrame F(const char* name, int convertFail, bool handleFirst = false) {
    return {name, keErrorCode_NullHandle, convertFail, keErrorCode_NotInitialized, handleFirst};
}
// Equal to the null-handle code, so callers of these functions cannot tell a null handle from one
// without a sensor; kNoSensorTool keeps the two apart.
constexpr int kNoSensor = keErrorCode_NullHandle;
constexpr int kNoSensorTool = keErrorCode_ToolNotBound;

// A flag getter of the form op(uint8_t&) -> code: the flag, 0 on failure.
auto Flag(int (IQxLumotrixDevice::*op)(uint8_t&)) {
    // The member pointer is captured by value because the lambda is used after Flag has returned.
    return [op](IQxLumotrixDevice* s, int& c) {
        return int(ReadOut(c, uint8_t(0), [&](uint8_t& v) { return (s->*op)(v); }));
    };
}

// Looks the device up by the key in info; the other fields of info are not read.
int DetailDesc(const SQxLvNubraInfo* info, SQxLvEyeDeviceInfoEx* out) {
    CQxRef<CQxDeviceEnum> e;
    if (!QxSDKAppHelper::GetApp()->GetDeviceEnumrator(e.put()) || !e) return 0;
    // One zeroed byte more than szKey, so the key is terminated even when szKey fills its whole
    // array.
    char key[sizeof(info->szKey) + 1] = {};
    std::memcpy(key, info->szKey, sizeof(info->szKey));
    SQxLvEyeDeviceInfoEx found{};
    int r = e->QueryEyeDevice(key, found);
    e.reset();
    // The lookup fills a local record first, so a failed query leaves the caller's record
    // untouched.
    if (r == 0) *out = found;
    return r;
}
}  // namespace

// The mode is cast without a range check, so an unknown value reaches the sensor, which has to
// judge it.
QXLV_API int QxLv_SetCaptureMode(QxLvDeviceHandle handle, int mode) {
    return Call<Sensor>(
        F(__func__, kNoSensorTool), handle, {},
        [&](IQxLumotrixDevice* s) { return s->SetCaptureMode(EQxCaptureMode(mode)); }, mode);
}

// A failed read gives 0, the same number as the enum's zero value, so error has to be checked to
// tell them apart.
QXLV_API int QxLv_GetCaptureMode(QxLvDeviceHandle handle, int* error) {
    return Get<Sensor>(F(__func__, kNoSensorTool), handle, error, 0, [](IQxLumotrixDevice* s, int& c) {
        return int(ReadOut(c, EQxCaptureMode{}, [&](auto& v) { return s->GetCaptureMode(v); }));
    });
}

// The sensor answers directly and has no code to pass on, so the lambda leaves its code argument
// alone.
QXLV_API int QxLv_IsSupportCaptureMode(QxLvDeviceHandle handle, int* error) {
    return Get<Sensor>(F(__func__, kNoSensorTool), handle, error, 0,
                       [](IQxLumotrixDevice* s, int&) { return int(s->IsSupportCaptureMode()); });
}

// Only the low eight bits of flag reach the sensor: 1 stays 1, but 256 becomes 0. Callers should
// pass 0 or 1, here and in the other switches.
QXLV_API int QxLv_EnableSideCapture(QxLvDeviceHandle handle, int flag) {
    return Call<Sensor>(
        F(__func__, kNoSensor), handle, {}, [&](IQxLumotrixDevice* s) { return s->EnableSideCapture(uint8_t(flag)); },
        flag);
}

// Refuses a null handle before the library check, while the setter above checks the library first.
// The two can therefore report different codes for the same null handle.
QXLV_API int QxLv_IsEnableSideCapture(QxLvDeviceHandle handle, int* error) {
    return Get<Sensor>(F(__func__, kNoSensor, kHandleFirst), handle, error, 0,
                       Flag(&IQxLumotrixDevice::IsEnableSideCapture));
}

// The guard list is empty, so para goes to the sensor as it is, null included. The same holds for
// the other tracking-scan calls.
QXLV_API int QxLv_SetTrackingScanPara(QxLvDeviceHandle handle, SQxTrackingScanPara* para, int outputRate) {
    return Call<Sensor>(
        F(__func__, kNoSensor), handle, {},
        [&](IQxLumotrixDevice* s) { return s->SetTrackingScanPara(para, uint32_t(outputRate)); }, para, outputRate);
}

// A handle without a sensor gives keErrorCode_ToolNotBound here, while the other tracking-scan
// calls give keErrorCode_NullHandle.
QXLV_API int QxLv_GetTrackingScanPara(QxLvDeviceHandle handle, SQxTrackingScanPara* para) {
    return Call<Sensor>(
        F(__func__, kNoSensorTool), handle, {}, [&](IQxLumotrixDevice* s) { return s->GetTrackingScanPara(para); },
        para);
}

QXLV_API int QxLv_SetToTrackingScanMode(QxLvDeviceHandle handle, SQxTrackingScanPara* para) {
    return Call<Sensor>(
        F(__func__, kNoSensor), handle, {}, [&](IQxLumotrixDevice* s) { return s->SetToTrackingScanMode(para); }, para);
}

QXLV_API int QxLv_RestoreToNonTrackingScanMode(QxLvDeviceHandle handle, SQxTrackingScanPara* para) {
    return Call<Sensor>(
        F(__func__, kNoSensor), handle, {}, [&](IQxLumotrixDevice* s) { return s->RestoreToNonTrackingScanMode(para); },
        para);
}

// Unlike the capture-mode support query, this one reads through Flag, so 0 can mean either no
// support or a failed read. It also checks the library before the handle.
QXLV_API int QxLv_IsSupportLowExp(QxLvDeviceHandle handle, int* error) {
    return Get<Sensor>(F(__func__, kNoSensor), handle, error, 0, Flag(&IQxLumotrixDevice::IsSupportLowExp));
}

QXLV_API int QxLv_EnableLowExp(QxLvDeviceHandle handle, int flag) {
    return Call<Sensor>(
        F(__func__, kNoSensor), handle, {}, [&](IQxLumotrixDevice* s) { return s->EnableLowExp(uint8_t(flag)); }, flag);
}

QXLV_API int QxLv_IsEnableLowExp(QxLvDeviceHandle handle, int* error) {
    return Get<Sensor>(F(__func__, kNoSensor, kHandleFirst), handle, error, 0,
                       Flag(&IQxLumotrixDevice::IsEnableLowExp));
}

QXLV_API int QxLv_EnableISPAWB(QxLvDeviceHandle handle, int flag) {
    return Call<Sensor>(
        F(__func__, kNoSensor), handle, {}, [&](IQxLumotrixDevice* s) { return s->EnableISPAWB(uint8_t(flag)); }, flag);
}

// This getter checks the handle first and its setter the library first; the CCM and Beautify pairs
// below follow the same order.
QXLV_API int QxLv_IsEnableISPAWB(QxLvDeviceHandle handle, int* error) {
    return Get<Sensor>(F(__func__, kNoSensor, kHandleFirst), handle, error, 0,
                       Flag(&IQxLumotrixDevice::IsEnableISPAWB));
}

QXLV_API int QxLv_EnableISPCCM(QxLvDeviceHandle handle, int flag) {
    return Call<Sensor>(
        F(__func__, kNoSensor), handle, {}, [&](IQxLumotrixDevice* s) { return s->EnableISPCCM(uint8_t(flag)); }, flag);
}

QXLV_API int QxLv_IsEnableISPCCM(QxLvDeviceHandle handle, int* error) {
    return Get<Sensor>(F(__func__, kNoSensor, kHandleFirst), handle, error, 0,
                       Flag(&IQxLumotrixDevice::IsEnableISPCCM));
}

QXLV_API int QxLv_EnableISPBeautify(QxLvDeviceHandle handle, int flag) {
    return Call<Sensor>(
        F(__func__, kNoSensor), handle, {}, [&](IQxLumotrixDevice* s) { return s->EnableISPBeautify(uint8_t(flag)); },
        flag);
}

QXLV_API int QxLv_IsEnableISPBeautify(QxLvDeviceHandle handle, int* error) {
    return Get<Sensor>(F(__func__, kNoSensor, kHandleFirst), handle, error, 0,
                       Flag(&IQxLumotrixDevice::IsEnableISPBeautify));
}

// Checks the handle first, unlike the low-exposure support query.
QXLV_API int QxLv_IsSupportTimeStamp(QxLvDeviceHandle handle, int* error) {
    return Get<Sensor>(F(__func__, kNoSensor, kHandleFirst), handle, error, 0,
                       Flag(&IQxLumotrixDevice::IsSupportTimeStamp));
}

QXLV_API int QxLv_EnableTimeStamp(QxLvDeviceHandle handle, int flag) {
    return Call<Sensor>(
        F(__func__, kNoSensor), handle, {}, [&](IQxLumotrixDevice* s) { return s->EnableTimeStamp(uint8_t(flag)); },
        flag);
}

QXLV_API int QxLv_IsEnableTimeStamp(QxLvDeviceHandle handle, int* error) {
    return Get<Sensor>(F(__func__, kNoSensor, kHandleFirst), handle, error, 0,
                       Flag(&IQxLumotrixDevice::IsEnableTimeStamp));
}

QXLV_API uint64_t QxLv_GetTimeStamp(QxLvDeviceHandle handle, int* error) {
    return Get<Sensor>(F(__func__, kNoSensor, kHandleFirst), handle, error, uint64_t(0),
                       [](IQxLumotrixDevice* s, int& c) {
                           // No int cast as in the flag getters: a stamp above 4294967295 needs
                           // all 64 bits.
                           return ReadOut(c, uint64_t(0), [&](auto& v) { return s->GetTimeStamp(v); });
                       });
}

// Both numbers are cast without a check; a level of -1 would reach the sensor as 4294967295.
QXLV_API int QxLv_ConfigDetectEnvLevel(QxLvDeviceHandle handle, int envType, int level) {
    return Call<Sensor>(
        F(__func__, kNoSensorTool), handle, {},
        [&](IQxLumotrixDevice* s) { return s->ConfigDetectEnvLevel(EQxEnvType(envType), uint32_t(level)); }, envType,
        level);
}

// A failure returns a fresh SQxEnvLevel{}, so error and not the contents tells whether the sensor
// was read.
QXLV_API SQxEnvLevel QxLv_GetConfigDetectEnvLevel(QxLvDeviceHandle handle, int* error) {
    return Get<Sensor>(F(__func__, kNoSensorTool), handle, error, SQxEnvLevel{}, [](IQxLumotrixDevice* s, int& c) {
        return ReadOut(c, SQxEnvLevel{}, [&](auto& v) { return s->GetConfigDetectEnvLevel(v); });
    });
}

// Capturing envType by reference works because the lambda has to run before this function can
// return its result.
QXLV_API SQxLvRange QxLv_GetDetectEnvLevelRange(QxLvDeviceHandle handle, int envType, int* error) {
    return Get<Sensor>(
        F(__func__, kNoSensorTool), handle, error, SQxLvRange{},
        [&](IQxLumotrixDevice* s, int& c) {
            return ReadOut(c, SQxLvRange{}, [&](auto& v) { return s->GetDetectEnvLevelRange(EQxEnvType(envType), v); });
        },
        envType);
}

QXLV_API int QxLv_EnableCompress(QxLvDeviceHandle handle, int flag) {
    return Call<Sensor>(
        F(__func__, kNoSensorTool), handle, {}, [&](IQxLumotrixDevice* s) { return s->EnableCompress(uint8_t(flag)); },
        flag);
}

QXLV_API int QxLv_IsEnableCompress(QxLvDeviceHandle handle, int* error) {
    // The fallback is 1, not 0 as in the other flag getters, so a failed read reports compression
    // as on. The value is given both to Get and to ReadOut; change them together.
    return Get<Sensor>(F(__func__, kNoSensorTool), handle, error, 1, [](IQxLumotrixDevice* s, int& c) {
        return int(ReadOut(c, uint8_t(1), [&](auto& v) { return s->IsEnableCompress(v); }));
    });
}

// A direct answer without a code, like QxLv_IsSupportCaptureMode.
QXLV_API int QxLv_IsSupportHighFrequenceFallingEdge(QxLvDeviceHandle handle, int* error) {
    return Get<Sensor>(F(__func__, kNoSensor), handle, error, 0,
                       [](IQxLumotrixDevice* s, int&) { return int(s->IsSupportHighFrequenceFallingEdge()); });
}

// Works on the general IQxDevice interface, so the handle need not belong to the built-in sensor.
// The guard refuses a null res before the lambda dereferences it.
QXLV_API int QxLv_GetResolution(QxLvDeviceHandle handle, SQxVideoResolution* res) {
    return Call<Device<IQxDevice>>(
        F(__func__, keErrorCode_NullHandle), handle, {{!res, keErrorCode_InvalidParam}},
        [&](IQxDevice* d) {
            // No outcome is taken from GetResolution, so the 0 below says only that the device was
            // asked.
            d->GetResolution(*res);
            return 0;
        },
        res);
}

// Needs no device handle. The guard refuses null pointers because DetailDesc dereferences both.
QXLV_API int QxLv_QueryDeviceDetailDesc(const SQxLvNubraInfo* info, SQxLvEyeDeviceInfoEx* out) {
    return App(
        {__func__}, {{!info || !out, keErrorCode_InvalidParam}}, [&] { return DetailDesc(info, out); }, info, out);
}

QXLV_API uint32_t QxLv_GetUsingMemorySize(int* error) {
    return AppGet({__func__}, error, uint32_t(0), [](int& c) -> uint32_t {
        CQxRef<IQxRandomMemBlockPool> pool;
        // The comma expression stores -1 as the code and then yields 0 as the size, so a missing
        // pool can be told from a pool that reports size 0.
        if (!QxSDKAppHelper::GetApp()->QueryMemoryPool(pool.put()) || !pool) return c = -1, 0;
        return uint32_t(pool->GetMemorySize());
    });
}
