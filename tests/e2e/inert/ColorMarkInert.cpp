// Rows of the inert-export test: colour-mark detection.
#include "e2e/inert/InertRows.h"

namespace qxinert {
namespace {

// Builds the rows for colour-mark detection: setup, a single detection, its results, automatic
// detection, conversion between 2D and 3D points, and the end. The callback ignores its marks and
// images and returns 0, which is enough for starting automatic detection. Counts and image results
// need extra handling in their lambdas so that the number leaving a row is a status and no image
// is left behind.
int OnColorMarks(SQxLvColorMarkResult*, int, SQxLvImageData*, SQxLvImageData*, void*) { return 0; }  // colour marks

Rows ColorMarkRows() {
    using H = void*;
    // The count row accepts any number that is not negative: 0 or 7 marks both give 0, and only a
    // negative answer gives -1.
    return {
        // colour-mark detection (a detector of the stand-in library where the library is found)
        {"QxLv_BeginDetectColorMark", "", [](H h) { return QxLv_BeginDetectColorMark(h); }},
        {"QxLv_ConfigColorMarkAutoROIExternLength", "",
         [](H h) { return QxLv_ConfigColorMarkAutoROIExternLength(h, 40); }},
        {"QxLv_SetColorMarkTrackPointCount", "", [](H h) { return QxLv_SetColorMarkTrackPointCount(h, 2); }},
        {"QxLv_ConfigColorMarkDetectColor", "", [](H h) { return QxLv_ConfigColorMarkDetectColor(h, 3); }},
        {"QxLv_ConfigColorMarkROI", "", [](H h) { return QxLv_ConfigColorMarkROI(h, &l, &r); }},
        {"QxLv_DetectColorMark", "", [](H h) { return QxLv_DetectColorMark(h); }},
        {"QxLv_GetResultColorMarkCount", "", [](H h) { return QxLv_GetResultColorMarkCount(h) >= 0 ? 0 : -1; }},
        {"QxLv_GetColorMarkResult", "",
         [](H h) {
             int n = 0;
             return QxLv_GetColorMarkResult(h, nullptr, &n);
         }},
        {"QxLv_GetColorMarkImageResult", "",
         [](H h) {
             // Null at the start, so that the release below touches only images the call
             // delivered.
             SQxLvImageData *a = nullptr, *b = nullptr;
             const int c = QxLv_GetColorMarkImageResult(h, &a, &b);
             if (a) QxLv_ReleaseImage(&a);
             if (b) QxLv_ReleaseImage(&b);
             return c;
         }},
        {"QxLv_StartColorMarkAutoDetect", "",
         [](H h) { return QxLv_StartColorMarkAutoDetect(h, OnColorMarks, nullptr); }},
        {"QxLv_StopColorMarkAutoDetect", "", [](H h) { return QxLv_StopColorMarkAutoDetect(h); }},
        {"QxLv_Calc2DPointFrom3DPoint", "",
         [](H h) {
             // One 3D point gives two 2D points, so a and b each have room for one, matching the
             // count 1.
             const SQxLv3DPoint p{0, 0, 500};
             SQxLv2DPoint a{}, b{};
             return QxLv_Calc2DPointFrom3DPoint(h, &p, &a, &b, 1);
         }},
        {"QxLv_Calc3DPointFrom2DPoint", "",
         [](H h) {
             // The two points share y = 10 and differ in x by 10 - 5 = 5, so the export does not
             // get the same point twice.
             const SQxLv2DPoint a{10, 10}, b{5, 10};
             SQxLv3DPoint p{};
             return QxLv_Calc3DPointFrom2DPoint(h, &a, &b, &p, 1);
         }},
        {"QxLv_EndDetectColorMark", "",
         [](H h) {
             // The end call contributes no status; the row's 0 is a constant.
             QxLv_EndDetectColorMark(h);
             return 0;
         }},
    };
}
const CQxFamily kColorMark{1900, "color mark", ColorMarkRows};

}  // namespace
}  // namespace qxinert
