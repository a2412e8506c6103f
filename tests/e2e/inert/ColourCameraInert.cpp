// Rows of the inert-export test: colour camera.
#include "e2e/inert/InertRows.h"

namespace qxinert {
namespace {

// Gives the StartCapture row a real function pointer to pass. It ignores its three arguments, so
// the null user pointer passed with it is harmless, and its signature has to stay the callback
// type that QxLv_StartRGBCapture takes.
int OnColour(SQxLvImageData*, const SQxOutputFrameProps*, void*) { return 0; }

// Builds the rows afresh on each call. A row is two strings and a callable that takes the handle
// and yields an int. Setters return the export's own code directly, while getters that write an
// int go through Code. Inside those Code lambdas the export's return value is dropped, so only the
// int written through e can reach the wrapper. To have a row report the return code itself, write
// a plain lambda instead.
Rows ColourCameraRows() {
    using H = void*;
    // No lambda captures anything and all buffers are locals, so rows can influence one another
    // only through what the calls do behind h. Order still matters for the capture pair: the start
    // row hands over OnColour and leaves the capture to the stop row, which therefore has to stay
    // after it. A row's second string need not repeat the export name, as QxLv_EnableRGB shows.
    return {
        // colour camera
        {"QxLv_IsSupportRGBCamera", "QueryRGBCamera", Code([](H h, int* e) { QxLv_IsSupportRGBCamera(h, e); })},
        {"QxLv_GetRGBResolution", "GetResolution",
         [](H h) {
             // Zeroed output structure. Only the return code leaves the lambda, so the resolution
             // itself is not checked here.
             SQxVideoResolution v{};
             return QxLv_GetRGBResolution(h, &v);
         }},
        {"QxLv_IsEnableRGB", "IsEnable", Code([](H h, int* e) { QxLv_IsEnableRGB(h, e); })},
        {"QxLv_FormatRGBROI", "QuerySupportMinROIWidth",
         [](H h) {
             // The rectangle goes in by address, so the call is able to adjust it in place. Any
             // adjusted values are dropped with the local, and the set row below does not receive
             // them.
             SQxLvROIRect c{0, 320, 0, 240};
             return QxLv_FormatRGBROI(h, &c);
         }},
        {"QxLv_SetRGBROI", "SetRGBROI",
         [](H h) {
             // Repeats the four numbers of the format row in a separate local. If one row is
             // changed, change the other too when both are meant to use the same rectangle.
             SQxLvROIRect c{0, 320, 0, 240};
             return QxLv_SetRGBROI(h, &c);
         }},
        {"QxLv_GetRGBROI", "GetRGBROI",
         [](H h) {
             // Starts as all zeros and serves purely as the place to write the answer. It is not
             // compared with the rectangle of the set row.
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
             // Identity matrix: a colour such as (10, 20, 30) multiplied by it stays (10, 20, 30).
             // The array decays to a pointer to rows of three doubles, so the column count is part
             // of the type the export takes.
             double m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
             return QxLv_SetRGBColorCortectMatrix(h, m);
         }},
        {"QxLv_GetRGBColorCortectMatrix", "GetColorCortectMatrix",
         [](H h) {
             // Left without initial values because it is output storage only. Nothing here reads
             // it, so the row does not depend on whether the call filled it.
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
             // Four different small values, so exchanging two fields would describe another
             // rectangle. The initialiser is positional and follows the field order of
             // SQxLvROIRect.
             SQxLvROIRect c{1, 2, 3, 4};
             return QxLv_ConfigMoltenPoolROI(h, &c);
         }},
        {"QxLv_GetConfigMoltenPoolROI", "GetConfigMoltenPoolROI",
         [](H h) {
             // Separate zeroed storage for reading back. The row returns the call's code and does
             // not compare the fields with 1, 2, 3, 4.
             SQxLvROIRect c{};
             return QxLv_GetConfigMoltenPoolROI(h, &c);
         }},
        {"QxLv_GetRGBImage", "GetRGBImage",
         [](H h) {
             // Has to start as null, because the check after the call uses it to tell whether an
             // image was handed over.
             SQxLvImageData* i = nullptr;
             // The code is kept in rc before the clean-up, so the row reports the outcome of
             // fetching the image and not that of releasing it.
             int rc = QxLv_GetRGBImage(h, &i);
             // An image that was handed over belongs to the caller until released. With no image
             // the pointer is still null and the release is skipped.
             if (i) QxLv_ReleaseImage(&i);
             return rc;
         }},
        {"QxLv_EnableOutputColor2D", "EnableCalcRGB2DPoint", [](H h) { return QxLv_EnableOutputColor2D(h, 1); }},
        {"QxLv_CalcColor2DFrom3D", "CalcColor2DFrom3D",
         [](H h) {
             // Receives the projected point, which is then discarded: the return code is the whole
             // result of the row.
             SQxLv2DPoint p{};
             // The 3D point is a temporary with the first two coordinates 0 and the third 500, so
             // it lies on the third axis.
             return QxLv_CalcColor2DFrom3D(h, &p, SQxLv3DPoint{0, 0, 500});
         }},
        {"QxLv_EnableRGB", "IQxRGBCamera::Enable", [](H h) { return QxLv_EnableRGB(h, 1); }},
        {"QxLv_StartRGBCapture", "StartCapture", [](H h) { return QxLv_StartRGBCapture(h, OnColour, nullptr); }},
        {"QxLv_StopRGBCapture", "StopCapture", [](H h) { return QxLv_StopRGBCapture(h); }},
    };
}
// Stores the function and not its result, so the rows are built when ColourCameraRows is called.
// Nothing in this file uses the constant by name and the unnamed namespace hides it from other
// files, so any effect it has comes from its construction.
const CQxFamily kColourCamera{2500, "colour camera", ColourCameraRows};

}  // namespace
}  // namespace qxinert
