// Rows of the inert-export test: the laser tool.
#include "e2e/inert/InertRows.h"

namespace qxinert {
namespace {

// QxLv_BeginDetectLaser has to stay first: the rows after it run with the tool bound, including
// those of the colour time offset. Detection comes after the settings, and the result rows after
// detection. No row here ends the tool, so families of a higher rank start from the state these
// rows leave.
Rows LaserToolRows() {
    using H = void*;
    // Some rows do reach the device, and not by the name one would expect: setting the filter
    // range reaches GetMaxWorkRange. The two filter range rows share the global array range,
    // {-1000, 1000} at the start; the getter is given the same array and may overwrite it, so it
    // has to follow the setter.
    return {
        // the laser tool: settings and results kept by the library
        {"QxLv_BeginDetectLaser", "", [](H h) { return QxLv_BeginDetectLaser(h); }},
        // the colour time offset, with the laser tool bound
        {"QxLv_AutoCalcRGBAsyncParam", "SetRGBASyncParamData", [](H h) { return QxLv_AutoCalcRGBAsyncParam(h); }},
        {"QxLv_GetRGBAsyncRect", "GetRGBASyncParamData",
         [](H h) {
             // No length goes with the pointer, so the array size is fixed by what the export
             // expects; shrinking it could let the export write past the end.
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
             // The flag is a uint8_t, and the code is the return value; the Code() rows nearby are
             // for exports that write the code to an int.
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
             // The int holds the interval, not a code, so Code() must not be used even though the
             // types fit: an interval of 1, as set above, would then be reported as the answer in
             // place of the returned code.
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
             // The capacity of p, passed by address. Array and count must stay equal, or the
             // export could be told of room that is not there.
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
             // Each array has its own count, both 4; the argument order pairs p with a and v with
             // b.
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
             // Both start as null, so the tests below can tell whether the export handed out an
             // image.
             SQxLvImageData *a = nullptr, *b = nullptr;
             // The code is kept in rc because the images still have to be released before the
             // lambda returns.
             int rc = QxLv_GetLaserImageResult(h, &a, &b);
             // The caller has to release an image it receives. Each pointer is tested alone, so
             // one image without the other is released too.
             if (a) QxLv_ReleaseImage(&a);
             if (b) QxLv_ReleaseImage(&b);
             return rc;
         }},
        {"QxLv_GetAutoDetectResultSurface", "GetLaserResultSurface",
         [](H h) {
             SQxLvImageData* a = nullptr;
             int rc = QxLv_GetAutoDetectResultSurface(h, &a);
             // Released even when rc is an error, as only the pointer decides.
             if (a) QxLv_ReleaseImage(&a);
             return rc;
         }},
    };
}
// Rank 1300 runs the tool after the library services (1200) and before the laser files (2000),
// which save a current result.
const CQxFamily kLaserTool{1300, "laser tool", LaserToolRows};

}  // namespace
}  // namespace qxinert
