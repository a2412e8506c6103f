// Rows of the inert-export test: grain detection.
#include "e2e/inert/InertRows.h"

namespace qxinert {
namespace {

// grain detection
int OnGrains(SQxDetectGrainsLaserResult*, SQxDetectGrainsLaserResult*, EQxGrainLaserStatus, SQxDetectGrainResult*,
             void*) {
    // Does nothing with the results and returns 0. It keeps no pointer to them, so it makes no
    // demand on how long they live.
    return 0;
}

// Configuration rows sit between begin and the first detection, so the detection runs with those
// settings when the list is taken in order.
Rows GrainRows() {
    using H = void*;
    // The point count row maps a count to a code: 0 and 7 both give 0, while -1 or -3 gives -1.
    // Returning the count itself would make a detection with points look like a non-zero code.
    return {
        // grain detection (a detector of the stand-in library where the library is found)
        {"QxLv_BeginDetectGrains", "", [](H h) { return QxLv_BeginDetectGrains(h); }},
        {"QxLv_ConfigGrainsFilterHeight", "", [](H h) { return QxLv_ConfigGrainsFilterHeight(h, 499.0); }},
        {"QxLv_ConfigGrainRunSpeed", "", [](H h) { return QxLv_ConfigGrainRunSpeed(h, 0, 10.0); }},
        {"QxLv_ConfigGrainValidCount", "", [](H h) { return QxLv_ConfigGrainValidCount(h, 1); }},
        {"QxLv_ConfigGrainExcludeLineCount", "", [](H h) { return QxLv_ConfigGrainExcludeLineCount(h, 0); }},
        {"QxLv_DetectGrainLaser", "", [](H h) { return QxLv_DetectGrainLaser(h); }},
        {"QxLv_GetGrainLaserResultPointCount", "",
         [](H h) { return QxLv_GetGrainLaserResultPointCount(h) >= 0 ? 0 : -1; }},
        {"QxLv_GetGrainLaser2DResult", "",
         [](H h) {
             // Length 4 must match the count passed with it.
             SQxLv2DPosition p[4];
             int n = 4;
             return QxLv_GetGrainLaser2DResult(h, p, &n);
         }},
        {"QxLv_GetGrainLaser3DResult", "",
         [](H h) {
             // Same rule for the 3D array and its own count.
             SQxLv3DPosition p[4];
             int n = 4;
             return QxLv_GetGrainLaser3DResult(h, p, &n);
         }},
        {"QxLv_GetGrainImageResult", "",
         [](H h) {
             // Both start null so that each can be tested on its own after the call.
             SQxLvImageData *l = nullptr, *r = nullptr;
             // Keeps the code of the fetch. The two releases then run separately, so if only one
             // image arrives, just that one is released.
             const int c = QxLv_GetGrainImageResult(h, &l, &r);
             if (l) QxLv_ReleaseImage(&l);
             if (r) QxLv_ReleaseImage(&r);
             return c;
         }},
        {"QxLv_StartAutoDetectGrains", "", [](H h) { return QxLv_StartAutoDetectGrains(h, 0, OnGrains, nullptr); }},
        {"QxLv_StopAutoDetectGrains", "", [](H h) { return QxLv_StopAutoDetectGrains(h); }},
        {"QxLv_EndDetectGrains", "",
         [](H h) {
             // The result is a fixed 0, since the call's outcome is not used.
             QxLv_EndDetectGrains(h);
             return 0;
         }},
    };
}
// Holds the function for later use; each call of it returns a new list.
const CQxFamily kGrain{2100, "grain", GrainRows};

}  // namespace
}  // namespace qxinert
