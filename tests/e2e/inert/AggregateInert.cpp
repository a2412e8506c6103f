// Rows of the inert-export test: aggregate detection.
#include "e2e/inert/InertRows.h"

namespace qxinert {
namespace {

// Wraps each aggregate-detection export in a row whose lambda needs only the handle and gives back
// an int. Other arguments are fixed inside the lambdas, and output records are locals there, so
// rows share nothing but the handle and the state the library keeps for it. The list begins with
// QxLv_BeginDetectAggregate and finishes with QxLv_EndDetectAggregates. This do-nothing callback
// gives the auto-detect row a valid function to pass.
int OnAggregate(EQxAggerateLaserStatus, SQxLv3DPosition*, int, void*) { return 0; }

Rows AggregateRows() {
    using H = void*;
    // Results that are not plain codes are converted in their rows. A point count of 0 or more
    // becomes 0 and a negative one -1. The result count is lowered by one, so 0 gives -1 and 1
    // gives 0. The ready answer is lowered by two, so 1 gives -1.
    return {
        // aggregate detection (a detector of the stand-in library where the library is found)
        {"QxLv_BeginDetectAggregate", "", [](H h) { return QxLv_BeginDetectAggregate(h); }},
        {"QxLv_ConfigAggregatesFilterHeight", "", [](H h) { return QxLv_ConfigAggregatesFilterHeight(h, 499.0); }},
        {"QxLv_ConfigAggregateRunSpeed", "", [](H h) { return QxLv_ConfigAggregateRunSpeed(h, 0, 10.0); }},
        {"QxLv_ConfigAggregateValidCount", "", [](H h) { return QxLv_ConfigAggregateValidCount(h, 1); }},
        {"QxLv_ConfigExcludeLineCount", "", [](H h) { return QxLv_ConfigExcludeLineCount(h, 0); }},
        {"QxLv_SwitchAggragateDetect", "", [](H h) { return QxLv_SwitchAggragateDetect(h, 0); }},
        {"QxLv_SetAggregateBaseInfo", "", [](H h) { return QxLv_SetAggregateBaseInfo(h, "a", "b"); }},
        {"QxLv_DetectAggregateLaser", "", [](H h) { return QxLv_DetectAggregateLaser(h); }},
        {"QxLv_GetAggregateLaserResultPointCount", "",
         [](H h) { return QxLv_GetAggregateLaserResultPointCount(h) >= 0 ? 0 : -1; }},
        {"QxLv_GetAggregateLaser2DResult", "",
         [](H h) {
             SQxLv2DPosition p[4];
             // Starts at the number of elements in p, so the export is told how much room there
             // is.
             int n = 4;
             return QxLv_GetAggregateLaser2DResult(h, p, &n);
         }},
        {"QxLv_GetAggregateLaser3DResult", "",
         [](H h) {
             SQxLv3DPosition p[4];
             int n = 4;
             return QxLv_GetAggregateLaser3DResult(h, p, &n);
         }},
        {"QxLv_GetAggregateImageResult", "",
         [](H h) {
             // Both start as null, so the checks below release only an image that was really
             // handed out, whatever the code says.
             SQxLvImageData *l = nullptr, *r = nullptr;
             // The code is kept before the releases, so they cannot change the row's result.
             const int c = QxLv_GetAggregateImageResult(h, &l, &r);
             if (l) QxLv_ReleaseImage(&l);
             if (r) QxLv_ReleaseImage(&r);
             return c;
         }},
        {"QxLv_StartAutoDetectAggregates", "",
         [](H h) { return QxLv_StartAutoDetectAggregates(h, 0, OnAggregate, nullptr); }},
        {"QxLv_StopAutoDetectAggregates", "", [](H h) { return QxLv_StopAutoDetectAggregates(h); }},
        {"QxLv_IsRedayAggregateDetect", "", [](H h) { return int(QxLv_IsRedayAggregateDetect(h)) - 2; }},
        {"QxLv_GetAggregateResultImage", "",
         [](H h) {
             SQxLvImageData* i = nullptr;
             const int c = QxLv_GetAggregateResultImage(h, &i);
             if (i) QxLv_ReleaseImage(&i);
             return c;
         }},
        {"QxLv_GetAggregateInfoFromPosition", "",
         [](H h) {
             SQxLaserAggregateData d;
             return QxLv_GetAggregateInfoFromPosition(h, 0, 0, &d);
         }},
        {"QxLv_GetAggregateInfoFromIndex", "",
         [](H h) {
             SQxLaserAggregateData d;
             return QxLv_GetAggregateInfoFromIndex(h, 0, &d);
         }},
        {"QxLv_GetAggregateResultCount", "", [](H h) { return QxLv_GetAggregateResultCount(h) - 1; }},
        {"QxLv_SaveAggregateImage", "", [](H h) { return QxLv_SaveAggregateImage(h, 0, "aggregate.txt"); }},
        {"QxLv_GetAggregateMeanInfo", "",
         [](H h) {
             SQxLaserAggregateMeanInfo m;
             return QxLv_GetAggregateMeanInfo(h, &m);
         }},
        {"QxLv_GetAggregateLevelInfo", "",
         [](H h) {
             SQxLaserAggregateLevelData l;
             return QxLv_GetAggregateLevelInfo(h, 0, &l);
         }},
        {"QxLv_QueryAggregateInterface", "", [](H h) { return QxLv_QueryAggregateInterface(h) ? 0 : -1; }},
        {"QxLv_EndDetectAggregates", "",
         [](H h) {
             // Has no result of its own, so the row reports 0 once the call returns.
             QxLv_EndDetectAggregates(h);
             return 0;
         }},
    };
}
// AggregateRows is passed uncalled. The name is local to this file, so the rows reach the test
// through this object's constructor.
const CQxFamily kAggregate{1700, "aggregate", AggregateRows};

}  // namespace
}  // namespace qxinert
