// Rows of the inert-export test: logistics detection.
#include "e2e/inert/InertRows.h"

namespace qxinert {
namespace {

// logistics detection
int OnLogistics(EQxLogisticsResultStatus, SQxLogisticsResultData*, void*) { return 0; }

// Follows the tool's life in listed order: begin, calibrate, settings with each setter before its
// getter, start and stop of automatic detection, end. The calibration with a callback is followed
// at once by its abort, and the start by its stop; keep each pair together, so that the rows after
// them do not meet work still running. OnLogistics ignores its arguments, which is why the user
// pointer can be null.
Rows LogisticsRows() {
    using H = void*;
    return {
        // logistics detection (a tool only on a sensor with the logistics program)
        {"QxLv_BeginDetectLogistics", "", [](H h) { return QxLv_BeginDetectLogistics(h); }},
        {"QxLv_SetLogisticsCalibAngleRange", "", [](H h) { return QxLv_SetLogisticsCalibAngleRange(h, -20, 20); }},
        {"QxLv_SetLogisticsCalibAngleStep", "", [](H h) { return QxLv_SetLogisticsCalibAngleStep(h, 0.2); }},
        {"QxLv_LogisticsCalibration", "", [](H h) { return QxLv_LogisticsCalibration(h); }},
        {"QxLv_LogisticsCalibrationEx", "", [](H h) { return QxLv_LogisticsCalibrationEx(h, OnLogistics, nullptr); }},
        {"QxLv_LogisticsAbortCalibrationEx", "", [](H h) { return QxLv_LogisticsAbortCalibrationEx(h); }},
        {"QxLv_ClearLogisticsCalibration", "", [](H h) { return QxLv_ClearLogisticsCalibration(h); }},
        {"QxLv_LogisticsIsCalibration", "",
         [](H h) {
             // The calibration was cleared by the row above; the flag is dropped, so this row does
             // not check that.
             uint8_t v = 0;
             return QxLv_LogisticsIsCalibration(h, &v);
         }},
        {"QxLv_GetLogisticsBasePlaneHeight", "",
         [](H h) {
             double v = 0;
             return QxLv_GetLogisticsBasePlaneHeight(h, &v);
         }},
        {"QxLv_SetLogisticsFilterHeight", "", [](H h) { return QxLv_SetLogisticsFilterHeight(h, 1); }},
        {"QxLv_GetLogisticsFilterHeight", "",
         [](H h) {
             // A double, though the setter passes a whole number; the pointer type has to match
             // the export's parameter, not the setter's literal.
             double v = 0;
             return QxLv_GetLogisticsFilterHeight(h, &v);
         }},
        {"QxLv_ResetLogisticsBeginOffsetValue", "", [](H h) { return QxLv_ResetLogisticsBeginOffsetValue(h, 0); }},
        {"QxLv_AutoStopForMaxScanBlockLen", "", [](H h) { return QxLv_AutoStopForMaxScanBlockLen(h, 1e11); }},
        {"QxLv_GetAutoStopForMaxScanBlockLen", "",
         [](H h) {
             // The four automatic stop and reset limits are set to 1e11, far beyond the range of a
             // 32-bit integer, and each getter reads into a double.
             double v = 0;
             return QxLv_GetAutoStopForMaxScanBlockLen(h, &v);
         }},
        {"QxLv_AutoResetForXTotleLength", "", [](H h) { return QxLv_AutoResetForXTotleLength(h, 1e11); }},
        {"QxLv_GetAutoResetForXTotleLength", "",
         [](H h) {
             double v = 0;
             return QxLv_GetAutoResetForXTotleLength(h, &v);
         }},
        {"QxLv_AutoResetForObjectInterval", "", [](H h) { return QxLv_AutoResetForObjectInterval(h, 1e11); }},
        {"QxLv_GetAutoResetForObjectInterval", "",
         [](H h) {
             double v = 0;
             return QxLv_GetAutoResetForObjectInterval(h, &v);
         }},
        {"QxLv_AutoResetForObjectTimeOut", "", [](H h) { return QxLv_AutoResetForObjectTimeOut(h, 1e11); }},
        {"QxLv_GetAutoResetForObjectTimeOut", "",
         [](H h) {
             double v = 0;
             return QxLv_GetAutoResetForObjectTimeOut(h, &v);
         }},
        {"QxLv_SetLogisticsYDelta", "", [](H h) { return QxLv_SetLogisticsYDelta(h, 0); }},
        {"QxLv_GetLogisticsYDelta", "",
         [](H h) {
             double v = 0;
             return QxLv_GetLogisticsYDelta(h, &v);
         }},
        {"QxLv_SetLogisticsObjMinPoint", "", [](H h) { return QxLv_SetLogisticsObjMinPoint(h, 1); }},
        {"QxLv_GetLogisticsObjMinPoint", "",
         [](H h) {
             // A uint32_t here, while the limits above are doubles; the variable needs the exact
             // type, as a pointer is not converted the way a value is.
             uint32_t v = 0;
             return QxLv_GetLogisticsObjMinPoint(h, &v);
         }},
        {"QxLv_SetLogisticsSplitObjDeltaHeight", "", [](H h) { return QxLv_SetLogisticsSplitObjDeltaHeight(h, 1); }},
        {"QxLv_GetLogisticsSplitObjDeltaHeight", "",
         [](H h) {
             // Unlike the filter height, this height is a uint32_t.
             uint32_t v = 0;
             return QxLv_GetLogisticsSplitObjDeltaHeight(h, &v);
         }},
        {"QxLv_SetLogisticsScanDelay", "", [](H h) { return QxLv_SetLogisticsScanDelay(h, 0); }},
        {"QxLv_GetLogisticsScanDelay", "",
         [](H h) {
             uint32_t v = 0;
             return QxLv_GetLogisticsScanDelay(h, &v);
         }},
        {"QxLv_SetLogisticsScanMaxLine", "", [](H h) { return QxLv_SetLogisticsScanMaxLine(h, 1000); }},
        {"QxLv_GetLogisticsScanMaxLine", "",
         [](H h) {
             uint32_t v = 0;
             return QxLv_GetLogisticsScanMaxLine(h, &v);
         }},
        {"QxLv_SetLogisticsSpeed", "", [](H h) { return QxLv_SetLogisticsSpeed(h, 100); }},
        {"QxLv_GetLogisticsSpeed", "",
         [](H h) {
             double v = 0;
             return QxLv_GetLogisticsSpeed(h, &v);
         }},
        {"QxLv_SetLogisticsRunMode", "", [](H h) { return QxLv_SetLogisticsRunMode(h, 1); }},
        {"QxLv_GetLogisticsRunMode", "",
         [](H h) {
             // The int is the run mode, not a code, so it stays out of Code(): the mode 1 set
             // above would be reported as the answer.
             int v = 0;
             return QxLv_GetLogisticsRunMode(h, &v);
         }},
        {"QxLv_LogisticsGenRunSignal", "", [](H h) { return QxLv_LogisticsGenRunSignal(h, 1); }},
        {"QxLv_SetLogisticsEncodeDistance", "", [](H h) { return QxLv_SetLogisticsEncodeDistance(h, 0.1f); }},
        {"QxLv_GetLogisticsEncodeDistance", "",
         [](H h) {
             // A float, not a double: it matches the setter's 0.1f, and the address of a double
             // would not compile here.
             float v = 0;
             return QxLv_GetLogisticsEncodeDistance(h, &v);
         }},
        {"QxLv_SetLogisticsPackageSyncType", "", [](H h) { return QxLv_SetLogisticsPackageSyncType(h, 0); }},
        {"QxLv_GetLogisticsPackageSyncType", "",
         [](H h) {
             uint32_t v = 0;
             return QxLv_GetLogisticsPackageSyncType(h, &v);
         }},
        {"QxLv_StartLogisticsAutoDetect", "",
         [](H h) { return QxLv_StartLogisticsAutoDetect(h, OnLogistics, nullptr); }},
        {"QxLv_StopLogisticsAutoDetect", "", [](H h) { return QxLv_StopLogisticsAutoDetect(h); }},
        {"QxLv_EnableLogisticsOutputClipImageMode", "",
         [](H h) { return QxLv_EnableLogisticsOutputClipImageMode(h, 1); }},
        {"QxLv_SetLogisticsDetectDataType", "", [](H h) { return QxLv_SetLogisticsDetectDataType(h, 0); }},
        {"QxLv_GetLogisticsRectFromPoints", "",
         [](H h) {
             // One point, at 0, 0, 500, passed as a list with a count of 1.
             SQxLv3DPoint p{0, 0, 500};
             int err = 0;
             // The code comes back through err, the last argument, so err is what the row returns.
             QxLv_GetLogisticsRectFromPoints(h, &p, 1, 0, &err);
             return err;
         }},
        {"QxLv_QueryLogisticsInverseRT", "",
         [](H h) {
             // Room for a 3 by 4 matrix; it is output only and nothing here reads it, so it is
             // left uninitialised.
             double m[3][4];
             return QxLv_QueryLogisticsInverseRT(h, m);
         }},
        {"QxLv_EndDetectLogistics", "",
         [](H h) {
             // Comes last, since the rows above need the tool begun by the first one. The answer
             // is a fixed 0, as no code is taken from the call.
             QxLv_EndDetectLogistics(h);
             return 0;
         }},
    };
}
// Rank 2200 runs this family after the laser files (2000) and before the laser tool settings
// (3000).
const CQxFamily kLogistics{2200, "logistics", LogisticsRows};

}  // namespace
}  // namespace qxinert
