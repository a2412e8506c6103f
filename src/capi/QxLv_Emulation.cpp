// Emulation mode and the left-eye calibration of a built-in sensor.
#include "capi/QxLvFrameHelpers.h"
#include "core/QxApplication.h"
#include "core/QxSDKAppHelper.h"
#include "detect/QxDetectInterfaces.h"
#include "device/QxEmulationFiles.h"

using namespace QxLvFrame;

namespace {
using Sensor = Device<IQxLumotrixDevice>;
constexpr uint32_t kLaser = keDetectType_Laser;

// Emulation exports: a handle without a sensor -80000; left-eye exports -89995.
SQxFrame E(const char* name) { return {name, keErrorCode_NullHandle, keErrorCode_NotSupported}; }
SQxFrame L(const char* name) { return {name, keErrorCode_NullHandle, keErrorCode_ToolNotBound}; }

// The empty braces are the list of argument checks. None are made here, so a null path or pointer
// reaches the sensor's own method, and that method decides the code. The lambdas take the sensor
// alone and capture the caller's arguments; args only travels beside them into Call.
template <class Fn, class... A>
int Emulation(const char* name, void* handle, Fn&& fn, const A&... args) {
    return Call<Sensor>(E(name), handle, {}, fn, args...);
}
template <class Fn, class... A>
int LeftEye(const char* name, void* handle, Fn&& fn, const A&... args) {
    return Call<Sensor>(L(name), handle, {}, fn, args...);
}
// A flag of the form op(uint8_t&) -> code: the flag's low byte, 0 on failure.
int FlagOf(int& code, IQxLumotrixDevice* s, int (IQxLumotrixDevice::*op)(uint8_t&)) {
    return int(ReadOut(code, uint8_t(0), [&](uint8_t& v) { return (s->*op)(v); }));
}

// The laser tool of the handle's slot 0 takes the settings of the files.
void ApplyToolSettings(void* handle, const OtherParam& o) {
    // Returns no code, so the caller cannot tell whether the settings were applied. The laser tool
    // has to be bound to the handle beforehand, because nothing here is kept for a tool bound
    // later.
    CQxRef<IQxDetectLaser> tool;
    // A point cloud mode of 0 leaves every setting of the tool as it is, speed and encoder values
    // included, not just the mode.
    if (o.ePointCloudProcMode == 0 || !QxSDKAppHelper::QueryDetectTool(handle, kLaser, tool.put()) || !tool) return;
    tool->SetRunDirection(EQxObjRunDirect(o.eRunDirect));
    tool->SetPointCloudProcMode(EQxPointCloudProcMode(o.ePointCloudProcMode));
    tool->SetRunSpeedValue(o.dRunSpeed);
    tool->SetFixedStep(o.dFixedStep);
    tool->SetEncodeParamType(EQxEncodeParamType(o.eEncodeParamType));
    tool->SetRollerRadius(o.dRollerRadius);
    tool->SetEncoderResolution(o.nEncoderResolution);
    tool->SetEncoderDistancePerPulse(o.dEncoderDistancePerPulse);
}
}  // namespace

// The sensor answers with a code, where 0 means supported, and the lambda turns that into a flag:
// 0 becomes 1, and a code such as -5 becomes 0.
QXLV_API int QxLv_IsSupportEmulationMode(QxLvDeviceHandle handle) {
    int code = 0;
    const int r = Get<Sensor>(E(__func__), handle, &code, 0,
                              [](IQxLumotrixDevice* s, int&) { return s->IsSupportEmulationMode() == 0 ? 1 : 0; });
    // A failure on the way to the sensor also reads as not supported, since this export has no way
    // to hand its code to the caller.
    return code == 0 ? r : 0;
}

// Only the low byte of enable reaches the sensor: 1 arrives as 1, but 256 arrives as 0.
QXLV_API int QxLv_EnableEmulationMode(QxLvDeviceHandle handle, int enable) {
    return Emulation(
        __func__, handle, [&](IQxLumotrixDevice* s) { return s->EnableEmulationMode(uint8_t(enable)); }, enable);
}

QXLV_API int QxLv_IsEnableEmulationMode(QxLvDeviceHandle handle, int* code) {
    // The code goes into a local first, because whether the caller's variable may be written
    // depends on which code it is.
    int c = 0;
    const int flag = Get<Sensor>(E(__func__), handle, &c, 0, [](IQxLumotrixDevice* s, int& rc) {
        return FlagOf(rc, s, &IQxLumotrixDevice::IsEnableEmulationMode);
    });
    // The guards answer 0 and leave the caller's code alone.
    const bool guard = c == keErrorCode_NotInitialized || c == keErrorCode_NullHandle;
    // With a null handle the function returns 0 and *code keeps its old value. Other outcomes,
    // success among them, are stored, so a caller should set *code before the call to recognise
    // the guard case.
    if (code && !guard) *code = c;
    return flag;
}

