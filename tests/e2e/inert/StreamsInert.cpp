// Rows of the inert-export test: streams.
#include "e2e/inert/InertRows.h"

namespace qxinert {
namespace {

// Starts and stops the sensor's streams with callbacks that, where defined here, do nothing but
// return 0. In list order a stream is started before the row that stops it, so the order of the
// rows matters: the detecting query sits between a start and its stop, and QxLv_EndDetectLaser
// comes last.
int OnLine(EQxResultDataType, SQxLaserLineData*, void*) { return 0; }
int OnFrame(SQxLvImageData*, SQxLvImageData*, SQxLvImageData*, const SQxOutputFrameProps*, void*) { return 0; }

Rows StreamsRows() {
    using H = void*;
    return {
        // streams: each started and stopped again
        {"QxLv_StartAutoDetectEx", "BeginGetAutoDetect",
         [](H h) { return QxLv_StartAutoDetectEx(h, keResultDataType_PointF, 0, OnLine, nullptr); }},
        {"QxLv_IsAutoDetecting", "IsAutoDetecting", Code([](H h, int* e) { QxLv_IsAutoDetecting(h, e); })},
        {"QxLv_StopAutoDetect", "EndGetAutoDetect", [](H h) { return QxLv_StopAutoDetect(h); }},
        {"QxLv_StartAutoDetect", "BeginGetAutoDetect",
         [](H h) {
             // The start's code is kept in rc so that the stop below cannot replace it; the stop
             // belongs to this row because the tracking start comes next in the list.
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
             // Gives 0 once the call above comes back, since no result is taken from it.
             return 0;
         }},
    };
}
const CQxFamily kStreams{1600, "streams", StreamsRows};

}  // namespace
}  // namespace qxinert
