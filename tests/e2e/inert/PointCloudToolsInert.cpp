// Rows of the inert-export test: point-cloud tools behind handles.
#include "e2e/inert/InertRows.h"

namespace qxinert {
namespace {

// Tries helper tools tied to a sensor handle. Rows that create a tool destroy it before they
// return, so none outlives its row; the last row reads 2D positions straight from the sensor.
Rows PointCloudToolsRows() {
    using H = void*;
    return {
        // point-cloud tools behind handles
        {"QxLv_AttachHandleForCloudPointAP", "",
         [](H h) {
             void* t = QxLv_CreateCloudPointAPTool();
             // The code is saved first because the tool has to be destroyed before the row
             // returns.
             const int rc = QxLv_AttachHandleForCloudPointAP(t, h);
             QxLv_DestroyCloudPointAPTool(t);
             return rc;
         }},
        {"QxLv_CreateImageGenerator", "",
         [](H h) {
             void* g = QxLv_CreateImageGenerator(h);
             QxLv_DestroyImageGenerator(g);
             // Tests the pointer's value for null without going to the object, which has already
             // been handed to the destroy call.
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
    };
}
const CQxFamily kPointCloudTools{3200, "point cloud tools", PointCloudToolsRows};

}  // namespace
}  // namespace qxinert
