// Rows of the inert-export test: algorithm registers, laser-algorithm settings, laser-eye settings and the debug
// interface.
#include "e2e/inert/InertRows.h"

namespace qxinert {
namespace {

// Builds the rows for exports that read and set algorithm registers, detection limits, calibration
// use, laser-eye behaviour and debug switches. A row ties an export's name to a second function
// name and to a lambda that takes a bare handle, makes the call with fixed arguments and passes
// back one number. The lambdas capture nothing and keep their buffers on their own stack, so no
// row hands data to another and any shared state lives behind the handle. kAlgoRegisters passes
// this builder on without calling it.
Rows AlgoRegistersRows() {
    using H = void*;
    // The compiler checks neither string against the call in the lambda, so the three parts of a
    // row must be changed together. Exports may share a second name: QxLv_SetScanDenoiseTh,
    // QxLv_SetSmoothingTh and QxLv_SetAlgoParam are all matched with SetAutoRegVal. Code supplies
    // the int pointer that a two-argument lambda needs; the void lambdas given to it drop the
    // export's return value, so only the int written through e can carry anything out.
    return {
        // algorithm registers, laser-algorithm settings, laser-eye settings and the debug interface
        {"QxLv_EnableGlobalDenoise", "SetAutoRegVal", [](H h) { return QxLv_EnableGlobalDenoise(h, 0); }},
        {"QxLv_IsEnableGlobalDenoise", "GetAutoRegVal",
         [](H h) {
             // This flag is a byte, so the row cannot go through Code, whose lambdas receive an
             // int pointer. The value read is dropped and the export's return value is passed on.
             unsigned char f = 0;
             return QxLv_IsEnableGlobalDenoise(h, &f);
         }},
        {"QxLv_SetScanDenoiseTh", "SetAutoRegVal", [](H h) { return QxLv_SetScanDenoiseTh(h, 10); }},
        {"QxLv_GetScanDenoiseTh", "GetAutoRegVal",
         [](H h) {
             // The pointer receives the threshold here, not the outcome of the call, so the int
             // stays local and the return value is what leaves the row.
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
             // The export is given no length, so the array has to keep the library's own size
             // constant; a shorter one could be overrun.
             char n[QXLV_AUTO_REG_NAME_SIZE];
             // Index 38 is also used by the type, read and write rows below, so the four rows
             // address the same register. Change it in all of them together.
             return QxLv_GetAutoRegName(h, 38, n);
         }},
        {"QxLv_GetAutoRegType", "GetAutoRegType", Code([](H h, int* e) { QxLv_GetAutoRegType(h, 38, e); })},
        {"QxLv_GetAutoRegVal", "GetAutoRegVal",
         [](H h) {
             // Four bytes, the same length the write row below sends for register 38.
             unsigned char v[4];
             return QxLv_GetAutoRegVal(h, 38, v);
         }},
        {"QxLv_SetAutoRegVal", "SetAutoRegVal",
         [](H h) {
             // The empty braces zero all four bytes; without them the row would send whatever lay
             // on the stack. The 4 in the call is the size of this array and must follow it.
             unsigned char v[4] = {};
             return QxLv_SetAutoRegVal(h, 38, v, 4);
         }},
        {"QxLv_SetAlgoParam", "SetAutoRegVal", [](H h) { return QxLv_SetAlgoParam(h, R"({"PlaneFlag": 0})"); }},
        {"QxLv_GetAlgoParam", "GetAutoRegVal",
         [](H h) {
             char t[256];
             // The capacity goes in by address: sizeof a 256-char array gives 256. On a char
             // pointer it would give the pointer's size instead.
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
             // Five doubles, as many as the read row below has room for. No count is passed, so
             // both rows depend on that length.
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
             // Floats here, doubles in the reference-plane rows. The two pointer types do not
             // convert into each other, so a row copied with the wrong element type fails to
             // compile.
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
        {"QxLv_EnableCheckTriggerStatus", "EnableCheckTrigger",
         [](H h) { return QxLv_EnableCheckTriggerStatus(h, 0); }},
        {"QxLv_EnableStreamListener", "EnableStreamListener", [](H h) { return QxLv_EnableStreamListener(h, 0, 0); }},
        {"QxLv_EnableAutoSwitchMode", "EnableAutoSwitchMode", [](H h) { return QxLv_EnableAutoSwitchMode(h, 0, 0); }},
        {"QxLv_SwitchLumoImageDataMode", "SwitchImageDataMode", [](H h) { return QxLv_SwitchLumoImageDataMode(h, 0); }},
        {"QxLv_GetLumoImageDataMode", "GetImageDataMode", Code([](H h, int* e) { QxLv_GetLumoImageDataMode(h, e); })},
        {"QxLv_QueryCurDataMode", "GetImageDataMode",
         [](H h) {
             // Nothing the export gives back is used. The fixed 0 says that the call returned, not
             // that it succeeded.
             QxLv_QueryCurDataMode(h);
             return 0;
         }},
        {"QxLv_EnableLumoSwitchModeWhenDetect", "EnableSwitchModeWhenDetect",
         [](H h) {
             // Asks for the setting to be off; the 0 returned below is again a constant and says
             // nothing about whether the setting was accepted.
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
             // Room for three values; the export receives only the address, so the length must not
             // shrink.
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
             // The result is left out on purpose of the row's number: a count such as 5, passed on
             // as a status, could not be told from an error code.
             QxLv_GetSwingLogCount(h);
             return 0;
         }},
        {"QxLv_GetPSSwingLog", "GetSwingLog",
         [](H h) {
             // As with the register name, only the library's size constant tells how much room the
             // text needs.
             char t[QXLV_SWING_LOG_TEXT_SIZE];
             return QxLv_GetPSSwingLog(h, 0, t);
         }},
        {"QxLv_GetRTCStatus", "QueryRTCStatus", Code([](H h, int* e) { QxLv_GetRTCStatus(h, e); })},
        {"QxLv_EnterDebugMode", "EnterDebugMode", [](H h) { return QxLv_EnterDebugMode(h, 0); }},
        {"QxLv_IsEnterDebugMode", "IsEnterDebugMode", Code([](H h, int* e) { QxLv_IsEnterDebugMode(h, e); })},
        {"QxLv_EnableSwingDebugMode", "EnableSwingDebugMode", [](H h) { return QxLv_EnableSwingDebugMode(h, 0); }},
    };
}
// The number ranks the family: 2700 lies between color mark at 1900 and board settings at 3300,
// and the close family uses kLastRank to come last. C++ leaves the construction order of such
// objects across source files open, so the rank has to carry the order.
const CQxFamily kAlgoRegisters{2700, "algo registers", AlgoRegistersRows};

}  // namespace
}  // namespace qxinert
