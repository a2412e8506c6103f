// Rows of the inert-export test: laser files and the line, rectangle and triangle families.
#include "e2e/inert/InertRows.h"

namespace qxinert {
namespace {

// The line, rectangle and triangle rows follow the same path: begin, configure, detect, count, 2D
// result, 3D result, end. Rows run in listed order, so a result row moved below its end row would
// query a tool already ended.
Rows LaserFileRows() {
    using H = void*;
    return {
        // laser files (the saves of a current result) and the line, rectangle and triangle families
        {"QxLv_SaveLaserFile", "", [](H h) { return QxLv_SaveLaserFile(h, "laserfile"); }},
        {"QxLv_SaveCircleMarkFile", "", [](H h) { return QxLv_SaveCircleMarkFile(h, "circlemark"); }},
        {"QxLv_BeginDetectLine", "", [](H h) { return QxLv_BeginDetectLine(h); }},
        {"QxLv_ConfigDetectLineDistance", "", [](H h) { return QxLv_ConfigDetectLineDistance(h, 1, 2); }},
        {"QxLv_DetectLine", "", [](H h) { return QxLv_DetectLine(h); }},
        {"QxLv_GetLineResultCount", "", [](H h) { return QxLv_GetLineResultCount(h); }},
        {"QxLv_GetLine2DResult", "",
         [](H h) {
             // One result is enough, since the row only reports the code; the array is left
             // uninitialised because nothing here reads it.
             SQxLv2DLineResult r[1];
             // Holds the length of r on entry; if the array changes size, this must change with
             // it.
             int n = 1;
             return QxLv_GetLine2DResult(h, r, &n);
         }},
        {"QxLv_GetLine3DResult", "",
         [](H h) {
             SQxLv3DLineResult r[1];
             int n = 1;
             return QxLv_GetLine3DResult(h, r, &n);
         }},
        {"QxLv_EndDetectLine", "",
         [](H h) {
             // The export's outcome is not looked at: reaching the next line is the whole check,
             // so the row answers a fixed 0.
             QxLv_EndDetectLine(h);
             return 0;
         }},
        {"QxLv_BeginDetectRect", "", [](H h) { return QxLv_BeginDetectRect(h); }},
        {"QxLv_ConfigDetectRectDistance", "", [](H h) { return QxLv_ConfigDetectRectDistance(h, 1, 2); }},
        {"QxLv_DetectRect", "",
         [](H h) {
             // A single size, 1 by 2, passed by address; the 1 after it in the call matches that
             // one element.
             SQxLvSizeD s{1, 2};
             return QxLv_DetectRect(h, &s, 1);
         }},
        {"QxLv_GetRectResultCount", "", [](H h) { return QxLv_GetRectResultCount(h); }},
        {"QxLv_GetRect2DResult", "",
         [](H h) {
             SQxLv2DRectResult r[1];
             int n = 1;
             return QxLv_GetRect2DResult(h, r, &n);
         }},
        {"QxLv_GetRect3DResult", "",
         [](H h) {
             SQxLv3DRectResult r[1];
             int n = 1;
             return QxLv_GetRect3DResult(h, r, &n);
         }},
        {"QxLv_EndDetectRect", "",
         [](H h) {
             QxLv_EndDetectRect(h);
             return 0;
         }},
        {"QxLv_BeginDetectTriangle", "", [](H h) { return QxLv_BeginDetectTriangle(h); }},
        {"QxLv_ConfigDetectTriangleDistance", "", [](H h) { return QxLv_ConfigDetectTriangleDistance(h, 1, 2); }},
        {"QxLv_DetectTriangle", "",
         [](H h) {
             // The inner braces fill the struct's first member. Read as side lengths, 3, 4 and 5
             // form a real triangle, since 3 + 4 = 7 is more than 5.
             SQxLvTriangleInfo t{{3, 4, 5}};
             return QxLv_DetectTriangle(h, &t, 1);
         }},
        {"QxLv_GetTriangleResultCount", "", [](H h) { return QxLv_GetTriangleResultCount(h); }},
        {"QxLv_GetTriangle2DResult", "",
         [](H h) {
             SQxLv2DTriangleResult r[1];
             int n = 1;
             return QxLv_GetTriangle2DResult(h, r, &n);
         }},
        {"QxLv_GetTriangle3DResult", "",
         [](H h) {
             SQxLv3DTriangleResult r[1];
             int n = 1;
             return QxLv_GetTriangle3DResult(h, r, &n);
         }},
        {"QxLv_EndDetectTriangle", "",
         [](H h) {
             QxLv_EndDetectTriangle(h);
             return 0;
         }},
    };
}
// Rank 2000 places these rows after the laser tool's (1300), so the saves come once its detection
// rows have run.
const CQxFamily kLaserFile{2000, "laser file", LaserFileRows};

}  // namespace
}  // namespace qxinert
