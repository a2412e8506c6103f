// Rows of the inert-export test: circle-mark detection.
#include "e2e/inert/InertRows.h"

namespace qxinert {
namespace {

// circle-mark detection
int OnCircleMarks(SQxCircleMarkPosInfo*, int, void*) { return 0; }

// Builds the rows for circle-mark detection on a sensor to which no detection tool is bound.
// Several exports are therefore expected to answer with something other than 0, and their lambdas
// map that answer to 0. The point-count row does so by subtracting 1: a count of 1 gives 0, a
// count of 0 gives -1.
Rows CircleMarkRows() {
    using H = void*;
    return {
        // circle-mark detection (this sensor has no mark program: no tool is bound)
        {"QxLv_BeginDetectCircleMark", "", [](H h) { return QxLv_BeginDetectCircleMark(h, 1); }},
        {"QxLv_SetCircleMarkDiameter", "", [](H h) { return QxLv_SetCircleMarkDiameter(h, 12); }},
        {"QxLv_SetCircleMarkSatureate", "", [](H h) { return QxLv_SetCircleMarkSatureate(h, 100); }},
        {"QxLv_GetCircleMarkSatureate", "",
         [](H h) {
             int status = 0;
             // Here -1 is the expected return value, and only then is status passed on. With -1
             // and status 0 the row gives 0; with a return value of 100 it gives -1, whatever
             // status holds.
             return QxLv_GetCircleMarkSatureate(h, &status) == -1 ? status : -1;
         }},
        {"QxLv_DetectCircleMark", "", [](H h) { return QxLv_DetectCircleMark(h); }},
        {"QxLv_GetCircleMarkResultPointCount", "", [](H h) { return QxLv_GetCircleMarkResultPointCount(h) - 1; }},
        {"QxLv_GetCircleMark3DResult", "",
         [](H h) {
             SQxCircleMarkPosInfo m[2];
             // The capacity goes in by address and must equal the length of m.
             int n = 2;
             return QxLv_GetCircleMark3DResult(h, m, &n);
         }},
        {"QxLv_StartAutoDetectCircleMark", "",
         [](H h) { return QxLv_StartAutoDetectCircleMark(h, OnCircleMarks, nullptr); }},
        {"QxLv_StopAutoDetectCircleMark", "", [](H h) { return QxLv_StopAutoDetectCircleMark(h); }},
        {"QxLv_EndDetectCircleMark", "",
         [](H h) {
             QxLv_EndDetectCircleMark(h);
             return 0;
         }},
    };
}
// Rank 1800 places this family directly before the colour marks at 1900.
const CQxFamily kCircleMark{1800, "circle mark", CircleMarkRows};

}  // namespace
}  // namespace qxinert
