// Rows of the inert-export test: circle detector.
#include "e2e/inert/InertRows.h"

namespace qxinert {
namespace {

// Builds the rows for the circle detector, from beginning a detection through its parameters and
// results to automatic detection and the end. The rows are listed in the order a caller would use
// the detector, except for the radius deviation setter after the end row. All second names are
// empty, in keeping with the note that no tool is handed out. Result rows ask without offering
// storage, so they show how a call answers and not what it finds.
Rows CircleRows() {
    using H = void*;
    return {
        // circle detector (a sensor gets no tool)
        {"QxLv_BeginDetectCircle", "", [](H h) { return QxLv_BeginDetectCircle(h); }},
        {"QxLv_ClearCircleDetectParam", "", [](H h) { return QxLv_ClearCircleDetectParam(h); }},
        {"QxLv_AddCircleDetectParam", "", [](H h) { return QxLv_AddCircleDetectParam(h, 3); }},
        {"QxLv_AddConcentricCircleDetectParam", "",
         [](H h) {
             // The count 2 passed with this array must equal its length, since the export sees
             // only a pointer.
             int v[2] = {1, 2};
             return QxLv_AddConcentricCircleDetectParam(h, v, 2);
         }},
        {"QxLv_SetSteelTubeDetectParam", "", [](H h) { return QxLv_SetSteelTubeDetectParam(h, 3); }},
        {"QxLv_RemoveCircleDetectParam", "", [](H h) { return QxLv_RemoveCircleDetectParam(h, 0); }},
        {"QxLv_UpdateCircleDetectParam", "", [](H h) { return QxLv_UpdateCircleDetectParam(h); }},
        {"QxLv_GetCircleDetectParamCount", "", Code([](H h, int* c) { return QxLv_GetCircleDetectParamCount(h, c); })},
        {"QxLv_GetCircleDetectParamCircleCount", "",
         Code([](H h, int* c) { return QxLv_GetCircleDetectParamCircleCount(h, 0, c); })},
        {"QxLv_GetCircleDetectParam", "",
         [](H h) {
             // Both arrays have room for two entries, which the last argument 2 states; that is
             // also the number of values the concentric row adds.
             int t = 0, v[2] = {}, d[2] = {};
             return QxLv_GetCircleDetectParam(h, 0, &t, v, d, 2);
         }},
        {"QxLv_SetCircleDetectOutputParam", "", [](H h) { return QxLv_SetCircleDetectOutputParam(h, 1, 1.0); }},
        {"QxLv_GetCircleDetectOutputParam", "",
         [](H h) {
             // A double and a byte are taken back, in that order; the pointer types keep the two
             // from being mixed up.
             double v = 0;
             uint8_t f = 0;
             return QxLv_GetCircleDetectOutputParam(h, &v, &f);
         }},
        {"QxLv_SetCircleThirdDetectParam", "",
         [](H h) {
             float p[3] = {};
             return QxLv_SetCircleThirdDetectParam(h, p);
         }},
        {"QxLv_GetCircleThirdDetectParam", "",
         [](H h) {
             float p[3] = {};
             return QxLv_GetCircleThirdDetectParam(h, p);
         }},
        {"QxLv_DetectCircle", "", [](H h) { return QxLv_DetectCircle(h); }},
        {"QxLv_GetCircleResultCount", "", [](H h) { return QxLv_GetCircleResultCount(h); }},
        {"QxLv_GetCircle2DResult", "",
         [](H h) {
             // With a null array and a count of 0 no entries can be copied out; n is still a real
             // variable because its address is passed.
             int n = 0;
             return QxLv_GetCircle2DResult(h, nullptr, &n);
         }},
        {"QxLv_GetCircle3DResult", "",
         [](H h) {
             int n = 0;
             return QxLv_GetCircle3DResult(h, nullptr, &n);
         }},
        {"QxLv_GetCircleImageResult", "", [](H h) { return QxLv_GetCircleImageResult(h, nullptr, nullptr); }},
        {"QxLv_StartAutoDetectCircle", "",
         [](H h) {
             // The callback is written in place. A lambda without captures converts to a plain
             // function pointer; capturing anything would break that and the row would not
             // compile. It ignores the results and returns 0, and the null after it is the user
             // pointer.
             return QxLv_StartAutoDetectCircle(
                 h,
                 [](SQxLv3DCircleObjectResult*, SQxLv2DCircleObjectResult*, int, SQxLvImageData*, SQxLvImageData*,
                    void*) { return 0; },
                 nullptr);
         }},
        {"QxLv_StopAutoDetectCircle", "", [](H h) { return QxLv_StopAutoDetectCircle(h); }},
        {"QxLv_EndDetectCircle", "", [](H h) { return QxLv_EndDetectCircle(h); }},
        {"QxLv_SetCircleMaxRDeviation", "", [](H h) { return QxLv_SetCircleMaxRDeviation(h, 5); }},
    };
}
// Rank 3900 follows the board settings at 3300; only the close family's kLastRank is meant to come
// later.
const CQxFamily kCircle{3900, "circle", CircleRows};

}  // namespace
}  // namespace qxinert
