// Rows of the inert-export test: capture mode, side capture, tracking scan, low exposure, ISP, time stamp.
#include "e2e/inert/InertRows.h"

namespace qxinert {
namespace {

Rows CaptureModeRows() {
    static SQxTrackingScanPara tracking{};
    using H = void*;
    return {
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
    };
}
const CQxFamily kCaptureMode{400, "capture mode", CaptureModeRows};

}  // namespace
}  // namespace qxinert
