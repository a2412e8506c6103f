// Rows of the inert-export test: rebar counter.
#include "e2e/inert/InertRows.h"

namespace qxinert {
namespace {

// The rows run from begin to end of a counter session, and the calls between them use the same
// handle. Keep the begin row first and the end row last when adding to the list.
Rows CounterRows() {
    using H = void*;
    return {
        // rebar counter (a sensor gets none: the tool is not bound)
        {"QxLv_BeginDetectCounter", "", [](H h) { return QxLv_BeginDetectCounter(h, 1); }},
        {"QxLv_EnableSimpleResultMode", "", [](H h) { return QxLv_EnableSimpleResultMode(h, 1); }},
        {"QxLv_DetectCounterLaser", "", [](H h) { return QxLv_DetectCounterLaser(h, 1); }},
        {"QxLv_GetCounterLaserResultPointCount", "", [](H h) { return QxLv_GetCounterLaserResultPointCount(h); }},
        {"QxLv_GetCounterLaser2DResult", "",
         [](H h) {
             // Output storage that nothing here reads afterwards.
             SQxLv2DPosition p[2];
             // Goes in as 2, the length of p, and is passed by address so the call can change it.
             // Change the array and this number together.
             int n = 2;
             return QxLv_GetCounterLaser2DResult(h, p, &n);
         }},
        {"QxLv_GetCounterLaser3DResult", "",
         [](H h) {
             // Same pairing as for the 2D points, with its own array and count.
             SQxLv3DPosition p[2];
             int n = 2;
             return QxLv_GetCounterLaser3DResult(h, p, &n);
         }},
        {"QxLv_ConfigCounterRunSpeedValue", "", [](H h) { return QxLv_ConfigCounterRunSpeedValue(h, 1.0); }},
        {"QxLv_CounterStartFromLaser", "", [](H h) { return QxLv_CounterStartFromLaser(h, 0, OnPoints, nullptr); }},
        {"QxLv_CounterStopLaserGetRes", "",
         [](H h) {
             // Starts null so that the release below gets a defined pointer even if no result was
             // produced.
             SQxLvCounter* r = nullptr;
             // Saved first, so the release cannot alter what the row reports.
             const int rc = QxLv_CounterStopLaserGetRes(h, &r);
             QxLv_ReleaseCounterRes(&r);
             return rc;
         }},
        {"QxLv_CounterConfigDetectRange", "", [](H h) { return QxLv_CounterConfigDetectRange(h, 1, 2); }},
        {"QxLv_CounterConfigMarkSize", "",
         [](H h) {
             return QxLv_CounterConfigMarkSize(h, SQxLvSize{1, 1});
         }},
        {"QxLv_EndDetectCounter", "",
         [](H h) {
             // The row has no code to pass on from this call and yields 0 once it returns.
             QxLv_EndDetectCounter(h);
             return 0;
         }},
    };
}
const CQxFamily kCounter{3700, "counter", CounterRows};

}  // namespace
}  // namespace qxinert
