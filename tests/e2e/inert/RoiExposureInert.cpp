// Rows of the inert-export test: ROI, exposure, gain, frame rate.
#include "e2e/inert/InertRows.h"

namespace qxinert {
namespace {

// Pairs reads and writes of the detection window, exposure, gain and frame rate, giving each call
// fixed arguments and ignoring the values read. The ROI rows share l and r, which come from the
// included header: the lambdas capture nothing, so both must be objects that outlive a single row,
// and whatever one call leaves in them is what the next one sends. Reordering those rows can
// therefore change the values that reach the sensor.
Rows RoiExposureRows() {
    using H = void*;
    return {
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
             // Both are passed by address, so the call can change them; 1000 and 500 go by value.
             int t = 10, b = 900;  // a row window that is not empty
             return QxLv_AutoConfigDetectROI(h, &t, &b, 1000, 500);
         }},
        {"QxLv_GetConfigEyeExpose", "GetExpose",
         [](H h) {
             // The read needs an int and a 32-bit unsigned to write to, while the set row passes
             // the plain constants 1 and 100.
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
             // The output is 16 bits wide, and C++ does not convert an int pointer to this type,
             // so widening the variable would break the call.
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
    };
}
const CQxFamily kRoiExposure{300, "roi exposure", RoiExposureRows};

}  // namespace
}  // namespace qxinert
