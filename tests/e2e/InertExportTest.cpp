// Every exported function that takes a device handle, called on a real
// opened sensor (the built-in sensor class over a simulated sensor on
// loopback; 127.29.10.0/24 belongs to this test). An export that answers
// keErrorCode_NotSupported must name, in the table below, the device
// operation it reached, and that operation must be on the list of operations
// not built yet (or be one this sensor family has no function for). The
// table also must list every handle export of the public header.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "E2EUtil.h"
#include "QxLvDetect.h"
#include "common/QxTestFiles.h"
#include "device/QxPendingOperations.h"
#include "sim/QxSimMotor.h"
#include "kernel/QxUnknown.h"
#include "sim/QxSimSensor.h"

namespace {

constexpr int kNS = keErrorCode_NotSupported;

// Operations the sensor family has no function for, operations of other
// device kinds and exports without a function of their own: on a sensor they
// answer keErrorCode_NotSupported by design.
const std::set<std::string> kWithoutFunction = {
    "SetDetectInterval",
    "GetDetectInterval",
    "ConfigImgBitMode",
    "SetGap",
    "SetTriggerN",
    "SetCustomCommand",
    "ReadCustomCommand",
    "EnableHeartBeat",
    "WriteSPICustomData",
    "UpdateInfo",
    "EnableCheckTrigger",
    "EnableStreamListener",
    "IQxNubraDevice::Reconnect",
    "(the export itself)",
    // control-board operations: a sensor is no board
    "(a control board's operation)",
};

// Exports that answer success although the operation they reach is not
// built: the export checks only when the operation gives a range (the
// filter range).
const std::set<std::string> kSuccessWithoutTheOperation = {
    "QxLv_SetLaserLineFilterRange",
    // the flag of the linear actuator's cover: code 0 once the guards passed
    "QxLv_IsEnableLinearActuatorCover",
    "QxLv_IsSupportLinearActuatorCover",
    // the export drops the operation's result
    "QXLV_ReleaseRGBMapData",
    // swing motor and dust cover: flags without a code of the operation
    "QxLv_IsSupportEndAngleThres",
    "QxLv_IsSupportApplyDustCoverConfig",
};

bool IsPending(const std::string& op) {
    for (const auto& e : QxPending::kOperations)
        if (op == e.name) return true;
    return false;
}

// One export: how it is called (the code it answers: its result, or the
// code out-argument of a value getter) and the device operation it reaches
// ("" for exports served by the library alone: tools, records, handles).
struct SQxExport {
    const char* name;
    const char* op;
    std::function<int(void*)> call;
};

// A value getter: the code the export wrote.
template <class F>
std::function<int(void*)> Code(F f) {
    return [f](void* h) {
        int c = 12345;
        f(h, &c);
        return c;
    };
}

int OnLine(EQxResultDataType, SQxLaserLineData*, void*) { return 0; }
int OnPoints(SQxLv3DPosition*, SQxLv2DPosition*, int, uint64_t, double, double, SQxLvImageData*, SQxLvImageData*,
             void*) {
    return 0;
}
int OnFrame(SQxLvImageData*, SQxLvImageData*, SQxLvImageData*, const SQxOutputFrameProps*, void*) { return 0; }
int OnStatus(EQxDeviceWorkStatus, void*) { return 0; }
int OnColour(SQxLvImageData*, const SQxOutputFrameProps*, void*) { return 0; }
// lines mapped onto images: one point onto a small colour image (the colour
// camera's, or the right sensor's), its result freed.
int MapOneLine(void* h, bool rightSensor) {
    uint8_t px[16 * 16 * 3] = {};
    const SQxLvImageData img{px, sizeof(px), 0, 0, 16, 16, 1, 8, 3};
    const SQxLvPointXYZRGBA pt{0, 0, 500, 0};
    SQxLaserLineData line{};
    line.p3DPoints = &pt;
    line.nPointCount = 1;
    SQxLvImageData* out = nullptr;
    uint32_t n = 0;
    void* p = nullptr;
    const int rc =
        rightSensor
            ? QxLv_GetMappedLRImageAndPointCloud(h, 1, &img, keResultDataType_PointXYZRGBA, 1, &line, 1, &out, &n, &p)
            : QxLv_GetMappedRGBImageAndPointCloud(h, &img, keResultDataType_PointXYZRGBA, 1, &line, 0, &out, &n, &p);
    QxLv_ReleaseImageAndPointCloudMappedResult(&out, &p);
    return rc;
}
int OnStatusEx(EQxDeviceWorkStatus, unsigned char*, uint32_t, void*) { return 0; }
int OnAggregate(EQxAggerateLaserStatus, SQxLv3DPosition*, int, void*) { return 0; }
// circle-mark detection
int OnCircleMarks(SQxCircleMarkPosInfo*, int, void*) { return 0; }
int OnColorMarks(SQxLvColorMarkResult*, int, SQxLvImageData*, SQxLvImageData*, void*) { return 0; }  // colour marks
// The operation named by the control-board exports.
constexpr const char* kBoardOp = "(a control board's operation)";
void OnDivRebar(SQxLvDivRebarBlockData*, void*) {}  // divided-rebar detection
// grain detection
int OnGrains(SQxDetectGrainsLaserResult*, SQxDetectGrainsLaserResult*, EQxGrainLaserStatus, SQxDetectGrainResult*,
             void*) {
    return 0;
}
// logistics detection
int OnLogistics(EQxLogisticsResultStatus, SQxLogisticsResultData*, void*) { return 0; }

// In call order: settings first, then the laser tool, streams, and the
// exports that end the handle last.
std::vector<SQxExport> Exports() {
    static SQxLvROIRect l{0, 300, 0, 500}, r{0, 300, 0, 500};
    static SQxTrackingScanPara tracking{};
    static double range[2] = {-1000, 1000};
    using H = void*;
    return {
        // identity, core
        {"QxLv_GetDeviceInfo", "GetDeviceInfo",
         [](H h) {
             SQxLvNubraInfo i{};
             return QxLv_GetDeviceInfo(h, &i);
         }},
        {"QxLv_GetVersion", "GetVersion",
         [](H h) {
             SQxLvVersionInfo v{};
             return QxLv_GetVersion(h, &v);
         }},
        {"QxLv_GetFixDisparity", "GetDeviceInfo",
         [](H h) {
             int v = 0;
             return QxLv_GetFixDisparity(h, &v);
         }},
        {"QxLv_GetImageCalibMatrix", "QueryOriQMatrix",
         [](H h) {
             double m[16];
             return QxLv_GetImageCalibMatrix(h, m);
         }},
        {"QxLv_IsCapturing", "", Code([](H h, int* e) { QxLv_IsCapturing(h, e); })},
        {"QxLv_EnableCalibROI", "EnableCalibROI", [](H h) { return QxLv_EnableCalibROI(h, 1); }},
        {"QxLv_IsEnableCalibROI", "IsEnableCalibROI", Code([](H h, int* e) { QxLv_IsEnableCalibROI(h, e); })},
        // calibration data, encoder, grey source and colour calibration
        {"QxLv_ReadColorCalibInfo", "ReadCalibData",
         [](H h) {
             unsigned char b[4];
             const int rc = QxLv_ReadColorCalibInfo(h, b, 4);
             return rc == -1 ? 0 : rc;  // the simulated sensor holds no record
         }},
        {"QxLv_Read3DRef", "ReadRef3D",
         [](H h) {
             SQxLv3DPoint p{};
             return QxLv_Read3DRef(h, &p);
         }},
        {"QxLv_Write3DRef", "WriteRef3D",
         [](H h) {
             SQxLv3DPoint p{};
             return QxLv_Write3DRef(h, &p);
         }},
        {"QxLv_IsDownloadMap", "IsDownloadMap", Code([](H h, int* e) { QxLv_IsDownloadMap(h, e); })},
        {"QxLv_WriteSparseMapData", "WriteSparseMapData",
         [](H h) {
             unsigned char b[8] = {};
             return QxLv_WriteSparseMapData(h, 0, 1, b, 8);
         }},
        {"QxLv_ReadSparseMapData", "ReadSparseMapData",
         [](H h) {
             unsigned char b[8];
             return QxLv_ReadSparseMapData(h, 0, 1, b, 8);
         }},
        {"QxLv_SetLaserFilterYData", "SetLaserFilterYData",
         [](H h) { return QxLv_SetLaserFilterYData(h, range); }},
        {"QxLv_GetLaserFilterYData", "GetLaserFilterYData",
         [](H h) {
             double v[2];
             return QxLv_GetLaserFilterYData(h, v);
         }},
        {"QxLv_SetLaserFilterZData", "SetLaserFilterZData",
         [](H h) { return QxLv_SetLaserFilterZData(h, range); }},
        {"QxLv_GetLaserFilterZData", "GetLaserFilterZData",
         [](H h) {
             double v[2];
             return QxLv_GetLaserFilterZData(h, v);
         }},
        {"QxLv_QueryInverseRT", "GetCalibMatrix",
         [](H h) {
             double m[16];
             return QxLv_QueryInverseRT(h, m);
         }},
        {"QxLv_IsSupportIntensityData", "IsSupportIntensityData",
         Code([](H h, int* e) { QxLv_IsSupportIntensityData(h, e); })},
        {"QxLv_SetGraySource", "SetGraySource", [](H h) { return QxLv_SetGraySource(h, 0); }},
        {"QxLv_GetGraySource", "GetGraySource", Code([](H h, int* e) { QxLv_GetGraySource(h, e); })},
        {"QxLv_GetEncoderStatus", "GetEncoderStatus",
         [](H h) {
             uint32_t s[3];
             return QxLv_GetEncoderStatus(h, s);
         }},
        {"QxLv_ResetEncoder", "ResetEncoder", [](H h) { return QxLv_ResetEncoder(h); }},
        {"QxLv_SetRGBCalibCamInfo", "SetRGBCalibCamInfo",
         [](H h) {
             const float v[4] = {1000, 320, 1000, 240};
             return QxLv_SetRGBCalibCamInfo(h, v);
         }},
        {"QxLv_GetRGBCalibCamInfo", "GetRGBCalibCamInfo",
         [](H h) {
             float v[4];
             return QxLv_GetRGBCalibCamInfo(h, v);
         }},
        {"QxLv_SetRGBCalibRTMatrixData", "SetRGBCalibRTMatrixData",
         [](H h) {
             const float v[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
             return QxLv_SetRGBCalibRTMatrixData(h, v);
         }},
        {"QxLv_GetRGBCalibRTMatrixData", "GetRGBCalibRTMatrixData",
         [](H h) {
             float v[12];
             return QxLv_GetRGBCalibRTMatrixData(h, v);
         }},
        {"QxLv_SetRGBDPostFrameNum", "SetPostFrameNum", [](H h) { return QxLv_SetRGBDPostFrameNum(h, 2); }},
        {"QxLv_GetRGBDPostFrameNum", "GetPostFrameNum", Code([](H h, int* e) { QxLv_GetRGBDPostFrameNum(h, e); })},
        {"QxLv_SetRGBDFineTune", "SetFineTune", [](H h) { return QxLv_SetRGBDFineTune(h, 0.5f); }},
        {"QxLv_GetRGBDFineTune", "GetFineTune", Code([](H h, int* e) { QxLv_GetRGBDFineTune(h, e); })},
        {"QxLv_SetRGBASyncParamData", "SetRGBASyncParamData",
         [](H h) {
             const float p[2] = {1, 2}, q[2] = {3, 4};
             return QxLv_SetRGBASyncParamData(h, 0.5f, p, q, 2);
         }},
        {"QxLv_GetRGBASyncParamData", "GetRGBASyncParamData",
         [](H h) {
             float a = 0, p[2], q[2];
             uint32_t n = 0;
             return QxLv_GetRGBASyncParamData(h, &a, p, q, &n);
         }},
        {"QxLv_CalcRGBUV", "CalcRGBUV",
         [](H h) {
             const SQxLv3DPointF pt{0, 0, 100};
             return QxLv_CalcRGBUV(h, &pt, 1) ? 0 : kNS;
         }},
        {"QxLv_IsSupportAsyncRGB", "IsSupportAsyncRGBD", [](H h) { return QxLv_IsSupportAsyncRGB(h) >= 0 ? 0 : -1; }},
        {"QxLv_SetDeviceStatusNotify", "SetNotify",
         [](H h) { return QxLv_SetDeviceStatusNotify(h, OnStatus, nullptr); }},
        {"QxLv_SetDeviceStatusNotifyEx", "SetNotify",
         [](H h) { return QxLv_SetDeviceStatusNotifyEx(h, OnStatusEx, nullptr); }},
        {"QxLv_GetResolution", "GetResolution",
         [](H h) {
             SQxVideoResolution v{};
             return QxLv_GetResolution(h, &v);
         }},
        {"QxLv_GetEyeImage", "GetImage",
         [](H h) {
             SQxLvImageData *a = nullptr, *b = nullptr;
             int rc = QxLv_GetEyeImage(h, &a, &b, 2000);
             if (a) QxLv_ReleaseImage(&a);
             if (b) QxLv_ReleaseImage(&b);
             return rc;
         }},
        // ROI, exposure, gain, frame rate
        {"QxLv_FormatDetectROI", "NeedFormatROI", [](H h) { return QxLv_FormatDetectROI(h, &l, &r, 0); }},
        {"QxLv_GetConfigDetectROI", "GetDetectROI", [](H h) { return QxLv_GetConfigDetectROI(h, &l, &r); }},
        {"QxLv_ConfigDetectROI", "SetDetectROI", [](H h) { return QxLv_ConfigDetectROI(h, &l, &r); }},
        {"QxLv_ConfigDetectROIWithFormat", "SetDetectROI",
         [](H h) { return QxLv_ConfigDetectROIWithFormat(h, &l, &r); }},
        {"QxLv_CalcWorkRangeFromROI", "GetQMatrix",
         [](H h) {
             double a = 0, b = 0;
             return QxLv_CalcWorkRangeFromROI(h, &a, &b);
         }},
        {"QxLv_AutoConfigDetectROI", "GetCurPos",
         [](H h) {
             int t = 10, b = 900;  // a row window that is not empty
             return QxLv_AutoConfigDetectROI(h, &t, &b, 1000, 500);
         }},
        {"QxLv_GetConfigEyeExpose", "GetExpose",
         [](H h) {
             int m = 0;
             uint32_t v = 0;
             return QxLv_GetConfigEyeExpose(h, &m, &v);
         }},
        {"QxLv_ConfigEyeExpose", "SetExpose", [](H h) { return QxLv_ConfigEyeExpose(h, 1, 100); }},
        {"QxLv_GetSideCaptureExpose", "GetSideCaptureExpose",
         [](H h) {
             int m = 0;
             uint32_t v = 0;
             return QxLv_GetSideCaptureExpose(h, &m, &v);
         }},
        {"QxLv_ConfigSideCaptureExpose", "ConfigSideCaptureExpose",
         [](H h) { return QxLv_ConfigSideCaptureExpose(h, 1, 100); }},
        {"QxLv_IsSupportSideCapture", "IsSupportSideCapture",
         Code([](H h, int* e) { QxLv_IsSupportSideCapture(h, e); })},
        {"QxLv_GetCameraGain", "GetCameraGain",
         [](H h) {
             uint16_t g = 0;
             return QxLv_GetCameraGain(h, 1, &g);
         }},
        {"QxLv_SetCameraGain", "SetCameraGain", [](H h) { return QxLv_SetCameraGain(h, 1, 8); }},
        {"QxLv_GetFrameRate", "GetFrameRate",
         [](H h) {
             int f = 0;
             return QxLv_GetFrameRate(h, &f);
         }},
        {"QxLv_SetFrameRate", "SetFrameRate", [](H h) { return QxLv_SetFrameRate(h, 100); }},
        {"QxLv_QueryRunningFPS", "GetRunningFPS", Code([](H h, int* e) { QxLv_QueryRunningFPS(h, e); })},
        // capture mode, side capture, tracking scan, low exposure, ISP, time stamp
        {"QxLv_GetCaptureMode", "GetCaptureMode", Code([](H h, int* e) { QxLv_GetCaptureMode(h, e); })},
        {"QxLv_SetCaptureMode", "SetCaptureMode", [](H h) { return QxLv_SetCaptureMode(h, 0); }},
        {"QxLv_IsSupportCaptureMode", "IsSupportCaptureMode",
         Code([](H h, int* e) { QxLv_IsSupportCaptureMode(h, e); })},
        {"QxLv_EnableSideCapture", "EnableSideCapture", [](H h) { return QxLv_EnableSideCapture(h, 0); }},
        {"QxLv_IsEnableSideCapture", "IsEnableSideCapture", Code([](H h, int* e) { QxLv_IsEnableSideCapture(h, e); })},
        {"QxLv_GetTrackingScanPara", "GetTrackingScanPara", [](H h) { return QxLv_GetTrackingScanPara(h, &tracking); }},
        {"QxLv_SetTrackingScanPara", "SetTrackingScanPara",
         [](H h) { return QxLv_SetTrackingScanPara(h, &tracking, 50); }},
        {"QxLv_SetToTrackingScanMode", "SetToTrackingScanMode",
         [](H h) { return QxLv_SetToTrackingScanMode(h, &tracking); }},
        {"QxLv_RestoreToNonTrackingScanMode", "RestoreToNonTrackingScanMode",
         [](H h) { return QxLv_RestoreToNonTrackingScanMode(h, &tracking); }},
        // emulation and left-eye calibration
        {"QxLv_IsSupportEmulationMode", "IsSupportEmulationMode",
         [](H h) { return QxLv_IsSupportEmulationMode(h) == 1 ? 0 : -1; }},
        {"QxLv_EnableEmulationMode", "EnableEmulationMode", [](H h) { return QxLv_EnableEmulationMode(h, 0); }},
        {"QxLv_IsEnableEmulationMode", "IsEnableEmulationMode", Code(QxLv_IsEnableEmulationMode)},
        {"QxLv_ConfigEmulationResolution", "ConfigEmulationResolution",
         [](H h) {
             unsigned wh[2] = {64, 32};
             return QxLv_ConfigEmulationResolution(h, wh);
         }},
        {"QxLv_GetEmulationResolution", "GetEmulationResolution",
         [](H h) {
             unsigned wh[2] = {};
             return QxLv_GetEmulationResolution(h, wh);
         }},
        {"QxLv_ConfigEmulationParam", "ConfigEmulationParam",
         [](H h) { return QxLv_ConfigEmulationParam(h, ".", ".", "none"); }},
        {"QxLv_PushEmulationDetectImageData", "PushDetectImageData",
         [](H h) { return QxLv_PushEmulationDetectImageData(h, "none"); }},
        {"QxLv_EmulationDetectLaser", "PushDetectImageData", [](H h) { return QxLv_EmulationDetectLaser(h, "none"); }},
        {"QxLv_EnableLeftEyeOrigin", "EnableLeftEyeOrigin", [](H h) { return QxLv_EnableLeftEyeOrigin(h, 0); }},
        {"QxLv_IsEnableLeftEyeOrigin", "IsEnableLeftEyeOrigin", Code(QxLv_IsEnableLeftEyeOrigin)},
        {"QxLv_SaveLeftEyeCalibData", "SaveLeftEyeCalibData",
         [](H h) {
             double d[QXLV_LEFT_EYE_CALIB_DOUBLES] = {};
             return QxLv_SaveLeftEyeCalibData(h, d);
         }},
        {"QxLv_QueryLeftEyeCalibData", "QueryLeftEyeCalibData",
         [](H h) {
             double d[QXLV_LEFT_EYE_CALIB_DOUBLES] = {};
             return QxLv_QueryLeftEyeCalibData(h, d);
         }},
        {"QxLv_SaveLeftEye2StereoMatrix", "SaveLeftEye2StereoMatrix",
         [](H h) {
             double m[QXLV_LEFT_EYE_MATRIX_DOUBLES] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
             return QxLv_SaveLeftEye2StereoMatrix(h, m);
         }},
        {"QxLv_SaveStereo2LeftEyeMatrix", "SaveStereo2LeftEyeMatrix",
         [](H h) {
             double m[QXLV_LEFT_EYE_MATRIX_DOUBLES] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
             return QxLv_SaveStereo2LeftEyeMatrix(h, m);
         }},
        {"QxLv_QueryLeftEye2StereoMatrix", "QueryLeftEye2StereoMatrix",
         [](H h) {
             double m[QXLV_LEFT_EYE_MATRIX_DOUBLES];
             return QxLv_QueryLeftEye2StereoMatrix(h, m);
         }},
        {"QxLv_QueryStereo2LeftEyeMatrix", "QueryStereo2LeftEyeMatrix",
         [](H h) {
             double m[QXLV_LEFT_EYE_MATRIX_DOUBLES];
             return QxLv_QueryStereo2LeftEyeMatrix(h, m);
         }},
        {"QxLv_IsSupportLowExp", "IsSupportLowExp", Code([](H h, int* e) { QxLv_IsSupportLowExp(h, e); })},
        {"QxLv_EnableLowExp", "EnableLowExp", [](H h) { return QxLv_EnableLowExp(h, 0); }},
        {"QxLv_IsEnableLowExp", "IsEnableLowExp", Code([](H h, int* e) { QxLv_IsEnableLowExp(h, e); })},
        {"QxLv_EnableISPAWB", "EnableISPAWB", [](H h) { return QxLv_EnableISPAWB(h, 1); }},
        {"QxLv_IsEnableISPAWB", "IsEnableISPAWB", Code([](H h, int* e) { QxLv_IsEnableISPAWB(h, e); })},
        {"QxLv_EnableISPCCM", "EnableISPCCM", [](H h) { return QxLv_EnableISPCCM(h, 1); }},
        {"QxLv_IsEnableISPCCM", "IsEnableISPCCM", Code([](H h, int* e) { QxLv_IsEnableISPCCM(h, e); })},
        {"QxLv_EnableISPBeautify", "EnableISPBeautify", [](H h) { return QxLv_EnableISPBeautify(h, 0); }},
        {"QxLv_IsEnableISPBeautify", "IsEnableISPBeautify", Code([](H h, int* e) { QxLv_IsEnableISPBeautify(h, e); })},
        {"QxLv_IsSupportTimeStamp", "IsSupportTimeStamp", Code([](H h, int* e) { QxLv_IsSupportTimeStamp(h, e); })},
        {"QxLv_EnableTimeStamp", "EnableTimeStamp", [](H h) { return QxLv_EnableTimeStamp(h, 1); }},
        {"QxLv_IsEnableTimeStamp", "IsEnableTimeStamp", Code([](H h, int* e) { QxLv_IsEnableTimeStamp(h, e); })},
        {"QxLv_GetTimeStamp", "GetTimeStamp", Code([](H h, int* e) { QxLv_GetTimeStamp(h, e); })},
        {"QxLv_ConfigDetectEnvLevel", "ConfigDetectEnvLevel", [](H h) { return QxLv_ConfigDetectEnvLevel(h, 1, 2); }},
        {"QxLv_GetConfigDetectEnvLevel", "GetConfigDetectEnvLevel",
         Code([](H h, int* e) { QxLv_GetConfigDetectEnvLevel(h, e); })},
        {"QxLv_GetDetectEnvLevelRange", "GetDetectEnvLevelRange",
         Code([](H h, int* e) { QxLv_GetDetectEnvLevelRange(h, 1, e); })},
        {"QxLv_EnableCompress", "EnableCompress", [](H h) { return QxLv_EnableCompress(h, 1); }},
        {"QxLv_IsEnableCompress", "IsEnableCompress", Code([](H h, int* e) { QxLv_IsEnableCompress(h, e); })},
        {"QxLv_IsSupportHighFrequenceFallingEdge", "IsSupportHighFrequenceFallingEdge",
         Code([](H h, int* e) { QxLv_IsSupportHighFrequenceFallingEdge(h, e); })},
        // strobe, PWM, external light, channel 3
        {"QxLv_IsSupportStrobeByPl", "IsSupportStrobeByPl", Code([](H h, int* e) { QxLv_IsSupportStrobeByPl(h, e); })},
        {"QxLv_SetInstallStrobeDevice", "SetInstallStrobeDevice",
         [](H h) { return QxLv_SetInstallStrobeDevice(h, 1); }},
        {"QxLv_IsInstallStrobeDevice", "IsInstallStrobeDevice",
         Code([](H h, int* e) { QxLv_IsInstallStrobeDevice(h, e); })},
        {"QxLv_IsSupportStrobe", "IsSupportStrobe", Code([](H h, int* e) { QxLv_IsSupportStrobe(h, e); })},
        {"QxLv_EnableStrobe", "EnableStrobe", [](H h) { return QxLv_EnableStrobe(h, 1); }},
        {"QxLv_IsEnableStrobe", "IsEnableStrobe", Code([](H h, int* e) { QxLv_IsEnableStrobe(h, e); })},
        {"QxLv_TurnOnStrobeLaser", "TurnOnStrobeLaser", [](H h) { return QxLv_TurnOnStrobeLaser(h, 0); }},
        {"QxLv_IsTurnOnStrobeLaser", "IsTurnOnStrobeLaser", Code([](H h, int* e) { QxLv_IsTurnOnStrobeLaser(h, e); })},
        {"QxLv_SetStrobeTime", "SetStrobeTime", [](H h) { return QxLv_SetStrobeTime(h, 100); }},
        {"QxLv_GetStrobeTime", "GetStrobeTime", Code([](H h, int* e) { QxLv_GetStrobeTime(h, e); })},
        {"QxLv_SetStrobeTimeOffset", "SetStrobeTimeOffset", [](H h) { return QxLv_SetStrobeTimeOffset(h, 10); }},
        {"QxLv_GetStrobeTimeOffset", "GetStrobeTimeOffset", Code([](H h, int* e) { QxLv_GetStrobeTimeOffset(h, e); })},
        {"QxLv_SetStrobeTimeRatio", "(the export itself)", [](H h) { return QxLv_SetStrobeTimeRatio(h, 50.0f); }},
        {"QxLv_GetStrobeTimeRatio", "GetStrobeTimeRatio", Code([](H h, int* e) { QxLv_GetStrobeTimeRatio(h, e); })},
        {"QxLv_IsSupportPwmByPl", "IsSupportPwmByPl", Code([](H h, int* e) { QxLv_IsSupportPwmByPl(h, e); })},
        {"QxLv_SetInstallPwmDevice", "SetInstallPwmDevice", [](H h) { return QxLv_SetInstallPwmDevice(h, 1); }},
        {"QxLv_IsInstallPwmDevice", "IsInstallPwmDevice", Code([](H h, int* e) { QxLv_IsInstallPwmDevice(h, e); })},
        {"QxLv_IsSupportPwmControl", "IsSupportPwmControl", Code([](H h, int* e) { QxLv_IsSupportPwmControl(h, e); })},
        {"QxLv_SetPwmFreq", "SetPwmFreq", [](H h) { return QxLv_SetPwmFreq(h, 1000); }},
        {"QxLv_GetPwmFreq", "GetPwmFreq", Code([](H h, int* e) { QxLv_GetPwmFreq(h, e); })},
        {"QxLv_SetPwmRatio", "SetPwmRatio", [](H h) { return QxLv_SetPwmRatio(h, 50); }},
        {"QxLv_GetPwmRatio", "GetPwmRatio", Code([](H h, int* e) { QxLv_GetPwmRatio(h, e); })},
        {"QxLv_IsSupportExtLightByPl", "IsSupportExtLightByPl",
         Code([](H h, int* e) { QxLv_IsSupportExtLightByPl(h, e); })},
        {"QxLv_SetInstallExtLightDevice", "SetInstallExtLightDevice",
         [](H h) { return QxLv_SetInstallExtLightDevice(h, 1); }},
        {"QxLv_IsInstallExtLightDevice", "IsInstallExtLightDevice",
         Code([](H h, int* e) { QxLv_IsInstallExtLightDevice(h, e); })},
        {"QxLv_IsSupportExtLight", "IsSupportExtLight", Code([](H h, int* e) { QxLv_IsSupportExtLight(h, e); })},
        {"QxLv_TurnOnExtLight", "EnableExtLight", [](H h) { return QxLv_TurnOnExtLight(h, 0); }},
        {"QxLv_IsTurnOnExtLight", "IsEnableExtLight", Code([](H h, int* e) { QxLv_IsTurnOnExtLight(h, e); })},
        {"QxLv_EnableAutoControlExtLight", "EnableAutoControlExtLight",
         [](H h) { return QxLv_EnableAutoControlExtLight(h, 0); }},
        {"QxLv_IsEnableAutoControlExtLight", "IsEnableAutoControlExtLight",
         Code([](H h, int* e) { QxLv_IsEnableAutoControlExtLight(h, e); })},
        {"QxLv_SetAutoControlWaitTime", "SetAutoControlWaitTime",
         [](H h) { return QxLv_SetAutoControlWaitTime(h, 100); }},
        {"QxLv_GetAutoControlWaitTime", "GetAutoControlWaitTime",
         Code([](H h, int* e) { QxLv_GetAutoControlWaitTime(h, e); })},
        {"QxLv_IsSupportCh3ByPl", "IsSupportCh3ByPl", Code([](H h, int* e) { QxLv_IsSupportCh3ByPl(h, e); })},
        {"QxLv_SetInstallCh3Device", "SetInstallCh3Device", [](H h) { return QxLv_SetInstallCh3Device(h, 1); }},
        {"QxLv_IsInstallCh3Device", "IsInstallCh3Device", Code([](H h, int* e) { QxLv_IsInstallCh3Device(h, e); })},
        {"QxLv_IsSupportCh3", "IsSupportCh3", Code([](H h, int* e) { QxLv_IsSupportCh3(h, e); })},
        {"QxLv_EnableCh3", "EnableCh3", [](H h) { return QxLv_EnableCh3(h, 0); }},
        {"QxLv_IsEnableCh3", "IsEnableCh3", Code([](H h, int* e) { QxLv_IsEnableCh3(h, e); })},
        {"QxLv_SetCh3Freq", "SetCh3Freq", [](H h) { return QxLv_SetCh3Freq(h, 1000); }},
        {"QxLv_GetCh3Freq", "GetCh3Freq", Code([](H h, int* e) { QxLv_GetCh3Freq(h, e); })},
        {"QxLv_SetCh3Ratio", "SetCh3Ratio", [](H h) { return QxLv_SetCh3Ratio(h, 50); }},
        {"QxLv_GetCh3Ratio", "GetCh3Ratio", Code([](H h, int* e) { QxLv_GetCh3Ratio(h, e); })},
        {"QxLv_SetAutoTurnOffStrobeLaserTime", "SetAutoTurnOffStrobeLaserTime",
         [](H h) { return QxLv_SetAutoTurnOffStrobeLaserTime(h, 5); }},
        {"QxLv_GetAutoTurnOffStrobeLaserTime", "GetAutoTurnOffStrobeLaserTime",
         Code([](H h, int* e) { QxLv_GetAutoTurnOffStrobeLaserTime(h, e); })},
        // imaging, trigger, image quality, trace mark and laser light families
        // - imaging, anti-reflection and multi-rate
        {"QxLv_GetLaserContrastRatio", "GetLaserContrastRatio", [](H h) {
             uint32_t v[8] = {};
             return QxLv_GetLaserContrastRatio(h, v);
         }},
        {"QxLv_SetAntiReflectCmpsDirType", "SetAntiReflectCmpsDirType", [](H h) { return QxLv_SetAntiReflectCmpsDirType(h, 0); }},
        {"QxLv_GetAntiReflectCmpsDirType", "GetAntiReflectCmpsDirType", Code([](H h, int* e) { QxLv_GetAntiReflectCmpsDirType(h, e); })},
        {"QxLv_SetAntiReflectCmpsDot", "SetAntiReflectCmpsDot", [](H h) { return QxLv_SetAntiReflectCmpsDot(h, 0); }},
        {"QxLv_GetAntiReflectCmpsDot", "GetAntiReflectCmpsDot", Code([](H h, int* e) { QxLv_GetAntiReflectCmpsDot(h, e); })},
        {"QxLv_EnableAntiReflectDebug", "EnableAntiReflectDebug", [](H h) { return QxLv_EnableAntiReflectDebug(h, 0); }},
        {"QxLv_IsEnableAntiReflectDebug", "IsEnableAntiReflectDebug", Code([](H h, int* e) { QxLv_IsEnableAntiReflectDebug(h, e); })},
        {"QxLv_SetMaxWorkRange", "SetMaxWorkRange", [](H h) { return QxLv_SetMaxWorkRange(h, 100.0, 900.0); }},
        {"QxLv_GetMaxWorkRange", "GetMaxWorkRange", [](H h) {
             double a = 0, b = 0;
             return QxLv_GetMaxWorkRange(h, &a, &b);
         }},
        {"QxLv_SetImageBitDepth", "SetImageBitDepth", [](H h) { return QxLv_SetImageBitDepth(h, 8); }},
        {"QxLv_GetImageBitDepth", "GetImageBitDepth", Code([](H h, int* e) { QxLv_GetImageBitDepth(h, e); })},
        {"QxLv_SetImageConvertAlignPos", "SetImageConvertAlignPos", [](H h) { return QxLv_SetImageConvertAlignPos(h, 0); }},
        {"QxLv_GetImageConvertAlignPos", "GetImageConvertAlignPos", Code([](H h, int* e) { QxLv_GetImageConvertAlignPos(h, e); })},
        {"QxLv_WriteDebugRegister", "WriteDebugRegister", [](H h) { return QxLv_WriteDebugRegister(h, 0x100050, 0); }},
        {"QxLv_SetSensorColorMapData", "SetSensorColorMapData", [](H h) {
             static unsigned char map[4096] = {};
             return QxLv_SetSensorColorMapData(h, map);
         }},
        {"QxLv_GetSensorColorMapData", "GetSensorColorMapData", [](H h) {
             static unsigned char map[4096];
             return QxLv_GetSensorColorMapData(h, map);
         }},
        {"QxLv_Enable485Signal", "Enable485Signal", [](H h) { return QxLv_Enable485Signal(h, 0); }},
        {"QxLv_IsEnable485Signal", "IsEnable485Signal", Code([](H h, int* e) { QxLv_IsEnable485Signal(h, e); })},
        {"QxLv_SetRGBOutputChannel", "SetRGBOutputChannel", [](H h) { return QxLv_SetRGBOutputChannel(h, 0); }},
        {"QxLv_GetRGBOutputChannel", "GetRGBOutputChannel", Code([](H h, int* e) { QxLv_GetRGBOutputChannel(h, e); })},
        {"QxLv_SetLRSensorType", "SetLRSensorType", [](H h) { return QxLv_SetLRSensorType(h, 0); }},
        {"QxLv_GetLRSensorType", "GetLRSensorType", Code([](H h, int* e) { QxLv_GetLRSensorType(h, e); })},
        {"QxLv_SetLRRGBExpose", "SetLRRGBExpose", [](H h) { return QxLv_SetLRRGBExpose(h, 5000); }},
        {"QxLv_GetLRRGBExpose", "GetLRRGBExpose", Code([](H h, int* e) { QxLv_GetLRRGBExpose(h, e); })},
        {"QxLv_SaveLRBayerImage", "SaveLRImageCacheData", [](H h) { return QxLv_SaveLRBayerImage(h, "left.raw", "right.raw"); }},
        {"QxLv_GetSwingEncode", "GetSwingEncode", Code([](H h, int* e) { QxLv_GetSwingEncode(h, e); })},
        {"QxLv_IsSupportCamFeatureData", "IsSupportCamFeatureData", Code([](H h, int* e) { QxLv_IsSupportCamFeatureData(h, e); })},
        {"QxLv_SetCamFeatureData", "SetCamFeatureData", [](H h) { return QxLv_SetCamFeatureData(h, SQxFeatureData{0, 90}); }},
        {"QxLv_GetCamFeatureData", "GetCamFeatureData", [](H h) {
             SQxFeatureData f{};
             return QxLv_GetCamFeatureData(h, &f);
         }},
        {"QxLv_IsSupportMulRate", "IsSupportMulRate", Code([](H h, int* e) { QxLv_IsSupportMulRate(h, e); })},
        {"QxLv_SetMulInterRate", "SetMulInterRate", [](H h) { return QxLv_SetMulInterRate(h, 3); }},
        {"QxLv_GetMulInterRate", "GetMulInterRate", Code([](H h, int* e) { QxLv_GetMulInterRate(h, e); })},
        {"QxLv_SetMulRateCycle", "SetMulRateCycle", [](H h) { return QxLv_SetMulRateCycle(h, 10); }},
        {"QxLv_GetMulRateCycle", "GetMulRateCycle", Code([](H h, int* e) { QxLv_GetMulRateCycle(h, e); })},
        {"QxLv_SetLowExpNum", "SetLowExpNum", [](H h) { return QxLv_SetLowExpNum(h, 4); }},
        {"QxLv_GetLowExpNum", "GetLowExpNum", Code([](H h, int* e) { QxLv_GetLowExpNum(h, e); })},
        {"QxLv_SetHDRConfig", "SetHDRConfig", [](H h) { return QxLv_SetHDRConfig(h, 10, 3, 4); }},
        {"QxLv_GetHDRConfig", "GetHDRConfig", [](H h) {
             int a = 0, b = 0, c = 0;
             return QxLv_GetHDRConfig(h, &a, &b, &c);
         }},
        {"QxLv_IsSupportTrigDelay", "IsSupportTrigDelay", Code([](H h, int* e) { QxLv_IsSupportTrigDelay(h, e); })},
        {"QxLv_SetTrigDelay", "SetTrigDelay", [](H h) { return QxLv_SetTrigDelay(h, 5); }},
        {"QxLv_GetTrigDelay", "GetTrigDelay", Code([](H h, int* e) { QxLv_GetTrigDelay(h, e); })},
        // - trigger
        {"QxLv_SetTriggerMode", "SetTriggerMode", [](H h) { return QxLv_SetTriggerMode(h, 0); }},
        {"QxLv_GetTriggerMode", "GetTriggerMode", Code([](H h, int* e) { QxLv_GetTriggerMode(h, e); })},
        {"QxLv_SetTriggerPolar", "TriggerPolar", [](H h) { return QxLv_SetTriggerPolar(h, 0); }},
        {"QxLv_GetTriggerPolar", "GetTriggerPolar", Code([](H h, int* e) { QxLv_GetTriggerPolar(h, e); })},
        {"QxLv_SetTriggerDivCoe", "SetTriggerDivCoe", [](H h) { return QxLv_SetTriggerDivCoe(h, 1); }},
        {"QxLv_GetTriggerDivCoe", "GetTriggerDivCoe", Code([](H h, int* e) { QxLv_GetTriggerDivCoe(h, e); })},
        {"QxLv_GenerateTriggerSignal", "Trigger", [](H h) { return QxLv_GenerateTriggerSignal(h); }},
        {"QxLv_IgnoreTriggerExtSignal", "IgnoreExtSignal", [](H h) { return QxLv_IgnoreTriggerExtSignal(h, 0); }},
        {"QxLv_IsIgnoreTriggerExtSignal", "IsIgnoreExtSignal", Code([](H h, int* e) { QxLv_IsIgnoreTriggerExtSignal(h, e); })},
        {"QxLv_EnableTriggerHwExtEn", "EnableHwExtEn", [](H h) { return QxLv_EnableTriggerHwExtEn(h, 0); }},
        {"QxLv_IsEnableTriggerHwExtEn", "IsEnableHwExtEn", Code([](H h, int* e) { QxLv_IsEnableTriggerHwExtEn(h, e); })},
        {"QxLv_GenerateTriggerSoftExtEn", "GenSoftExtEn", [](H h) { return QxLv_GenerateTriggerSoftExtEn(h, 0); }},
        {"QxLv_SetStrobeTriggerOutMode", "SetStrobeTriggerMode", [](H h) { return QxLv_SetStrobeTriggerOutMode(h, 0); }},
        {"QxLv_GetStrobeTriggerOutMode", "GetStrobeTriggerMode", Code([](H h, int* e) { QxLv_GetStrobeTriggerOutMode(h, e); })},
        {"QxLv_GenerateTriggerOutSignal", "EnableStrobeTriggerOn", [](H h) { return QxLv_GenerateTriggerOutSignal(h, 0); }},
        {"QxLv_IsTriggerOutOnSignal", "(the export itself)", Code([](H h, int* e) { QxLv_IsTriggerOutOnSignal(h, e); })},
        {"QxLv_SetTriggerDelay", "SetTriggerDelay", [](H h) { return QxLv_SetTriggerDelay(h, 2, 10); }},
        {"QxLv_GetTriggerDelay", "GetTriggerDelay", [](H h) {
             uint32_t d = 0;
             return QxLv_GetTriggerDelay(h, 2, &d);
         }},
        {"QxLv_SetTriggerDebounce", "SetTriggerDebounce", [](H h) { return QxLv_SetTriggerDebounce(h, 3); }},
        {"QxLv_GetTriggerDebounce", "GetTriggerDebounce", Code([](H h, int* e) { QxLv_GetTriggerDebounce(h, e); })},
        {"QxLv_SwapTriggerSignal", "SwapTriggerSignal", [](H h) { return QxLv_SwapTriggerSignal(h, 0); }},
        {"QxLv_IsSwapTriggerSignal", "IsSwapTriggerSignal", Code([](H h, int* e) { QxLv_IsSwapTriggerSignal(h, e); })},
        {"QxLv_IsSupportBiPhaseEncoder", "IsSupportBiphaseEncoder", Code([](H h, int* e) { QxLv_IsSupportBiPhaseEncoder(h, e); })},
        {"QxLv_SetEnInPointSignal", "SetEnInPointSignal", [](H h) { return QxLv_SetEnInPointSignal(h, 1); }},
        {"QxLv_GetEnInPointSignal", "GetEnInPointSignal", Code([](H h, int* e) { QxLv_GetEnInPointSignal(h, e); })},
        {"QxLv_HasTriggerSignalToCamera", "HasTriggerSignal", Code([](H h, int* e) { QxLv_HasTriggerSignalToCamera(h, e); })},
        {"QxLv_GetCameraTriggerEncoderData", "GetTriggerSignalEncodeNo", [](H h) {
             SQxEncoderData e{};
             return QxLv_GetCameraTriggerEncoderData(h, &e);
         }},
        // - image quality
        {"QxLv_EnableLaserAccelerator", "(the export itself)", [](H h) { return QxLv_EnableLaserAccelerator(h, 0); }},
        {"QxLv_EnableDenoiseMode", "EnableDenoise", [](H h) { return QxLv_EnableDenoiseMode(h, 0); }},
        {"QxLv_IsEnableDenoiseMode", "(the export itself)", Code([](H h, int* e) { QxLv_IsEnableDenoiseMode(h, e); })},
        {"QxLv_ConfigImageQuality", "", [](H h) { return QxLv_ConfigImageQuality(h, 2); }},
        {"QxLv_ConfigDynamicROI", "(the export itself)", [](H h) { return QxLv_ConfigDynamicROI(h, 0); }},
        {"QxLv_IsConfigDynamicROI", "(the export itself)", Code([](H h, int* e) { QxLv_IsConfigDynamicROI(h, e); })},
        {"QxLv_ConfigExposureValue", "(the export itself)", [](H h) { return QxLv_ConfigExposureValue(h, 100); }},
        {"QxLv_DisableAWBInfo", "(the export itself)", [](H h) { return QxLv_DisableAWBInfo(h, 1.0); }},
        {"QxLv_EnableAWBInfo", "(the export itself)", [](H h) {
             static uint8_t awb[64] = {};
             return QxLv_EnableAWBInfo(h, awb);
         }},
        {"QxLv_EnableColorCortectMatrix", "(the export itself)", [](H h) { return QxLv_EnableColorCortectMatrix(h, 0); }},
        {"QxLv_ConfigColorCortectMatrix", "(the export itself)", [](H h) {
             static float m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
             return QxLv_ConfigColorCortectMatrix(h, m);
         }},
        {"QxLv_QueryParamRange", "QueryParamRange", [](H h) {
             uint32_t a = 0, b = 0;
             return QxLv_QueryParamRange(h, 1, &a, &b);
         }},
        {"QxLv_EnableLowPowerMode", "EnableLowPowerMode", [](H h) { return QxLv_EnableLowPowerMode(h, 0); }},
        {"QxLv_EnterLowPowerDuration", "EnterLowPowerDuration", [](H h) { return QxLv_EnterLowPowerDuration(h, 1.5); }},
        {"QxLv_EnableGauss", "EnableGaussModeEx", [](H h) { return QxLv_EnableGauss(h, 1, 0); }},
        {"QxLv_IsEnableGauss", "IsEnableGaussModeEx", [](H h) {
             uint8_t a = 0, b = 0;
             return QxLv_IsEnableGauss(h, &a, &b);
         }},
        // - trace mark, laser output and laser light
        {"QxLv_EnableTraceMark", "", [](H h) { return QxLv_EnableTraceMark(h, 0); }},
        {"QxLv_IsEnableTraceMark", "", [](H h) {
             uint8_t on = 0;
             return QxLv_IsEnableTraceMark(h, &on);
         }},
        {"QxLv_SetMarkTraceDistance", "", [](H h) { return QxLv_SetMarkTraceDistance(h, 2.0f); }},
        {"QxLv_GetMarkTraceDistance", "", [](H h) {
             float d = 0;
             return QxLv_GetMarkTraceDistance(h, &d);
         }},
        {"QxLv_ResetMarkSequenceID", "", [](H h) {
             uint32_t ids[2] = {1, 2};
             return QxLv_ResetMarkSequenceID(h, ids, 2);
         }},
        {"QxLv_GetMarkSequenceID", "", [](H h) {
             uint32_t ids[4], n = 4;
             return QxLv_GetMarkSequenceID(h, ids, &n);
         }},
        {"QxLv_EnableOutputTearData", "", [](H h) { return QxLv_EnableOutputTearData(h, 0); }},
        {"QxLv_SetOutputLaserInterval", "SetOutputLaserInterval", [](H h) { return QxLv_SetOutputLaserInterval(h, 1); }},
        {"QxLv_GetOutputLaserInterval", "GetOutputLaserInterval", [](H h) {
             uint32_t v = 0;
             return QxLv_GetOutputLaserInterval(h, &v);
         }},
        {"QxLv_EnableOnlyOutputTearResult", "EnableOutputTearData", [](H h) { return QxLv_EnableOnlyOutputTearResult(h, 0); }},
        {"QxLv_IsEnableOnlyOutputTearResult", "IsEnableOutputTearData", Code([](H h, int* e) { QxLv_IsEnableOnlyOutputTearResult(h, e); })},
        {"QxLv_GetExtLaserLightRange", "GetExtLaserLightRange", Code([](H h, int* e) { QxLv_GetExtLaserLightRange(h, e); })},
        {"QxLv_SetLaserLightLevel", "SetLaserLightLevel", [](H h) { return QxLv_SetLaserLightLevel(h, 10); }},
        {"QxLv_GetLaserLightLevel", "GetLaserLightLevel", Code([](H h, int* e) { QxLv_GetLaserLightLevel(h, e); })},
        {"QxLv_SetIsSupportTurnOffLaserLight", "SetIsSupportTurnOffLaserLight", [](H h) { return QxLv_SetIsSupportTurnOffLaserLight(h, 0); }},
        {"QxLv_IsSupportTurnOffLaserLight", "IsSupportTurnOffLaserLight", Code([](H h, int* e) { QxLv_IsSupportTurnOffLaserLight(h, e); })},
        {"QxLv_SetIsSupportChangeLaserLightLevel", "SetIsSupportChangeLaserLightLevel", [](H h) { return QxLv_SetIsSupportChangeLaserLightLevel(h, 0); }},
        {"QxLv_IsSupportChangeLaserLightLevel", "IsSupportChangeLaserLightLevel", Code([](H h, int* e) { QxLv_IsSupportChangeLaserLightLevel(h, e); })},
        {"QxLv_TurnOffLaserLight", "IQxHardwareLaserLight::EnableLaserLight", [](H h) { return QxLv_TurnOffLaserLight(h, 0); }},
        {"QxLv_IsTurnOffLaserLight", "IQxHardwareLaserLight::IsEnableLaserLight", [](H h) { return QxLv_IsTurnOffLaserLight(h, nullptr) * 0; }},

        // camera cover, IO control, camera servo, linear actuator
        {"QxLv_IsSupportCoverCamera", "IsSupportCameraServo",
         Code([](H h, int* e) { QxLv_IsSupportCoverCamera(h, e); })},
        {"QxLv_CoverCamera", "CoverCamera", [](H h) { return QxLv_CoverCamera(h, 0); }},
        {"QxLv_IsCoverCamera", "IsCameraCovered", Code([](H h, int* e) { QxLv_IsCoverCamera(h, e); })},
        {"QxLv_EnableAutoCoverControl", "EnableAutoCoverControl",
         [](H h) { return QxLv_EnableAutoCoverControl(h, 0); }},
        {"QxLv_IsEnableAutoCoverControl", "IsEnableAutoCoverControl",
         Code([](H h, int* e) { QxLv_IsEnableAutoCoverControl(h, e); })},
        {"QxLv_IsSupportIOControl", "IsSupportIOControl", Code([](H h, int* e) { QxLv_IsSupportIOControl(h, e); })},
        {"QxLv_EnableIOControl", "EnableIOControl", [](H h) { return QxLv_EnableIOControl(h, 1); }},
        {"QxLv_IsEnableIOControl", "IsEnableIOControl", Code([](H h, int* e) { QxLv_IsEnableIOControl(h, e); })},
        {"QxLv_SetIOControlDbcTh", "SetIODbdTh", [](H h) { return QxLv_SetIOControlDbcTh(h, 500); }},
        {"QxLv_GetIOControlDbcTh", "GetIODbdTh", Code([](H h, int* e) { QxLv_GetIOControlDbcTh(h, e); })},
        {"QxLv_InstallServoMotor", "InstallServoMotor", [](H h) { return QxLv_InstallServoMotor(h, 1); }},
        {"QxLv_IsInstallServoMotor", "IsInstallServoMotor",
         Code([](H h, int* e) { QxLv_IsInstallServoMotor(h, e); })},
        {"QxLv_SetAutoCoverControlParam", "SetAutoCoverControlParam",
         [](H h) { return QxLv_SetAutoCoverControlParam(h, SQxAutoCoverControlParam{500, 2000, 10}); }},
        {"QxLv_GetAutoCoverControlParam", "GetAutoCoverControlParam",
         [](H h) {
             SQxAutoCoverControlParam p{};
             return QxLv_GetAutoCoverControlParam(h, &p);
         }},
        {"QxLv_SetAntiReflectGainType", "SetAntiReflectGainType",
         [](H h) { return QxLv_SetAntiReflectGainType(h, 1); }},
        {"QxLv_GetAntiReflectGainType", "GetAntiReflectGainType",
         Code([](H h, int* e) { QxLv_GetAntiReflectGainType(h, e); })},
        {"QxLv_SetCameraServoPola", "SetCameraServoPola", [](H h) { return QxLv_SetCameraServoPola(h, 0); }},
        {"QxLv_GetCameraServoPola", "GetCameraServoPola",
         [](H h) {
             uint32_t v = 0;
             return QxLv_GetCameraServoPola(h, &v);
         }},
        {"QxLv_SetCameraServoStatusPlusWidth", "SetCameraServoStatusPlusWidth",
         [](H h) { return QxLv_SetCameraServoStatusPlusWidth(h, 1, 50000); }},
        {"QxLv_GetCameraServoStatusPlusWidth", "GetCameraServoStatusPlusWidth",
         [](H h) {
             uint32_t v = 0;
             return QxLv_GetCameraServoStatusPlusWidth(h, 0, &v);
         }},
        {"QxLv_SetCameraServoSpeedCycle", "SetCameraServoSpeedCycle",
         [](H h) { return QxLv_SetCameraServoSpeedCycle(h, 2000000); }},
        {"QxLv_GetCameraServoSpeedCycle", "GetCameraServoSpeedCycle",
         [](H h) {
             uint32_t v = 0;
             return QxLv_GetCameraServoSpeedCycle(h, &v);
         }},
        {"QxLv_SetCameraServoWaitTime", "SetCameraServoWaitTime", [](H h) { return QxLv_SetCameraServoWaitTime(h, 3); }},
        {"QxLv_GetCameraServoWaitTime", "GetCameraServoWaitTime",
         [](H h) {
             uint32_t v = 0;
             return QxLv_GetCameraServoWaitTime(h, &v);
         }},
        {"QxLv_SetCameraServoMoveCount", "SetCameraServoMoveCount",
         [](H h) { return QxLv_SetCameraServoMoveCount(h, 10); }},
        {"QxLv_GetCameraServoMoveCount", "GetCameraServoMoveCount",
         [](H h) {
             uint32_t v = 0;
             return QxLv_GetCameraServoMoveCount(h, &v);
         }},
        {"QxLv_SetCameraServoPlusWidth", "SetServoPlusWidth",
         [](H h) { return QxLv_SetCameraServoPlusWidth(h, 50000); }},
        {"QxLv_SetCameraServoDefaultPlusWidth", "SetServoDefaultPlusWidth",
         [](H h) { return QxLv_SetCameraServoDefaultPlusWidth(h, 200000); }},
        {"QxLv_GetCameraServoDefaultPlusWidth", "GetServoDefaultPlusWidth",
         [](H h) {
             uint32_t v = 0;
             return QxLv_GetCameraServoDefaultPlusWidth(h, &v);
         }},
        {"QxLv_SetSupportLinearActuatorDevice", "Support",
         [](H h) { return QxLv_SetSupportLinearActuatorDevice(h, 1); }},
        {"QxLv_LinearActuatorFindZero", "FindZero", [](H h) { return QxLv_LinearActuatorFindZero(h); }},
        {"QxLv_LinearActuatorMFindZero", "MFindZero", [](H h) { return QxLv_LinearActuatorMFindZero(h); }},
        {"QxLv_EnableLinearActuatorCover", "EnableCover", [](H h) { return QxLv_EnableLinearActuatorCover(h, 1); }},
        {"QxLv_IsEnableLinearActuatorCover", "IsEnableCover",
         Code([](H h, int* e) { QxLv_IsEnableLinearActuatorCover(h, e); })},
        {"QxLv_LinearActuatorSaveClosePos", "SaveClosePos", [](H h) { return QxLv_LinearActuatorSaveClosePos(h); }},
        {"QxLv_IsSupportLinearActuatorCover", "IsSupport",
         Code([](H h, int* e) { QxLv_IsSupportLinearActuatorCover(h, e); })},
        {"QxLv_SetLRSensorImageType", "SetLRSensorImageType", [](H h) { return QxLv_SetLRSensorImageType(h, 7, 7); }},
        // library services and device data channels (algorithm library ground)
        {"QxLv_QueryHandle", "", [](H h) {
             void* d = QxLv_QueryHandle(h);
             if (d) static_cast<IQxUnknown*>(d)->Release();
             return d ? 0 : -1;
         }},
        {"QxLv_QueryEyeHandle", "", [](H h) { return QxLv_QueryEyeHandle(h) ? -1 : 0; }},
        {"QxLv_QueryDeviceData", "", [](H h) {
             void* r = nullptr;
             const int c = QxLv_QueryDeviceData(h, &r);
             if (r) static_cast<IQxUnknown*>(r)->Release();
             return c;
         }},
        {"QxLv_QueryAIObject", "", [](H h) {
             void* o = nullptr;
             return QxLv_QueryAIObject(h, "no-such-package", &o) == keErrorCode_ZeroDataLength ? 0 : -1;
         }},
        {"QxLv_QueryAIObjectEx", "", [](H h) {
             void* o = nullptr;
             char block[64];
             return QxLv_QueryAIObjectEx(h, "no-such-package", &o, block) == keErrorCode_ZeroDataLength ? 0 : -1;
         }},
        {"QxLv_QueryAlgoCore", "", [](H h) { return QxLv_QueryAlgoCore(h, 0) ? -1 : 0; }},
        {"QxLv_EnableAutoChangeSwingROI", "", [](H h) {
             QxLv_EnableAutoChangeSwingROI(h, 0);
             return 0;
         }},
        {"QxLv_ResetDevice", "(the export itself)", [](H h) { return QxLv_ResetDevice(h); }},
        {"QxLv_SendDataToPeta", "SendDataToPeta", [](H h) {
             const unsigned char d[3] = {1, 2, 3};
             return QxLv_SendDataToPeta(h, d, 3);
         }},
        {"QxLv_ActivePetaLinux", "ActivePetaLinux", [](H h) { return QxLv_ActivePetaLinux(h, 0x101); }},
        {"QxLv_EnablePetaLinux", "ActivePetaLinux", [](H h) { return QxLv_EnablePetaLinux(h, 1); }},
        {"QxLv_ActivePSChannel", "ActivePSChannel", [](H h) { return QxLv_ActivePSChannel(h, 1); }},
        {"QxLv_SendCustomDataToPS", "SendCustomTransData", [](H h) {
             const unsigned char d[5] = {5, 4, 3, 2, 1};
             return QxLv_SendCustomDataToPS(h, d, 5);
         }},
        {"QxLv_SendCoalSpecialCommand", "SendEyeCmd", [](H h) {
             const unsigned char d[2] = {9, 9};
             const int c = QxLv_SendCoalSpecialCommand(h, 1, d, 2);
             return c == kNS ? c : 0;  // the sensor's own answer to message 100
         }},
        {"QxLv_GetCoalSpecialCommand", "SendEyeCmd", [](H h) {
             unsigned char reply[16];
             const int c = QxLv_GetCoalSpecialCommand(h, 1, reply, 16);
             return c == kNS ? c : 0;
         }},
        {"QxLv_WriteCustomData", "(the export itself)", [](H h) {
             const unsigned char d[4] = {};
             return QxLv_WriteCustomData(h, d, 4);
         }},
        {"QxLv_ReadCustomData", "(the export itself)", [](H h) {
             unsigned char d[4];
             unsigned int n = 4;
             return QxLv_ReadCustomData(h, d, &n);
         }},
        {"QxLv_SetCustomCommand", "SetCustomCommand", [](H h) { return QxLv_SetCustomCommand(h, 1, 2, 3); }},
        {"QxLv_GetCustomCommand", "ReadCustomCommand", [](H h) {
             unsigned int v = 0;
             return QxLv_GetCustomCommand(h, 1, 2, &v);
         }},
        {"QxLv_SetSPICustomData", "WriteSPICustomData", [](H h) {
             const unsigned char d[2] = {};
             return QxLv_SetSPICustomData(h, d, 2);
         }},
        {"QxLv_SetDeviceID", "WriteDeviceID", [](H h) { return QxLv_SetDeviceID(h, "ID-0001"); }},
        {"QxLv_RenameDeviceName", "RenameDeviceName", [](H h) { return QxLv_RenameDeviceName(h, "inert"); }},
        {"QxLv_WriteMultiDevData", "WriteCustomData", [](H h) {
             double t[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}, r[2] = {-5, 5};
             return QxLv_WriteMultiDevData(h, 1, t, r);
         }},
        {"QxLv_WriteMultiDevOrder", "WriteCustomData", [](H h) { return QxLv_WriteMultiDevOrder(h, 2); }},
        {"QxLv_ReadMultiDevData", "ReadCustomData", [](H h) {
             int index = 0;
             double t[3][4], r[2];
             const int c = QxLv_ReadMultiDevData(h, &index, t, r);
             return c == 0 && index == 1 && r[1] == 5 ? 0 : (c ? c : -1);
         }},
        {"QxLv_ReadMultiDevOrder", "ReadCustomData", [](H h) {
             int order = 0;
             const int c = QxLv_ReadMultiDevOrder(h, &order);
             return c == 0 && order == 2 ? 0 : (c ? c : -1);
         }},
        // the laser tool: settings and results kept by the library
        {"QxLv_BeginDetectLaser", "", [](H h) { return QxLv_BeginDetectLaser(h); }},
        // the colour time offset, with the laser tool bound
        {"QxLv_AutoCalcRGBAsyncParam", "SetRGBASyncParamData", [](H h) { return QxLv_AutoCalcRGBAsyncParam(h); }},
        {"QxLv_GetRGBAsyncRect", "GetRGBASyncParamData",
         [](H h) {
             SQxLvROIRect r[2];
             return QxLv_GetRGBAsyncRect(h, r);
         }},
        {"QxLv_GetRGBViewXSize", "CalcMaxDx",
         [](H h) {
             uint32_t v = 0;
             return QxLv_GetRGBViewXSize(h, &v);
         }},
        {"QxLv_ConfigLaserBeginOffsetValue", "", [](H h) { return QxLv_ConfigLaserBeginOffsetValue(h, 1.0); }},
        {"QxLv_ConfigLaserLineFilterHeight", "", [](H h) { return QxLv_ConfigLaserLineFilterHeight(h, 100.0); }},
        {"QxLv_ConfigLaserLineMaxDeviation", "", [](H h) { return QxLv_ConfigLaserLineMaxDeviation(h, 1.0); }},
        {"QxLv_ConfigLaserObjRunSpeedValue", "", [](H h) { return QxLv_ConfigLaserObjRunSpeedValue(h, 10.0); }},
        {"QxLv_ConfigLaserRollerRadius", "", [](H h) { return QxLv_ConfigLaserRollerRadius(h, 10.0); }},
        {"QxLv_EnableFillLaserPoint", "", [](H h) { return QxLv_EnableFillLaserPoint(h, 0); }},
        {"QxLv_IsEnableFillLaserPoint", "",
         [](H h) {
             uint8_t on = 0;
             return QxLv_IsEnableFillLaserPoint(h, &on);
         }},
        {"QxLv_EnableLaserLineFilter", "", [](H h) { return QxLv_EnableLaserLineFilter(h, 0, 0); }},
        {"QxLv_IsEnableLaserLineFilter", "", Code([](H h, int* e) { QxLv_IsEnableLaserLineFilter(h, 0, e); })},
        {"QxLv_EnableLaserLineFilterHeight", "", [](H h) { return QxLv_EnableLaserLineFilterHeight(h, 0); }},
        {"QxLv_IsEnableLaserLineFilterHeight", "", Code([](H h, int* e) { QxLv_IsEnableLaserLineFilterHeight(h, e); })},
        {"QxLv_GetLaserLineFilterHeight", "",
         [](H h) {
             double v = 0;
             return QxLv_GetLaserLineFilterHeight(h, &v);
         }},
        {"QxLv_SetLaserLineFilterRange", "GetMaxWorkRange",
         [](H h) { return QxLv_SetLaserLineFilterRange(h, 0, range); }},
        {"QxLv_GetLaserLineFilterRange", "", [](H h) { return QxLv_GetLaserLineFilterRange(h, 0, range); }},
        {"QxLv_SetLaserCaptureInterval", "", [](H h) { return QxLv_SetLaserCaptureInterval(h, 1); }},
        {"QxLv_GetLaserCaptureInterval", "",
         [](H h) {
             int v = 0;
             return QxLv_GetLaserCaptureInterval(h, &v);
         }},
        {"QxLv_SetLaserEncoderDistancePerPulse", "", [](H h) { return QxLv_SetLaserEncoderDistancePerPulse(h, 0.01); }},
        {"QxLv_GetLaserEncoderDistancePerPulse", "",
         [](H h) {
             double v = 0;
             return QxLv_GetLaserEncoderDistancePerPulse(h, &v);
         }},
        {"QxLv_SetLaserEncoderParamType", "", [](H h) { return QxLv_SetLaserEncoderParamType(h, 0); }},
        {"QxLv_GetLaserEncoderParamType", "",
         [](H h) {
             int v = 0;
             return QxLv_GetLaserEncoderParamType(h, &v);
         }},
        {"QxLv_SetLaserEncoderResolution", "", [](H h) { return QxLv_SetLaserEncoderResolution(h, 1000); }},
        {"QxLv_GetLaserEncoderResolution", "",
         [](H h) {
             int v = 0;
             return QxLv_GetLaserEncoderResolution(h, &v);
         }},
        {"QxLv_SetLaserLineFixedStep", "", [](H h) { return QxLv_SetLaserLineFixedStep(h, 0.1); }},
        {"QxLv_GetLaserLineFixedStep", "",
         [](H h) {
             double v = 0;
             return QxLv_GetLaserLineFixedStep(h, &v);
         }},
        {"QxLv_SetLaserMinSlotDeep", "", [](H h) { return QxLv_SetLaserMinSlotDeep(h, 1.0); }},
        {"QxLv_SetLaserObjRunDirection", "", [](H h) { return QxLv_SetLaserObjRunDirection(h, 0); }},
        {"QxLv_GetLaserObjRunDirection", "",
         [](H h) {
             int v = 0;
             return QxLv_GetLaserObjRunDirection(h, &v);
         }},
        {"QxLv_GetLaserObjRunSpeedValue", "",
         [](H h) {
             double v = 0;
             return QxLv_GetLaserObjRunSpeedValue(h, &v);
         }},
        {"QxLv_GetLaserRollerRadius", "",
         [](H h) {
             double v = 0;
             return QxLv_GetLaserRollerRadius(h, &v);
         }},
        {"QxLv_SetOutputLaserLinesEachTime", "", [](H h) { return QxLv_SetOutputLaserLinesEachTime(h, 1); }},
        {"QxLv_GetOutputLaserLinesEachTime", "",
         [](H h) {
             int v = 0;
             return QxLv_GetOutputLaserLinesEachTime(h, &v);
         }},
        {"QxLv_SetPointCloudProcMode", "", [](H h) { return QxLv_SetPointCloudProcMode(h, 0); }},
        {"QxLv_GetPointCloudProcMode", "",
         [](H h) {
             int v = 0;
             return QxLv_GetPointCloudProcMode(h, &v);
         }},
        {"QxLv_DetectLaser", "Detect", [](H h) { return QxLv_DetectLaser(h, 0); }},
        {"QxLv_GetLaserResultPointCount", "", [](H h) { return QxLv_GetLaserResultPointCount(h); }},
        {"QxLv_GetLaser2DResult", "",
         [](H h) {
             SQxLv2DPosition p[4];
             int n = 4;
             return QxLv_GetLaser2DResult(h, p, &n);
         }},
        {"QxLv_GetLaser3DResult", "",
         [](H h) {
             SQxLv3DPosition p[4];
             int n = 4;
             return QxLv_GetLaser3DResult(h, p, &n);
         }},
        {"QxLv_GetLaserSlotResultPeakPonitCount", "", [](H h) { return QxLv_GetLaserSlotResultPeakPonitCount(h); }},
        {"QxLv_GetLaserSlotResultValleyPonitCount", "", [](H h) { return QxLv_GetLaserSlotResultValleyPonitCount(h); }},
        {"QxLv_GetLaserSlot2DResult", "",
         [](H h) {
             SQxLv2DPosition p[4], v[4];
             int a = 4, b = 4;
             return QxLv_GetLaserSlot2DResult(h, p, &a, v, &b);
         }},
        {"QxLv_GetLaserSlot3DResult", "",
         [](H h) {
             SQxLv3DPosition p[4], v[4];
             int a = 4, b = 4;
             return QxLv_GetLaserSlot3DResult(h, p, &a, v, &b);
         }},
        {"QxLv_GetLaserImageResult", "",
         [](H h) {
             SQxLvImageData *a = nullptr, *b = nullptr;
             int rc = QxLv_GetLaserImageResult(h, &a, &b);
             if (a) QxLv_ReleaseImage(&a);
             if (b) QxLv_ReleaseImage(&b);
             return rc;
         }},
        {"QxLv_GetAutoDetectResultSurface", "GetLaserResultSurface",
         [](H h) {
             SQxLvImageData* a = nullptr;
             int rc = QxLv_GetAutoDetectResultSurface(h, &a);
             if (a) QxLv_ReleaseImage(&a);
             return rc;
         }},
        // colour calibration exports of the upper-case prefix
        {"QXLV_GetRGBCalibParam", "GetRGBCalibParam",
         [](H h) {
             float in[9], ex[16];
             SQxVideoResolution res{};
             SQxLv2DPointShortU* map = nullptr;
             int rc = QXLV_GetRGBCalibParam(h, in, ex, &res, &map);
             if (map) QXLV_ReleaseRGBMapData(h, &map);
             return rc;
         }},
        {"QXLV_ReleaseRGBMapData", "ReleaseRGBMapData",
         [](H h) {
             SQxLv2DPointShortU* map = nullptr;
             return QXLV_ReleaseRGBMapData(h, &map);
         }},
        // swing motor and dust cover
        {"QxLv_IsSupportSwingMotor", "QuerySwingDevice", Code([](H h, int* e) { QxLv_IsSupportSwingMotor(h, e); })},
        {"QxLv_EnableSwingMotor", "IQxSwingMotorDevice::Enable", [](H h) { return QxLv_EnableSwingMotor(h, 0); }},
        {"QxLv_EnableSwingMotorEx", "IQxSwingMotorDevice::Enable", [](H h) { return QxLv_EnableSwingMotorEx(h, 0, 1); }},
        {"QxLv_IsEnableSwingMotor", "IsEnable", Code([](H h, int* e) { QxLv_IsEnableSwingMotor(h, e); })},
        {"QxLv_EnableLaserLight", "EnableLaserLight", [](H h) { return QxLv_EnableLaserLight(h, 1); }},
        {"QxLv_IsEnableLaserLight", "IsEnableLaserLight", [](H h) { return QxLv_IsEnableLaserLight(h) == 1 ? 0 : -1; }},
        {"QxLv_SetLaserLight", "SetLaserLight", [](H h) { return QxLv_SetLaserLight(h, 600); }},
        {"QxLv_GetLaserLight", "GetLaserLight", Code([](H h, int* e) { QxLv_GetLaserLight(h, e); })},
        {"QxLv_EnableSaveSwingParam", "EnableFlash", [](H h) { return QxLv_EnableSaveSwingParam(h, 1); }},
        {"QxLv_SetSwingAngleSpeed", "SetAngleSpeed", [](H h) { return QxLv_SetSwingAngleSpeed(h, 50); }},
        {"QxLv_GetSwingAngleSpeed", "GetAngleSpeed",
         [](H h) {
             int s = 0;
             return QxLv_GetSwingAngleSpeed(h, &s);
         }},
        {"QxLv_GetSwingAngleSpeedRange", "GetSwingAngleSpeedRange",
         [](H h) {
             int a = 0, b = 0;
             return QxLv_GetSwingAngleSpeedRange(h, &a, &b);
         }},
        {"QxLv_SetSwingBackAngleSpeed", "SetSwingBackAngleSpeed", [](H h) { return QxLv_SetSwingBackAngleSpeed(h, 90); }},
        {"QxLv_GetSwingBackAngleSpeed", "GetSwingBackAngleSpeed",
         [](H h) {
             int s = 0;
             return QxLv_GetSwingBackAngleSpeed(h, &s);
         }},
        {"QxLv_EnableCheckSwingAngleSpeed", "EnableCheckSwingAngleSpeed",
         [](H h) { return QxLv_EnableCheckSwingAngleSpeed(h, 1); }},
        {"QxLv_IsEnableCheckSwingAngleSpeed", "IsEnableCheckSwingAngleSpeed",
         [](H h) {
             uint8_t on = 0;
             return QxLv_IsEnableCheckSwingAngleSpeed(h, &on);
         }},
        {"QxLv_SetSwingSpeedFactor", "SetSpeedFactor", [](H h) { return QxLv_SetSwingSpeedFactor(h, 1.5f); }},
        {"QxLv_SetSwingMotorAngle", "SetMotorAngle", [](H h) { return QxLv_SetSwingMotorAngle(h, 10, 50); }},
        {"QxLv_GetSwingMotorAngle", "GetMotorAngle",
         [](H h) {
             int a = 0, b = 0;
             return QxLv_GetSwingMotorAngle(h, &a, &b);
         }},
        {"QxLv_SetSwingCurPosToMotorStartPos", "SetCurPosToMotorStartPos",
         [](H h) {
             QxLv_RotateSwing(h, 12.0f);
             return QxLv_SetSwingCurPosToMotorStartPos(h);
         }},
        {"QxLv_SetSwingCurPosToMotorEndPos", "SetCurPosToMotorEndPos",
         [](H h) {
             QxLv_RotateSwing(h, 48.0f);
             return QxLv_SetSwingCurPosToMotorEndPos(h);
         }},
        {"QxLv_GetSwingMotorInfo", "GetSwingMotorInfo",
         [](H h) {
             SQxSwingMotorDevInfo i{};
             return QxLv_GetSwingMotorInfo(h, &i);
         }},
        {"QxLv_RotateSwing", "Rotate", [](H h) { return QxLv_RotateSwing(h, 20.0f); }},
        {"QxLv_RotateSwingToStartPos", "RotateToStartPos", [](H h) { return QxLv_RotateSwingToStartPos(h); }},
        {"QxLv_GetSwingCurAngle", "GetCurAngle", Code([](H h, int* e) { QxLv_GetSwingCurAngle(h, e); })},
        {"QxLv_SetSwingStopAngle", "SetStopAngle", [](H h) { return QxLv_SetSwingStopAngle(h, 25); }},
        {"QxLv_GetSwingStopAngle", "GetStopAngle", Code([](H h, int* e) { QxLv_GetSwingStopAngle(h, e); })},
        {"QxLv_SetSwingRotateDirect", "SetSwingRotateDirect", [](H h) { return QxLv_SetSwingRotateDirect(h, 0); }},
        {"QxLv_GetSwingRotateDirect", "GetSwingRotateDirect",
         [](H h) {
             int d = 0;
             return QxLv_GetSwingRotateDirect(h, &d);
         }},
        {"QxLv_SetSwingEndAngleThres", "SetEndAngleThres", [](H h) { return QxLv_SetSwingEndAngleThres(h, 4.0f); }},
        {"QxLv_GetSwingEndAngleThres", "GetEndAngleThres", Code([](H h, int* e) { QxLv_GetSwingEndAngleThres(h, e); })},
        {"QxLv_IsSupportEndAngleThres", "IsSupportStaticPanelCalib",
         Code([](H h, int* e) { QxLv_IsSupportEndAngleThres(h, e); })},
        {"QxLv_SetRoateAngleThres", "SetRoateAngleThres", [](H h) { return QxLv_SetRoateAngleThres(h, 2.5f); }},
        {"QxLv_GetRoateAngleThres", "GetRoateAngleThres", Code([](H h, int* e) { QxLv_GetRoateAngleThres(h, e); })},
        {"QxLv_SetSwingScanMode", "SetScanMode", [](H h) { return QxLv_SetSwingScanMode(h, 1); }},
        {"QxLv_GetSwingScanMode", "GetScanMode", [](H h) { return QxLv_GetSwingScanMode(h) == 1 ? 0 : -1; }},
        {"QxLv_SetSwingStopTime", "SetStopTime", [](H h) { return QxLv_SetSwingStopTime(h, 800); }},
        {"QxLv_SwingMoveLeft", "MoveLeft", [](H h) { return QxLv_SwingMoveLeft(h); }},
        {"QxLv_SwingMoveRight", "MoveRight", [](H h) { return QxLv_SwingMoveRight(h); }},
        {"QxLv_SetSwingZeroPos", "SetZeroPos", [](H h) { return QxLv_SetSwingZeroPos(h); }},
        {"QxLv_SetSwingLeftLimit", "SetLeftLimitPos", [](H h) { return QxLv_SetSwingLeftLimit(h); }},
        {"QxLv_SetSwingRightLimit", "SetRightLimitPos", [](H h) { return QxLv_SetSwingRightLimit(h); }},
        {"QxLv_SetSwingMotorWorkRange", "SetWorkDistanceRange",
         [](H h) { return QxLv_SetSwingMotorWorkRange(h, 300.0, 600.0); }},
        {"QxLv_GetSwingMotorWorkRange", "GetWorkDistanceRange",
         [](H h) {
             double a = 0, b = 0;
             return QxLv_GetSwingMotorWorkRange(h, &a, &b);
         }},
        {"QxLv_QuerySwingStatus", "QuerySwingStatus", Code([](H h, int* e) { QxLv_QuerySwingStatus(h, e); })},
        {"QxLv_QueryMotorZero", "QueryMotorZero", Code([](H h, int* e) { QxLv_QueryMotorZero(h, e); })},
        {"QxLv_GetSwingVersionCode", "GetSwingVersionCode",
         [](H h) { return QxLv_GetSwingVersionCode(h) > 0 ? 0 : -1; }},
        {"QxLv_FindSwing", "FindSwingMotor", Code([](H h, int* e) { QxLv_FindSwing(h, e); })},
        {"QxLv_SetSpeedPI", "SetSpeedPI", [](H h) { return QxLv_SetSpeedPI(h, 3, 4); }},
        {"QxLv_GetSpeedPI", "GetSpeedPI",
         [](H h) {
             uint8_t p = 0, i = 0;
             return QxLv_GetSpeedPI(h, &p, &i);
         }},
        {"QxLv_SetCurrentPI", "SetCurrentPI", [](H h) { return QxLv_SetCurrentPI(h, 5, 6); }},
        {"QxLv_GetCurrentPI", "GetCurrentPI",
         [](H h) {
             uint8_t p = 0, i = 0;
             return QxLv_GetCurrentPI(h, &p, &i);
         }},
        {"QxLv_EnableSwingAdjustPI", "EnableAdjustPID", [](H h) { return QxLv_EnableSwingAdjustPI(h, 1); }},
        {"QXLV_UpdateSwing", "Update",
         [](H h) {
             const char* path = "swing-update.bin";
             if (FILE* f = fopen(path, "wb")) {
                 fwrite("controller image 65 bytes long..................................", 1, 65, f);
                 fclose(f);
             }
             return QXLV_UpdateSwing(h, path);
         }},
        {"QXLV_ResetSwing", "ResetMotor", [](H h) { return QXLV_ResetSwing(h); }},
        {"QxLv_RebootSwing", "Reboot", [](H h) { return QxLv_RebootSwing(h); }},
        {"QXLV_FindMotorZero", "FindMotorZero", [](H h) { return QXLV_FindMotorZero(h); }},
        {"QXLV_MotorSelfCheck", "MotorSelfCheck", [](H h) { return QXLV_MotorSelfCheck(h); }},
        {"QxLv_CheckSwingSPIComm", "CheckSPIComm", [](H h) { return QxLv_CheckSwingSPIComm(h); }},
        {"QxLv_GetSwingDevLog", "ReadSwingDevLog",
         [](H h) {
             unsigned char b[64];
             uint32_t n = sizeof b;
             return QxLv_GetSwingDevLog(h, b, &n);
         }},
        {"QxLv_SaveDustCoverConfigType", "SaveDustCoverConfigType",
         [](H h) { return QxLv_SaveDustCoverConfigType(h, 1); }},
        {"QxLv_ApplyDustCoverConfigType", "LoadDustCoverConfigType",
         [](H h) { return QxLv_ApplyDustCoverConfigType(h, 1); }},
        {"QxLv_QueryDustCoverConfigType", "QueryDustCoverConfigType",
         Code([](H h, int* e) { QxLv_QueryDustCoverConfigType(h, e); })},
        {"QxLv_IsSupportApplyDustCoverConfig", "QueryDustCoverConfigType",
         Code([](H h, int* e) { QxLv_IsSupportApplyDustCoverConfig(h, e); })},
        {"QxLv_SetOpenCoverRound", "SetOpenCoverRound", [](H h) { return QxLv_SetOpenCoverRound(h, -20); }},
        {"QxLv_GetOpenCoverRound", "GetOpenCoverRound", Code([](H h, int* e) { QxLv_GetOpenCoverRound(h, e); })},
        {"QxLv_SetDustOpenAngle", "SetDustOpenAngle", [](H h) { return QxLv_SetDustOpenAngle(h, 40); }},
        {"QxLv_GetDustOpenAngle", "GetDustOpenAngle", Code([](H h, int* e) { QxLv_GetDustOpenAngle(h, e); })},
        {"QxLv_SetCloseCoverOffset", "SetCloseCoverOffset", [](H h) { return QxLv_SetCloseCoverOffset(h, -3); }},
        {"QxLv_GetCloseCoverOffset", "GetCloseCoverOffset", Code([](H h, int* e) { QxLv_GetCloseCoverOffset(h, e); })},
        // streams: each started and stopped again
        {"QxLv_StartAutoDetectEx", "BeginGetAutoDetect",
         [](H h) { return QxLv_StartAutoDetectEx(h, keResultDataType_PointF, 0, OnLine, nullptr); }},
        {"QxLv_IsAutoDetecting", "IsAutoDetecting", Code([](H h, int* e) { QxLv_IsAutoDetecting(h, e); })},
        {"QxLv_StopAutoDetect", "EndGetAutoDetect", [](H h) { return QxLv_StopAutoDetect(h); }},
        {"QxLv_StartAutoDetect", "BeginGetAutoDetect",
         [](H h) {
             int rc = QxLv_StartAutoDetect(h, 0, OnPoints, nullptr);
             QxLv_StopAutoDetect(h);
             return rc;
         }},
        {"QxLv_StartAutoDetectForTracking", "SetToTrackingScanMode",
         [](H h) { return QxLv_StartAutoDetectForTracking(h, keResultDataType_PointF, 0, OnLine, nullptr); }},
        {"QxLv_StopAutoDetectForTracking", "EndGetAutoDetect", [](H h) { return QxLv_StopAutoDetectForTracking(h); }},
        {"QxLv_StartCapture", "BeginGetAutoDetect", [](H h) { return QxLv_StartCapture(h, OnFrame, nullptr); }},
        {"QxLv_StopCapture", "EndGetAutoDetect", [](H h) { return QxLv_StopCapture(h); }},
        {"QxLv_EndDetectLaser", "",
         [](H h) {
             QxLv_EndDetectLaser(h);
             return 0;
         }},
        // aggregate detection (a detector of the stand-in library where the library is found)
        {"QxLv_BeginDetectAggregate", "", [](H h) { return QxLv_BeginDetectAggregate(h); }},
        {"QxLv_ConfigAggregatesFilterHeight", "", [](H h) { return QxLv_ConfigAggregatesFilterHeight(h, 499.0); }},
        {"QxLv_ConfigAggregateRunSpeed", "", [](H h) { return QxLv_ConfigAggregateRunSpeed(h, 0, 10.0); }},
        {"QxLv_ConfigAggregateValidCount", "", [](H h) { return QxLv_ConfigAggregateValidCount(h, 1); }},
        {"QxLv_ConfigExcludeLineCount", "", [](H h) { return QxLv_ConfigExcludeLineCount(h, 0); }},
        {"QxLv_SwitchAggragateDetect", "", [](H h) { return QxLv_SwitchAggragateDetect(h, 0); }},
        {"QxLv_SetAggregateBaseInfo", "", [](H h) { return QxLv_SetAggregateBaseInfo(h, "a", "b"); }},
        {"QxLv_DetectAggregateLaser", "", [](H h) { return QxLv_DetectAggregateLaser(h); }},
        {"QxLv_GetAggregateLaserResultPointCount", "",
         [](H h) { return QxLv_GetAggregateLaserResultPointCount(h) >= 0 ? 0 : -1; }},
        {"QxLv_GetAggregateLaser2DResult", "", [](H h) {
             SQxLv2DPosition p[4];
             int n = 4;
             return QxLv_GetAggregateLaser2DResult(h, p, &n);
         }},
        {"QxLv_GetAggregateLaser3DResult", "", [](H h) {
             SQxLv3DPosition p[4];
             int n = 4;
             return QxLv_GetAggregateLaser3DResult(h, p, &n);
         }},
        {"QxLv_GetAggregateImageResult", "", [](H h) {
             SQxLvImageData *l = nullptr, *r = nullptr;
             const int c = QxLv_GetAggregateImageResult(h, &l, &r);
             if (l) QxLv_ReleaseImage(&l);
             if (r) QxLv_ReleaseImage(&r);
             return c;
         }},
        {"QxLv_StartAutoDetectAggregates", "", [](H h) { return QxLv_StartAutoDetectAggregates(h, 0, OnAggregate, nullptr); }},
        {"QxLv_StopAutoDetectAggregates", "", [](H h) { return QxLv_StopAutoDetectAggregates(h); }},
        {"QxLv_IsRedayAggregateDetect", "", [](H h) { return int(QxLv_IsRedayAggregateDetect(h)) - 2; }},
        {"QxLv_GetAggregateResultImage", "", [](H h) {
             SQxLvImageData* i = nullptr;
             const int c = QxLv_GetAggregateResultImage(h, &i);
             if (i) QxLv_ReleaseImage(&i);
             return c;
         }},
        {"QxLv_GetAggregateInfoFromPosition", "", [](H h) {
             SQxLaserAggregateData d;
             return QxLv_GetAggregateInfoFromPosition(h, 0, 0, &d);
         }},
        {"QxLv_GetAggregateInfoFromIndex", "", [](H h) {
             SQxLaserAggregateData d;
             return QxLv_GetAggregateInfoFromIndex(h, 0, &d);
         }},
        {"QxLv_GetAggregateResultCount", "", [](H h) { return QxLv_GetAggregateResultCount(h) - 1; }},
        {"QxLv_SaveAggregateImage", "", [](H h) { return QxLv_SaveAggregateImage(h, 0, "aggregate.txt"); }},
        {"QxLv_GetAggregateMeanInfo", "", [](H h) {
             SQxLaserAggregateMeanInfo m;
             return QxLv_GetAggregateMeanInfo(h, &m);
         }},
        {"QxLv_GetAggregateLevelInfo", "", [](H h) {
             SQxLaserAggregateLevelData l;
             return QxLv_GetAggregateLevelInfo(h, 0, &l);
         }},
        {"QxLv_QueryAggregateInterface", "", [](H h) { return QxLv_QueryAggregateInterface(h) ? 0 : -1; }},
        {"QxLv_EndDetectAggregates", "", [](H h) {
             QxLv_EndDetectAggregates(h);
             return 0;
         }},
        // circle-mark detection (this sensor has no mark program: no tool is bound)
        {"QxLv_BeginDetectCircleMark", "", [](H h) { return QxLv_BeginDetectCircleMark(h, 1); }},
        {"QxLv_SetCircleMarkDiameter", "", [](H h) { return QxLv_SetCircleMarkDiameter(h, 12); }},
        {"QxLv_SetCircleMarkSatureate", "", [](H h) { return QxLv_SetCircleMarkSatureate(h, 100); }},
        {"QxLv_GetCircleMarkSatureate", "", [](H h) {
             int status = 0;
             return QxLv_GetCircleMarkSatureate(h, &status) == -1 ? status : -1;
         }},
        {"QxLv_DetectCircleMark", "", [](H h) { return QxLv_DetectCircleMark(h); }},
        {"QxLv_GetCircleMarkResultPointCount", "", [](H h) { return QxLv_GetCircleMarkResultPointCount(h) - 1; }},
        {"QxLv_GetCircleMark3DResult", "", [](H h) {
             SQxCircleMarkPosInfo m[2];
             int n = 2;
             return QxLv_GetCircleMark3DResult(h, m, &n);
         }},
        {"QxLv_StartAutoDetectCircleMark", "", [](H h) { return QxLv_StartAutoDetectCircleMark(h, OnCircleMarks, nullptr); }},
        {"QxLv_StopAutoDetectCircleMark", "", [](H h) { return QxLv_StopAutoDetectCircleMark(h); }},
        {"QxLv_EndDetectCircleMark", "", [](H h) {
             QxLv_EndDetectCircleMark(h);
             return 0;
         }},
        // colour-mark detection (a detector of the stand-in library where the library is found)
        {"QxLv_BeginDetectColorMark", "", [](H h) { return QxLv_BeginDetectColorMark(h); }},
        {"QxLv_ConfigColorMarkAutoROIExternLength", "", [](H h) { return QxLv_ConfigColorMarkAutoROIExternLength(h, 40); }},
        {"QxLv_SetColorMarkTrackPointCount", "", [](H h) { return QxLv_SetColorMarkTrackPointCount(h, 2); }},
        {"QxLv_ConfigColorMarkDetectColor", "", [](H h) { return QxLv_ConfigColorMarkDetectColor(h, 3); }},
        {"QxLv_ConfigColorMarkROI", "", [](H h) { return QxLv_ConfigColorMarkROI(h, &l, &r); }},
        {"QxLv_DetectColorMark", "", [](H h) { return QxLv_DetectColorMark(h); }},
        {"QxLv_GetResultColorMarkCount", "", [](H h) { return QxLv_GetResultColorMarkCount(h) >= 0 ? 0 : -1; }},
        {"QxLv_GetColorMarkResult", "", [](H h) {
             int n = 0;
             return QxLv_GetColorMarkResult(h, nullptr, &n);
         }},
        {"QxLv_GetColorMarkImageResult", "", [](H h) {
             SQxLvImageData *a = nullptr, *b = nullptr;
             const int c = QxLv_GetColorMarkImageResult(h, &a, &b);
             if (a) QxLv_ReleaseImage(&a);
             if (b) QxLv_ReleaseImage(&b);
             return c;
         }},
        {"QxLv_StartColorMarkAutoDetect", "", [](H h) { return QxLv_StartColorMarkAutoDetect(h, OnColorMarks, nullptr); }},
        {"QxLv_StopColorMarkAutoDetect", "", [](H h) { return QxLv_StopColorMarkAutoDetect(h); }},
        {"QxLv_Calc2DPointFrom3DPoint", "", [](H h) {
             const SQxLv3DPoint p{0, 0, 500};
             SQxLv2DPoint a{}, b{};
             return QxLv_Calc2DPointFrom3DPoint(h, &p, &a, &b, 1);
         }},
        {"QxLv_Calc3DPointFrom2DPoint", "", [](H h) {
             const SQxLv2DPoint a{10, 10}, b{5, 10};
             SQxLv3DPoint p{};
             return QxLv_Calc3DPointFrom2DPoint(h, &a, &b, &p, 1);
         }},
        {"QxLv_EndDetectColorMark", "", [](H h) {
             QxLv_EndDetectColorMark(h);
             return 0;
         }},
        // laser files (the saves of a current result) and the line, rectangle and triangle families
        {"QxLv_SaveLaserFile", "", [](H h) { return QxLv_SaveLaserFile(h, "laserfile"); }},
        {"QxLv_SaveCircleMarkFile", "", [](H h) { return QxLv_SaveCircleMarkFile(h, "circlemark"); }},
        {"QxLv_BeginDetectLine", "", [](H h) { return QxLv_BeginDetectLine(h); }},
        {"QxLv_ConfigDetectLineDistance", "", [](H h) { return QxLv_ConfigDetectLineDistance(h, 1, 2); }},
        {"QxLv_DetectLine", "", [](H h) { return QxLv_DetectLine(h); }},
        {"QxLv_GetLineResultCount", "", [](H h) { return QxLv_GetLineResultCount(h); }},
        {"QxLv_GetLine2DResult", "", [](H h) {
             SQxLv2DLineResult r[1];
             int n = 1;
             return QxLv_GetLine2DResult(h, r, &n);
         }},
        {"QxLv_GetLine3DResult", "", [](H h) {
             SQxLv3DLineResult r[1];
             int n = 1;
             return QxLv_GetLine3DResult(h, r, &n);
         }},
        {"QxLv_EndDetectLine", "", [](H h) {
             QxLv_EndDetectLine(h);
             return 0;
         }},
        {"QxLv_BeginDetectRect", "", [](H h) { return QxLv_BeginDetectRect(h); }},
        {"QxLv_ConfigDetectRectDistance", "", [](H h) { return QxLv_ConfigDetectRectDistance(h, 1, 2); }},
        {"QxLv_DetectRect", "", [](H h) {
             SQxLvSizeD s{1, 2};
             return QxLv_DetectRect(h, &s, 1);
         }},
        {"QxLv_GetRectResultCount", "", [](H h) { return QxLv_GetRectResultCount(h); }},
        {"QxLv_GetRect2DResult", "", [](H h) {
             SQxLv2DRectResult r[1];
             int n = 1;
             return QxLv_GetRect2DResult(h, r, &n);
         }},
        {"QxLv_GetRect3DResult", "", [](H h) {
             SQxLv3DRectResult r[1];
             int n = 1;
             return QxLv_GetRect3DResult(h, r, &n);
         }},
        {"QxLv_EndDetectRect", "", [](H h) {
             QxLv_EndDetectRect(h);
             return 0;
         }},
        {"QxLv_BeginDetectTriangle", "", [](H h) { return QxLv_BeginDetectTriangle(h); }},
        {"QxLv_ConfigDetectTriangleDistance", "", [](H h) { return QxLv_ConfigDetectTriangleDistance(h, 1, 2); }},
        {"QxLv_DetectTriangle", "", [](H h) {
             SQxLvTriangleInfo t{{3, 4, 5}};
             return QxLv_DetectTriangle(h, &t, 1);
         }},
        {"QxLv_GetTriangleResultCount", "", [](H h) { return QxLv_GetTriangleResultCount(h); }},
        {"QxLv_GetTriangle2DResult", "", [](H h) {
             SQxLv2DTriangleResult r[1];
             int n = 1;
             return QxLv_GetTriangle2DResult(h, r, &n);
         }},
        {"QxLv_GetTriangle3DResult", "", [](H h) {
             SQxLv3DTriangleResult r[1];
             int n = 1;
             return QxLv_GetTriangle3DResult(h, r, &n);
         }},
        {"QxLv_EndDetectTriangle", "", [](H h) {
             QxLv_EndDetectTriangle(h);
             return 0;
         }},
        // grain detection (a detector of the stand-in library where the library is found)
        {"QxLv_BeginDetectGrains", "", [](H h) { return QxLv_BeginDetectGrains(h); }},
        {"QxLv_ConfigGrainsFilterHeight", "", [](H h) { return QxLv_ConfigGrainsFilterHeight(h, 499.0); }},
        {"QxLv_ConfigGrainRunSpeed", "", [](H h) { return QxLv_ConfigGrainRunSpeed(h, 0, 10.0); }},
        {"QxLv_ConfigGrainValidCount", "", [](H h) { return QxLv_ConfigGrainValidCount(h, 1); }},
        {"QxLv_ConfigGrainExcludeLineCount", "", [](H h) { return QxLv_ConfigGrainExcludeLineCount(h, 0); }},
        {"QxLv_DetectGrainLaser", "", [](H h) { return QxLv_DetectGrainLaser(h); }},
        {"QxLv_GetGrainLaserResultPointCount", "",
         [](H h) { return QxLv_GetGrainLaserResultPointCount(h) >= 0 ? 0 : -1; }},
        {"QxLv_GetGrainLaser2DResult", "", [](H h) {
             SQxLv2DPosition p[4];
             int n = 4;
             return QxLv_GetGrainLaser2DResult(h, p, &n);
         }},
        {"QxLv_GetGrainLaser3DResult", "", [](H h) {
             SQxLv3DPosition p[4];
             int n = 4;
             return QxLv_GetGrainLaser3DResult(h, p, &n);
         }},
        {"QxLv_GetGrainImageResult", "", [](H h) {
             SQxLvImageData *l = nullptr, *r = nullptr;
             const int c = QxLv_GetGrainImageResult(h, &l, &r);
             if (l) QxLv_ReleaseImage(&l);
             if (r) QxLv_ReleaseImage(&r);
             return c;
         }},
        {"QxLv_StartAutoDetectGrains", "", [](H h) { return QxLv_StartAutoDetectGrains(h, 0, OnGrains, nullptr); }},
        {"QxLv_StopAutoDetectGrains", "", [](H h) { return QxLv_StopAutoDetectGrains(h); }},
        {"QxLv_EndDetectGrains", "", [](H h) {
             QxLv_EndDetectGrains(h);
             return 0;
         }},
        // logistics detection (a tool only on a sensor with the logistics program)
        {"QxLv_BeginDetectLogistics", "", [](H h) { return QxLv_BeginDetectLogistics(h); }},
        {"QxLv_SetLogisticsCalibAngleRange", "", [](H h) { return QxLv_SetLogisticsCalibAngleRange(h, -20, 20); }},
        {"QxLv_SetLogisticsCalibAngleStep", "", [](H h) { return QxLv_SetLogisticsCalibAngleStep(h, 0.2); }},
        {"QxLv_LogisticsCalibration", "", [](H h) { return QxLv_LogisticsCalibration(h); }},
        {"QxLv_LogisticsCalibrationEx", "", [](H h) { return QxLv_LogisticsCalibrationEx(h, OnLogistics, nullptr); }},
        {"QxLv_LogisticsAbortCalibrationEx", "", [](H h) { return QxLv_LogisticsAbortCalibrationEx(h); }},
        {"QxLv_ClearLogisticsCalibration", "", [](H h) { return QxLv_ClearLogisticsCalibration(h); }},
        {"QxLv_LogisticsIsCalibration", "", [](H h) {
             uint8_t v = 0;
             return QxLv_LogisticsIsCalibration(h, &v);
         }},
        {"QxLv_GetLogisticsBasePlaneHeight", "", [](H h) {
             double v = 0;
             return QxLv_GetLogisticsBasePlaneHeight(h, &v);
         }},
        {"QxLv_SetLogisticsFilterHeight", "", [](H h) { return QxLv_SetLogisticsFilterHeight(h, 1); }},
        {"QxLv_GetLogisticsFilterHeight", "", [](H h) {
             double v = 0;
             return QxLv_GetLogisticsFilterHeight(h, &v);
         }},
        {"QxLv_ResetLogisticsBeginOffsetValue", "", [](H h) { return QxLv_ResetLogisticsBeginOffsetValue(h, 0); }},
        {"QxLv_AutoStopForMaxScanBlockLen", "", [](H h) { return QxLv_AutoStopForMaxScanBlockLen(h, 1e11); }},
        {"QxLv_GetAutoStopForMaxScanBlockLen", "", [](H h) {
             double v = 0;
             return QxLv_GetAutoStopForMaxScanBlockLen(h, &v);
         }},
        {"QxLv_AutoResetForXTotleLength", "", [](H h) { return QxLv_AutoResetForXTotleLength(h, 1e11); }},
        {"QxLv_GetAutoResetForXTotleLength", "", [](H h) {
             double v = 0;
             return QxLv_GetAutoResetForXTotleLength(h, &v);
         }},
        {"QxLv_AutoResetForObjectInterval", "", [](H h) { return QxLv_AutoResetForObjectInterval(h, 1e11); }},
        {"QxLv_GetAutoResetForObjectInterval", "", [](H h) {
             double v = 0;
             return QxLv_GetAutoResetForObjectInterval(h, &v);
         }},
        {"QxLv_AutoResetForObjectTimeOut", "", [](H h) { return QxLv_AutoResetForObjectTimeOut(h, 1e11); }},
        {"QxLv_GetAutoResetForObjectTimeOut", "", [](H h) {
             double v = 0;
             return QxLv_GetAutoResetForObjectTimeOut(h, &v);
         }},
        {"QxLv_SetLogisticsYDelta", "", [](H h) { return QxLv_SetLogisticsYDelta(h, 0); }},
        {"QxLv_GetLogisticsYDelta", "", [](H h) {
             double v = 0;
             return QxLv_GetLogisticsYDelta(h, &v);
         }},
        {"QxLv_SetLogisticsObjMinPoint", "", [](H h) { return QxLv_SetLogisticsObjMinPoint(h, 1); }},
        {"QxLv_GetLogisticsObjMinPoint", "", [](H h) {
             uint32_t v = 0;
             return QxLv_GetLogisticsObjMinPoint(h, &v);
         }},
        {"QxLv_SetLogisticsSplitObjDeltaHeight", "", [](H h) { return QxLv_SetLogisticsSplitObjDeltaHeight(h, 1); }},
        {"QxLv_GetLogisticsSplitObjDeltaHeight", "", [](H h) {
             uint32_t v = 0;
             return QxLv_GetLogisticsSplitObjDeltaHeight(h, &v);
         }},
        {"QxLv_SetLogisticsScanDelay", "", [](H h) { return QxLv_SetLogisticsScanDelay(h, 0); }},
        {"QxLv_GetLogisticsScanDelay", "", [](H h) {
             uint32_t v = 0;
             return QxLv_GetLogisticsScanDelay(h, &v);
         }},
        {"QxLv_SetLogisticsScanMaxLine", "", [](H h) { return QxLv_SetLogisticsScanMaxLine(h, 1000); }},
        {"QxLv_GetLogisticsScanMaxLine", "", [](H h) {
             uint32_t v = 0;
             return QxLv_GetLogisticsScanMaxLine(h, &v);
         }},
        {"QxLv_SetLogisticsSpeed", "", [](H h) { return QxLv_SetLogisticsSpeed(h, 100); }},
        {"QxLv_GetLogisticsSpeed", "", [](H h) {
             double v = 0;
             return QxLv_GetLogisticsSpeed(h, &v);
         }},
        {"QxLv_SetLogisticsRunMode", "", [](H h) { return QxLv_SetLogisticsRunMode(h, 1); }},
        {"QxLv_GetLogisticsRunMode", "", [](H h) {
             int v = 0;
             return QxLv_GetLogisticsRunMode(h, &v);
         }},
        {"QxLv_LogisticsGenRunSignal", "", [](H h) { return QxLv_LogisticsGenRunSignal(h, 1); }},
        {"QxLv_SetLogisticsEncodeDistance", "", [](H h) { return QxLv_SetLogisticsEncodeDistance(h, 0.1f); }},
        {"QxLv_GetLogisticsEncodeDistance", "", [](H h) {
             float v = 0;
             return QxLv_GetLogisticsEncodeDistance(h, &v);
         }},
        {"QxLv_SetLogisticsPackageSyncType", "", [](H h) { return QxLv_SetLogisticsPackageSyncType(h, 0); }},
        {"QxLv_GetLogisticsPackageSyncType", "", [](H h) {
             uint32_t v = 0;
             return QxLv_GetLogisticsPackageSyncType(h, &v);
         }},
        {"QxLv_StartLogisticsAutoDetect", "", [](H h) { return QxLv_StartLogisticsAutoDetect(h, OnLogistics, nullptr); }},
        {"QxLv_StopLogisticsAutoDetect", "", [](H h) { return QxLv_StopLogisticsAutoDetect(h); }},
        {"QxLv_EnableLogisticsOutputClipImageMode", "", [](H h) { return QxLv_EnableLogisticsOutputClipImageMode(h, 1); }},
        {"QxLv_SetLogisticsDetectDataType", "", [](H h) { return QxLv_SetLogisticsDetectDataType(h, 0); }},
        {"QxLv_GetLogisticsRectFromPoints", "", [](H h) {
             SQxLv3DPoint p{0, 0, 500};
             int err = 0;
             QxLv_GetLogisticsRectFromPoints(h, &p, 1, 0, &err);
             return err;
         }},
        {"QxLv_QueryLogisticsInverseRT", "", [](H h) {
             double m[3][4];
             return QxLv_QueryLogisticsInverseRT(h, m);
         }},
        {"QxLv_EndDetectLogistics", "", [](H h) {
             QxLv_EndDetectLogistics(h);
             return 0;
         }},
        // divided-rebar detection (a sensor without the program: no detector is bound)
        {"QxLv_BeginDetectDivRebar", "", [](H h) { return QxLv_BeginDetectDivRebar(h); }},
        {"QxLv_SetDivRebarFilterZRange", "", [](H h) { return QxLv_SetDivRebarFilterZRange(h, 1, 2); }},
        {"QxLv_GetDivRebarFilterZRange", "", [](H h) {
             float a = 0, b = 0;
             return QxLv_GetDivRebarFilterZRange(h, &a, &b);
         }},
        {"QxLv_SetDivRebarFilterYRange", "", [](H h) { return QxLv_SetDivRebarFilterYRange(h, 1, 2); }},
        {"QxLv_GetDivRebarFilterYRange", "", [](H h) {
             float a = 0, b = 0;
             return QxLv_GetDivRebarFilterYRange(h, &a, &b);
         }},
        {"QxLv_SetDivRebarScanDelay", "", [](H h) { return QxLv_SetDivRebarScanDelay(h, 1); }},
        {"QxLv_GetDivRebarScanDelay", "", [](H h) {
             uint32_t v = 0;
             return QxLv_GetDivRebarScanDelay(h, &v);
         }},
        {"QxLv_SetDivRebarScanMaxLine", "", [](H h) { return QxLv_SetDivRebarScanMaxLine(h, 10); }},
        {"QxLv_GetDivRebarScanMaxLine", "", [](H h) {
             uint32_t v = 0;
             return QxLv_GetDivRebarScanMaxLine(h, &v);
         }},
        {"QxLv_SetDivRebarSpeed", "", [](H h) { return QxLv_SetDivRebarSpeed(h, 1.0); }},
        {"QxLv_GetDivRebarSpeed", "", [](H h) {
             double v = 0;
             return QxLv_GetDivRebarSpeed(h, &v);
         }},
        {"QxLv_SetDivRebarRunMode", "", [](H h) { return QxLv_SetDivRebarRunMode(h, 1); }},
        {"QxLv_GetDivRebarRunMode", "", [](H h) {
             int v = 0;
             return QxLv_GetDivRebarRunMode(h, &v);
         }},
        {"QxLv_SetDivRebarEncodeDistance", "", [](H h) { return QxLv_SetDivRebarEncodeDistance(h, 0.5f); }},
        {"QxLv_GetDivRebarEncodeDistance", "", [](H h) {
             float v = 0;
             return QxLv_GetDivRebarEncodeDistance(h, &v);
         }},
        {"QxLv_SetDivRebarValidLines", "", [](H h) { return QxLv_SetDivRebarValidLines(h, 1); }},
        {"QxLv_GetDivRebarValidLines", "", [](H h) {
             uint32_t v = 0;
             return QxLv_GetDivRebarValidLines(h, &v);
         }},
        {"QxLv_SetDivRebarBlockMinLines", "", [](H h) { return QxLv_SetDivRebarBlockMinLines(h, 1); }},
        {"QxLv_GetDivRebarBlockMinLines", "", [](H h) {
             uint32_t v = 0;
             return QxLv_GetDivRebarBlockMinLines(h, &v);
         }},
        {"QxLv_StartDivRebarAutoDetect", "", [](H h) { return QxLv_StartDivRebarAutoDetect(h, OnDivRebar, nullptr); }},
        {"QxLv_StopDivRebarAutoDetect", "", [](H h) { return QxLv_StopDivRebarAutoDetect(h); }},
        {"QxLv_EndDetectDivRebar", "", [](H h) {
             QxLv_EndDetectDivRebar(h);
             return 0;
         }},
        // the multi-device tool over this one sensor
        {"QxLv_BeginMultiDeviceDetectLaser", "",
         [](H h) {
             int code = 0;
             QxLvMulDevHandle m = QxLv_BeginMultiDeviceDetectLaser(&h, 1, &code);
             if (m) QxLv_EndMultiDeviceDetectLaser(&m);
             return code;
         }},
        {"QxLv_IsMasterDev", "",
         [](H h) {
             int code = 0;
             QxLvMulDevHandle m = QxLv_BeginMultiDeviceDetectLaser(&h, 1, &code);
             if (!m) return code;
             QxLv_IsMasterDev(m, h);
             QxLv_EndMultiDeviceDetectLaser(&m);
             return 0;
         }},
        {"QxLv_RedoMulDevPointCloudFusion", "",
         [](H h) {
             int code = 0;
             QxLvMulDevHandle m = QxLv_BeginMultiDeviceDetectLaser(&h, 1, &code);
             if (!m) return code;
             SQxLvDeviceFusionData fusion{};
             SQxLaserLineCacheData out{};
             code = QxLv_RedoMulDevPointCloudFusion(m, 1, &h, &fusion, &out);
             QxLv_EndMultiDeviceDetectLaser(&m);
             return code;
         }},
        // colour camera
        {"QxLv_IsSupportRGBCamera", "QueryRGBCamera", Code([](H h, int* e) { QxLv_IsSupportRGBCamera(h, e); })},
        {"QxLv_GetRGBResolution", "GetResolution",
         [](H h) {
             SQxVideoResolution v{};
             return QxLv_GetRGBResolution(h, &v);
         }},
        {"QxLv_IsEnableRGB", "IsEnable", Code([](H h, int* e) { QxLv_IsEnableRGB(h, e); })},
        {"QxLv_FormatRGBROI", "QuerySupportMinROIWidth",
         [](H h) {
             SQxLvROIRect c{0, 320, 0, 240};
             return QxLv_FormatRGBROI(h, &c);
         }},
        {"QxLv_SetRGBROI", "SetRGBROI",
         [](H h) {
             SQxLvROIRect c{0, 320, 0, 240};
             return QxLv_SetRGBROI(h, &c);
         }},
        {"QxLv_GetRGBROI", "GetRGBROI",
         [](H h) {
             SQxLvROIRect c{};
             return QxLv_GetRGBROI(h, &c);
         }},
        {"QxLv_EnableRGBAWB", "EnableAWB", [](H h) { return QxLv_EnableRGBAWB(h, 1); }},
        {"QxLv_IsEnableRGBAWB", "IsEnableAWB", Code([](H h, int* e) { QxLv_IsEnableRGBAWB(h, e); })},
        {"QxLv_EnableRGBAutoExpose", "EnableAutoExpose", [](H h) { return QxLv_EnableRGBAutoExpose(h, 0); }},
        {"QxLv_IsEnableRGBAutoExpose", "IsEnableAutoExpose",
         Code([](H h, int* e) { QxLv_IsEnableRGBAutoExpose(h, e); })},
        {"QxLv_SetRGBRValue", "SetRVal", [](H h) { return QxLv_SetRGBRValue(h, 1.5f); }},
        {"QxLv_GetRGBRValue", "GetRVal", Code([](H h, int* e) { QxLv_GetRGBRValue(h, e); })},
        {"QxLv_SetRGBGValue", "SetGVal", [](H h) { return QxLv_SetRGBGValue(h, 1.0f); }},
        {"QxLv_GetRGBGValue", "GetGVal", Code([](H h, int* e) { QxLv_GetRGBGValue(h, e); })},
        {"QxLv_SetRGBBValue", "SetBVal", [](H h) { return QxLv_SetRGBBValue(h, 1.25f); }},
        {"QxLv_GetRGBBValue", "GetBVal", Code([](H h, int* e) { QxLv_GetRGBBValue(h, e); })},
        {"QxLv_SetRGBFrameRate", "SetRGBFrameRate", [](H h) { return QxLv_SetRGBFrameRate(h, 20); }},
        {"QxLv_GetRGBFrameRate", "GetRGBFrameRate", Code([](H h, int* e) { QxLv_GetRGBFrameRate(h, e); })},
        {"QxLv_SetRGBExpose", "SetRGBExpose", [](H h) { return QxLv_SetRGBExpose(h, 5000); }},
        {"QxLv_GetRGBExpose", "GetRGBExpose", Code([](H h, int* e) { QxLv_GetRGBExpose(h, e); })},
        {"QxLv_SetRGBGain", "SetRGBGain", [](H h) { return QxLv_SetRGBGain(h, 2); }},
        {"QxLv_GetRGBGain", "GetRGBGain", Code([](H h, int* e) { QxLv_GetRGBGain(h, e); })},
        {"QxLv_SetRGBTriggerMode", "SetRGBTriggerMode", [](H h) { return QxLv_SetRGBTriggerMode(h, 0); }},
        {"QxLv_GetRGBTriggerMode", "GetRGBTriggerMode", Code([](H h, int* e) { QxLv_GetRGBTriggerMode(h, e); })},
        {"QxLv_GenRGBSoftSignal", "GenRGBSoftSignal", [](H h) { return QxLv_GenRGBSoftSignal(h); }},
        {"QxLv_SetRGBColorCortectMatrix", "SetColorCortectMatrix",
         [](H h) {
             double m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
             return QxLv_SetRGBColorCortectMatrix(h, m);
         }},
        {"QxLv_GetRGBColorCortectMatrix", "GetColorCortectMatrix",
         [](H h) {
             double m[3][3];
             return QxLv_GetRGBColorCortectMatrix(h, m);
         }},
        {"QxLv_SetRGBAutoExposeThres", "SetAutoExposeThres", [](H h) { return QxLv_SetRGBAutoExposeThres(h, 0.5f); }},
        {"QxLv_GetRGBAutoExposeThres", "GetAutoExposeThres",
         Code([](H h, int* e) { QxLv_GetRGBAutoExposeThres(h, e); })},
        {"QxLv_SetRGBAutoAdjustTimeOut", "SetAutoExposeAdjustTimeOut",
         [](H h) { return QxLv_SetRGBAutoAdjustTimeOut(h, 1000); }},
        {"QxLv_GetRGBAutoAdjustTimeOut", "GetAutoExposeAdjustTimeOut",
         Code([](H h, int* e) { QxLv_GetRGBAutoAdjustTimeOut(h, e); })},
        {"QxLv_EnableSyncRGBD", "EnableColorSync", [](H h) { return QxLv_EnableSyncRGBD(h, 0); }},
        {"QxLv_IsEnableSyncRGBD", "IsEnableColorSync", Code([](H h, int* e) { QxLv_IsEnableSyncRGBD(h, e); })},
        {"QxLv_IsSupportRGBHDR", "IsSupportRGBHDR", Code([](H h, int* e) { QxLv_IsSupportRGBHDR(h, e); })},
        {"QxLv_SetIsSupportRGBHDR", "SetIsSupportRGBHDR", [](H h) { return QxLv_SetIsSupportRGBHDR(h, 1); }},
        {"QxLv_EnableRGBHDR", "EnableHDR", [](H h) { return QxLv_EnableRGBHDR(h, 0); }},
        {"QxLv_IsEnableRGBHDR", "IsEnableHDR", Code([](H h, int* e) { QxLv_IsEnableRGBHDR(h, e); })},
        {"QxLv_SetRGBHDRHighExpose", "SetHDRHighExpose", [](H h) { return QxLv_SetRGBHDRHighExpose(h, 20000); }},
        {"QxLv_GetRGBHDRHighExpose", "GetHDRHighExpose", Code([](H h, int* e) { QxLv_GetRGBHDRHighExpose(h, e); })},
        {"QxLv_SetRGBHDRLowExpose", "SetHDRLowExpose", [](H h) { return QxLv_SetRGBHDRLowExpose(h, 2000); }},
        {"QxLv_GetRGBHDRLowExpose", "GetHDRLowExpose", Code([](H h, int* e) { QxLv_GetRGBHDRLowExpose(h, e); })},
        {"QxLv_SetRGBHDRImageMode", "SetRGBHDRImageMode", [](H h) { return QxLv_SetRGBHDRImageMode(h, 2); }},
        {"QxLv_GetRGBHDRImageMode", "GetRGBHDRImageMode", Code([](H h, int* e) { QxLv_GetRGBHDRImageMode(h, e); })},
        {"QxLv_ConfigMoltenPoolROI", "ConfigMoltenPoolROI",
         [](H h) {
             SQxLvROIRect c{1, 2, 3, 4};
             return QxLv_ConfigMoltenPoolROI(h, &c);
         }},
        {"QxLv_GetConfigMoltenPoolROI", "GetConfigMoltenPoolROI",
         [](H h) {
             SQxLvROIRect c{};
             return QxLv_GetConfigMoltenPoolROI(h, &c);
         }},
        {"QxLv_GetRGBImage", "GetRGBImage",
         [](H h) {
             SQxLvImageData* i = nullptr;
             int rc = QxLv_GetRGBImage(h, &i);
             if (i) QxLv_ReleaseImage(&i);
             return rc;
         }},
        {"QxLv_EnableOutputColor2D", "EnableCalcRGB2DPoint", [](H h) { return QxLv_EnableOutputColor2D(h, 1); }},
        {"QxLv_CalcColor2DFrom3D", "CalcColor2DFrom3D",
         [](H h) {
             SQxLv2DPoint p{};
             return QxLv_CalcColor2DFrom3D(h, &p, SQxLv3DPoint{0, 0, 500});
         }},
        {"QxLv_EnableRGB", "IQxRGBCamera::Enable", [](H h) { return QxLv_EnableRGB(h, 1); }},
        {"QxLv_StartRGBCapture", "StartCapture", [](H h) { return QxLv_StartRGBCapture(h, OnColour, nullptr); }},
        {"QxLv_StopRGBCapture", "StopCapture", [](H h) { return QxLv_StopRGBCapture(h); }},
        // sensor output, stream and status
        {"QxLv_DisableStreamData", "DisableStream", [](H h) { return QxLv_DisableStreamData(h, 0); }},
        {"QxLv_IsDisableStreamData", "IsDisableStream", Code([](H h, int* e) { QxLv_IsDisableStreamData(h, e); })},
        {"QxLv_CheckNetworkSpeed", "CheckNetworkSpeed",
         [](H h) {
             unsigned s[2] = {};
             return QxLv_CheckNetworkSpeed(h, s);
         }},
        {"QxLv_SetPupilDistance", "SetPupilDistance", [](H h) { return QxLv_SetPupilDistance(h, 60); }},
        {"QxLv_GetPupilDistance", "GetPupilDistance", Code([](H h, int* e) { QxLv_GetPupilDistance(h, e); })},
        {"QxLv_SetModbusBaudRate", "SetModbusBaudRate", [](H h) { return QxLv_SetModbusBaudRate(h, 9600); }},
        {"QxLv_GetModbusBaudRate", "GetModbusBaudRate", Code([](H h, int* e) { QxLv_GetModbusBaudRate(h, e); })},
        {"QxLv_EnableQuickMode", "EnableQuickMode", [](H h) { return QxLv_EnableQuickMode(h, 0); }},
        {"QxLv_IsEnableQuickMode", "IsEnableQuickMode", Code([](H h, int* e) { QxLv_IsEnableQuickMode(h, e); })},
        {"QxLv_EnableLocalMapDataLoad", "EnableLocalMapDataLoad", [](H h) { return QxLv_EnableLocalMapDataLoad(h, 0); }},
        {"QxLv_IsEnableLocalMapDataLoad", "IsEnableLocalMapDataLoad",
         Code([](H h, int* e) { QxLv_IsEnableLocalMapDataLoad(h, e); })},
        // algorithm registers, laser-algorithm settings, laser-eye settings and the debug interface
        {"QxLv_EnableGlobalDenoise", "SetAutoRegVal", [](H h) { return QxLv_EnableGlobalDenoise(h, 0); }},
        {"QxLv_IsEnableGlobalDenoise", "GetAutoRegVal",
         [](H h) {
             unsigned char f = 0;
             return QxLv_IsEnableGlobalDenoise(h, &f);
         }},
        {"QxLv_SetScanDenoiseTh", "SetAutoRegVal", [](H h) { return QxLv_SetScanDenoiseTh(h, 10); }},
        {"QxLv_GetScanDenoiseTh", "GetAutoRegVal",
         [](H h) {
             int v = 0;
             return QxLv_GetScanDenoiseTh(h, &v);
         }},
        {"QxLv_SetSmoothingTh", "SetAutoRegVal", [](H h) { return QxLv_SetSmoothingTh(h, 3); }},
        {"QxLv_GetSmoothingTh", "GetAutoRegVal",
         [](H h) {
             int v = 0;
             return QxLv_GetSmoothingTh(h, &v);
         }},
        {"QxLv_SetMLineMode", "SetAutoRegVal", [](H h) { return QxLv_SetMLineMode(h, 0); }},
        {"QxLv_GetMLineMode", "GetAutoRegVal",
         [](H h) {
             int v = 0;
             return QxLv_GetMLineMode(h, &v);
         }},
        {"QxLv_GetAutoRegCount", "GetAutoRegCount", Code([](H h, int* e) { QxLv_GetAutoRegCount(h, e); })},
        {"QxLv_GetAutoRegName", "GetAutoRegName",
         [](H h) {
             char n[QXLV_AUTO_REG_NAME_SIZE];
             return QxLv_GetAutoRegName(h, 38, n);
         }},
        {"QxLv_GetAutoRegType", "GetAutoRegType", Code([](H h, int* e) { QxLv_GetAutoRegType(h, 38, e); })},
        {"QxLv_GetAutoRegVal", "GetAutoRegVal",
         [](H h) {
             unsigned char v[4];
             return QxLv_GetAutoRegVal(h, 38, v);
         }},
        {"QxLv_SetAutoRegVal", "SetAutoRegVal",
         [](H h) {
             unsigned char v[4] = {};
             return QxLv_SetAutoRegVal(h, 38, v, 4);
         }},
        {"QxLv_SetAlgoParam", "SetAutoRegVal", [](H h) { return QxLv_SetAlgoParam(h, R"({"PlaneFlag": 0})"); }},
        {"QxLv_GetAlgoParam", "GetAutoRegVal",
         [](H h) {
             char t[256];
             unsigned n = sizeof(t);
             return QxLv_GetAlgoParam(h, R"({"PlaneFlag": 0})", t, &n);
         }},
        {"QxLv_EnableSupportSS", "EnableSupportSS", [](H h) { return QxLv_EnableSupportSS(h, 0); }},
        {"QxLv_IsEnableSupportSS", "IsEnableSupportSS", Code([](H h, int* e) { QxLv_IsEnableSupportSS(h, e); })},
        {"QxLv_EnableSupportSingleReflect", "EnableSupportSingleReflect",
         [](H h) { return QxLv_EnableSupportSingleReflect(h, 0); }},
        {"QxLv_IsEnableSupportSingleReflect", "IsEnableSupportSingleReflect",
         Code([](H h, int* e) { QxLv_IsEnableSupportSingleReflect(h, e); })},
        {"QxLv_SetDistVarth", "SetDistVarth", [](H h) { return QxLv_SetDistVarth(h, 4); }},
        {"QxLv_GetDistVarth", "GetDistVarth", Code([](H h, int* e) { QxLv_GetDistVarth(h, e); })},
        {"QxLv_SetCalibBetterRgnPtNumTh", "SetCalibBetterRgnPtNumTh",
         [](H h) { return QxLv_SetCalibBetterRgnPtNumTh(h, 4); }},
        {"QxLv_GetCalibBetterRgnPtNumTh", "GetCalibBetterRgnPtNumTh",
         Code([](H h, int* e) { QxLv_GetCalibBetterRgnPtNumTh(h, e); })},
        {"QxLv_SetMaxLineWidth", "SetMaxLineWidth", [](H h) { return QxLv_SetMaxLineWidth(h, 20); }},
        {"QxLv_GetMaxLineWidth", "GetMaxLineWidth", Code([](H h, int* e) { QxLv_GetMaxLineWidth(h, e); })},
        {"QxLv_SetSmoothingLL", "SetSmoothingWinSize", [](H h) { return QxLv_SetSmoothingLL(h, 3); }},
        {"QxLv_GetSmoothingLL", "GetSmoothingWinSize", Code([](H h, int* e) { QxLv_GetSmoothingLL(h, e); })},
        {"QxLv_SetSmoothingDigiGain", "SetSmoothingDigiGain", [](H h) { return QxLv_SetSmoothingDigiGain(h, 1); }},
        {"QxLv_GetSmoothingDigiGain", "GetSmoothingDigiGain",
         Code([](H h, int* e) { QxLv_GetSmoothingDigiGain(h, e); })},
        {"QxLv_EnableMultiMatch", "SetLrPtGenSupportMultiMatch", [](H h) { return QxLv_EnableMultiMatch(h, 0); }},
        {"QxLv_IsEnableMultiMatch", "GetLrPtGenSupportMultiMatch",
         Code([](H h, int* e) { QxLv_IsEnableMultiMatch(h, e); })},
        {"QxLv_SetDetectObjectType", "SetPresetProfile", [](H h) { return QxLv_SetDetectObjectType(h, 0); }},
        {"QxLv_GetDetectObjectType", "GetPresetProfile", Code([](H h, int* e) { QxLv_GetDetectObjectType(h, e); })},
        {"QxLv_LaserEmitterOnCamera", "SetCustomPlaneFlag", [](H h) { return QxLv_LaserEmitterOnCamera(h, 0); }},
        {"QxLv_HasLaserEmitterOnCamera", "GetCustomPlaneFlag",
         Code([](H h, int* e) { QxLv_HasLaserEmitterOnCamera(h, e); })},
        {"QxLv_IsSupportStaticCalibParam", "IsSupportStaticCalibParam",
         Code([](H h, int* e) { QxLv_IsSupportStaticCalibParam(h, e); })},
        {"QxLv_UseStaticCalibParam", "UseStaticCalibParam", [](H h) { return QxLv_UseStaticCalibParam(h, 0); }},
        {"QxLv_IsUseStaticCalibParam", "IsUseStaticCalibParam",
         Code([](H h, int* e) { QxLv_IsUseStaticCalibParam(h, e); })},
        {"QxLv_UseSingleCameraCalibParam", "UseDynamicCalibParam",
         [](H h) { return QxLv_UseSingleCameraCalibParam(h, 0); }},
        {"QxLv_IsUseSingleCameraCalibParam", "IsUseDynamicCalibParam",
         Code([](H h, int* e) { QxLv_IsUseSingleCameraCalibParam(h, e); })},
        {"QxLv_SetSingleCameraRefPlaneCalibParam", "SetRefPlaneCalibParam",
         [](H h) {
             double p[5] = {0, 0, 1, 0, 0};
             return QxLv_SetSingleCameraRefPlaneCalibParam(h, p);
         }},
        {"QxLv_GetSingleCameraRefPlaneCalibParam", "GetRefPlaneCalibParam",
         [](H h) {
             double p[5];
             return QxLv_GetSingleCameraRefPlaneCalibParam(h, p);
         }},
        {"QxLv_EnableCompute3DSingleEye", "EnableCompute3DSingleEye",
         [](H h) { return QxLv_EnableCompute3DSingleEye(h, 0); }},
        {"QxLv_IsEnableCompute3DSingleEye", "IsEnableCompute3DSingleEye",
         Code([](H h, int* e) { QxLv_IsEnableCompute3DSingleEye(h, e); })},
        {"QxLv_SetCompute3DSEParam", "SetCompute3DSEParam",
         [](H h) {
             float p[4] = {1, 0, 0, 0};
             return QxLv_SetCompute3DSEParam(h, p);
         }},
        {"QxLv_GetCompute3DSEParam", "GetCompute3DSEParam",
         [](H h) {
             float p[4];
             return QxLv_GetCompute3DSEParam(h, p);
         }},
        // - laser-eye settings; trigger count, heartbeat, trigger check and stream listener belong to the
        //   laser-eye plug-in devices only: the built-in sensor answers them with -80000 (kWithoutFunction)
        {"QxLv_SetDeviceTriggerN", "SetTriggerN", [](H h) { return QxLv_SetDeviceTriggerN(h, 1, 1); }},
        {"QxLv_EnableHeartBeat", "EnableHeartBeat", [](H h) { return QxLv_EnableHeartBeat(h, 1, 1, 3000, 3); }},
        {"QxLv_EnableCheckTriggerStatus", "EnableCheckTrigger", [](H h) { return QxLv_EnableCheckTriggerStatus(h, 0); }},
        {"QxLv_EnableStreamListener", "EnableStreamListener", [](H h) { return QxLv_EnableStreamListener(h, 0, 0); }},
        {"QxLv_EnableAutoSwitchMode", "EnableAutoSwitchMode", [](H h) { return QxLv_EnableAutoSwitchMode(h, 0, 0); }},
        {"QxLv_SwitchLumoImageDataMode", "SwitchImageDataMode", [](H h) { return QxLv_SwitchLumoImageDataMode(h, 0); }},
        {"QxLv_GetLumoImageDataMode", "GetImageDataMode", Code([](H h, int* e) { QxLv_GetLumoImageDataMode(h, e); })},
        {"QxLv_QueryCurDataMode", "GetImageDataMode",
         [](H h) {
             QxLv_QueryCurDataMode(h);
             return 0;
         }},
        {"QxLv_EnableLumoSwitchModeWhenDetect", "EnableSwitchModeWhenDetect",
         [](H h) {
             QxLv_EnableLumoSwitchModeWhenDetect(h, 0);
             return 0;
         }},
        {"QxLv_IsEnableLumoSwitchModeWhenDetect", "IsEnableSwitchModeWhenDetect",
         Code([](H h, int* e) { QxLv_IsEnableLumoSwitchModeWhenDetect(h, e); })},
        {"QxLv_EnableAutoRotateSwingToStopAngle", "EnableAutoRotateAngle",
         [](H h) { return QxLv_EnableAutoRotateSwingToStopAngle(h, 1); }},
        {"QxLv_IsEnableAutoRotateSwingToStopAngle", "IsEnableAutoRoateAngle",
         Code([](H h, int* e) { QxLv_IsEnableAutoRotateSwingToStopAngle(h, e); })},
        // - debug interface
        {"QxLv_SetTestPatten", "SetTestPatten", [](H h) { return QxLv_SetTestPatten(h, 0); }},
        {"QxLv_EnableFreeFrameRate", "SetDebugCap", [](H h) { return QxLv_EnableFreeFrameRate(h, 0); }},
        {"QxLv_EnableCModeImage", "EnableShowCModeImage", [](H h) { return QxLv_EnableCModeImage(h, 0); }},
        {"QxLv_SetEthSendDataLength", "SetEthSendDataLength", [](H h) { return QxLv_SetEthSendDataLength(h, 1024); }},
        {"QxLv_GetSwingInterruptInfo", "GetInterruptTimes",
         [](H h) {
             unsigned c[3];
             return QxLv_GetSwingInterruptInfo(h, c);
         }},
        {"QxLv_EnableSwingLog", "EnableSwingLog", [](H h) { return QxLv_EnableSwingLog(h, 0); }},
        {"QxLv_PrintSwingLog", "PrintSwingLog",
         [](H h) {
             QxLv_PrintSwingLog(h);
             return 0;
         }},
        {"QxLv_GetSwingLogCount", "GetSwingLogCount",
         [](H h) {
             QxLv_GetSwingLogCount(h);
             return 0;
         }},
        {"QxLv_GetPSSwingLog", "GetSwingLog",
         [](H h) {
             char t[QXLV_SWING_LOG_TEXT_SIZE];
             return QxLv_GetPSSwingLog(h, 0, t);
         }},
        {"QxLv_GetRTCStatus", "QueryRTCStatus", Code([](H h, int* e) { QxLv_GetRTCStatus(h, e); })},
        {"QxLv_EnterDebugMode", "EnterDebugMode", [](H h) { return QxLv_EnterDebugMode(h, 0); }},
        {"QxLv_IsEnterDebugMode", "IsEnterDebugMode", Code([](H h, int* e) { QxLv_IsEnterDebugMode(h, e); })},
        {"QxLv_EnableSwingDebugMode", "EnableSwingDebugMode", [](H h) { return QxLv_EnableSwingDebugMode(h, 0); }},
        // system programs and sensor sub-interfaces
        {"QxLv_GetSystemPrjArray", "QueryPgmList",
         [](H h) {
             int n = 0;
             return QxLv_GetSystemPrjArray(h, &n) && n > 0 ? 0 : -1;
         }},
        {"QxLv_GetCurrentSystemPrj", "GetCurPgm", [](H h) { return QxLv_GetCurrentSystemPrj(h); }},
        {"QxLv_SwitchSystemPrj", "SetCurPgm", [](H h) { return QxLv_SwitchSystemPrj(h, 0); }},
        {"QxLv_SetSensorLenType", "SetSensorLenType", [](H h) { return QxLv_SetSensorLenType(h, 1); }},
        {"QxLv_GetSensorLenType", "GetSensorLenType", Code([](H h, int* e) { QxLv_GetSensorLenType(h, e); })},
        {"QxLv_HasCalibToolCap", "QueryFSBLCapability", [](H h) { return QxLv_HasCalibToolCap(h); }},
        {"QxLv_QueryChipInfo", "QueryChipInfo",
         [](H h) {
             float a = 0, b = 0, c = 0;
             return QxLv_QueryChipInfo(h, 1, &a, &b, &c);
         }},
        {"QxLv_SetCenterSensorImageType", "SetGrayMode", [](H h) { return QxLv_SetCenterSensorImageType(h, 0); }},
        {"QxLv_GetCenterSensorImageType", "IsGrayMode",
         Code([](H h, int* e) { QxLv_GetCenterSensorImageType(h, e); })},
        // sensor output, stream and status: the rest of the family
        {"QxLv_GetProjectType", "GetProjectType", [](H h) { return QxLv_GetProjectType(h) < 0 ? -1 : 0; }},
        {"QxLv_IsOnlyResult", "IsOnlyResult", Code([](H h, int* e) { QxLv_IsOnlyResult(h, e); })},
        {"QxLv_OnlyTransOriImage", "OnlyTransOriImage", [](H h) { return QxLv_OnlyTransOriImage(h, 0); }},
        {"QxLv_GetOriResolution", "GetOriResolution",
         [](H h) {
             SQxVideoResolution r{};
             return QxLv_GetOriResolution(h, &r);
         }},
        {"QxLv_GetSensorStatus", "GetSensorStatus",
         [](H h) {
             unsigned char s[3];
             return QxLv_GetSensorStatus(h, s);
         }},
        {"QxLv_WriteUserData", "WriteUserData",
         [](H h) {
             const unsigned char b[4] = {1, 2, 3, 4};
             return QxLv_WriteUserData(h, 0, b, 4);
         }},
        {"QxLv_ReadUserData", "ReadUserData",
         [](H h) {
             unsigned char b[4];
             return QxLv_ReadUserData(h, 0, b, 4);
         }},
        {"QxLv_GetSystemRuntime", "GetRuntime", Code([](H h, int* e) { QxLv_GetSystemRuntime(h, e); })},
        {"QxLv_EnableOutputLaserLine", "EnableOutputLaserLine", [](H h) { return QxLv_EnableOutputLaserLine(h, 1); }},
        {"QxLv_IsEnableOutputLaserLine", "IsEnableOutputLaserLine",
         Code([](H h, int* e) { QxLv_IsEnableOutputLaserLine(h, e); })},
        {"QxLv_EnableOutputCoalData", "EnableOutputCoalData", [](H h) { return QxLv_EnableOutputCoalData(h, 0); }},
        {"QxLv_IsEnableOutputCoalData", "IsEnableOutputCoalData",
         Code([](H h, int* e) { QxLv_IsEnableOutputCoalData(h, e); })},
        {"QxLv_QueryStreamStatus", "QueryStreamStatus", [](H h) { return QxLv_QueryStreamStatus(h) < 0 ? -1 : 0; }},
        {"QxLv_IsSupportBin", "IsSupportBin", [](H h) { return QxLv_IsSupportBin(h) < 0 ? -1 : 0; }},
        {"QxLv_IsEnableBinMode", "IsEnableBinMode", Code([](H h, int* e) { QxLv_IsEnableBinMode(h, e); })},
        {"QxLv_EnableTrans3DRGBImage", "EnableTrans3DRGBImage", [](H h) { return QxLv_EnableTrans3DRGBImage(h, 0); }},
        {"QxLv_IsEnableTrans3DRGBImage", "IsEnableTrans3DRGBImage",
         Code([](H h, int* e) { QxLv_IsEnableTrans3DRGBImage(h, e); })},
        {"QxLv_SetRGBOffsetDistance", "SetRGBDOffsetDistance", [](H h) { return QxLv_SetRGBOffsetDistance(h, 1.5f); }},
        {"QxLv_GetRGBOffsetDistance", "GetRGBDOffsetDistance",
         Code([](H h, int* e) { QxLv_GetRGBOffsetDistance(h, e); })},
        {"QxLv_SetROIOffsetAngle", "SetROIOffsetAngle", [](H h) { return QxLv_SetROIOffsetAngle(h, 0.0f, 0.0f); }},
        {"QxLv_GetROIOffsetAngle", "GetROIOffsetAngle",
         [](H h) {
             float a = 0, b = 0;
             return QxLv_GetROIOffsetAngle(h, &a, &b);
         }},
        {"QxLv_GetROITraceTableSize", "GetROITraceTableSize",
         [](H h) {
             unsigned n = 0;
             return QxLv_GetROITraceTableSize(h, &n);
         }},
        {"QxLv_GetROITraceTable", "GetROITraceTable",
         [](H h) {
             static unsigned a[4096], b[4096];
             return QxLv_GetROITraceTable(h, a, b, 4096);
         }},
        {"QxLv_SetRgbImageRotate180", "SetRgbImageRotate180", [](H h) { return QxLv_SetRgbImageRotate180(h, 0); }},
        {"QxLv_IsRgbImageRotate180", "IsRgbImageRotate180", Code([](H h, int* e) { QxLv_IsRgbImageRotate180(h, e); })},
        {"QxLv_EnableRotateRGBImage", "EnableRotateRGBImage", [](H h) { return QxLv_EnableRotateRGBImage(h, 0); }},
        {"QxLv_IsEnableRotateRGBImage", "IsEnableRotateRGBImage",
         Code([](H h, int* e) { QxLv_IsEnableRotateRGBImage(h, e); })},
        {"QxLv_IsSupportRGBRotateType", "GetRGBImageRotateType",
         [](H h) { return QxLv_IsSupportRGBRotateType(h) < 0 ? -1 : 0; }},
        {"QxLv_SetRGBRotateType", "SetRGBImageRotateType", [](H h) { return QxLv_SetRGBRotateType(h, 0); }},
        {"QxLv_GetRGBRotateType", "GetRGBImageRotateType", Code([](H h, int* e) { QxLv_GetRGBRotateType(h, e); })},
        {"QxLv_EnableSaveOriData", "EnableSaveOriData", [](H h) { return QxLv_EnableSaveOriData(h, 0); }},
        {"QxLv_IsEnableSaveOriData", "IsEnableSaveOriData", Code([](H h, int* e) { QxLv_IsEnableSaveOriData(h, e); })},
        // laser-tool settings
        {"QxLv_SetLocalLaserMode", "", [](H h) { return QxLv_SetLocalLaserMode(h, 0); }},
        {"QxLv_EnableLocalDetect", "", [](H h) { return QxLv_EnableLocalDetect(h, 0); }},
        {"QxLv_SetCacheSize", "", [](H h) { return QxLv_SetCacheSize(h, 10); }},
        {"QxLv_SetLaserThres", "", [](H h) { return QxLv_SetLaserThres(h, 30); }},
        {"QxLv_GetLaserThres", "",
         [](H h) {
             int v = 0;
             return QxLv_GetLaserThres(h, &v);
         }},
        {"QxLv_LaserIsCalibration", "", Code([](H h, int* e) { QxLv_LaserIsCalibration(h, e); })},
        {"QxLv_SetLaserCaptureDistance", "", [](H h) { return QxLv_SetLaserCaptureDistance(h, 0.0); }},
        {"QxLv_GetLaserCaptureDistance", "",
         [](H h) {
             double d = 0;
             return QxLv_GetLaserCaptureDistance(h, &d);
         }},
        {"QxLv_EnablePointCloudCache", "", [](H h) { return QxLv_EnablePointCloudCache(h, 0); }},
        {"QxLv_IsEnablePointCloudCache", "", Code([](H h, int* e) { QxLv_IsEnablePointCloudCache(h, e); })},
        {"QxLv_GetCached3DPointBy2DPos", "",
         [](H h) {
             SQxLv3DPoint p{};
             return QxLv_GetCached3DPointBy2DPos(h, SQxLv2DPoint{1, 1}, &p);
         }},
        {"QxLv_SetKeepFrontPoint", "", [](H h) { return QxLv_SetKeepFrontPoint(h, 0); }},
        {"QxLv_GetKeepFrontPoint", "",
         [](H h) {
             uint8_t v = 0;
             return QxLv_GetKeepFrontPoint(h, &v);
         }},
        {"QxLv_SetLaserFilterExceptYRange", "", [](H h) { return QxLv_SetLaserFilterExceptYRange(h, -10.0, 10.0); }},
        {"QxLv_SetLaserStandard", "",
         [](H h) {
             SQxLvROIRect r{};
             return QxLv_SetLaserStandard(h, &r, 1, &r, 1, 0.0);
         }},
        {"QxLv_ClearLaserStandard", "", [](H h) { return QxLv_ClearLaserStandard(h); }},
        {"QxLv_SaveLaserResult", "",
         [](H h) {
             QxLv_SaveLaserResult(h, "inert-laser-result.dat");
             return 0;
         }},
        {"QxLv_PointCloudSnapShort", "",
         [](H h) {
             SQxLvImageData* img = nullptr;
             int n = 0;
             void* p = nullptr;
             const int rc = QxLv_PointCloudSnapShort(h, keResultDataType_Position, 0, 0, 0, &img, &n, &p);
             QxLv_ReleasePointCloudSnapShortResult(&img, &p);
             return rc;
         }},
        // lines mapped onto images, stereo pixel pairs
        {"QxLv_GetMappedRGBImageAndPointCloud", "", [](H h) { return MapOneLine(h, false); }},
        {"QxLv_GetMappedLRImageAndPointCloud", "", [](H h) { return MapOneLine(h, true); }},
        {"QxLv_Cal3DPointsFromStereo2DPoints", "",
         [](H h) {
             const SQxLv2DLRPoint pair{{100, 10}, {40, 10}};
             SQxLv3DPoint p{};
             return QxLv_Cal3DPointsFromStereo2DPoints(h, 1, &pair, &p);
         }},
        // point-cloud tools behind handles
        {"QxLv_AttachHandleForCloudPointAP", "",
         [](H h) {
             void* t = QxLv_CreateCloudPointAPTool();
             const int rc = QxLv_AttachHandleForCloudPointAP(t, h);
             QxLv_DestroyCloudPointAPTool(t);
             return rc;
         }},
        {"QxLv_CreateImageGenerator", "",
         [](H h) {
             void* g = QxLv_CreateImageGenerator(h);
             QxLv_DestroyImageGenerator(g);
             return g ? 0 : -1;
         }},
        {"QxLv_CreateRGBCloudPointTool", "",
         [](H h) {
             void* t = QxLv_CreateRGBCloudPointTool(h);
             QxLv_DestroyRGBCloudPointTool(t);
             return t ? 0 : -1;
         }},
        {"QxLv_GetLaser2DFResult", "",
         [](H h) {
             SQxLv2DPositionF p[2];
             int n = 2;
             return QxLv_GetLaser2DFResult(h, p, &n);
         }},
        // control-board settings
        {"QxLv_ConfigThres", kBoardOp,
         [](H h) {
             uint32_t t[2] = {1, 2};
             return QxLv_ConfigThres(h, t);
         }},
        {"QxLv_GetDetectThres", kBoardOp,
         [](H h) {
             uint32_t a = 0, b = 0;
             return QxLv_GetDetectThres(h, &a, &b);
         }},
        {"QxLv_EnableEyeROI", kBoardOp, [](H h) { return QxLv_EnableEyeROI(h, 1); }},
        {"QxLv_IsEnableEyeROI", kBoardOp,
         [](H h) {
             int f = 0;
             return QxLv_IsEnableEyeROI(h, &f);
         }},
        {"QxLv_EnableEdgeImage", kBoardOp, [](H h) { return QxLv_EnableEdgeImage(h, 1); }},
        {"QxLv_IsEnableEdgeImage", kBoardOp,
         [](H h) {
             int f = 0;
             return QxLv_IsEnableEdgeImage(h, &f);
         }},
        {"QxLv_SetExposeThres", kBoardOp, [](H h) { return QxLv_SetExposeThres(h, 1, 2); }},
        {"QxLv_GetExposeThres", kBoardOp,
         [](H h) {
             uint32_t a = 0, b = 0;
             return QxLv_GetExposeThres(h, &a, &b);
         }},
        {"QxLv_ConfigEyeNetWork", kBoardOp,
         [](H h) {
             uint8_t a[4] = {127, 0, 0, 1};
             return QxLv_ConfigEyeNetWork(h, a, a, a);
         }},
        {"QxLv_GetConfigEyeNetWork", kBoardOp,
         [](H h) {
             uint8_t a[4], b[4], c[4];
             return QxLv_GetConfigEyeNetWork(h, a, b, c);
         }},
        {"QxLv_ConfigThridNetWorkInfo", kBoardOp,
         [](H h) {
             uint8_t a[4] = {127, 0, 0, 1};
             return QxLv_ConfigThridNetWorkInfo(h, a, 80, 1);
         }},
        {"QxLv_GetConfigThridNetWorkInfo", kBoardOp,
         [](H h) {
             uint8_t a[4];
             uint32_t v = 0;
             int f = 0;
             return QxLv_GetConfigThridNetWorkInfo(h, a, &v, &f);
         }},
        {"QxLv_ConfigWifiInfo", kBoardOp, [](H h) { return QxLv_ConfigWifiInfo(h, "a", "b", "c", "d"); }},
        {"QxLv_GetConfigWifiInfo", kBoardOp,
         [](H h) {
             char w[4][32];
             return QxLv_GetConfigWifiInfo(h, w[0], w[1], w[2], w[3]);
         }},
        {"QxLv_ConfigNubraNetWorkAdapterIP", kBoardOp,
         [](H h) {
             uint8_t a[4] = {127, 0, 0, 1};
             return QxLv_ConfigNubraNetWorkAdapterIP(h, 0, a);
         }},
        {"QxLv_GetNubraNetWorkAdapterIP", kBoardOp,
         [](H h) {
             uint8_t a[4];
             return QxLv_GetNubraNetWorkAdapterIP(h, 0, a);
         }},
        {"QxLv_SetNubraDebugCode", kBoardOp, [](H h) { return QxLv_SetNubraDebugCode(h, 1.0); }},
        {"QxLv_SetNubraLogType", kBoardOp, [](H h) { return QxLv_SetNubraLogType(h, 1); }},
        {"QxLv_SetCounterDetectMode", kBoardOp, [](H h) { return QxLv_SetCounterDetectMode(h, 1); }},
        {"QxLv_EnableEnhancedDetection", kBoardOp, [](H h) { return QxLv_EnableEnhancedDetection(h, 1); }},
        {"QxLv_IsEnableEnhancedDetection", kBoardOp,
         Code([](H h, int* c) { return QxLv_IsEnableEnhancedDetection(h, c); })},
        {"QxLv_EnableDetectLowLevelLaser", kBoardOp, [](H h) { return QxLv_EnableDetectLowLevelLaser(h, 1); }},
        {"QxLv_IsEnableDetectLowLevelLaser", kBoardOp,
         Code([](H h, int* c) { return QxLv_IsEnableDetectLowLevelLaser(h, c); })},
        {"QxLv_SetRobotCalibParam", kBoardOp,
         [](H h) {
             double m[16] = {};
             return QxLv_SetRobotCalibParam(h, m);
         }},
        {"QxLv_GetRobotCalibParam", kBoardOp,
         [](H h) {
             double m[16];
             return QxLv_GetRobotCalibParam(h, m);
         }},
        {"QxLv_ResetRobotCalibParam", kBoardOp, [](H h) { return QxLv_ResetRobotCalibParam(h); }},
        {"QxLv_Get3399FrameRate", kBoardOp,
         [](H h) {
             int r = 0;
             return QxLv_Get3399FrameRate(h, &r);
         }},
        {"QxLv_SetGangueTargetCount", kBoardOp, [](H h) { return QxLv_SetGangueTargetCount(h, 2); }},
        {"QxLv_SetDeviceGap", "SetGap", [](H h) { return QxLv_SetDeviceGap(h, 70000); }},
        {"QxLv_EnableTransPicMode", "EnableTransPicMode", [](H h) { return QxLv_EnableTransPicMode(h, 0); }},
        // user profiles (cfgB)
        {"QxLv_ReadProfileNameList", "",
         [](H h) {
             char names[10][64];
             return QxLv_ReadProfileNameList(h, names);
         }},
        {"QxLv_SaveUserSetting", "", [](H h) { return QxLv_SaveUserSetting(h, 1, "inert"); }},
        {"QxLv_SaveUserSettingToFile", "", [](H h) { return QxLv_SaveUserSettingToFile(h, "inert-profile.prf"); }},
        {"QxLv_RestoreUserSettingFromIndex", "", [](H h) { return QxLv_RestoreUserSettingFromIndex(h, 1); }},
        {"QxLv_RestoreUserSettingFromName", "", [](H h) { return QxLv_RestoreUserSettingFromName(h, "inert"); }},
        {"QxLv_RestoreUserSettingFromFile", "",
         [](H h) { return QxLv_RestoreUserSettingFromFile(h, "inert-profile.prf"); }},
        {"QxLv_SaveDefaultSetting", "", [](H h) { return QxLv_SaveDefaultSetting(h); }},
        {"QxLv_RestoreDefaultSetting", "", [](H h) { return QxLv_RestoreDefaultSetting(h); }},
        {"QxLv_WriteDefaultData", "", [](H h) { return QxLv_WriteDefaultData(h, "abcd", 4); }},
        {"QxLv_ReadDefaultData", "",
         [](H h) {
             char b[4];
             return QxLv_ReadDefaultData(h, b, 4);
         }},
        {"QxLv_WriteRuntimeData", "", [](H h) { return QxLv_WriteRuntimeData(h, "abcd", 4); }},
        {"QxLv_ReadRuntimeData", "",
         [](H h) {
             char b[4];
             return QxLv_ReadRuntimeData(h, b, 4);
         }},
        {"QxLv_QueryUserProfileCount", "",
         [](H h) {
             int n = 0;
             return QxLv_QueryUserProfileCount(h, &n);
         }},
        {"QxLv_QueryUserProfileMaxLength", "",
         [](H h) {
             int n = 0;
             return QxLv_QueryUserProfileMaxLength(h, &n);
         }},
        {"QxLv_WriteUserProfile", "", [](H h) { return QxLv_WriteUserProfile(h, 1, "abcd", 4); }},
        {"QxLv_ReadUserProfile", "",
         [](H h) {
             char b[4];
             return QxLv_ReadUserProfile(h, 1, b, 4);
         }},
        {"QxLv_WriteUseProfileHeadBlock", "", [](H h) { return QxLv_WriteUseProfileHeadBlock(h, "abcd", 4); }},
        {"QxLv_ReadUseProfileHeadBlock", "",
         [](H h) {
             char b[4];
             return QxLv_ReadUseProfileHeadBlock(h, b, 4);
         }},
        // named parameter configurations
        {"QxLv_SaveUserConfig", "",
         [](H h) {
             SQxUserConfigInfo info{"inert", "a configuration"};
             return QxLv_SaveUserConfig(h, info, "x", 1);
         }},
        {"QxLv_ReadConfigNameList", "",
         [](H h) {
             static SQxUserConfigInfo infos[200];
             int n = 0;
             return QxLv_ReadConfigNameList(h, infos, &n);
         }},
        {"QxLv_RestoreUserConfigFromName", "",
         [](H h) {
             void* extra = nullptr;
             unsigned n = 0;
             const int rc = QxLv_RestoreUserConfigFromName(h, "inert", &extra, &n);
             QxLv_ReleaseUserConfigExtData(&extra);
             return rc;
         }},
        {"QxLv_RemoveUserConfigFromName", "", [](H h) { return QxLv_RemoveUserConfigFromName(h, "inert"); }},
        {"QxLv_RemoveAllUserConfig", "", [](H h) { return QxLv_RemoveAllUserConfig(h); }},
        {"QxLv_SaveUserConfigToFile", "", [](H h) { return QxLv_SaveUserConfigToFile(h, "inert.cfg", nullptr, 0); }},
        {"QxLv_RestoreUserConfigFromFile", "",
         [](H h) { return QxLv_RestoreUserConfigFromFile(h, "inert.cfg", nullptr, nullptr); }},
        {"QxLv_SaveDefaultConfig", "", [](H h) { return QxLv_SaveDefaultConfig(h, nullptr, 0); }},
        {"QxLv_RestoreDefaultConfig", "", [](H h) { return QxLv_RestoreDefaultConfig(h, nullptr, nullptr); }},
        // the device debug dump (cfgB): the caller stops it after the Q matrix
        {"QxLv_QueryDeviceDebugDataTotleSize", "",
         [](H h) {
             QxLv_QueryDeviceDebugDataTotleSize(h);
             return 0;
         }},
        {"QxLv_SaveDeviceDebugInfo", "",
         [](H h) {
             struct CStop : IQxDebugSaveProgress {
                 void OnSaveProgress(uint32_t, uint32_t) override {}
                 bool IsContinueSave() override { return false; }
             } stop;
             return QxLv_SaveDeviceDebugInfo(h, ".", &stop, 0);
         }},
        // rebar counter (a sensor gets none: the tool is not bound)
        {"QxLv_BeginDetectCounter", "", [](H h) { return QxLv_BeginDetectCounter(h, 1); }},
        {"QxLv_EnableSimpleResultMode", "", [](H h) { return QxLv_EnableSimpleResultMode(h, 1); }},
        {"QxLv_DetectCounterLaser", "", [](H h) { return QxLv_DetectCounterLaser(h, 1); }},
        {"QxLv_GetCounterLaserResultPointCount", "", [](H h) { return QxLv_GetCounterLaserResultPointCount(h); }},
        {"QxLv_GetCounterLaser2DResult", "",
         [](H h) {
             SQxLv2DPosition p[2];
             int n = 2;
             return QxLv_GetCounterLaser2DResult(h, p, &n);
         }},
        {"QxLv_GetCounterLaser3DResult", "",
         [](H h) {
             SQxLv3DPosition p[2];
             int n = 2;
             return QxLv_GetCounterLaser3DResult(h, p, &n);
         }},
        {"QxLv_ConfigCounterRunSpeedValue", "", [](H h) { return QxLv_ConfigCounterRunSpeedValue(h, 1.0); }},
        {"QxLv_CounterStartFromLaser", "", [](H h) { return QxLv_CounterStartFromLaser(h, 0, OnPoints, nullptr); }},
        {"QxLv_CounterStopLaserGetRes", "",
         [](H h) {
             SQxLvCounter* r = nullptr;
             const int rc = QxLv_CounterStopLaserGetRes(h, &r);
             QxLv_ReleaseCounterRes(&r);
             return rc;
         }},
        {"QxLv_CounterConfigDetectRange", "", [](H h) { return QxLv_CounterConfigDetectRange(h, 1, 2); }},
        {"QxLv_CounterConfigMarkSize", "", [](H h) { return QxLv_CounterConfigMarkSize(h, SQxLvSize{1, 1}); }},
        {"QxLv_EndDetectCounter", "",
         [](H h) {
             QxLv_EndDetectCounter(h);
             return 0;
         }},
        // gangue (a sensor gets no tool; the threshold is the board's)
        {"QxLv_BeginDetectGangue", "", [](H h) { return QxLv_BeginDetectGangue(h); }},
        {"QxLv_SetGangueThres", kBoardOp, [](H h) { return QxLv_SetGangueThres(h, 10); }},
        {"QxLv_GetGangueThres", kBoardOp,
         [](H h) {
             int t = 0;
             return QxLv_GetGangueThres(h, &t);
         }},
        {"QxLv_DetectGangue", "", [](H h) { return QxLv_DetectGangue(h, 0); }},
        {"QxLv_GetGangueResultPointCount", "", [](H h) { return QxLv_GetGangueResultPointCount(h); }},
        {"QxLv_GetGangue2DResult", "",
         [](H h) {
             SQxLv2DPosition p[2];
             int n = 2;
             return QxLv_GetGangue2DResult(h, p, &n);
         }},
        {"QxLv_GetGangue3DResult", "",
         [](H h) {
             SQxLv3DPosition p[2];
             int n = 2;
             return QxLv_GetGangue3DResult(h, p, &n);
         }},
        {"QxLv_GetGangueImageResult", "",
         [](H h) {
             SQxLvImageData *l = nullptr, *r = nullptr;
             return QxLv_GetGangueImageResult(h, &l, &r);
         }},
        {"QxLv_SetGangueDetectParam", "",
         [](H h) {
             SQxDetectGangueParam p{};
             return QxLv_SetGangueDetectParam(h, &p);
         }},
        {"QxLv_GetGangueDetectParam", "",
         [](H h) {
             SQxDetectGangueParam p{};
             return QxLv_GetGangueDetectParam(h, &p);
         }},
        {"QxLv_CalibrationGangue", "", [](H h) { return QxLv_CalibrationGangue(h); }},
        {"QxLv_SetGanguePLCNetwork", "",
         [](H h) {
             char a[16] = "127.0.0.1";
             return QxLv_SetGanguePLCNetwork(h, a);
         }},
        {"QxLv_GetGanguePLCNetwork", "",
         [](H h) {
             char a[16] = {};
             return QxLv_GetGanguePLCNetwork(h, a);
         }},
        {"QxLv_SetGanguePointInterval", "", [](H h) { return QxLv_SetGanguePointInterval(h, 1); }},
        {"QxLv_GetGanguePointInterval", "",
         [](H h) {
             int n = 0;
             return QxLv_GetGanguePointInterval(h, &n);
         }},
        {"QxLv_SetGangueConveyorBeltSpeed", "", [](H h) { return QxLv_SetGangueConveyorBeltSpeed(h, 1.0); }},
        {"QxLv_GetGangueConveyorBeltSpeed", "",
         [](H h) {
             double v = 0;
             return QxLv_GetGangueConveyorBeltSpeed(h, &v);
         }},
        {"QxLv_EnableGangueFilterBaseHeight", "", [](H h) { return QxLv_EnableGangueFilterBaseHeight(h, 1); }},
        {"QxLv_IsEnableGangueFilterBaseHeight", "",
         Code([](H h, int* c) { return QxLv_IsEnableGangueFilterBaseHeight(h, c); })},
        {"QxLv_GetGangueObjResult", "",
         [](H h) {
             int n = 0;
             return QxLv_GetGangueObjResult(h, nullptr, &n);
         }},
        {"QxLv_StartAutoDetectGangue", "", [](H h) { return QxLv_StartAutoDetectGangue(h, 0, OnPoints, nullptr); }},
        {"QxLv_StopAutoDetectGangue", "", [](H h) { return QxLv_StopAutoDetectGangue(h); }},
        {"QxLv_EndDetectGangue", "",
         [](H h) {
             QxLv_EndDetectGangue(h);
             return 0;
         }},
        // circle detector (a sensor gets no tool)
        {"QxLv_BeginDetectCircle", "", [](H h) { return QxLv_BeginDetectCircle(h); }},
        {"QxLv_ClearCircleDetectParam", "", [](H h) { return QxLv_ClearCircleDetectParam(h); }},
        {"QxLv_AddCircleDetectParam", "", [](H h) { return QxLv_AddCircleDetectParam(h, 3); }},
        {"QxLv_AddConcentricCircleDetectParam", "",
         [](H h) {
             int v[2] = {1, 2};
             return QxLv_AddConcentricCircleDetectParam(h, v, 2);
         }},
        {"QxLv_SetSteelTubeDetectParam", "", [](H h) { return QxLv_SetSteelTubeDetectParam(h, 3); }},
        {"QxLv_RemoveCircleDetectParam", "", [](H h) { return QxLv_RemoveCircleDetectParam(h, 0); }},
        {"QxLv_UpdateCircleDetectParam", "", [](H h) { return QxLv_UpdateCircleDetectParam(h); }},
        {"QxLv_GetCircleDetectParamCount", "",
         Code([](H h, int* c) { return QxLv_GetCircleDetectParamCount(h, c); })},
        {"QxLv_GetCircleDetectParamCircleCount", "",
         Code([](H h, int* c) { return QxLv_GetCircleDetectParamCircleCount(h, 0, c); })},
        {"QxLv_GetCircleDetectParam", "",
         [](H h) {
             int t = 0, v[2] = {}, d[2] = {};
             return QxLv_GetCircleDetectParam(h, 0, &t, v, d, 2);
         }},
        {"QxLv_SetCircleDetectOutputParam", "", [](H h) { return QxLv_SetCircleDetectOutputParam(h, 1, 1.0); }},
        {"QxLv_GetCircleDetectOutputParam", "",
         [](H h) {
             double v = 0;
             uint8_t f = 0;
             return QxLv_GetCircleDetectOutputParam(h, &v, &f);
         }},
        {"QxLv_SetCircleThirdDetectParam", "",
         [](H h) {
             float p[3] = {};
             return QxLv_SetCircleThirdDetectParam(h, p);
         }},
        {"QxLv_GetCircleThirdDetectParam", "",
         [](H h) {
             float p[3] = {};
             return QxLv_GetCircleThirdDetectParam(h, p);
         }},
        {"QxLv_DetectCircle", "", [](H h) { return QxLv_DetectCircle(h); }},
        {"QxLv_GetCircleResultCount", "", [](H h) { return QxLv_GetCircleResultCount(h); }},
        {"QxLv_GetCircle2DResult", "",
         [](H h) {
             int n = 0;
             return QxLv_GetCircle2DResult(h, nullptr, &n);
         }},
        {"QxLv_GetCircle3DResult", "",
         [](H h) {
             int n = 0;
             return QxLv_GetCircle3DResult(h, nullptr, &n);
         }},
        {"QxLv_GetCircleImageResult", "", [](H h) { return QxLv_GetCircleImageResult(h, nullptr, nullptr); }},
        {"QxLv_StartAutoDetectCircle", "",
         [](H h) {
             return QxLv_StartAutoDetectCircle(
                 h,
                 [](SQxLv3DCircleObjectResult*, SQxLv2DCircleObjectResult*, int, SQxLvImageData*, SQxLvImageData*,
                    void*) { return 0; },
                 nullptr);
         }},
        {"QxLv_StopAutoDetectCircle", "", [](H h) { return QxLv_StopAutoDetectCircle(h); }},
        {"QxLv_EndDetectCircle", "", [](H h) { return QxLv_EndDetectCircle(h); }},
        {"QxLv_SetCircleMaxRDeviation", "", [](H h) { return QxLv_SetCircleMaxRDeviation(h, 5); }},
        // 3D model object detector (a sensor gets no tool)
        {"QxLv_BeginDetect3DObject", "", [](H h) { return QxLv_BeginDetect3DObject(h); }},
        {"QxLv_ConfigDetect3DObjectDistance", "", [](H h) { return QxLv_ConfigDetect3DObjectDistance(h, 1, 2); }},
        {"QxLv_ConfigDetect3DObjectThres", "", [](H h) { return QxLv_ConfigDetect3DObjectThres(h, 1, 2, 3); }},
        {"QxLv_ConfigDetect3DObjectMinEdges", "", [](H h) { return QxLv_ConfigDetect3DObjectMinEdges(h, 3); }},
        {"QXLV_SetDetectObject", "",
         [](H h) {
             SQxLv3DObjectDesc d{};
             return QXLV_SetDetectObject(h, &d, 1);
         }},
        {"QxLv_Detect3DObject", "", [](H h) { return QxLv_Detect3DObject(h); }},
        {"QxLv_Get3DObjectResultCount", "", [](H h) { return QxLv_Get3DObjectResultCount(h); }},
        {"QxLv_Get3DObject3DResult", "",
         [](H h) {
             SQxLv3DObjectDesc* d = nullptr;
             return QxLv_Get3DObject3DResult(h, 0, &d);
         }},
        {"QxLv_Get3DObject2DResult", "",
         [](H h) {
             SQxLv3DObject2DResult* r = nullptr;
             return QxLv_Get3DObject2DResult(h, 0, &r);
         }},
        {"QxLv_Get3DObjectResultGrabPoint", "",
         [](H h) {
             SQxLv3DPoint p{};
             return QxLv_Get3DObjectResultGrabPoint(h, 0, &p);
         }},
        {"QxLv_Get3DObjectLine2DResult", "",
         [](H h) {
             int n = 0;
             return QxLv_Get3DObjectLine2DResult(h, nullptr, &n);
         }},
        {"QxLv_Get3DObjectLine3DResult", "",
         [](H h) {
             int n = 0;
             return QxLv_Get3DObjectLine3DResult(h, nullptr, &n);
         }},
        {"QxLv_StartAutoDetect3DObject", "",
         [](H h) {
             return QxLv_StartAutoDetect3DObject(
                 h, [](SQxLv3DObjectDesc*, SQxLv3DObject2DResult*, int, void*) { return 0; }, nullptr);
         }},
        {"QxLv_StopAutoDetect3DObject", "", [](H h) { return QxLv_StopAutoDetect3DObject(h); }},
        {"QxLv_EndDetect3DObject", "", [](H h) { return QxLv_EndDetect3DObject(h); }},
        // last: the ones that change or end the connection
        {"QxLv_ReConnectDevice", "IQxNubraDevice::Reconnect", [](H h) { return QxLv_ReConnectDevice(h); }},
        {"QxLv_RebootDevice", "WriteDebugData", [](H h) { return QxLv_RebootDevice(h); }},
        {"QxLv_CloseDevice", "Close", [](H h) { return QxLv_CloseDevice(h); }},
    };
}

// The exported functions of the public header with a device-handle argument.
std::set<std::string> HandleExportsOfHeader() {
    std::set<std::string> names;
    const std::regex decl(R"(QXLV_API[^;]*?\b((?:Qx[Ll][Vv]|QXLV)_\w+)\s*\(([^)]*)\))");
    for (const auto& f : std::filesystem::recursive_directory_iterator(QX_HEADER)) {
        if (f.path().extension() != ".h") continue;
        std::ifstream in(f.path());
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (std::sregex_iterator i(text.begin(), text.end(), decl), e; i != e; ++i)
            if ((*i)[2].str().find("QxLvDeviceHandle") != std::string::npos) names.insert((*i)[1].str());
    }
    names.erase("QxLv_OpenDevice");  // makes a handle, takes none
    return names;
}

TEST(InertExport, TableListsEveryHandleExport) {
    std::set<std::string> listed;
    for (const auto& e : Exports()) EXPECT_TRUE(listed.insert(e.name).second) << e.name << " listed twice";
    const std::set<std::string> header = HandleExportsOfHeader();
    ASSERT_GT(header.size(), 100u);
    for (const auto& n : header) EXPECT_TRUE(listed.count(n)) << n << " is not in the table";
    for (const auto& n : listed) EXPECT_TRUE(header.count(n)) << n << " is not a handle export of the header";
}

TEST(InertExport, NotSupportedOnlyFromOperationsNotBuilt) {
    qxtest::CQxWorkDir work{"qxlv-inert"};
    ASSERT_FALSE(work.path.empty());
    qxsim::SimConfig cfg;
    cfg.rate = 200;
    cfg.points = 64;
    cfg.images = true;
    // a colour camera, a calibration ROI and the swing motor with its dust cover, so that their exports reach them
    cfg.capabilityExtra = 0x2 | 0x100 | qxsim::kCapSwingMotor;
    cfg.calibMap = true;  // calibration: the colour map of the colour points
    std::unique_ptr<qxsim::SimSensor> sim;
    for (uint32_t n = uint32_t(getpid()) % 200; !sim; n = (n + 1) % 250) {
        cfg.ip = "127.29.10." + std::to_string(n + 1);
        sim = std::make_unique<qxsim::SimSensor>(cfg);
        if (!sim->Start()) sim.reset();
    }
    // imaging: the anti-reflection settings need strobe support
    sim->SetRegisterU32(0x521008, 1);
    // algorithm registers by name: the sensor lists the four named ones
    sim->SetAutoRegisters({{"PickRgnEna", 1, 0}, {"FltrRgnTh", 1, 0}, {"YDirSmoothingTh", 1, 0}, {"MLineMode", 1, 0}});
    void* handle = nullptr;
    qxe2e::OpenOnlyListedSensor(cfg.ip, handle);
    ASSERT_NE(handle, nullptr);
    // calibration: colour points on, so that the point convertor's exports reach it
    ASSERT_EQ(QxLv_EnableOutputColor2D(handle, 1), 0);

    std::map<std::string, std::vector<std::string>> pendingReached;  // operation -> exports
    std::vector<std::string> discarded;  // reached one but answered otherwise (the export drops its result)
    for (const auto& e : Exports()) {
        const int code = e.call(handle);
        const std::string op = e.op;
        if (code != kNS) {
            if (!IsPending(op)) continue;
            discarded.push_back(std::string(e.name) + " (" + op + ": " + std::to_string(code) + ")");
            EXPECT_TRUE(code != 0 || kSuccessWithoutTheOperation.count(e.name))
                << e.name << " answers success although " << op << " is not built";
            continue;
        }
        if (IsPending(op)) {
            pendingReached[op].push_back(e.name);
            continue;
        }
        EXPECT_TRUE(kWithoutFunction.count(op))
            << e.name << " answers -80000 from " << (op.empty() ? "no device operation" : op)
            << ", which is not on the list of operations not built";
    }
    QxLv_Destroy();
    sim->Stop();

    // The list of operations not built, by subject, and the exports that
    // reached one of them in this run.
    std::map<std::string, std::vector<std::string>> bySubject;
    for (const auto& e : QxPending::kOperations)
        bySubject[std::string(e.subject)].push_back(std::string(e.owner) + "::" + e.name);
    printf("Operations not built yet: %zu\n", QxPending::kOperationCount);
    for (const auto& [subject, ops] : bySubject) {
        printf("  %s (%zu):", subject.c_str(), ops.size());
        for (const auto& o : ops) printf(" %s", o.c_str());
        printf("\n");
    }
    printf("Exports answering -80000 from them:\n");
    for (const auto& [op, names] : pendingReached) {
        printf("  %s:", op.c_str());
        for (const auto& n : names) printf(" %s", n.c_str());
        printf("\n");
    }
    printf("Exports reaching one that answer otherwise:");
    for (const auto& d : discarded) printf(" %s", d.c_str());
    printf("\n");
}

}  // namespace