QXLV_API int QxLv_ConfigEmulationResolution(QxLvDeviceHandle handle, unsigned* resolution) {
    return Emulation(
        __func__, handle, [&](IQxLumotrixDevice* s) { return s->ConfigEmulationResolution(resolution); }, resolution);
}

QXLV_API int QxLv_GetEmulationResolution(QxLvDeviceHandle handle, unsigned* resolution) {
    return Emulation(
        __func__, handle, [&](IQxLumotrixDevice* s) { return s->GetEmulationResolution(resolution); }, resolution);
}

QXLV_API int QxLv_ConfigEmulationParam(QxLvDeviceHandle handle, const char* dataDir, const char* paramDir,
                                       const char* prefix) {
    return Emulation(
        __func__, handle,
        [&](IQxLumotrixDevice* s) {
            // The sensor fills this from the files while it configures itself, and the laser tool
            // takes the values from it afterwards.
            OtherParam other;
            const int rc = s->ConfigEmulationParam(dataDir, paramDir, prefix, other);
            // The tool is touched only after the sensor has accepted the configuration. The result
            // stays the sensor's code even when no tool was there to take the settings.
            if (rc == 0) ApplyToolSettings(handle, other);
            return rc;
        },
        dataDir, paramDir, prefix);
}

// Pushes the image with 0 as second argument and starts no detection, whereas
// QxLv_EmulationDetectLaser passes 1 and then runs the tool.
QXLV_API int QxLv_PushEmulationDetectImageData(QxLvDeviceHandle handle, const char* path) {
    return Emulation(
        __func__, handle, [&](IQxLumotrixDevice* s) { return s->PushDetectImageData(path, 0); }, path);
}

QXLV_API int QxLv_EmulationDetectLaser(QxLvDeviceHandle handle, const char* path) {
    return Emulation(
        __func__, handle,
        [&](IQxLumotrixDevice* s) {
            // The push comes first because the detection works on the sensor's data. If it fails,
            // the tool is not even looked up; if the tool is missing, the image has already been
            // pushed.
            if (int rc = s->PushDetectImageData(path, 1)) return rc;
            CQxRef<IQxDetectLaser> tool;
            if (!QxSDKAppHelper::QueryDetectTool(handle, kLaser, tool.put()) || !tool)
                return int(keErrorCode_ToolNotBound);
            // The lambda names no return type, so its returns must agree on int. That is why the
            // enumerator above is cast.
            return tool->Detect();
        },
        path);
}

QXLV_API int QxLv_EnableLeftEyeOrigin(QxLvDeviceHandle handle, int enable) {
    return LeftEye(
        __func__, handle, [&](IQxLumotrixDevice* s) { return s->EnableLeftEyeOrigin(uint8_t(enable)); }, enable);
}

// Unlike QxLv_IsEnableEmulationMode, this hands the caller's code pointer straight to Get, without
// holding back the guard codes.
QXLV_API int QxLv_IsEnableLeftEyeOrigin(QxLvDeviceHandle handle, int* code) {
    return Get<Sensor>(L(__func__), handle, code, 0, [](IQxLumotrixDevice* s, int& rc) {
        return FlagOf(rc, s, &IQxLumotrixDevice::IsEnableLeftEyeOrigin);
    });
}

QXLV_API int QxLv_SaveLeftEyeCalibData(QxLvDeviceHandle handle, double* data) {
    return LeftEye(
        __func__, handle, [&](IQxLumotrixDevice* s) { return s->SaveLeftEyeCalibData(data); }, data);
}

QXLV_API int QxLv_QueryLeftEyeCalibData(QxLvDeviceHandle handle, double* data) {
    return LeftEye(
        __func__, handle, [&](IQxLumotrixDevice* s) { return s->QueryLeftEyeCalibData(data); }, data);
}

// The two directions are saved and queried by separate calls. Nothing here derives one matrix from
// the other, so a caller that changes one has to save the matching inverse itself.
QXLV_API int QxLv_SaveLeftEye2StereoMatrix(QxLvDeviceHandle handle, double* matrix) {
    return LeftEye(
        __func__, handle, [&](IQxLumotrixDevice* s) { return s->SaveLeftEye2StereoMatrix(matrix); }, matrix);
}

QXLV_API int QxLv_SaveStereo2LeftEyeMatrix(QxLvDeviceHandle handle, double* matrix) {
    return LeftEye(
        __func__, handle, [&](IQxLumotrixDevice* s) { return s->SaveStereo2LeftEyeMatrix(matrix); }, matrix);
}

QXLV_API int QxLv_QueryLeftEye2StereoMatrix(QxLvDeviceHandle handle, double* matrix) {
    return LeftEye(
        __func__, handle, [&](IQxLumotrixDevice* s) { return s->QueryLeftEye2StereoMatrix(matrix); }, matrix);
}

QXLV_API int QxLv_QueryStereo2LeftEyeMatrix(QxLvDeviceHandle handle, double* matrix) {
    return LeftEye(
        __func__, handle, [&](IQxLumotrixDevice* s) { return s->QueryStereo2LeftEyeMatrix(matrix); }, matrix);
}
