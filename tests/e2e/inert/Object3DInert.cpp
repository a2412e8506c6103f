// Rows of the inert-export test: 3D model object detector.
#include "e2e/inert/InertRows.h"

namespace qxinert {
namespace {

// Lists calls of a 3D object detector, every one made straight on the sensor handle h, with no
// tool handle in between. The list runs from begin through the distance, threshold and edge
// settings, the object description, detection and the reading of results, to auto detection and
// the end call. A row hands on the export's return value and ignores whatever was written into its
// local outputs.
Rows Object3DRows() {
    using H = void*;
    return {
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
             // Starts as null, so it holds no stray address if the call writes nothing; the row
             // neither reads nor frees what it is given.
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
             // Zero goes with the null buffer in the call: no room is offered, only a place for a
             // count.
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
             // The lambda captures nothing, so it can serve as a plain function pointer.
             return QxLv_StartAutoDetect3DObject(
                 h, [](SQxLv3DObjectDesc*, SQxLv3DObject2DResult*, int, void*) { return 0; }, nullptr);
         }},
        {"QxLv_StopAutoDetect3DObject", "", [](H h) { return QxLv_StopAutoDetect3DObject(h); }},
        {"QxLv_EndDetect3DObject", "", [](H h) { return QxLv_EndDetect3DObject(h); }},
    };
}
const CQxFamily kObject3D{4000, "object 3d", Object3DRows};

}  // namespace
}  // namespace qxinert
